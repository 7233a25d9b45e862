// "Browse...": the open-file dialog it asks for and what a choice or a cancel does to the window.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "window_fixture.h"

using velloran::platform::OpenFileRequest;
using velloran::testing::BarColumns;
using velloran::testing::WindowFixture;

// Clicks cmdBrowse on a window left as after a finished run, with a scripted dialog in place of a
// real one, and checks the request made and the resulting field, status and bar. QtTest calls
// browse() once for each row that browse_data() adds, and a new WindowFixture each time keeps the
// rows independent.
class FileChooserTest : public QObject {
    Q_OBJECT

private slots:
    void browse_data();
    void browse();
};

// Column names and types must match the QFETCH lines in browse(). An empty chosen stands for a
// cancelled dialog.
void FileChooserTest::browse_data() {
    QTest::addColumn<QString>("fieldBefore");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("fieldAfter");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("barEmptied");

    // The blanks around the path show that a cancel does not even trim the field.
    QTest::newRow("cancel keeps a typed path, the status and the bar") << "  typed by hand  "
                                                                       << ""
                                                                       << "  typed by hand  "
                                                                       << "Done." << false;
    QTest::newRow("choice with blanks replaces the field as it stands")
        << "/tmp/other.txt"
        << "/tmp/my files/old notes.txt"
        << "/tmp/my files/old notes.txt"
        << "File selected." << true;
    // The field reads the same before and after, so only the status and the bar can show that the
    // choice was handled.
    QTest::newRow("choosing the file already named still resets status and bar")
        << "/tmp/a.txt"
        << "/tmp/a.txt"
        << "/tmp/a.txt"
        << "File selected." << true;
}

void FileChooserTest::browse() {
    QFETCH(QString, fieldBefore);
    QFETCH(QString, chosen);
    QFETCH(QString, fieldAfter);
    QFETCH(QString, status);
    QFETCH(bool, barEmptied);

    WindowFixture f;
    // As a finished run leaves the window: a full bar and its closing text.
    f.Window->ShowProgress(1.0);
    f.Window->SetStatus("Done.");
    f.Get<QLineEdit>("txtFile").setText(fieldBefore);
    // Set before the click, because click() runs the handler at once and the checks follow
    // directly.
    f.Dialog.SetNextPath(chosen);

    f.Get<QPushButton>("cmdBrowse").click();

    QCOMPARE(f.Dialog.Requests().size(), std::size_t{1});
    QCOMPARE(f.Dialog.Requests()[0],
             (OpenFileRequest{QStringLiteral("Select a file to overwrite"),
                              QStringLiteral("All Files"), QStringLiteral("*")}));
    QCOMPARE(f.Dialog.Owners()[0], f.Window.get());
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), fieldAfter);
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), status);
    // An emptied bar has 0 filled columns; one left alone is still filled over the whole width of
    // its image.
    QCOMPARE(BarColumns(f.BarImage()), barEmptied ? 0 : f.BarImage().width());
    QVERIFY(f.Messages.Shown().empty());
}

VELLORAN_TEST_CLASS(FileChooserTest)
#include "file_chooser_test.moc"
