// The Linux services behind the About dialog: the registry that finds the system information
// tool on PATH, the program starter and the file query.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <array>

#include "about_doubles.h"
#include "velloran/platform/detached_program_starter.h"
#include "velloran/platform/linux_registry.h"
#include "velloran/platform/qt_file_query.h"

using velloran::about::testing::ScopedPath;
using velloran::about::testing::WriteExecutable;
using velloran::platform::kRegistryLocalMachine;
using velloran::platform::kRegistryText;
using velloran::platform::LinuxRegistry;
using velloran::platform::RegistryKey;
using velloran::platform::RegistryStatus;

namespace {

const QString kToolKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");

// "<tmp>" in a table's text stands for the test's temporary folder.
QString InTemp(QString text, const QTemporaryDir& temp) {
    return text.replace(QStringLiteral("<tmp>"), temp.path());
}

struct Answer {
    RegistryStatus Status;
    std::uint32_t Type = 0;
    QByteArray Bytes;
    std::uint32_t Size = 0;
};

// Opens key under root and reads name with room bytes of room, as a caller would.
Answer Lookup(LinuxRegistry& registry, velloran::platform::RegistryRoot root, const QString& key,
              const QString& name, std::uint32_t room = 1024) {
    RegistryKey handle = 0;
    const RegistryStatus opened = registry.OpenKey(root, key, 0x2003F, handle);
    if (opened != RegistryStatus::Success) {
        return {opened, 0, {}, 0};
    }
    std::array<std::uint8_t, 1024> data{};
    Answer answer{RegistryStatus::Success, 0, {}, room};
    answer.Status = registry.QueryValue(handle, name, answer.Type, data, answer.Size);
    registry.CloseKey(handle);
    if (answer.Status == RegistryStatus::Success) {
        answer.Bytes = QByteArray(reinterpret_cast<const char*>(data.data()), answer.Size);
    }
    return answer;
}

}  // namespace

class AboutPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void registryFindsToolOnPath_data();
    void registryFindsToolOnPath();
    void registryAnswersOnlyTheToolLocation();
    void programStarter_data();
    void programStarter();
    void fileQuery_data();
    void fileQuery();
};

void AboutPlatformTest::registryFindsToolOnPath_data() {
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QStringList>("notExecutable");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no known program on PATH") << QStringList{"a/htop"} << QStringList() << "<tmp>/a"
                                              << "";
    QTest::newRow("known program found by its full path")
        << QStringList{"a/kinfocenter"} << QStringList() << "<tmp>/a"
        << "<tmp>/a/kinfocenter";
    QTest::newRow("better program wins over an earlier folder")
        << QStringList{"a/gnome-system-monitor", "b/hardinfo"} << QStringList() << "<tmp>/a:<tmp>/b"
        << "<tmp>/b/hardinfo";
    QTest::newRow("earlier folder wins for the same program")
        << QStringList{"a/kinfocenter", "b/kinfocenter"} << QStringList() << "<tmp>/a:<tmp>/b"
        << "<tmp>/a/kinfocenter";
    QTest::newRow("file that cannot be run is passed over")
        << QStringList{"a/kinfocenter"} << QStringList{"a/hardinfo"} << "<tmp>/a"
        << "<tmp>/a/kinfocenter";
    QTest::newRow("relative and empty PATH entries are not searched")
        << QStringList{"kinfocenter", "a/hardinfo"} << QStringList() << ":a:."
        << "";
}

void AboutPlatformTest::registryFindsToolOnPath() {
    QFETCH(QStringList, programs);
    QFETCH(QStringList, notExecutable);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    for (const QString& program : programs) {
        QVERIFY(QDir(temp.path()).mkpath(QFileInfo(program).path()));
        QVERIFY(WriteExecutable(temp.filePath(program)));
    }
    for (const QString& file : notExecutable) {
        QFile plain(temp.filePath(file));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // Relative entries would be taken from the current folder, where the programs are.
    const QString savedFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temp.path()));
    const ScopedPath scopedPath(InTemp(path, temp));
    LinuxRegistry registry;

    const Answer answer = Lookup(registry, kRegistryLocalMachine, kToolKey, QStringLiteral("PATH"));
    QDir::setCurrent(savedFolder);

    if (expected.isEmpty()) {
        QCOMPARE(answer.Status, RegistryStatus::NotFound);
    } else {
        QCOMPARE(answer.Status, RegistryStatus::Success);
        QCOMPARE(answer.Type, kRegistryText);
        QCOMPARE(answer.Bytes, QFile::encodeName(InTemp(expected, temp)) + '\0');
    }
}

