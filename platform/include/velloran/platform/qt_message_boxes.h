#pragma once

#include "velloran/platform/message_boxes.h"

namespace velloran::platform {

// Message boxes as QMessageBox, with the text shown as plain text (a path is never markup).
class QtMessageBoxes final : public MessageBoxes {
public:
    MessageAnswer Show(QWidget* owner, const MessageRequest& request) override;
};

}  // namespace velloran::platform
