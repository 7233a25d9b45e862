#pragma once

// The program's command line.
//
// "--help" or "--version" as the first argument print their text and end the program, before any
// window opens, so they work without a screen. "--empty-trash" alone opens the window straight into
// File > "Empty the trash securely...", whose question comes before anything is erased (the file
// managers' item on their trash starts it so); with anything after it, it is refused, since it
// erases the trash and nothing else. Any other command line names the file to overwrite:
// one argument text, as a desktop hands it over when a file is dropped on the program or opened
// with it. Linux hands the arguments over as a list; they are joined back into that one text with
// single blanks, so "old notes.txt" typed unquoted in a shell arrives as the one path it was meant
// to be. A first argument "--" is dropped and ends the options, so that "-- --help" names a file
// called --help; so does "./--help". After "--" an empty argument is refused, since it names no
// file: a file manager hands one over for an item without a local path.
//
// Arguments stay bytes: a file name need not be UTF-8.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::app {

enum class StartAction {
    // Open the window with CommandLine.
    ShowWindow,
    // Print HelpText() on standard output and end with status 0.
    PrintHelp,
    // Print VersionText() on standard output and end with status 0.
    PrintVersion,
    // Open the window and ask the trash question of File > "Empty the trash securely..." at once.
    EmptyTrash,
    // Print Problem on standard error and end with status 2, before any window opens.
    RefuseArguments,
};

struct StartRequest {
    StartAction Action = StartAction::ShowWindow;
    // The argument text for the window, when it is to be shown.
    std::string CommandLine;
    // The same arguments one by one: a file manager hands several files over this way (%F).
    std::vector<std::string> Names;
    // Why the arguments were refused (RefuseArguments): one line, ending in a line break.
    std::string Problem;
};

// What the arguments after the program's own name ask for.
StartRequest ReadArguments(const std::vector<std::string>& arguments);

// The usage text, ending in a line break.
std::string HelpText();

// "Velloran" and the program's one version, ending in a line break.
std::string VersionText();

// The path that the argument text names, or nothing when the text is empty.
//
// A text that begins and ends with a double quote (two characters at least) loses those two:
// "\"/tmp/old notes.txt\"" gives /tmp/old notes.txt, and "\"\"" an empty path, which the start-up
// still shows, so the user sees that the command line named no file. Every other text is the path
// byte for byte: an unclosed quote, a quote in the middle and blanks at either end stay, because
// each of them may be part of the name of a file that exists.
std::optional<std::string> PathFromCommandLine(std::string_view commandLine);

}  // namespace velloran::app
