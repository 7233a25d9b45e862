#include "command_line.h"

namespace velloran::app {

namespace {

// The bytes that the text's last UTF-8 character takes: its lead byte and the continuation bytes
// (10xxxxxx) after it. A text that does not end in valid UTF-8 loses one byte.
std::size_t LastCharacterSize(const std::string& text) {
    std::size_t size = 1;
    while (size < text.size() && size < 4 &&
           (static_cast<unsigned char>(text[text.size() - size]) & 0xC0) == 0x80) {
        ++size;
    }
    const auto lead = static_cast<unsigned char>(text[text.size() - size]);
    return size > 1 && (lead & 0xC0) == 0xC0 ? size : 1;
}

}  // namespace

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const std::string& argument : arguments) {
        if (&argument != &arguments.front()) {
            joined += ' ';
        }
        joined += argument;
    }
    return joined;
}

std::optional<std::string> PathFromCommandLine(const std::string& commandLine) {
    if (commandLine.empty()) {
        return std::nullopt;
    }
    if (commandLine.front() != '"') {
        return commandLine;
    }
    // Taking away the first and the last character leaves nothing of a lone quote either.
    if (commandLine.size() < 2) {
        return std::string();
    }
    const std::string inner = commandLine.substr(1);
    return inner.substr(0, inner.size() - LastCharacterSize(inner));
}

}  // namespace velloran::app
