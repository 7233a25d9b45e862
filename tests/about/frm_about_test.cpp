// The About dialog as the user meets it: its layout, texts, keys and link.

#include "velloran/about/frm_about.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <memory>

#include "about_doubles.h"

using velloran::about::frmAbout;
using velloran::about::testing::AboutDoubles;
using velloran::platform::RecordingShell;

class FrmAboutTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fixedToolWindowOfItsOwn();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void iconShowsTheApplicationIcon();
    void line1IsASunkenRule();
    void loadFillsCaptionTitleAndVersion();
    void linkLabelLooksLikeALink();
    void linkLabelOpensTheAddressItShows();
    void keys_data();
    void keys();
    void tabGoesFromOKToSystemInfoAndBack();

private:
    template <typename Control>
    Control* Find(const char* name) {
        auto* control = dialog_->findChild<Control*>(QLatin1String(name));
        if (control == nullptr) {
            qFatal("no control %s", name);
        }
        return control;
    }
    void ShowActive() {
        dialog_->show();
        QApplication::setActiveWindow(dialog_.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    }

    std::unique_ptr<AboutDoubles> doubles_;
    std::unique_ptr<frmAbout> dialog_;
};

void FrmAboutTest::init() {
    doubles_ = std::make_unique<AboutDoubles>();
    dialog_ = std::make_unique<frmAbout>(doubles_->Services());
    // The layout is given for 96 dots per inch, where 15 twips make one pixel.
    if (dialog_->logicalDpiX() != 96 || dialog_->logicalDpiY() != 96) {
        QSKIP("the expected pixels are those of a 96 dpi screen");
    }
}

void FrmAboutTest::cleanup() {
    dialog_.reset();
    doubles_.reset();
}

void FrmAboutTest::fixedToolWindowOfItsOwn() {
    // 5730 x 3555 twips; neither the frame nor a button can change it.
    QCOMPARE(dialog_->minimumSize(), QSize(382, 237));
    QCOMPARE(dialog_->maximumSize(), QSize(382, 237));
    const Qt::WindowFlags flags = dialog_->windowFlags();
    QCOMPARE(dialog_->windowType(), Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog_->parentWidget(), nullptr);
    QVERIFY(!dialog_->isModal());
}

void FrmAboutTest::controlsSitWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("lblTitle") << "lblTitle" << QRect(70, 16, 259, 32);
    QTest::newRow("lblVersion") << "lblVersion" << QRect(70, 52, 259, 15);
    QTest::newRow("lblDescription") << "lblDescription" << QRect(70, 75, 259, 78);
    QTest::newRow("lblDisclaimer") << "lblDisclaimer" << QRect(17, 175, 106, 20);
    QTest::newRow("Label1") << "Label1" << QRect(136, 176, 105, 17);
    QTest::newRow("cmdOK") << "cmdOK" << QRect(283, 175, 84, 23);
    QTest::newRow("cmdSysInfo") << "cmdSysInfo" << QRect(284, 205, 83, 23);
    // Line1 covers its two elements: grey from 90 to 5654 twips at 2445, white from 105 at 2460,
    // two pixels thick.
    QTest::newRow("Line1") << "Line1" << QRect(6, 163, 371, 3);
}

void FrmAboutTest::controlsSitWhereTheLayoutPutsThem() {
    QFETCH(QString, name);
    QFETCH(QRect, expected);
    QCOMPARE(Find<QWidget>(qPrintable(name))->geometry(), expected);
}

void FrmAboutTest::iconShowsTheApplicationIcon() {
    auto* picIcon = Find<QLabel>("picIcon");
    QCOMPARE(picIcon->pos(), QPoint(16, 16));
    // The box sizes itself to its picture, the icon's 32 pixel image.
    QCOMPARE(picIcon->size(), QSize(32, 32));
    QVERIFY(!picIcon->pixmap().isNull());
}

void FrmAboutTest::line1IsASunkenRule() {
    auto* Line1 = Find<QWidget>("Line1");
    const QImage image = Line1->grab().toImage();
    const QColor grey(128, 128, 128);
    const QColor white(255, 255, 255);
    for (int x = 0; x < image.width(); ++x) {
        QCOMPARE(image.pixelColor(x, 0), grey);
    }
    for (int x = 1; x < image.width(); ++x) {
        QCOMPARE(image.pixelColor(x, 1), white);
        QCOMPARE(image.pixelColor(x, 2), white);
    }
}

