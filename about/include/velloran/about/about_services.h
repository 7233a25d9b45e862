#pragma once

// The services the About dialog uses, lent to it by whoever creates it. They must outlive the
// dialog.

#include "velloran/platform/message_boxes.h"
#include "velloran/platform/program_starter.h"
#include "velloran/platform/shell.h"

namespace velloran::about {

struct AboutServices {
    platform::MessageBoxes& Messages;
    // Opens the maker's web page.
    platform::Shell& Desktop;
    // Starts the system information tool.
    platform::ProgramStarter& Programs;
};

}  // namespace velloran::about
