#include "velloran/app/command_line.h"

#include "velloran/text/translation.h"
#include "velloran/version.h"

namespace velloran::app {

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
    // One text, so that a translator can wrap its lines anew; the program's name and the option
    // names stay as they are in every language.
    return Tr(
        "Usage: velloran [FILE]\n"
        "       velloran -- FILE\n"
        "       velloran --help | --version\n"
        "\n"
        "Opens the Velloran window, which overwrites FILE in place and then offers to delete\n"
        "it. The arguments are joined with single blanks into one path; a path in double\n"
        "quotes loses them. Use \"--\" or a path such as ./--help for a file whose name begins\n"
        "with \"--\".\n"
        "\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n");
}

std::string VersionText() {
    return "Velloran " + std::to_string(kVersionMajor) + '.' + std::to_string(kVersionMinor) + '.' +
           std::to_string(kVersionPatch) + '\n';
}

std::optional<std::string> PathFromCommandLine(std::string_view commandLine) {
    if (commandLine.empty()) {
        return std::nullopt;
    }
    // Only a closed quotation is one: taking a last character that is not a quote would name
    // another file than the one given ("\"abc" is not "ab").
    if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"') {
        return std::string(commandLine.substr(1, commandLine.size() - 2));
    }
    return std::string(commandLine);
}

}  // namespace velloran::app
