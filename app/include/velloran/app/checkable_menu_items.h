#pragma once

// Menu items that can be checked, as a screen reader should hear them: with their state, "not
// checked" included. Qt 6.4 tells assistive technology that such an item is checked, but not that
// it can be, so an unchecked one sounds like a plain command.

namespace velloran::app {

// From now on every checkable menu item is told with its state, "not checked" included. Call
// before the first menu is opened.
void SpeakCheckableMenuItems();

}  // namespace velloran::app
