/*
 * Reads the kernel's list of mounts into MountEntry records and answers questions about them.
 * ReadMountTable passes each line of /proc/self/mountinfo to ParseMountInfoLine and skips those
 * that do not parse. Fields and options are split first and unescaped after, so an escaped blank
 * or comma stays inside its value. OptionValue and BlockDeviceOf then work on what an entry holds.
 */
#include "velloran/storage/mount_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>

namespace velloran {

namespace {

// Undoes the kernel's octal escapes ("\040" is a space). A backslash that starts no escape stays.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
            if (isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
                // Three bits a digit: \040 gives 0, 4 << 3 and 0, which is 32, a space. The result
                // is not looked at again, so \134040 becomes the plain text \040.
                out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                         (text[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The <= lets a text that is empty or ends in a separator yield a last empty part.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
    // The whole text has to be the number: 8x, an empty text and a value too large for Number all
    // fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

void AddOptions(std::string_view list, std::vector<std::string>& options) {
    for (const std::string_view option : Split(list, ',')) {
        if (!option.empty()) {
            options.push_back(Unescape(option));
        }
    }
}

}  // namespace

std::optional<MountEntry> ParseMountInfoLine(std::string_view line) {
    // id parent major:minor root mount-point mount-options [optional fields...] - type source
    // super-options
    const std::vector<std::string_view> fields = Split(line, ' ');
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") {
        ++dash;
    }
    // Also catches a line without a dash. Past this there are at least ten fields, so the fixed
    // indexes below hold.
    if (dash + 3 >= fields.size()) {
        return std::nullopt;
    }
    MountEntry entry;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    if (!ReadNumber(fields[0], entry.Id) || colon == std::string_view::npos ||
        !ReadNumber(device.substr(0, colon), entry.Major) ||
        !ReadNumber(device.substr(colon + 1), entry.Minor)) {
        return std::nullopt;
    }
    entry.Root = Unescape(fields[3]);
    entry.MountPoint = Unescape(fields[4]);
    AddOptions(fields[5], entry.Options);
    entry.Type = Unescape(fields[dash + 1]);
    entry.Source = Unescape(fields[dash + 2]);
    AddOptions(fields[dash + 3], entry.Options);
    return entry;
}

// Keeps the kernel's order, which the searches from the end for a device's last mount rely on;
// empty when the file cannot be opened.
std::vector<MountEntry> ReadMountTable() {
    std::vector<MountEntry> table;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (auto entry = ParseMountInfoLine(line)) {
            table.push_back(std::move(*entry));
        }
    }
    return table;
}

std::optional<std::string> OptionValue(const std::vector<std::string>& options,
                                       std::string_view name) {
    for (const std::string& option : options) {
        // The = has to follow name at once, so lowerdir does not match lowerdir+=/a, and an option
        // without a value is no match.
        if (option.size() > name.size() && option.compare(0, name.size(), name) == 0 &&
            option[name.size()] == '=') {
            return option.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::optional<dev_t> BlockDeviceOf(const MountEntry& mount) {
    struct stat info {};
    if (mount.Source.starts_with('/') && ::stat(mount.Source.c_str(), &info) == 0 &&
        S_ISBLK(info.st_mode)) {
        // st_rdev is the device the node stands for; st_dev would be that of the file system the
        // node lies in.
        return info.st_rdev;
    }
    // File systems without a device of their own have major number 0 (btrfs has one per
    // subvolume, which names no device).
    if (mount.Major != 0) {
        return makedev(mount.Major, mount.Minor);
    }
    return std::nullopt;
}

}  // namespace velloran
