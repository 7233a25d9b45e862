#include "velloran/app/command_line.h"

#include "velloran/version.h"

namespace velloran::app {

namespace {

// The bytes that the text's last UTF-8 character takes: its lead byte and the continuation bytes
// (10xxxxxx) after it. A text that does not end in valid UTF-8 loses one byte.
std::size_t LastCharacterSize(std::string_view text) {
    std::size_t size = 1;
    while (size < text.size() && size < 4 &&
           (static_cast<unsigned char>(text[text.size() - size]) & 0xC0) == 0x80) {
        ++size;
    }
    const auto lead = static_cast<unsigned char>(text[text.size() - size]);
    return size > 1 && (lead & 0xC0) == 0xC0 ? size : 1;
}

}  // namespace

StartRequest ReadArguments(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "--help") {
        return {StartAction::PrintHelp, {}, {}};
    }
    if (!arguments.empty() && arguments.front() == "--version") {
        return {StartAction::PrintVersion, {}, {}};
    }
    const std::size_t first = !arguments.empty() && arguments.front() == "--" ? 1 : 0;
    StartRequest request;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        if (i > first) {
            request.CommandLine += ' ';
        }
        request.CommandLine += arguments[i];
        request.Names.push_back(arguments[i]);
    }
    return request;
}

std::string HelpText() {
    return "Usage: velloran [FILE]\n"
           "       velloran -- FILE\n"
           "       velloran --help | --version\n"
           "\n"
           "Opens the Velloran window, which overwrites FILE in place and then offers to delete\n"
           "it. The arguments are joined with single blanks into one path; a path in double\n"
           "quotes loses them. Use \"--\" or a path such as ./--help for a file whose name begins\n"
           "with \"--\".\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n";
}

std::string VersionText() {
    return "Velloran " + std::to_string(kVersionMajor) + '.' + std::to_string(kVersionMinor) + '.' +
           std::to_string(kVersionPatch) + '\n';
}

std::optional<std::string> PathFromCommandLine(std::string_view commandLine) {
    if (commandLine.empty()) {
        return std::nullopt;
    }
    if (commandLine.front() != '"') {
        return std::string(commandLine);
    }
    // Taking away the first and the last character leaves nothing of a lone quote either.
    if (commandLine.size() < 2) {
        return std::string();
    }
    const std::string_view inner = commandLine.substr(1);
    return std::string(inner.substr(0, inner.size() - LastCharacterSize(inner)));
}

}  // namespace velloran::app
