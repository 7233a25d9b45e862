#pragma once

// A MessageBoxes for tests: answers from a script instead of waiting for a person, and keeps every
// box it was asked to show, in order.

#include <deque>
#include <functional>
#include <vector>

#include "velloran/platform/message_boxes.h"

namespace velloran::platform {

class RecordingMessageBoxes final : public MessageBoxes {
public:
    // The answer to the next Yes/No box (either default). Without one, a Yes/No box answers No
    // (the cautious answer) and an OK box answers Ok.
    void ScriptAnswer(MessageAnswer answer) { answers_.push_back(answer); }

    // Runs while a box "is showing", before it answers: a test can look at the window then.
    void OnShow(std::function<void(const MessageRequest&)> hook) { onShow_ = std::move(hook); }

    const std::vector<MessageRequest>& Shown() const { return shown_; }
    const std::vector<QWidget*>& Owners() const { return owners_; }
    void Clear() {
        shown_.clear();
        owners_.clear();
        answers_.clear();
    }

    MessageAnswer Show(QWidget* owner, const MessageRequest& request) override {
        shown_.push_back(request);
        owners_.push_back(owner);
        if (onShow_) {
            onShow_(request);
        }
        if (request.Buttons == MessageButtons::Ok) {
            return MessageAnswer::Ok;
        }
        if (answers_.empty()) {
            return MessageAnswer::No;
        }
        const MessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

private:
    std::vector<MessageRequest> shown_;
    std::vector<QWidget*> owners_;
    std::deque<MessageAnswer> answers_;
    std::function<void(const MessageRequest&)> onShow_;
};

// Readable QCOMPARE failures.
char* toString(const MessageRequest& request);

}  // namespace velloran::platform
