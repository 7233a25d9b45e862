#pragma once

// Ending the whole program at once, from any handler, however deeply it is nested in other
// handlers or in a run that lets events through.

namespace velloran::platform {

class ProgramExit {
public:
    virtual ~ProgramExit() = default;

    // Ends the process with status 0: nothing is asked or saved, and no further event of any
    // window runs. The real one never returns; a test double records the call and returns, and
    // the caller then does nothing more.
    virtual void EndNow() = 0;
};

}  // namespace velloran::platform
