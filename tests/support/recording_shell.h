#pragma once

// A Shell for tests: opens nothing, keeps every call in order.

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

    const std::vector<Call>& Calls() const { return calls_; }

    void OpenFile(QWidget* owner, const QString& path) override {
        calls_.push_back({Kind::File, path, owner});
    }
    void OpenWebAddress(QWidget* owner, const QString& address) override {
        calls_.push_back({Kind::WebAddress, address, owner});
    }

private:
    std::vector<Call> calls_;
};

}  // namespace velloran::platform
