#pragma once

// Modal message boxes. The windows never build a QMessageBox themselves: they describe the box and
// ask this interface, so that tests can script the answer and compare what was shown.

#include <QString>

class QWidget;

namespace velloran::platform {

enum class MessageIcon { None, Warning, Question, Information, Error };

// Ok: one OK button. YesNo: Yes then No, Yes the default. YesNoDefaultNo: the same buttons with
// No the default, for a question whose Yes cannot be taken back. ContinueCancel: Continue (which
// answers Yes) then Cancel (No), Cancel the default, for a question that starts something whose
// effects reach beyond the files the user named.
enum class MessageButtons { Ok, YesNo, YesNoDefaultNo, ContinueCancel };

enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    // Plain text; lines end in LF.
    QString Text;
    MessageIcon Icon = MessageIcon::None;
    MessageButtons Buttons = MessageButtons::Ok;
    // Empty: the application title, "Velloran", stands in the title bar.
    QString Title;
    // Plain text behind the box's "Show Details..." button, in a scrolling field: a list too long
    // for the box itself. Empty: no such button.
    QString Details{};

    friend bool operator==(const MessageRequest&, const MessageRequest&) = default;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Shows the box modally over owner (which may be null) and returns the button pressed. A box
    // closed without a button answers No (Yes/No, Continue/Cancel) or Ok.
    virtual MessageAnswer Show(QWidget* owner, const MessageRequest& request) = 0;
};

}  // namespace velloran::platform
