#include "velloran/platform/linux_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace velloran::platform {

namespace {

// The one key and value with an answer, and the handle that stands for the opened key.
const QString kSysInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kSysInfoValue = QStringLiteral("PATH");
constexpr RegistryKey kSysInfoKeyHandle = 1;

// The full path of the best known system information program in a folder on PATH, or an empty
// string. Relative folders on PATH, the empty one among them, stand for the current folder, which
// is no place to pick up a program from: they are skipped.
QString FindSystemInfoProgram() {
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
    for (const QString& program : LinuxRegistry::KnownSystemInfoPrograms()) {
        for (const QString& folder : folders) {
            if (!QDir::isAbsolutePath(folder)) {
                continue;
            }
            const QFileInfo candidate(QDir(folder), program);
            if (candidate.isFile() && candidate.isExecutable()) {
                return candidate.absoluteFilePath();
            }
        }
    }
    return {};
}

}  // namespace

const QStringList& LinuxRegistry::KnownSystemInfoPrograms() {
    static const QStringList programs = {
        QStringLiteral("hardinfo2"),             // HardInfo, the maintained fork
        QStringLiteral("hardinfo"),              // HardInfo
        QStringLiteral("kinfocenter"),           // KDE Info Center
        QStringLiteral("cpu-x"),                 // CPU-X
        QStringLiteral("gnome-system-monitor"),  // GNOME
        QStringLiteral("mate-system-monitor"),   // MATE
    };
    return programs;
}

RegistryStatus LinuxRegistry::OpenKey(RegistryRoot root, const QString& subKey, std::uint32_t,
                                      RegistryKey& key) {
    if (root != kRegistryLocalMachine || subKey.compare(kSysInfoKey, Qt::CaseInsensitive) != 0) {
        return RegistryStatus::NotFound;
    }
    key = kSysInfoKeyHandle;
    return RegistryStatus::Success;
}

RegistryStatus LinuxRegistry::QueryValue(RegistryKey key, const QString& name, std::uint32_t& type,
                                         std::span<std::uint8_t> data, std::uint32_t& size) {
    if (key != kSysInfoKeyHandle) {
        return RegistryStatus::InvalidHandle;
    }
    if (name.compare(kSysInfoValue, Qt::CaseInsensitive) != 0) {
        return RegistryStatus::NotFound;
    }
    const QString program = FindSystemInfoProgram();
    if (program.isEmpty()) {
        return RegistryStatus::NotFound;
    }
    // A text value carries its terminating NUL, as the registry stores text.
    QByteArray bytes = QFile::encodeName(program);
    bytes.append('\0');
    return CopyValueOut(kRegistryText, bytes, type, data, size);
}

void LinuxRegistry::CloseKey(RegistryKey) {}

}  // namespace velloran::platform
