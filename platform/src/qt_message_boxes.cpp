#include "velloran/platform/qt_message_boxes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "velloran/platform/application_title.h"
#include "velloran/platform/fixed_frame.h"
#include "velloran/platform/translated_text.h"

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

// The text as written, kept on the box for its accessible interface.
const char* const kPlainTextProperty = "velloranPlainText";

// A box as assistive technology knows it (an alert, named by its title), with the text as written
// for its value where Qt gives the text as shown.
class PlainBoxAccessible final : public QAccessibleWidget {
public:
    explicit PlainBoxAccessible(QMessageBox* box)
        : QAccessibleWidget(box, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return widget()->property(kPlainTextProperty).toString();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* PlainBoxInterface(const QString&, QObject* object) {
    auto* box = qobject_cast<QMessageBox*>(object);
    if (box != nullptr && box->property(kPlainTextProperty).isValid()) {
        return new PlainBoxAccessible(box);
    }
    return nullptr;
}

// The breaks are for the eye: a screen reader given them reads the text in pieces, or names each
// one. The box's value gives the text as written instead; call this before anything asks for the
// box's interface (its title does, when a screen reader listens), which is then kept.
void KeepPlainText(QMessageBox& box, const QString& text) {
    QAccessible::installFactory(PlainBoxInterface);
    box.setProperty(kPlainTextProperty, text);
}

// Every label that shows text with its breaks is named by text as written.
void NameWithoutBreakPoints(const QMessageBox& box, const QString& text) {
    const QString shown = WithBreakPoints(text);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() == shown) {
            label->setAccessibleName(text);
        }
    }
}

// Gives the keyboard back to widget, the one the user was on before the box, unless it has gone,
// been hidden or been disabled meanwhile. Left to the window manager, the keyboard comes back
// to the window's own choice, which after a box answered with Alt and a letter can be the menu
// bar with no menu highlighted: keys then do nothing until Tab.
void GiveFocusBack(QWidget* widget) {
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled()) {
        return;
    }
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}

MessageAnswer ShowModal(QMessageBox& box) {
    const QPointer<QWidget> returnTo = QApplication::focusWidget();
    const int button = box.exec();
    GiveFocusBack(returnTo);
    if (button == QMessageBox::Yes) {
        return MessageAnswer::Yes;
    }
    return button == QMessageBox::No ? MessageAnswer::No : MessageAnswer::Ok;
}

}  // namespace

MessageAnswer QtMessageBoxes::Show(QWidget* owner, const MessageRequest& request) {
    QMessageBox box(owner);
    KeepPlainText(box, request.Text);
    // A box has a title and a close button, and nothing to minimise, maximise or resize: the
    // window manager is told so through the frame hints and a fixed size.
    box.setWindowFlags(FixedFrame(Qt::Dialog));
    box.setWindowTitle(request.Title.isEmpty() ? ApplicationTitle() : request.Title);
    box.setTextFormat(Qt::PlainText);
    box.setText(WithBreakPoints(request.Text));
    NameWithoutBreakPoints(box, request.Text);
    box.setIcon(ToQtIcon(request.Icon));
    if (!request.Details.isEmpty()) {
        box.setDetailedText(request.Details);
    }
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (request.Buttons == MessageButtons::ContinueCancel) {
        box.setStandardButtons(QMessageBox::Cancel);
        QPushButton* proceed = box.addButton(QTr("&Continue"), QMessageBox::AcceptRole);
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
        return ShowModal(box) == MessageAnswer::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    ShowModal(box);
    return MessageAnswer::Ok;
}

}  // namespace velloran::platform
