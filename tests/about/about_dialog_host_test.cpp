// One About dialog at a time: shown again it comes to the front, closed it is gone, and the next
// showing loads a new one. It lives beside the main window, not under it.

#include "velloran/about/about_dialog_host.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "about_doubles.h"
#include "test_classes.h"
#include "visible_windows.h"

using velloran::about::AboutDialogHost;
using velloran::about::frmAbout;
using velloran::about::testing::AboutDoubles;

namespace {

int VisibleAboutDialogs() {
    return int(velloran::testing::VisibleWindows<frmAbout>().size());
}

// The About dialog on the screen, or null.
frmAbout* OpenDialog() {
    const auto dialogs = velloran::testing::VisibleWindows<frmAbout>();
    return dialogs.isEmpty() ? nullptr : dialogs.front().data();
}

QLabel* Label(frmAbout& dialog, const char* name) {
    return dialog.findChild<QLabel*>(QLatin1String(name));
}

void DeletePendingWidgets() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class AboutDialogHostTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void showingTwiceShowsOneDialog();
    void closedDialogIsGoneAndLoadsAfresh_data();
    void closedDialogIsGoneAndLoadsAfresh();
    void programRunsOnUntilTheDialogClosesToo();
    void hostTakesAnOpenDialogWithIt();
};

void AboutDialogHostTest::cleanup() {
    DeletePendingWidgets();
}

void AboutDialogHostTest::showingTwiceShowsOneDialog() {
    AboutDoubles doubles;
    AboutDialogHost host(doubles.Services());

    frmAbout& first = host.ShowAboutDialog();
    frmAbout& second = host.ShowAboutDialog();

    QCOMPARE(&second, &first);
    QCOMPARE(VisibleAboutDialogs(), 1);
    QCOMPARE(OpenDialog(), &first);
    QCOMPARE(first.parentWidget(), nullptr);
    QCOMPARE(first.windowModality(), Qt::NonModal);
}

void AboutDialogHostTest::closedDialogIsGoneAndLoadsAfresh_data() {
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<bool>("showAgainAtOnce");

    QTest::newRow("OK button") << "OK" << false;
    QTest::newRow("Esc") << "Esc" << false;
    QTest::newRow("close box") << "close box" << false;
    QTest::newRow("OK button, shown again before the closed one is deleted") << "OK" << true;
}

void AboutDialogHostTest::closedDialogIsGoneAndLoadsAfresh() {
    QFETCH(QString, closeWith);
    QFETCH(bool, showAgainAtOnce);
    AboutDoubles doubles;
    AboutDialogHost host(doubles.Services());
    QPointer<frmAbout> first = &host.ShowAboutDialog();
    // Texts that only a new Load would put right.
    first->setWindowTitle(QStringLiteral("stale"));
    Label(*first, "lblTitle")->setText(QStringLiteral("stale"));
    Label(*first, "lblVersion")->setText(QStringLiteral("stale"));

    if (closeWith == QLatin1String("OK")) {
        QTest::mouseClick(first->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    } else if (closeWith == QLatin1String("Esc")) {
        QTest::keyClick(first.data(), Qt::Key_Escape);
    } else {
        first->close();
    }
    QVERIFY(!first->isVisible());
    QCOMPARE(OpenDialog(), nullptr);
    if (!showAgainAtOnce) {
        DeletePendingWidgets();
        QVERIFY(first.isNull());
    }

    frmAbout& next = host.ShowAboutDialog();

    if (showAgainAtOnce) {
        QVERIFY(&next != first.data());
        DeletePendingWidgets();
        QVERIFY(first.isNull());
    }
    QVERIFY(next.isVisible());
    QCOMPARE(VisibleAboutDialogs(), 1);
    QCOMPARE(next.windowTitle(), QStringLiteral("About Velloran"));
    QCOMPARE(Label(next, "lblTitle")->text(), QStringLiteral("Velloran"));
    QCOMPARE(Label(next, "lblVersion")->text(), QStringLiteral(VELLORAN_EXPECTED_VERSION_LINE));
}

// Closing the main window leaves the program running while the About dialog is open; closing
// the dialog then ends it. The event loop runs for real, because only then does Qt decide.
void AboutDialogHostTest::programRunsOnUntilTheDialogClosesToo() {
    AboutDoubles doubles;
    AboutDialogHost host(doubles.Services());
    QWidget mainWindow;
    mainWindow.show();
    host.ShowAboutDialog();

    bool endedWithDialogOpen = false;
    bool endedAfterDialog = false;
    QObject context;
    connect(qApp, &QGuiApplication::lastWindowClosed, &context,
            [&] { (OpenDialog() != nullptr ? endedWithDialogOpen : endedAfterDialog) = true; });
    QTimer::singleShot(0, &context, [&] {
        mainWindow.close();
        QTimer::singleShot(0, &context, [&] {
            if (frmAbout* dialog = OpenDialog()) {
                dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            }
        });
    });
    // Only a guard against a loop that never ends, should the dialog not close.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &context, [] { QCoreApplication::exit(1); });
    guard.start(60000);

    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!endedWithDialogOpen);
    QVERIFY(endedAfterDialog);
}

void AboutDialogHostTest::hostTakesAnOpenDialogWithIt() {
    AboutDoubles doubles;
    QPointer<frmAbout> dialog;
    {
        AboutDialogHost host(doubles.Services());
        dialog = &host.ShowAboutDialog();
    }
    QVERIFY(dialog.isNull());
}

VELLORAN_TEST_CLASS(AboutDialogHostTest)
#include "about_dialog_host_test.moc"
