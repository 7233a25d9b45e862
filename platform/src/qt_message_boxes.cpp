#include "velloran/platform/qt_message_boxes.h"

#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include "velloran/platform/application_title.h"
#include "velloran/platform/fixed_frame.h"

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

// The longest stretch without a place to break that a box shows on one line, in characters.
constexpr qsizetype kLongestUnbroken = 32;

// The text with places to break a line (U+200B, zero width space, which shows as nothing) after
// each slash and in every longer stretch without a blank. A box wraps its text only at blanks: a
// long path would otherwise make it as wide as the screen allows and cut off the name's end.
QString WithBreakPoints(const QString& text) {
    const QChar breakPoint(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / kLongestUnbroken);
    qsizetype unbroken = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c;
        unbroken = c.isSpace() ? 0 : unbroken + 1;
        const bool inPair = c.isHighSurrogate() && i + 1 < text.size();
        const bool nextBreaks = i + 1 == text.size() || text[i + 1].isSpace();
        if (!inPair && !nextBreaks && (c == QLatin1Char('/') || unbroken >= kLongestUnbroken)) {
            out += breakPoint;
            unbroken = 0;
        }
    }
    return out;
}

}  // namespace

MessageAnswer QtMessageBoxes::Show(QWidget* owner, const MessageRequest& request) {
    QMessageBox box(owner);
    // A box has a title and a close button, and nothing to minimise, maximise or resize: the
    // window manager is told so through the frame hints and a fixed size.
    box.setWindowFlags(FixedFrame(Qt::Dialog));
    box.setWindowTitle(request.Title.isEmpty() ? ApplicationTitle() : request.Title);
    box.setTextFormat(Qt::PlainText);
    box.setText(WithBreakPoints(request.Text));
    box.setIcon(ToQtIcon(request.Icon));
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (request.Buttons == MessageButtons::ContinueCancel) {
        box.setStandardButtons(QMessageBox::Cancel);
        QPushButton* proceed = box.addButton(QStringLiteral("&Continue"), QMessageBox::AcceptRole);
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == proceed ? MessageAnswer::Yes : MessageAnswer::No;
    }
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
