#include "velloran/platform/immediate_program_exit.h"

#include <cstdio>
#include <cstdlib>

namespace velloran::platform {

void ImmediateProgramExit::EndNow() {
    // Messages that Qt or the program already printed should not be lost with the stdio buffers;
    // flushing them runs no code of the program.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace velloran::platform