void FrmAboutTest::loadFillsCaptionTitleAndVersion() {
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("About Velloran"));
    QCOMPARE(Find<QLabel>("lblTitle")->text(), QStringLiteral("Velloran"));
    // The numbers come from the build's one version; the fourth is not shown.
    QCOMPARE(Find<QLabel>("lblVersion")->text(), QStringLiteral(VELLORAN_EXPECTED_VERSION_LINE));
    QCOMPARE(Find<QLabel>("lblDescription")->text(),
             QStringLiteral("Secure file overwriter/deleter."));
    QVERIFY(!Find<QLabel>("lblDisclaimer")->text().isEmpty());
}

void FrmAboutTest::linkLabelLooksLikeALink() {
    auto* Label1 = Find<QLabel>("Label1");
    QVERIFY(Label1->font().underline());
    QCOMPARE(Label1->font().pointSizeF(), 8.25);
    QCOMPARE(Label1->palette().color(QPalette::WindowText),
             QApplication::palette().color(QPalette::Highlight));
}

void FrmAboutTest::linkLabelOpensTheAddressItShows() {
    auto* Label1 = Find<QLabel>("Label1");
    QTest::mouseClick(Label1, Qt::LeftButton);

    const std::vector<RecordingShell::Call>& calls = doubles_->Desktop.Calls();
    QCOMPARE(calls.size(), 1u);
    QCOMPARE(calls[0].What, RecordingShell::Kind::WebAddress);
    QCOMPARE(calls[0].Owner, dialog_.get());
    // The label shows the short form, the domain name; the click opens the web page there.
    const QUrl address(calls[0].Target, QUrl::StrictMode);
    QVERIFY(address.isValid());
    QCOMPARE(address.scheme(), QStringLiteral("https"));
    QCOMPARE(address.host(), Label1->text());
    QVERIFY(doubles_->Messages.Shown().empty());
}

void FrmAboutTest::keys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("pressesSysInfo");

    const int none = Qt::NoModifier;
    QTest::newRow("Esc with the focus on OK closes")
        << "cmdOK" << int(Qt::Key_Escape) << none << true << false;
    QTest::newRow("Esc with the focus on System Info closes")
        << "cmdSysInfo" << int(Qt::Key_Escape) << none << true << false;
    QTest::newRow("Enter with the focus on OK closes")
        << "cmdOK" << int(Qt::Key_Return) << none << true << false;
    QTest::newRow("keypad Enter with the focus on OK closes")
        << "cmdOK" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false;
    QTest::newRow("Enter with the focus on System Info presses it instead")
        << "cmdSysInfo" << int(Qt::Key_Return) << none << false << true;
    QTest::newRow("Alt+S presses System Info")
        << "cmdOK" << int(Qt::Key_S) << int(Qt::AltModifier) << false << true;
}

void FrmAboutTest::keys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    QFETCH(bool, pressesSysInfo);

    ShowActive();
    auto* button = Find<QPushButton>(qPrintable(focus));
    button->setFocus();
    QCOMPARE(QApplication::focusWidget(), button);

    QTest::keyClick(button, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    // An access key presses its button the way a mouse would, down now and released a moment
    // later; wait for the release before looking.
    for (const char* name : {"cmdOK", "cmdSysInfo"}) {
        QTRY_VERIFY(!Find<QPushButton>(name)->isDown());
    }

    QCOMPARE(dialog_->isVisible(), !closes);
    // With nothing in the registry, System Info looks at the first location and reports that
    // the tool is unavailable.
    QCOMPARE(!doubles_->Registry.Calls().empty(), pressesSysInfo);
    QCOMPARE(doubles_->Messages.Shown().size(), pressesSysInfo ? 1u : 0u);
}

void FrmAboutTest::tabGoesFromOKToSystemInfoAndBack() {
    ShowActive();
    auto* cmdOK = Find<QPushButton>("cmdOK");
    auto* cmdSysInfo = Find<QPushButton>("cmdSysInfo");
    QCOMPARE(QApplication::focusWidget(), cmdOK);
    QTest::keyClick(cmdOK, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cmdSysInfo);
    QTest::keyClick(cmdSysInfo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cmdOK);
}

QTEST_MAIN(FrmAboutTest)
#include "frm_about_test.moc"
