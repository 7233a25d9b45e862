#pragma once

// The path that the program is started with.
//
// The program takes one argument text, as a desktop hands it over when a file is dropped on the
// program or opened with it. Linux hands the arguments over as a list; they are joined back into
// that one text with single blanks, so "old notes.txt" typed unquoted in a shell arrives as the one
// path it was meant to be. Paths are bytes on Linux and need not be valid UTF-8, so the text stays
// bytes from argv to the file system.

#include <optional>
#include <string>
#include <vector>

namespace velloran::app {

// The arguments after the program's own name, joined with single blanks. No argument gives an
// empty text.
std::string JoinArguments(const std::vector<std::string>& arguments);

// The path that the argument text names, or nothing when the text is empty.
//
// A text that begins with a double quote loses its first and its last character, whatever the
// last one is: "\"/tmp/old notes.txt\"" gives /tmp/old notes.txt, an unclosed "\"/tmp/a b.txt"
// gives /tmp/a b.tx. No other character is looked at and nothing is trimmed. A lone double quote
// is taken as a quotation with nothing in it, like two quotes: the path is empty, but the start-up
// still shows it, so the user sees that the command line named no file.
std::optional<std::string> PathFromCommandLine(const std::string& commandLine);

}  // namespace velloran::app
