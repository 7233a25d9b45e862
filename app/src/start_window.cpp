#include "velloran/app/start_window.h"

#include <QTimer>

namespace velloran::app {

void StartWindow(frmShred& window, const StartRequest& request) {
    window.frmShred_Load(request.CommandLine, request.Names);
    window.show();
    if (request.Action == StartAction::EmptyTrash) {
        // Queued, not called here: the question is a modal box, and asked before the event loop
        // runs it would come up before the window it belongs to has been mapped.
        QTimer::singleShot(0, &window, [&window] { window.mnuEmptyTrash_Click(); });
    }
}

}  // namespace velloran::app
