#pragma once

#include "velloran/about/about_services.h"
#include "velloran/platform/detached_program_starter.h"

namespace velloran::about {

// The About dialog's services on this system, owned in one place. Message boxes and the shell
// come from the caller, who shares them with the main window.
class SystemAboutServices {
public:
    AboutServices With(platform::MessageBoxes& messages, platform::Shell& shell) {
        return {messages, shell, programs_};
    }

private:
    platform::DetachedProgramStarter programs_;
};

}  // namespace velloran::about
