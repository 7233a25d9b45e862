#pragma once

// Target files for the tests that overwrite or delete a real file.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace velloran::testing {

// What a target file holds before a press: neither zeros nor spaces nor anything a run writes.
inline constexpr char kOriginalByte = '\xA5';

// Writes size bytes of kOriginalByte to path; a failure fails the calling test.
inline void WriteFile(const QString& path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(QByteArray(size, kOriginalByte)), size);
}

// The file's bytes, or nothing when it cannot be read (it has gone).
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace velloran::testing
