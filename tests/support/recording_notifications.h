#pragma once

// A Notifications for tests: keeps every notice it was handed, in order.

#include <vector>

#include "velloran/platform/notifications.h"

namespace velloran::platform {

class RecordingNotifications final : public Notifications {
public:
    void Notify(const Notice& notice) override { notices_.push_back(notice); }
    const std::vector<Notice>& Notices() const { return notices_; }

private:
    std::vector<Notice> notices_;
};

}  // namespace velloran::platform
