#pragma once

// Target files for the tests that overwrite or delete a real file.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <system_error>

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

// A temporary folder that goes with everything in it, names that are not UTF-8 included: Qt reads
// such a name with a replacement character, cannot remove it, and would leave the folder behind.
class ByteExactTemporaryDir : public QTemporaryDir {
public:
    ~ByteExactTemporaryDir() {
        if (isValid()) {
            std::error_code ignored;
            std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
        }
    }
};

}  // namespace velloran::testing
