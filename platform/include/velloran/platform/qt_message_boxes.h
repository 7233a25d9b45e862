#pragma once

#include "velloran/platform/message_boxes.h"

namespace velloran::platform {

// Message boxes as QMessageBox, with the text shown as plain text (a path is never markup) and
// wrapped: a long name without blanks breaks after its slashes and wherever it runs on, so the
// whole of it is on the screen.
class QtMessageBoxes final : public MessageBoxes {
public:
    MessageAnswer Show(QWidget* owner, const MessageRequest& request) override;
};

}  // namespace velloran::platform
