#pragma once

// The About dialog: the program's title, version and description, the maker's copyright line and
// web address, and a button that starts the system information tool.
//
// The tool is the first of the known system information programs found on PATH. Every service
// comes in through AboutServices; the dialog keeps nothing between calls.
//
// At most one dialog is open at a time; AboutDialogHost sees to that.

#include <QDialog>
#include <QStringList>
#include <cstdint>

#include "velloran/about/about_services.h"

class QFrame;
class QLabel;
class QPushButton;

namespace velloran::about {

// The root key of the machine's own settings, where a registry names the system information
// tool.
inline constexpr std::uint32_t kLocalMachine = 0x80000002;

class frmAbout final : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog and loads it (caption, title and version line). It has no parent, so it
    // belongs to no other window, and it is not modal. Call show() to show it.
    explicit frmAbout(const AboutServices& services);

    // The programs looked for, best first: tools that describe the hardware and the system, then
    // the desktops' system monitors. Only graphical programs that need no arguments qualify,
    // because the program is started on its own, without a terminal.
    static const QStringList& KnownSystemInfoPrograms();

    // Starts the system information tool: the path the registry names where there is one, else
    // the first of KnownSystemInfoPrograms() found in an absolute folder of PATH (the current
    // folder, which relative and empty PATH entries stand for, is no place to pick a program up
    // from). Shows "System Information Is Unavailable At This Time" when no program is found or
    // the one found cannot be started. Returns at once; never raises.
    void StartSysInfo();

    // Reads the value SubKeyRef of the key KeyName under KeyRoot into KeyVal and returns true.
    // This system keeps no registry, so every value is missing: KeyVal is emptied and the answer
    // is false.
    bool GetKeyValue(std::uint32_t KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                     QString& KeyVal);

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
