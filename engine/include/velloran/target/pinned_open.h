#pragma once

// Opening a file so that what is opened is exactly what was checked: no symbolic link in any
// component of the path is followed, and nothing but a regular file is ever opened for reading or
// writing. A device node put in a file's place is not opened at all (opening one alone can start
// hardware, such as a watchdog), a FIFO is not waited on, and a link planted in a folder's place
// cannot lead the open elsewhere. The deletion's steps use the same opens, so that a later user of
// the deletion proofs (a batched folder deletion, say) gets the same guarantees.

#include <string>

#include "velloran/target/file_services.h"

namespace velloran {

// What OpenRegular found when it did not open the file.
enum class OpenProblem {
    None,
    // The system refused; the error number says why.
    SystemError,
    // A symbolic link, a folder, a FIFO, a device or a socket: not opened.
    NotRegular,
    // A regular file, but not the one expected.
    OtherFile,
};

struct RegularOpen {
    int Fd = -1;
    OpenProblem Problem = OpenProblem::None;
    int Error = 0;
};

// Opens the regular file at path, relative to the folder open on dirFd (or AT_FDCWD), with the
// access mode in accessFlags (O_RDONLY, O_WRONLY or O_PATH). No symbolic link in any component is
// followed (openat2 with RESOLVE_NO_SYMLINKS, on kernels without it the last component only), so
// path must hold no links: a path resolved when the file was checked. The name is first only
// looked up, without opening what it names; its type and identity are checked, and only then is
// that same file opened, through the descriptor of the look-up (/proc/self/fd), so a swap between
// the check and the open cannot slip in. Without /proc the name is opened again and the result
// checked once more. expected may be null to take any regular file. The caller owns the
// descriptor. Never throws; never waits.
RegularOpen OpenRegular(int dirFd, const std::string& path, int accessFlags,
                        const FileIdentity* expected);

// Opens the folder at path for use as the folder of *at() calls only (O_PATH: no read access to
// the folder is needed, as with a folder its owner may write and enter but not list), following no
// symbolic link in any component. Returns -1 and sets errno on failure.
int OpenFolderPath(const std::string& path);

// Looks the name up without opening what it names (O_PATH), following no symbolic link in any
// component; a link as the last component gives a descriptor of the link itself. Returns -1 and
// sets errno on failure.
int LookUpNoLinks(int dirFd, const std::string& path);

// The folder part and the last component of a path: "a/b" gives "a" and "b", "b" gives "." and
// "b", "/b" gives "/" and "b".
std::pair<std::string, std::string> SplitPath(const std::string& path);

}  // namespace velloran
