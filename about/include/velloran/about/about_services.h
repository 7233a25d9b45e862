#pragma once

// The services the About dialog uses, lent to it by whoever creates it. They must outlive the
// dialog.

#include "velloran/platform/file_query.h"
#include "velloran/platform/message_boxes.h"
#include "velloran/platform/program_starter.h"
#include "velloran/platform/registry.h"
#include "velloran/platform/shell.h"

namespace velloran::about {

struct AboutServices {
    platform::MessageBoxes& Messages;
    // Opens the maker's web page.
    platform::Shell& Desktop;
    // Where the system information tool is looked up.
    platform::Registry& SystemRegistry;
    // Starts the system information tool.
    platform::ProgramStarter& Programs;
    // Whether the tool is there before it is started from a folder.
    platform::FileQuery& Files;
};

}  // namespace velloran::about
