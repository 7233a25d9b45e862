#include "velloran/app/command_line.h"

#include <algorithm>

#include "velloran/text/translation.h"
#include "velloran/version.h"

namespace velloran::app {

namespace {

const std::string_view kEmptyTrashOption = "--empty-trash";

}  // namespace

StartRequest ReadArguments(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "--help") {
        return {StartAction::PrintHelp, {}, {}, {}};
    }
    if (!arguments.empty() && arguments.front() == "--version") {
        return {StartAction::PrintVersion, {}, {}, {}};
    }
    if (!arguments.empty() && arguments.front() == kEmptyTrashOption) {
        if (arguments.size() == 1) {
            return {StartAction::EmptyTrash, {}, {}, {}};
        }
        // Joining the rest into a path, as any other first argument would be, would open the
        // trash question with a file named beside it that it never touches.
        return {StartAction::RefuseArguments,
                {},
                {},
                Tr("velloran: --empty-trash takes no file names (a file called --empty-trash: "
                   "velloran -- --empty-trash)\n")};
    }
    const std::size_t first = !arguments.empty() && arguments.front() == "--" ? 1 : 0;
    // After "--" each argument is one name, as the file managers' items hand the selection over
    // (%F). An empty one names no file: it is what a file manager passes for an item without a
    // local path (one in its trash), and the window is not to start on part of a selection.
    if (first == 1 && std::any_of(arguments.begin() + 1, arguments.end(),
                                  [](const std::string& argument) { return argument.empty(); })) {
        return {StartAction::RefuseArguments,
                {},
                {},
                Tr("velloran: an empty file name names no file, so nothing was opened (items in "
                   "the trash have no path: restore them first, or empty the trash securely)\n")};
    }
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
        "       velloran --empty-trash\n"
        "       velloran --help | --version\n"
        "\n"
        "Opens the Velloran window, which overwrites FILE in place and then offers to delete\n"
        "it. The arguments are joined with single blanks into one path; a path in double\n"
        "quotes loses them. Use \"--\" or a path such as ./--help for a file whose name begins\n"
        "with \"--\".\n"
        "\n"
        "  --empty-trash  open the window with the question of File > Empty the trash\n"
        "                 securely...: every item of your trash folders is overwritten and\n"
        "                 deleted only after a Yes\n"
        "  --help         show this help and exit\n"
        "  --version      show the version and exit\n");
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
