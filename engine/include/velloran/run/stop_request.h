#pragma once

#include <atomic>

namespace velloran {

// A request to end a run early, made from outside the run: a window's Stop button between chunks,
// or a signal handler in the command line tool. The run looks at it after every chunk and, when it
// is set, ends the pass there with what it wrote flushed to the device.
//
// Request() is safe to call from a signal handler: the flag is a lock-free atomic.
class StopRequest {
public:
    void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool IsRequested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    // Clears the request, so that the next run starts unstopped.
    void Reset() noexcept { requested_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");
};

}  // namespace velloran
