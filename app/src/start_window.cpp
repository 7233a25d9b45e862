#include "velloran/app/start_window.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace velloran::app {

namespace {

// Runs File > "Empty the trash securely..." once the window is first on the screen. The question
// is a box centred over the window: asked earlier, before the window manager has placed and
// mapped the window, it would come up in a corner of the screen, away from the window it
// belongs to.
class TrashQuestionOnceShown final : public QObject {
public:
    explicit TrashQuestionOnceShown(frmShred& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_.windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // Queued: the question is modal, and its own event loop is not to run inside the
            // window's first paint.
            QTimer::singleShot(0, &window_, [&window = window_] { window.mnuEmptyTrash_Click(); });
            deleteLater();
        }
        return false;
    }

private:
    frmShred& window_;
};

}  // namespace

void StartWindow(frmShred& window, const StartRequest& request) {
    window.frmShred_Load(request.CommandLine, request.Names);
    if (request.Action == StartAction::EmptyTrash) {
        // The native window made before it is shown, so that its first exposure cannot come
        // before anyone listens for it.
        window.winId();
        window.windowHandle()->installEventFilter(new TrashQuestionOnceShown(window));
    }
    window.show();
}

}  // namespace velloran::app
