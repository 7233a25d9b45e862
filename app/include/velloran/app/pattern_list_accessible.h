#pragma once

// The pattern list (a QComboBox) as a screen reader should hear it: its current entry when it gets
// the focus, and the new entry when an arrow key changes it. Qt 6.4 gives a closed list neither: it
// names the list by its entry but offers no text a screen reader takes as its value, and an entry
// changed with the list closed sends only events that screen readers pass over for a list. Here
// the list's text is its entry, and its entries are items of their own, the current one taking the
// focus (for assistive technology only; the keyboard stays on the list) as it changes.

class QComboBox;

namespace velloran::app {

// Gives list that interface and tells of its changes. list must not have been asked for its
// accessible interface yet (it is kept for the object's life): call this right after making it.
void SpeakPatternEntries(QComboBox& list);

}  // namespace velloran::app
