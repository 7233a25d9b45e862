#pragma once

#include <QPointer>

#include "velloran/about/about_services.h"
#include "velloran/about/frm_about.h"

namespace velloran::about {

// Keeps the program to one About dialog. The dialog is created when it is first shown, without a
// parent and without modality, so that it lives on beside the main window and after it; closing
// it destroys it, and the next showing loads a new one.
class AboutDialogHost {
public:
    // services must outlive the host.
    explicit AboutDialogHost(const AboutServices& services);
    // Destroys a dialog that is still open: it cannot outlive the services it was lent.
    ~AboutDialogHost();
    AboutDialogHost(const AboutDialogHost&) = delete;
    AboutDialogHost& operator=(const AboutDialogHost&) = delete;

    // Shows the About dialog: the open one, brought to the front, or else a new one. Returns it.
    frmAbout& ShowAboutDialog();

private:
    AboutServices services_;
    QPointer<frmAbout> dialog_;
};

}  // namespace velloran::about
