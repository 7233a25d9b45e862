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
