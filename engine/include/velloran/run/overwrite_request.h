#pragma once

// The one check of an overwrite request, shared by the window and the command line tool: what the
// user gave (a path, a pass count, a pattern number and a custom value) becomes either a request
// the run can rely on or one refusal with its message. The checks run in a fixed order and stop at
// the first fault; none of them writes anything.
//
// The path is resolved once, here: symbolic links are followed to the file they lead to, and that
// file is pinned by its device and inode. The run and the deletion afterwards act on that file only
// and prove it at every step (see FileServices).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "velloran/target/target_file.h"
#include "velloran/text/number_format.h"

namespace velloran {

// Which input a refusal is about, so that a front end can point at it.
enum class RequestField { File, Passes, Pattern, Custom };

struct RequestRefusal {
    RequestField Field;
    // The whole message, ready to show.
    std::string Message;
};

// Resolves and checks the path alone: it must name an existing regular file that is not a kernel
// interface file. Used on its own by the commands that act on the named file without
// overwriting it. Never throws.
std::variant<TargetFile, RequestRefusal> CheckTargetFile(const std::string& path);

// True when path names an existing regular file that is no kernel interface file (CheckTargetFile
// accepts it). Empty paths, folders, devices, FIFOs, sockets, missing files and paths the system
// refuses are all false. Symbolic links are followed. Only the metadata is read: a file another
// program holds open still counts.
bool FileExists(const std::string& path);

struct OverwriteRequestTexts {
    std::string Path;
    // The pass-count text exactly as typed (GetPassCount trims it).
    std::string Passes;
    // The pattern's number, 0 to 6; anything else is refused.
    std::int32_t Pattern = 0;
    // The custom value exactly as typed: a byte in hex for the custom byte pattern, the text
    // (spaces included) for the custom text pattern; ignored otherwise.
    std::string Custom;
};

struct OverwriteRequest {
    TargetFile File;
    std::int32_t Passes = 0;
    std::int32_t Pattern = 0;
    // The custom pattern's bytes (one byte, or the text's bytes); empty for the other patterns.
    std::vector<std::uint8_t> CustomBytes;
    // What the file is overwritten with, as the confirmation says it ("zeros (0x00)", "the byte
    // 0xAA", ...).
    std::string Description;
    // After the last pass, read the file back from the device and compare it with what that pass
    // wrote.
    bool Verify = false;
};

// Checks a request in the order the user meets the fields: the path (empty, then the file), the
// pass count, then the pattern and its custom value. Never throws.
std::variant<OverwriteRequest, RequestRefusal> CheckOverwriteRequest(
    const OverwriteRequestTexts& texts, const NumberFormat& format = NumberFormat::User());

// The pattern number in a command line word: exactly one digit 0 to 6, spaces around it allowed;
// -1 for anything else, which CheckOverwriteRequest refuses.
std::int32_t ParsePatternNumber(const std::string& text);

// What a user should know about the target before it is overwritten, one paragraph each, with
// names shown safely (ShownName): the file a symbolic link leads to, and the file's other names.
// Empty for a plain file with one name.
std::vector<std::string> TargetNotes(const TargetFile& file);

// True when no component of the folder path is a symbolic link (each looked at, its link not
// followed), so that opens that follow no link reach through it as given. False when one is, or
// cannot be looked at.
bool FolderHoldsNoLink(const std::string& folder);

}  // namespace velloran
