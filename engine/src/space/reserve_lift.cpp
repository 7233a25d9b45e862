/*
 * Zeroes a file system's reserved cluster count through its sysfs file and keeps the old text,
 * which Restore writes back after the fill files are released.
 */
#include "reserve_lift.h"

#include <fcntl.h>
#include <unistd.h>

namespace velloran::space {

namespace {

// A short text file in sysfs: its first line, or empty when it cannot be read.
std::string ReadSysfsValue(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    std::string value(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    // Without the newline cut, "0\n" would not equal the "0" the constructor compares with.
    return value.substr(0, value.find('\n'));
}

bool WriteSysfsValue(const std::string& path, const std::string& value) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written =
        ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    ::close(fd);
    return written;
}

}  // namespace

ReserveLift::ReserveLift(const FreeSpaceFacts& facts) {
    if (!facts.Root || facts.ReservedClustersFile.empty()) {
        return;
    }
    file_ = facts.ReservedClustersFile;
    const std::string value = ReadSysfsValue(file_);
    // saved_ is set only after the zero was written, so an unreadable file, a count already 0 or a
    // refused write leaves Restore nothing to do.
    if (!value.empty() && value != "0" && WriteSysfsValue(file_, "0")) {
        saved_ = value;
    }
}

void ReserveLift::Restore() noexcept {
    if (!saved_.empty()) {
        WriteSysfsValue(file_, saved_);
        // Emptied so that a second call writes nothing.
        saved_.clear();
    }
}

}  // namespace velloran::space
