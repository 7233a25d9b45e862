#pragma once

// A bound on what a free-space wipe run by a test can fill, for the tests that wipe a folder in
// memory (/dev/shm) and stop it after a few writes: should the stop ever be missed, the wipe
// would otherwise fill the machine's memory. While a FillBound lives, this process can make no
// file longer than bytesPerFile and hold only moreFiles descriptors more than it holds now, so a
// runaway wipe ends with "file too large" and "too many open files" long before that. Both limits
// and the signal's handling are given back when it goes.

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>

namespace velloran::testing {

class FillBound {
public:
    explicit FillBound(rlim_t bytesPerFile, rlim_t moreFiles = 16) {
        ::getrlimit(RLIMIT_FSIZE, &size_);
        ::getrlimit(RLIMIT_NOFILE, &files_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit size = size_;
        size.rlim_cur = std::min(size_.rlim_cur, bytesPerFile);
        sizeSet_ = ::setrlimit(RLIMIT_FSIZE, &size) == 0;
        const auto open =
            static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                              std::filesystem::directory_iterator()));
        rlimit few = files_;
        few.rlim_cur = std::min(files_.rlim_cur, open + moreFiles);
        filesSet_ = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
    }
    ~FillBound() {
        ::setrlimit(RLIMIT_NOFILE, &files_);
        ::setrlimit(RLIMIT_FSIZE, &size_);
        std::signal(SIGXFSZ, handler_);
    }
    FillBound(const FillBound&) = delete;
    FillBound& operator=(const FillBound&) = delete;

    bool Holds() const { return sizeSet_ && filesSet_; }

private:
    rlimit size_{};
    rlimit files_{};
    void (*handler_)(int) = nullptr;
    bool sizeSet_ = false;
    bool filesSet_ = false;
};

}  // namespace velloran::testing
