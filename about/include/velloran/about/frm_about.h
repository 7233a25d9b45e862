#pragma once

// The About dialog: the program's title, version and description, the maker's copyright line and
// web address, and a button that starts the system information tool.
//
// The tool is found in a registry of ours (StartSysInfo, GetKeyValue): on Linux it answers with an
// installed system information program, under test with whatever the test put there. Every
// service comes in through AboutServices; the dialog keeps nothing between calls.
//
// At most one dialog is open at a time; AboutDialogHost sees to that.

#include <QDialog>
#include <stdexcept>

#include "velloran/about/about_services.h"

class QFrame;
class QLabel;
class QPushButton;

namespace velloran::about {

// Raised by GetKeyValue for a value it cannot take apart: one without a single data byte, or one
// that the registry claims is larger than the room it was given.
class RegistryValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class frmAbout final : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog and loads it (caption, title and version line). It has no parent, so it
    // belongs to no other window, and it is not modal. Call show() to show it.
    explicit frmAbout(const AboutServices& services);

    // Starts the system information tool: the program named by the first registry location, or
    // failing that the one in the folder that the second location names. Shows "System
    // Information Is Unavailable At This Time" when neither leads to a program that could be
    // started. Returns at once; never raises.
    void StartSysInfo();

    // Reads the value SubKeyRef of the key KeyName under KeyRoot into KeyVal and returns true. A
    // text value (type 1) gives its text without the terminating NUL, a number (type 4) its
    // decimal digits, read as unsigned; a value of another type leaves KeyVal as it was.
    // Returns false with KeyVal emptied when the key or the value cannot be read: missing, access
    // refused, or longer than 1,024 bytes. Raises RegistryValueError, after closing the key, for
    // a value with no data bytes; KeyVal is then left as it was. The key is open only during the
    // call.
    bool GetKeyValue(platform::RegistryRoot KeyRoot, const QString& KeyName,
                     const QString& SubKeyRef, QString& KeyVal);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How much the layout grows for the dialog's font: by the font's line spacing, and further
    // where a one-line caption would not fit its box.
    double LayoutScale() const;
    // Sizes the dialog and places every control from the twips layout at LayoutScale().
    void PlaceControls();
    void frmAbout_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void Label1_Click();

    AboutServices services_;

    // The controls, each with its name as objectName.
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;
    // The maker's web address, a link.
    QLabel* Label1;
    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
    // The sunken rule between the texts and the buttons.
    QFrame* Line1;
};

}  // namespace velloran::about
