#pragma once

#include "velloran/platform/program_exit.h"

namespace velloran::platform {

// Ends the process where it stands, with std::_Exit(0).
//
// Leaving the event loop (QCoreApplication::quit) would not do: it takes effect only when control
// gets back to the outermost loop, and a run that pumps events inside a click would go on writing
// until it ended. std::exit would run static destructors and exit handlers while the windows and a
// run are still on the stack. _Exit runs no code of the program at all; the system closes the open
// file, and the bytes already written are already the system's.
class ImmediateProgramExit final : public ProgramExit {
public:
    [[noreturn]] void EndNow() override;
};

}  // namespace velloran::platform
