// A German session (LANGUAGE=de, as ctest runs this class): the window's menus and a message box's
// buttons, Qt's own Yes and No among them, reach the user in German. Each text is compared with
// what the catalogues say at run time, so the test holds whatever the German words are; that they
// are not the English ones shows that German was found at all.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <clocale>
#include <utility>

#include "velloran/platform/qt_message_boxes.h"
#include "velloran/platform/qt_translations.h"
#include "velloran/platform/translated_text.h"
#include "velloran/text/translation.h"
#include "window_fixture.h"

using velloran::platform::QTr;
using velloran::testing::WindowFixture;

namespace {

// The access key of a caption: the letter after its lone "&", lower case; none without one.
QChar AccessKey(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                return caption[i + 1].toLower();
            }
            ++i;
        }
    }
    return {};
}

}  // namespace

class GermanSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void menusInGerman_data();
    void menusInGerman();
    // Alt and a letter reaches one item only, in the menu bar and in each menu.
    void accessKeysStayUnique();
    void messageBoxButtonsInGerman();
    // Qt's texts follow the language gettext found a catalogue for, not the first one asked for.
    void qtFollowsTheCatalogue_data();
    void qtFollowsTheCatalogue();
};

void GermanSessionTest::initTestCase() {
    QCOMPARE(qgetenv("LANGUAGE"), QByteArray("de"));
    velloran::BindTranslations();
    QVERIFY(velloran::platform::InstallQtTranslations(*qApp));
}

void GermanSessionTest::menusInGerman_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::newRow("File") << "mnuFile"
                          << "&File";
    QTest::newRow("Save report") << "mnuSaveReport"
                                 << "Save &report...";
    QTest::newRow("Wipe free space") << "mnuFreeSpace"
                                     << "&Wipe free space...";
    QTest::newRow("Empty the trash") << "mnuEmptyTrash"
                                     << "Empty the &trash securely...";
    QTest::newRow("Exit") << "mnuExit"
                          << "E&xit";
    QTest::newRow("Options") << "mnuOptions"
                             << "&Options";
    QTest::newRow("Verify") << "mnuVerify"
                            << "&Verify after overwriting";
    QTest::newRow("Zeros") << "mnuZeros"
                           << "Finish with a pass of &zeros";
    QTest::newRow("Help") << "mnuHelp"
                          << "&Help";
    QTest::newRow("Read me") << "mnuReadme"
                             << "&Read me 1st";
    QTest::newRow("About") << "mnuAbout"
                           << "&About";
}

void GermanSessionTest::menusInGerman() {
    QFETCH(QString, name);
    QFETCH(QString, english);
    WindowFixture f;
    QAction* item = f.Window->findChild<QAction*>(name);
    if (item == nullptr) {
        item = f.Get<QMenu>(qPrintable(name)).menuAction();
    }
    const QString german = QTr(english.toUtf8().constData());
    QVERIFY2(german != english, "the German catalogue was not found");
    QCOMPARE(item->text(), german);
}

void GermanSessionTest::accessKeysStayUnique() {
    WindowFixture f;
    // The menu bar with the window's labels and buttons, and each menu on its own.
    QList<QStringList> groups{{}};
    for (QAction* menu : f.Window->menuBar()->actions()) {
        groups[0] << menu->text();
        QStringList items;
        for (const QAction* item : menu->menu()->actions()) {
            items << item->text();
        }
        groups << items;
    }
    for (const QLabel* label : f.Window->findChildren<QLabel*>()) {
        groups[0] << label->text();
    }
    for (const QAbstractButton* button : f.Window->findChildren<QAbstractButton*>()) {
        groups[0] << button->text();
    }
    for (const QStringList& group : groups) {
        QSet<QChar> keys;
        for (const QString& caption : group) {
            const QChar key = AccessKey(caption);
            QVERIFY2(!keys.contains(key), qPrintable(caption + " repeats an access key"));
            if (!key.isNull()) {
                keys.insert(key);
            }
        }
    }
}

void GermanSessionTest::messageBoxButtonsInGerman() {
    QString yes;
    QString no;
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr) {
                yes = box->button(QMessageBox::Yes)->text();
                no = box->button(QMessageBox::No)->text();
                box->button(QMessageBox::No)->click();
            }
        }
    });
    velloran::platform::QtMessageBoxes boxes;
    QCOMPARE(boxes.Show(nullptr, {QStringLiteral("?"), velloran::platform::MessageIcon::Question,
                                  velloran::platform::MessageButtons::YesNo, QString()}),
             velloran::platform::MessageAnswer::No);
    // Qt words its standard buttons through its own translations (qtbase_de.qm).
    for (const auto& [shown, english] : {std::pair{yes, "&Yes"}, std::pair{no, "&No"}}) {
        const QString german = QCoreApplication::translate("QPlatformTheme", english);
        QVERIFY2(german != QLatin1String(english), "Qt's German translations were not loaded");
        QCOMPARE(shown, german);
    }
}

void GermanSessionTest::qtFollowsTheCatalogue_data() {
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QString>("language");
    QTest::newRow("German") << QByteArray("de") << "de";
    QTest::newRow("a language without a catalogue first") << QByteArray("xx:de") << "de";
    QTest::newRow("no catalogue at all") << QByteArray("xx") << "";
}

void GermanSessionTest::qtFollowsTheCatalogue() {
    QFETCH(QByteArray, asked);
    QFETCH(QString, language);
    qputenv("LANGUAGE", asked);
    // gettext keeps the texts it has looked up until the locale is set again.
    std::setlocale(LC_ALL, "");
    const QString found = velloran::platform::CatalogueLanguage();
    qputenv("LANGUAGE", "de");
    std::setlocale(LC_ALL, "");
    QCOMPARE(found, language);
}

VELLORAN_TEST_CLASS(GermanSessionTest)
#include "german_session_test.moc"
