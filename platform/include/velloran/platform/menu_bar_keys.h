#pragma once

// The menu bar's keyboard entry. Many styles let Alt pressed and released alone put the keyboard
// on the menu bar. An Alt that ends elsewhere, such as the Alt of Alt+Y that answers a message
// box (the box is gone before the key comes up) or of an access key whose button opens a box,
// then leaves the window's keyboard on the menu bar with no menu open: typing does nothing until
// Tab. The menus are reached with F10 or Alt and their letter instead.

class QMenuBar;

namespace velloran::platform {

// Alt alone no longer enters bar's menus; F10 and Alt with a menu's access key still do.
void KeepAltAloneOffMenuBar(QMenuBar& bar);

}  // namespace velloran::platform
