#include "velloran/run/overwrite_request.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "velloran/fill/fill_pattern.h"
#include "velloran/run/input_checks.h"
#include "velloran/storage/file_systems.h"
#include "velloran/target/pinned_open.h"
#include "velloran/target/posix_calls.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

// Each refusal's words about the path, in one place (the choices' are RefusalText's), in
// English: FileRefusal gives them in the user's language.
constexpr const char* kNoPathMessage = TrNoop("Choose a file first.");
constexpr const char* kMissingMessage = TrNoop("That file does not exist.");
constexpr const char* kFolderMessage = TrNoop("That is a folder, not a file.");
constexpr const char* kPipeMessage = TrNoop("That is a named pipe, not a regular file.");
constexpr const char* kSocketMessage = TrNoop("That is a socket, not a regular file.");
constexpr const char* kDeviceMessage = TrNoop("That is a device, not a regular file.");
constexpr const char* kKernelFileMessage = TrNoop(
    "That file is part of the kernel's own interface (proc, sysfs and the like), not a file on a "
    "disk. It cannot be overwritten.");
constexpr const char* kTrailingSlashMessage = TrNoop(
    "That name ends with \"/\", which only a folder's name may, but it names a file. Leave out "
    "the \"/\" at the end.");

RequestRefusal FileRefusal(std::string message) {
    return {RequestField::File, std::move(message)};
}

// The refusal for a path the system would not look up.
RequestRefusal LookupRefusal(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileRefusal(Tr(kMissingMessage));
        case ENAMETOOLONG:
            return FileRefusal(Args(Tr("That name is too long: %1."), {std::strerror(error)}));
        default:
            return FileRefusal(
                Args(Tr("That file cannot be reached: %1."), {std::strerror(error)}));
    }
}

std::string Resolved(const std::string& path, int& error) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        error = errno;
        return {};
    }
    return resolved.get();
}

}  // namespace

bool FolderHoldsNoLink(const std::string& folder) {
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = folder.find('/', end + 1);
        const std::string part = folder.substr(0, end);
        if (part.empty() || part == "/") {
            continue;
        }
        struct stat info {};
        if (::lstat(part.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
            return false;
        }
    }
    return true;
}

