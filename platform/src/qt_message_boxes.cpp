#include "velloran/platform/qt_message_boxes.h"

#include <QLayout>
#include <QMessageBox>

#include "velloran/platform/application_title.h"

namespace velloran::platform {

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageAnswer QtMessageBoxes::Show(QWidget* owner, const MessageRequest& request) {
    QMessageBox box(owner);
    // A box has a title and a close button, and nothing to minimise, maximise or resize: the
    // window manager is told so through the frame hints and a fixed size.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowTitle(request.Title.isEmpty() ? ApplicationTitle() : request.Title);
    box.setTextFormat(Qt::PlainText);
    box.setText(request.Text);
    box.setIcon(ToQtIcon(request.Icon));
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (request.Buttons != MessageButtons::Ok) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(request.Buttons == MessageButtons::YesNo ? QMessageBox::Yes
                                                                      : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

}  // namespace velloran::platform
