#pragma once

// Comparing the boxes a window showed with the ones a test expects.

#include <QList>
#include <QString>
#include <QTest>

#include "recording_message_boxes.h"

namespace velloran::testing {

inline platform::MessageRequest Warning(const QString& text) {
    return {text, platform::MessageIcon::Warning, platform::MessageButtons::Ok, {}};
}

// A folder typed where a file is asked for, refused by a command that erases: how a folder is
// overwritten with all it holds.
inline platform::MessageRequest FolderRefusal() {
    return Warning(QStringLiteral(
        "That is a folder, not a file.\n\nTo overwrite a folder and everything in it, subfolders "
        "included, drop the folder onto this window. From a terminal: velloran-cli -r FOLDER (add "
        "-u to delete it all afterwards)."));
}

// The boxes shown are exactly expected, in order, each over owner. A difference fails the
// calling test.
inline void CompareShown(const platform::RecordingMessageBoxes& messages, const QWidget* owner,
                         const QList<platform::MessageRequest>& expected) {
    const auto& shown = messages.Shown();
    QCOMPARE(QList<platform::MessageRequest>(shown.begin(), shown.end()), expected);
    for (const QWidget* shownOver : messages.Owners()) {
        QCOMPARE(shownOver, owner);
    }
}

}  // namespace velloran::testing