namespace {

// The refusal for a path that lstat could not look at, for the reason error.
RequestRefusal UnseenRefusal(const std::string& path, int error) {
    // "report/" for the file "report": the system says only "not a folder".
    const std::size_t end = path.find_last_not_of('/');
    struct stat info {};
    if (error == ENOTDIR && path.back() == '/' && end != std::string::npos &&
        ::lstat(path.substr(0, end + 1).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        return FileRefusal(Tr(kTrailingSlashMessage));
    }
    return LookupRefusal(error);
}

// For path, a symbolic link: notes the link in target (its identity and where it lies with its
// folders resolved) and the file it leads to as target's FinalPath, whose lstat then replaces
// info. Nothing, or the refusal when the link leads nowhere.
std::optional<RequestRefusal> FollowLink(const std::string& path, struct stat& info,
                                         TargetFile& target) {
    target.ViaLink = true;
    target.LinkIdentity = IdentityOf(info);
    int error = 0;
    {
        const auto [folder, name] = SplitPath(path);
        const std::string resolved = Resolved(folder, error);
        if (!resolved.empty()) {
            target.LinkFinalPath = resolved == "/" ? "/" + name : resolved + "/" + name;
        }
    }
    target.FinalPath = Resolved(path, error);
    if (target.FinalPath.empty()) {
        return LookupRefusal(error);
    }
    // The resolved path holds no links, so this looks at the file itself.
    if (::lstat(target.FinalPath.c_str(), &info) != 0) {
        return LookupRefusal(errno);
    }
    return std::nullopt;
}

// The refusal for anything at finalPath (described by info) but a regular file on a file system
// that stores files; nothing for such a file.
std::optional<RequestRefusal> KindRefusal(const struct stat& info, const std::string& finalPath) {
    if (S_ISDIR(info.st_mode)) {
        return FileRefusal(Tr(kFolderMessage));
    }
    if (S_ISFIFO(info.st_mode)) {
        return FileRefusal(Tr(kPipeMessage));
    }
    if (S_ISSOCK(info.st_mode)) {
        return FileRefusal(Tr(kSocketMessage));
    }
    if (!S_ISREG(info.st_mode)) {
        return FileRefusal(Tr(kDeviceMessage));
    }

    struct statfs fileSystem {};
    if (::statfs(finalPath.c_str(), &fileSystem) != 0) {
        return LookupRefusal(errno);
    }
    // Writing a kernel interface file changes the running system (a cache shrunk, a setting
    // flipped) and overwrites nothing.
    const FileSystemInfo* kind = FileSystemWithMagic(static_cast<std::uint64_t>(fileSystem.f_type));
    if (kind != nullptr && kind->Kind == FileSystemKind::KernelInterface) {
        return FileRefusal(Tr(kKernelFileMessage));
    }
    return std::nullopt;
}

// Every later open follows no link in any component, so the path it uses is free of links: for
// path, named without a link, target's FinalPath becomes the folder resolved now with the name as
// given. Nothing, or the refusal when the folder cannot be resolved.
std::optional<RequestRefusal> ResolveFolder(const std::string& path, TargetFile& target) {
    // A path whose folders hold no link stays as given: a relative one then still works
    // where the folders above the working folder may not be searched.
    const auto [folder, name] = SplitPath(path);
    if (!FolderHoldsNoLink(folder)) {
        int error = 0;
        const std::string resolved = Resolved(folder, error);
        if (resolved.empty()) {
            return LookupRefusal(error);
        }
        target.FinalPath = resolved == "/" ? "/" + name : resolved + "/" + name;
    }
    return std::nullopt;
}

}  // namespace

std::variant<TargetFile, RequestRefusal> CheckTargetFile(const std::string& path) {
    if (path.empty()) {
        return FileRefusal(Tr(kNoPathMessage));
    }
    TargetFile target;
    target.Path = path;
    target.FinalPath = path;

    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return UnseenRefusal(path, errno);
    }
    if (S_ISLNK(info.st_mode)) {
        if (auto refusal = FollowLink(path, info, target)) {
            return *std::move(refusal);
        }
    }
    if (auto refusal = KindRefusal(info, target.FinalPath)) {
        return *std::move(refusal);
    }
    if (!target.ViaLink) {
        if (auto refusal = ResolveFolder(path, target)) {
            return *std::move(refusal);
        }
    }
    target.Identity = IdentityOf(info);
    target.OtherNames = info.st_nlink > 1 ? static_cast<std::uint64_t>(info.st_nlink) - 1 : 0;
    return target;
}

bool FileExists(const std::string& path) {
    return std::holds_alternative<TargetFile>(CheckTargetFile(path));
}

std::variant<OverwriteRequest, RequestRefusal> CheckOverwriteRequest(
    const OverwriteRequestTexts& texts, const NumberFormat& format) {
    auto target = CheckTargetFile(texts.Path);
    if (auto* refusal = std::get_if<RequestRefusal>(&target)) {
        return std::move(*refusal);
    }
    auto choices = CheckChoices({texts.Passes, texts.Pattern, texts.Custom}, format);
    if (const auto* refusal = std::get_if<ChoiceRefusal>(&choices)) {
        return RequestRefusal{refusal->Field, RefusalText(*refusal, format)};
    }
    return OverwriteRequest{std::get<Choices>(std::move(choices)),
                            std::get<TargetFile>(std::move(target))};
}

std::int32_t ParsePatternNumber(const std::string& text) {
    const std::string_view trimmed = TrimSpaces(text);
    if (trimmed.size() != 1 || trimmed[0] < '0' || trimmed[0] >= '0' + kPatternCount) {
        return -1;
    }
    return trimmed[0] - '0';
}

std::vector<std::string> TargetNotes(const TargetFile& file) {
    std::vector<std::string> notes;
    if (file.ViaLink) {
        notes.push_back(Args(Tr("%1 is a symbolic link. The file that will be overwritten is %2."),
                             {ShownName(file.Path), ShownName(file.FinalPath)}));
    }
    if (file.OtherNames > 0) {
        notes.push_back(Args(TrN("The file has %1 other name (hard links). It will show the "
                                 "overwritten contents, and deleting removes only this name.",
                                 "The file has %1 other names (hard links). They will show the "
                                 "overwritten contents, and deleting removes only this name.",
                                 static_cast<std::uint64_t>(file.OtherNames)),
                             {std::to_string(file.OtherNames)}));
    }
    return notes;
}

}  // namespace velloran
