#pragma once

// Reading named values from a registry of keys, the way the About dialog finds the system
// information tool. Only reading is offered. A caller opens a key, reads from it and closes it
// within one lookup; no handle outlives that.
//
// Windows has the real thing; on Linux, LinuxRegistry answers the one value the dialog can use and
// reports everything else as missing. Tests use InMemoryRegistry.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <span>

namespace velloran::platform {

// A predefined root key, named by its handle value.
using RegistryRoot = std::uint32_t;
inline constexpr RegistryRoot kRegistryLocalMachine = 0x80000002;

// The handle of an opened key; it means something only to the registry that gave it out.
using RegistryKey = std::uint64_t;

enum class RegistryStatus {
    Success,
    // No such key or value.
    NotFound,
    AccessDenied,
    // The value holds more bytes than the caller gave room for.
    MoreData,
    // A handle that is not, or no longer, open.
    InvalidHandle,
};

// The value types the program reads, numbered as the registry numbers them; the others (2, an
// expandable text, 3, binary data, ...) are passed over.
inline constexpr std::uint32_t kRegistryText = 1;    // stored with a terminating NUL, as a rule
inline constexpr std::uint32_t kRegistryNumber = 4;  // 32 bits, least significant byte first

class Registry {
public:
    virtual ~Registry() = default;

    // Opens the key at subKey (a path whose parts are separated by backslashes) under root, asking
    // for the access rights given. On Success, key holds a handle that the caller must close with
    // CloseKey; on any other status nothing was opened and key is untouched.
    virtual RegistryStatus OpenKey(RegistryRoot root, const QString& subKey, std::uint32_t access,
                                   RegistryKey& key) = 0;

    // Reads the value called name from an open key. size goes in as the room the caller gives,
    // at most data.size(), and comes out as the number of bytes the value holds.
    // Success: type is set and the first size bytes of data hold the value; the rest of data is
    // untouched. MoreData: the value is larger than the room given; size holds its length, and
    // type and data are unspecified. Any other status: nothing is written but possibly size.
    virtual RegistryStatus QueryValue(RegistryKey key, const QString& name, std::uint32_t& type,
                                      std::span<std::uint8_t> data, std::uint32_t& size) = 0;

    // Closes a key opened by OpenKey. Closing fails silently; there is nothing a reader could do.
    virtual void CloseKey(RegistryKey key) = 0;
};

// Hands a stored value of storedType to a reader as QueryValue promises: into data when it fits
// the room given, otherwise MoreData with the length it needs.
inline RegistryStatus CopyValueOut(std::uint32_t storedType, const QByteArray& bytes,
                                   std::uint32_t& type, std::span<std::uint8_t> data,
                                   std::uint32_t& size) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (length > std::min<std::size_t>(size, data.size())) {
        size = length;
        return RegistryStatus::MoreData;
    }
    std::copy(bytes.cbegin(), bytes.cend(), data.begin());
    size = length;
    type = storedType;
    return RegistryStatus::Success;
}

}  // namespace velloran::platform
