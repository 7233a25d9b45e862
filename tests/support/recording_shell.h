#pragma once

// A Shell for tests: opens nothing, keeps every call in order, and fails on request.

#include <optional>
#include <vector>

#include "velloran/platform/shell.h"

namespace velloran::platform {

class RecordingShell final : public Shell {
public:
    enum class Kind { File, WebAddress };
    struct Call {
        Kind What;
        QString Target;
        QWidget* Owner;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // Every later call fails with reason, reported before the call returns.
    void FailWith(const QString& reason) { failure_ = reason; }

    const std::vector<Call>& Calls() const { return calls_; }

    void OpenFile(QWidget* owner, const QString& path, FailureHandler onFailure) override {
        Record({Kind::File, path, owner}, onFailure);
    }
    void OpenWebAddress(QWidget* owner, const QString& address, FailureHandler onFailure) override {
        Record({Kind::WebAddress, address, owner}, onFailure);
    }

private:
    void Record(const Call& call, const FailureHandler& onFailure) {
        calls_.push_back(call);
        if (failure_ && onFailure) {
            onFailure(*failure_);
        }
    }

    std::vector<Call> calls_;
    std::optional<QString> failure_;
};

}  // namespace velloran::platform
