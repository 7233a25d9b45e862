// GetKeyValue and StartSysInfo over an in-memory registry: how values are read, and which of the
// two locations of the system information tool leads to which program, or to the message.

#include <QTest>

#include "about_doubles.h"
#include "velloran/about/frm_about.h"

using velloran::about::frmAbout;
using velloran::about::RegistryValueError;
using velloran::about::testing::AboutDoubles;
using velloran::about::testing::StoredText;
using velloran::platform::InMemoryRegistry;
using velloran::platform::kRegistryLocalMachine;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::platform::RegistryStatus;

Q_DECLARE_METATYPE(RegistryStatus)

namespace {

const QString kPathKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kToolInFolder = QStringLiteral("C:\\Tools\\MSINFO32.EXE");
const MessageRequest kUnavailable = {
    QStringLiteral("System Information Is Unavailable At This Time"), MessageIcon::None,
    MessageButtons::Ok, QString()};

// Type column values that set up no value at all.
constexpr int kNoValue = -1;
constexpr int kNoKey = -2;

QByteArray Bytes(std::initializer_list<unsigned char> bytes) {
    QByteArray result;
    for (const unsigned char byte : bytes) {
        result.append(static_cast<char>(byte));
    }
    return result;
}

void SetUp(InMemoryRegistry& registry, const QString& key, const QString& name, int type,
           const QByteArray& bytes) {
    if (type == kNoKey) {
        return;
    }
    registry.AddKey(kRegistryLocalMachine, key);
    if (type != kNoValue) {
        registry.SetValue(kRegistryLocalMachine, key, name, static_cast<std::uint32_t>(type),
                          bytes);
    }
}

}  // namespace

class SysInfoTest : public QObject {
    Q_OBJECT

private slots:
    void getKeyValue_data();
    void getKeyValue();
    void valueWithoutDataRaisesAfterClosingTheKey();
    void startSysInfo_data();
    void startSysInfo();
};

void SysInfoTest::getKeyValue_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<RegistryStatus>("openStatus");
    QTest::addColumn<RegistryStatus>("queryStatus");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");

    const auto ok = RegistryStatus::Success;
    const auto refused = RegistryStatus::AccessDenied;
    QTest::newRow("text loses its terminating NUL")
        << 1 << StoredText("/usr/bin/hardinfo") << ok << ok << true << "/usr/bin/hardinfo";
    QTest::newRow("text stored without NUL keeps its last character")
        << 1 << QByteArray("abc") << ok << ok << true << "abc";
    QTest::newRow("text of a lone NUL is empty") << 1 << StoredText("") << ok << ok << true << "";
    QTest::newRow("number 5 1 0 0 is 261") << 4 << Bytes({5, 1, 0, 0}) << ok << ok << true << "261";
    QTest::newRow("number with every byte set is unsigned")
        << 4 << Bytes({0xFF, 0xFF, 0xFF, 0xFF}) << ok << ok << true << "4294967295";
    QTest::newRow("number 0 is 0") << 4 << Bytes({0, 0, 0, 0}) << ok << ok << true << "0";
    QTest::newRow("expandable text is found and leaves the old value")
        << 2 << StoredText("%SystemRoot%\\msinfo32.exe") << ok << ok << true << "old value";
    QTest::newRow("binary is found and leaves the old value")
        << 3 << Bytes({1, 2, 3}) << ok << ok << true << "old value";
    QTest::newRow("1024 bytes, NUL included, are read")
        << 1 << StoredText(QByteArray(1023, 'a')) << ok << ok << true << QString(1023, 'a');
    QTest::newRow("1024 bytes without NUL are read")
        << 1 << QByteArray(1024, 'b') << ok << ok << true << QString(1024, 'b');
    QTest::newRow("1025 bytes, NUL included, are refused")
        << 1 << StoredText(QByteArray(1024, 'c')) << ok << ok << false << "";
    QTest::newRow("missing value") << kNoValue << QByteArray() << ok << ok << false << "";
    QTest::newRow("missing key") << kNoKey << QByteArray() << ok << ok << false << "";
    QTest::newRow("key refused") << 1 << StoredText("x") << refused << ok << false << "";
    QTest::newRow("value refused") << 1 << StoredText("x") << ok << refused << false << "";
}

void SysInfoTest::getKeyValue() {
    QFETCH(int, type);
    QFETCH(QByteArray, bytes);
    QFETCH(RegistryStatus, openStatus);
    QFETCH(RegistryStatus, queryStatus);
    QFETCH(bool, found);
    QFETCH(QString, expected);

    const QString key = QStringLiteral("SOFTWARE\\Velloran\\Test");
    const QString name = QStringLiteral("Value");
    AboutDoubles doubles;
    SetUp(doubles.Registry, key, name, type, bytes);
    if (openStatus != RegistryStatus::Success) {
        doubles.Registry.FailOpen(kRegistryLocalMachine, key, openStatus);
    }
    if (queryStatus != RegistryStatus::Success) {
        doubles.Registry.FailQuery(kRegistryLocalMachine, key, name, queryStatus);
    }
    frmAbout dialog(doubles.Services());

    QString KeyVal = QStringLiteral("old value");
    QCOMPARE(dialog.GetKeyValue(kRegistryLocalMachine, key, name, KeyVal), found);
    QCOMPARE(KeyVal, expected);
    QCOMPARE(doubles.Registry.OpenHandles(), 0u);
}

