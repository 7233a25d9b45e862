#include "velloran/platform/qt_message_boxes.h"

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
    box.setWindowTitle(request.Title.isEmpty() ? ApplicationTitle() : request.Title);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString(request.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setIcon(ToQtIcon(request.Icon));
    if (request.Buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

}  // namespace velloran::platform
