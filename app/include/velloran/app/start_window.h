#pragma once

// What the program's start-up does with a window once the command line has been read: the same
// for the program and for the tests, which hand in a window over test doubles.

#include "velloran/app/command_line.h"
#include "velloran/app/frm_shred.h"

namespace velloran::app {

// Loads window with the request's arguments (frmShred_Load) and shows it. For
// StartAction::EmptyTrash it then runs File > "Empty the trash securely..." as soon as the event
// loop runs, so that its question comes up over the window on the screen; nothing is erased
// without its Yes, and a No leaves the window open as any other start does. request is one that
// opens a window (ShowWindow or EmptyTrash).
void StartWindow(frmShred& window, const StartRequest& request);

}  // namespace velloran::app
