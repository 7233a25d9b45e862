#include "velloran/about/about_dialog_host.h"

namespace velloran::about {

AboutDialogHost::AboutDialogHost(const AboutServices& services) : services_(services) {}

AboutDialogHost::~AboutDialogHost() {
    delete dialog_.data();
}

frmAbout& AboutDialogHost::ShowAboutDialog() {
    // A closed dialog may linger, hidden, until its deferred deletion runs; it is done with all
    // the same, and the new showing loads a new one.
    if (dialog_ == nullptr || !dialog_->isVisible()) {
        dialog_ = new frmAbout(services_);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return *dialog_;
}

}  // namespace velloran::about