void AboutPlatformTest::registryAnswersOnlyTheToolLocation() {
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString tool = bin.filePath(QStringLiteral("hardinfo"));
    QVERIFY(WriteExecutable(tool));
    const ScopedPath path(bin.path());
    LinuxRegistry registry;

    const auto lookup = [&](velloran::platform::RegistryRoot root, const QString& key,
                            const QString& name) {
        return Lookup(registry, root, key, name).Status;
    };
    QCOMPARE(lookup(kRegistryLocalMachine, kToolKey, QStringLiteral("PATH")),
             RegistryStatus::Success);
    QCOMPARE(
        lookup(kRegistryLocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
               QStringLiteral("MSINFO")),
        RegistryStatus::NotFound);
    QCOMPARE(lookup(kRegistryLocalMachine, kToolKey, QStringLiteral("MSINFO")),
             RegistryStatus::NotFound);
    QCOMPARE(lookup(0x80000001, kToolKey, QStringLiteral("PATH")), RegistryStatus::NotFound);

    // A path that does not fit is refused with the room it needs, NUL counted.
    const Answer cramped =
        Lookup(registry, kRegistryLocalMachine, kToolKey, QStringLiteral("PATH"), 8);
    QCOMPARE(cramped.Status, RegistryStatus::MoreData);
    QCOMPARE(cramped.Size, static_cast<std::uint32_t>(QFile::encodeName(tool).size() + 1));
}

void AboutPlatformTest::programStarter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("started");

    QTest::newRow("program in a folder with spaces starts") << "<tmp>/a folder/the tool" << true;
    QTest::newRow("relative name is refused though it is on PATH") << "sh" << false;
    QTest::newRow("empty path is refused") << "" << false;
    QTest::newRow("missing program fails") << "<tmp>/missing" << false;
    QTest::newRow("file that cannot be run fails") << "<tmp>/plain" << false;
    QTest::newRow("folder fails") << "<tmp>/a folder" << false;
}

void AboutPlatformTest::programStarter() {
    QFETCH(QString, path);
    QFETCH(bool, started);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("a folder")));
    QVERIFY(WriteExecutable(temp.filePath(QStringLiteral("a folder/the tool"))));
    QFile plain(temp.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // If the path were split at its spaces, "<tmp>/a" would be run, and it does not exist.
    velloran::platform::DetachedProgramStarter starter;

    QCOMPARE(starter.Start(InTemp(path, temp)), started);
}

void AboutPlatformTest::fileQuery_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ordinary");

    QTest::newRow("plain file") << "<tmp>/MSINFO32.EXE" << true;
    QTest::newRow("link to a plain file") << "<tmp>/link" << true;
    QTest::newRow("hidden file") << "<tmp>/.hidden" << false;
    QTest::newRow("folder") << "<tmp>/folder" << false;
    QTest::newRow("missing file") << "<tmp>/missing" << false;
    QTest::newRow("empty path") << "" << false;
}

void AboutPlatformTest::fileQuery() {
    QFETCH(QString, path);
    QFETCH(bool, ordinary);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    for (const char* name : {"MSINFO32.EXE", ".hidden"}) {
        QFile file(temp.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("MSINFO32.EXE")),
                        temp.filePath(QStringLiteral("link"))));
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("folder")));
    velloran::platform::QtFileQuery files;

    QCOMPARE(files.IsOrdinaryFile(InTemp(path, temp)), ordinary);
}

QTEST_MAIN(AboutPlatformTest)
#include "about_platform_test.moc"
