// The facts learned once per file system in a job must not outlive a change of the mount table:
// a file on a mount made or changed after the first look is judged by what its mount is now.
// Each case runs in a child process with a mount namespace of its own, so that its tmpfs mounts
// never reach the machine's; it needs root and is skipped otherwise.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/engine_test_support.h"
#include "velloran/storage/storage_facts.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

struct MountChangeCase {
    const char* Name;
    // What changes after the first file's facts were learned: the first mount is mounted again
    // with other options (only the kernel's change signal tells), or a second mount appears
    // beside it (the signal tells, and so does a mount id the table kept does not know).
    bool Remount;
    // The option the second file's facts must show.
    const char* Expected;
};

void PrintTo(const MountChangeCase& c, std::ostream* out) {
    *out << c.Name;
}

class StorageFactsMemoTest : public ::testing::TestWithParam<MountChangeCase> {};

bool MountTmpfs(const fs::path& at, const char* options, unsigned long flags = 0) {
    fs::create_directories(at);
    return ::mount("tmpfs", at.c_str(), "tmpfs", flags, options) == 0;
}

int OpenNewFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::write(fd, "x", 1) != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Has(const StorageFacts& facts, const std::string& option) {
    return std::find(facts.MountOptions.begin(), facts.MountOptions.end(), option) !=
           facts.MountOptions.end();
}

// In the child: 0 when the second file showed the expected option, 1 when it did not, 2 when the
// mounts could not be made.
int RunInOwnNamespace(const fs::path& folder, const MountChangeCase& c) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !MountTmpfs(folder / "first", "size=1024k")) {
        return 2;
    }
    const StorageFactsMemo memo;
    const int first = OpenNewFile(folder / "first" / "a");
    if (first < 0 || !Has(GatherStorageFacts(first), "size=1024k")) {
        return 2;
    }
    const fs::path second = c.Remount ? folder / "first" : folder / "second";
    const bool changed =
        c.Remount ? MountTmpfs(second, "size=2048k", MS_REMOUNT) : MountTmpfs(second, "size=3072k");
    const int fd = changed ? OpenNewFile(second / "b") : -1;
    if (fd < 0) {
        return 2;
    }
    return Has(GatherStorageFacts(fd), c.Expected) ? 0 : 1;
}

TEST_P(StorageFactsMemoTest, AChangedMountTableIsReadAgain) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount tmpfs in a mount namespace of its own";
    }
    const testing::TemporaryFolder folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(RunInOwnNamespace(folder.Path(), GetParam()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "this machine does not let the test mount tmpfs in its own namespace";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second file was judged by the mount table as it was";
}

INSTANTIATE_TEST_SUITE_P(Changes, StorageFactsMemoTest,
                         ::testing::Values(MountChangeCase{"Remounted", true, "size=2048k"},
                                           MountChangeCase{"MountedBeside", false, "size=3072k"}),
                         [](const ::testing::TestParamInfo<MountChangeCase>& row) {
                             return std::string(row.param.Name);
                         });

}  // namespace
}  // namespace velloran
