#pragma once

#include <QStringList>

#include "velloran/platform/registry.h"

namespace velloran::platform {

// The registry as Linux can answer it. There is no registry here; the one value the program asks
// for that has a meaning on Linux is where the system information program lives, under
// "SOFTWARE\Microsoft\Shared Tools\MSINFO" in the local machine root, value "PATH". That value is
// answered, as a text, with the full path of the first program of KnownSystemInfoPrograms() found
// on PATH; every other key and value is missing. Nothing is remembered between lookups, so a tool
// installed while the program runs is found on the next one.
class LinuxRegistry final : public Registry {
public:
    // The programs looked for, best first: tools that describe the hardware and the system, then
    // the desktops' system monitors. Only graphical programs that need no arguments qualify,
    // because the program is started on its own, without a terminal.
    static const QStringList& KnownSystemInfoPrograms();

    RegistryStatus OpenKey(RegistryRoot root, const QString& subKey, std::uint32_t access,
                           RegistryKey& key) override;
    RegistryStatus QueryValue(RegistryKey key, const QString& name, std::uint32_t& type,
                              std::span<std::uint8_t> data, std::uint32_t& size) override;
    void CloseKey(RegistryKey key) override;
};

}  // namespace velloran::platform
