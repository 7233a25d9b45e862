// The keyboard stays where the user put it when an Alt press ends without a letter: the Alt of a
// message box's Alt+Y, whose box is gone before the key comes up, lands on the main window alone.

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "window_fixture.h"

using velloran::testing::WindowFixture;

class MenuBarKeysTest : public QObject {
    Q_OBJECT

private slots:
    void altAloneLeavesTheKeyboardWhereItIs_data();
    void altAloneLeavesTheKeyboardWhereItIs();
    // F10 and Alt with a menu's letter still open the menus.
    void menusStillOpenFromTheKeyboard_data();
    void menusStillOpenFromTheKeyboard();
};

void MenuBarKeysTest::altAloneLeavesTheKeyboardWhereItIs_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("the path field") << QStringLiteral("txtFile");
    QTest::newRow("the overwrite button") << QStringLiteral("cmdWipe");
}

void MenuBarKeysTest::altAloneLeavesTheKeyboardWhereItIs() {
    QFETCH(QString, control);
    WindowFixture f;
    QVERIFY(f.ShowActive());
    QWidget& on = f.Get<QWidget>(qPrintable(control));
    on.setFocus();
    QCOMPARE(QApplication::focusWidget(), &on);

    QTest::keyClick(f.Window.get(), Qt::Key_Alt, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), &on);
    QTest::keyClicks(&on, QStringLiteral("a"));
    QCOMPARE(f.Window->menuBar()->activeAction(), nullptr);
}

void MenuBarKeysTest::menusStillOpenFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << QStringLiteral("mnuFile");
    QTest::newRow("Alt+O") << int(Qt::Key_O) << int(Qt::AltModifier)
                           << QStringLiteral("mnuOptions");
}

void MenuBarKeysTest::menusStillOpenFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    WindowFixture f;
    QVERIFY(f.ShowActive());
    f.Get<QLineEdit>("txtFile").setFocus();
    QTest::keyClick(f.Window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(f.Window->menuBar()->activeAction() != nullptr);
    QCOMPARE(f.Window->menuBar()->activeAction()->menu()->objectName(), menu);
}

VELLORAN_TEST_CLASS(MenuBarKeysTest)
#include "menu_bar_keys_test.moc"
