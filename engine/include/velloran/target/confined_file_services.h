#pragma once

// File services that reach only the files they were given: those a front end checked, pinned and
// asked the user about.
//
// A job looks its names up again when it reaches them. When the user confirmed one file by its
// identity, a file put in that name's place, or a folder on its way swapped for a link, while the
// question was open, must not be overwritten in its stead: through these services every open and
// every pinned removal of any other file is refused before anything is opened, with the words of
// a name that no longer names the file that was checked. Look-ups go through unchanged.

#include <vector>

#include "velloran/target/file_services.h"

namespace velloran {

class ConfinedFileServices final : public FileServices {
public:
    // files does the work and must outlive this; allowed are the files that may be reached.
    ConfinedFileServices(FileServices& files, std::vector<FileIdentity> allowed);

    std::unique_ptr<OpenFile> OpenPinned(const std::string& path, const FileIdentity& expected,
                                         FileAccess access) override;
    FileIdentity IdentityAt(const std::string& path) override;
    std::unique_ptr<OpenFile> OpenPinnedIn(int folderFd, const std::string& name,
                                           const FileIdentity& expected,
                                           FileAccess access) override;
    FileIdentity IdentityIn(int folderFd, const std::string& name) override;
    void DeletePinned(const std::string& path, const FileIdentity& expected) override;
    ErasedName ErasePinned(const std::string& path, const FileIdentity& expected,
                           const std::function<bool()>& stopRequested = {},
                           FolderOperations& folders = SystemFolderOperations()) override;
    // Refused: a name removed whatever it names could be any file.
    void DeleteFile(const std::string& path) override;

private:
    // Throws FileError unless expected is one of the allowed files.
    void Allow(const FileIdentity& expected) const;

    FileServices& files_;
    std::vector<FileIdentity> allowed_;
};

}  // namespace velloran