void SysInfoTest::valueWithoutDataRaisesAfterClosingTheKey() {
    AboutDoubles doubles;
    doubles.Registry.SetValue(kRegistryLocalMachine, kPathKey, QStringLiteral("PATH"), 1, {});
    frmAbout dialog(doubles.Services());

    QString KeyVal = QStringLiteral("old value");
    QVERIFY_THROWS_EXCEPTION(
        RegistryValueError,
        dialog.GetKeyValue(kRegistryLocalMachine, kPathKey, QStringLiteral("PATH"), KeyVal));
    QCOMPARE(KeyVal, QStringLiteral("old value"));
    QCOMPARE(doubles.Registry.OpenHandles(), 0u);
}

void SysInfoTest::startSysInfo_data() {
    QTest::addColumn<int>("firstType");
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<int>("secondType");
    QTest::addColumn<QByteArray>("secondBytes");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("startable");
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QStringList>("keysOpened");
    QTest::addColumn<bool>("unavailable");

    const QByteArray folder = StoredText("C:\\Tools");
    const QStringList firstOnly = {kPathKey};
    const QStringList both = {kPathKey, kFolderKey};
    const QStringList none;

    QTest::newRow("first location's program starts, second location unread")
        << 1 << StoredText("/opt/info/sysinfo") << 1 << folder << QStringList{kToolInFolder}
        << QStringList{"/opt/info/sysinfo", kToolInFolder} << QStringList{"/opt/info/sysinfo"}
        << firstOnly << false;
    QTest::newRow("path with spaces starts as one name")
        << 1 << StoredText("/opt/system tools/sys info") << kNoKey << QByteArray() << none
        << QStringList{"/opt/system tools/sys info"} << QStringList{"/opt/system tools/sys info"}
        << firstOnly << false;
    QTest::newRow("first missing, tool in second location's folder starts")
        << kNoKey << QByteArray() << 1 << folder << QStringList{kToolInFolder}
        << QStringList{kToolInFolder} << QStringList{kToolInFolder} << both << false;
    QTest::newRow("first key without the value, tool in second folder starts")
        << kNoValue << QByteArray() << 1 << folder << QStringList{kToolInFolder}
        << QStringList{kToolInFolder} << QStringList{kToolInFolder} << both << false;
    QTest::newRow("second location's folder lacks the tool")
        << kNoKey << QByteArray() << 1 << folder << none << QStringList{kToolInFolder} << none
        << both << true;
    QTest::newRow("both locations missing")
        << kNoKey << QByteArray() << kNoKey << QByteArray() << none << none << none << both << true;
    QTest::newRow("first location's program missing, second location unread")
        << 1 << StoredText("/gone/sysinfo") << 1 << folder << QStringList{kToolInFolder}
        << QStringList{kToolInFolder} << QStringList{"/gone/sysinfo"} << firstOnly << true;
    QTest::newRow("first location of another type starts an empty path, second unread")
        << 2 << StoredText("%ProgramFiles%\\sysinfo.exe") << 1 << folder
        << QStringList{kToolInFolder} << QStringList{kToolInFolder} << QStringList{""} << firstOnly
        << true;
    QTest::newRow("first location without data, second location unread")
        << 1 << QByteArray() << 1 << folder << QStringList{kToolInFolder}
        << QStringList{kToolInFolder} << none << firstOnly << true;
    QTest::newRow("first location over 1024 bytes, tool in second folder starts")
        << 1 << StoredText(QByteArray(1024, 'x')) << 1 << folder << QStringList{kToolInFolder}
        << QStringList{kToolInFolder} << QStringList{kToolInFolder} << both << false;
    QTest::newRow("second location without data")
        << kNoKey << QByteArray() << 1 << QByteArray() << QStringList{kToolInFolder}
        << QStringList{kToolInFolder} << none << both << true;
    QTest::newRow("tool in second folder fails to start")
        << kNoKey << QByteArray() << 1 << folder << QStringList{kToolInFolder} << none
        << QStringList{kToolInFolder} << both << true;
}

void SysInfoTest::startSysInfo() {
    QFETCH(int, firstType);
    QFETCH(QByteArray, firstBytes);
    QFETCH(int, secondType);
    QFETCH(QByteArray, secondBytes);
    QFETCH(QStringList, files);
    QFETCH(QStringList, startable);
    QFETCH(QStringList, attempts);
    QFETCH(QStringList, keysOpened);
    QFETCH(bool, unavailable);

    AboutDoubles doubles;
    SetUp(doubles.Registry, kPathKey, QStringLiteral("PATH"), firstType, firstBytes);
    SetUp(doubles.Registry, kFolderKey, QStringLiteral("MSINFO"), secondType, secondBytes);
    for (const QString& file : files) {
        doubles.Files.AddFile(file);
    }
    for (const QString& program : startable) {
        doubles.Programs.MakeStartable(program);
    }
    frmAbout dialog(doubles.Services());

    dialog.StartSysInfo();

    QCOMPARE(QStringList(doubles.Programs.Attempts().begin(), doubles.Programs.Attempts().end()),
             attempts);
    QCOMPARE(doubles.Registry.KeysOpened(), keysOpened);
    QCOMPARE(doubles.Registry.OpenHandles(), 0u);
    const std::vector<MessageRequest> expected =
        unavailable ? std::vector<MessageRequest>{kUnavailable} : std::vector<MessageRequest>{};
    QCOMPARE(doubles.Messages.Shown(), expected);
    if (unavailable) {
        QCOMPARE(doubles.Messages.Owners().front(), &dialog);
    }
}

QTEST_MAIN(SysInfoTest)
#include "sys_info_test.moc"
