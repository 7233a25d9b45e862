#pragma once

// The frame every window of the program has.

#include <Qt>

namespace velloran::platform {

// Window flags for a window of the given kind (Qt::Dialog, Qt::Tool) with a title and a close
// button, and nothing to minimise or maximise: the window manager is told so through the frame
// hints. The window fixes its own size.
constexpr Qt::WindowFlags FixedFrame(Qt::WindowType kind) {
    return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

}  // namespace velloran::platform
