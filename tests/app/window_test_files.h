#pragma once

// What the window tests share: the boxes the overwrite command shows, and the target files.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include "velloran/platform/message_boxes.h"

namespace velloran::testing {

// What a target file holds before a press: neither zeros nor spaces nor anything a run writes.
inline constexpr char kOriginalByte = '\xA5';

inline platform::MessageRequest Warning(const QString& text) {
    return {text, platform::MessageIcon::Warning, platform::MessageButtons::Ok, {}};
}

inline platform::MessageRequest Completion(const QString& path) {
    return {
        "File overwritten successfully!\r\n\r\nDo you want to delete the file now?\r\n\r\n" + path,
        platform::MessageIcon::Question, platform::MessageButtons::YesNo,
        QStringLiteral("Shred complete")};
}

// Writes size bytes of kOriginalByte to path; a failure fails the calling test.
inline void WriteFile(const QString& path, int size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(QByteArray(size, kOriginalByte)), qint64{size});
}

// The file's bytes, or nothing when it cannot be read (it has gone).
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace velloran::testing
