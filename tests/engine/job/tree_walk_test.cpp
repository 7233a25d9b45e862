#include "velloran/job/tree_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "hooked_file_services.h"
#include "support/engine_test_support.h"
#include "support/recording_job_view.h"
#include "velloran/job/job.h"
#include "velloran/target/posix_file_services.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Records what the walk met and checks, at every call, that the descriptors it hands out are the
// folders they stand for: a walk that reopens its upper folders must never pass a stale one.
class CheckingVisitor final : public TreeVisitor {
public:
    void File(const TreeEntry& entry) override {
        ++files;
        Check(entry);
    }
    void Other(const TreeEntry& entry) override {
        ++others;
        Check(entry);
    }
    void FolderEntered(const TreeEntry& entry, int ownFd) override {
        ++entered;
        Check(entry);
        CheckOwn(entry, ownFd);
        deepestPath = std::max(deepestPath, entry.Path.size());
        if (onEntered) {
            onEntered(entry);
        }
    }
    void FolderDone(const TreeEntry& entry, int ownFd) override {
        ++done;
        Check(entry);
        CheckOwn(entry, ownFd);
    }
    void LeftAlone(const std::string& path, const std::string& reason) override {
        leftAlone.push_back(path + ": " + reason);
    }
    bool StopRequested() override { return stopAtOnce; }

    int files = 0;
    int others = 0;
    int entered = 0;
    int done = 0;
    std::size_t deepestPath = 0;
    std::vector<std::string> leftAlone;
    // Descriptors that did not lead where they should.
    int wrongDescriptors = 0;
    bool stopAtOnce = false;
    // Calls with no descriptor: the walk lost its way back to the folder.
    int withoutDescriptor = 0;
    std::function<void(const TreeEntry&)> onEntered;

private:
    void Check(const TreeEntry& entry) {
        if (entry.FolderFd < 0) {
            ++withoutDescriptor;
            return;
        }
        struct stat info {};
        if (::fstatat(entry.FolderFd, entry.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameFile(info, entry.Info)) {
            ++wrongDescriptors;
        }
    }
    void CheckOwn(const TreeEntry& entry, int ownFd) {
        if (ownFd < 0) {
            ++withoutDescriptor;
            return;
        }
        struct stat info {};
        if (::fstat(ownFd, &info) != 0 || !SameFile(info, entry.Info)) {
            ++wrongDescriptors;
        }
    }
};

// Makes a chain of depth folders named d under top, a file f in each.
void MakeChain(const fs::path& top, int depth) {
    fs::create_directory(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int below = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(below, 0);
        fd = below;
    }
    ::close(fd);
}

// Deep chains are made in memory where there is a memory file system: a disk takes seconds to
// remove thousands of folders.
fs::path ChainBase() {
    std::error_code error;
    return fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

// A tree deeper than PATH_MAX has no path that std::filesystem could remove: rm -r can.
void RemoveTree(const fs::path& top) {
    const std::string command = "rm -rf '" + top.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// The soft limit on open descriptors lowered for the length of a test.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    struct rlimit saved_ {};
};

TEST(TreeWalkTest, WalksAChainDeeperThanTheDescriptorLimit) {
    testing::TemporaryFolder temp(ChainBase());
    constexpr int kDepth = 1500;
    MakeChain(temp / "chain", kDepth);
    CheckingVisitor visitor;
    std::string reason;
    {
        const DescriptorLimit limit(200);
        EXPECT_TRUE(WalkTree((temp / "chain").string(), visitor, reason)) << reason;
    }
    EXPECT_EQ(visitor.entered, kDepth + 1);
    EXPECT_EQ(visitor.done, kDepth + 1);
    EXPECT_EQ(visitor.files, kDepth);
    EXPECT_EQ(visitor.deepestPath, (temp / "chain").string().size() + 2 * kDepth);
    EXPECT_EQ(visitor.wrongDescriptors, 0);
    EXPECT_EQ(visitor.leftAlone, std::vector<std::string>{});
    RemoveTree(temp / "chain");
}

// A folder moved out of the tree while the walk is deeper than the folders it keeps open: the way
// back through ".." leads elsewhere, which the walk proves and refuses. The folders above end
// without a descriptor; no descriptor of the folder it came to instead is ever handed out.
TEST(TreeWalkTest, RefusesAWayBackThatLeadsElsewhere) {
    testing::TemporaryFolder temp(ChainBase());
    constexpr int kDepth = 300;
    MakeChain(temp / "chain", kDepth);
    fs::create_directory(temp / "elsewhere");
    CheckingVisitor visitor;
    visitor.onEntered = [&](const TreeEntry&) {
        if (visitor.entered == kDepth + 1) {
            fs::rename(temp / "chain" / "d" / "d", temp / "elsewhere" / "d");
        }
    };
    std::string reason;
    EXPECT_TRUE(WalkTree((temp / "chain").string(), visitor, reason)) << reason;
    EXPECT_EQ(visitor.leftAlone,
              std::vector<std::string>{(temp / "chain" / "d").string() +
                                       ": This folder was moved while the walk was inside it, so "
                                       "the walk could not come back to it; what was left in it "
                                       "stays."});
    EXPECT_EQ(visitor.done, kDepth + 1);
    EXPECT_EQ(visitor.wrongDescriptors, 0);
    // The moved folder's parent, lost; the folder above it, closed long before and out of reach.
    EXPECT_EQ(visitor.withoutDescriptor, 4);
    RemoveTree(temp / "chain");
    RemoveTree(temp / "elsewhere");
}

// Walks root on a thread of its own with stackSize bytes of stack; answers the folders done.
int WalkOnASmallStack(const std::string& root, std::size_t stackSize) {
    struct Walked {
        std::string Root;
        CheckingVisitor Visitor;
    } walked{root, {}};
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    ::pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* walk = static_cast<Walked*>(argument);
            std::string reason;
            WalkTree(walk->Root, walk->Visitor, reason);
            return nullptr;
        },
        &walked);
    ::pthread_join(thread, nullptr);
    return walked.Visitor.done;
}

// The walk's own stack, not the call stack: a chain 10,000 deep on a thread with 512 KiB of stack
// (a recursive walk overflows it long before the bottom).
TEST(TreeWalkDeathTest, WalksAChainTenThousandDeepOnASmallStack) {
    testing::TemporaryFolder temp(ChainBase());
    constexpr int kDepth = 10000;
    MakeChain(temp / "chain", kDepth);
    const std::string root = (temp / "chain").string();
    EXPECT_EXIT(std::_Exit(WalkOnASmallStack(root, 512 * 1024) == kDepth + 1 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    RemoveTree(temp / "chain");
}

struct RefusedRoot {
    const char* name;
    // The root to walk, given the test's folder, which holds a folder "sub" and a link "link"
    // to it.
    std::function<std::string(const fs::path&)> root;
    const char* reason;
};
void PrintTo(const RefusedRoot& row, std::ostream* out) {
    *out << row.name;
}

class TreeWalkRefusalTest : public ::testing::TestWithParam<RefusedRoot> {};

// Each of these is refused before anything is visited, with the walk's own reason.
TEST_P(TreeWalkRefusalTest, VisitsNothing) {
    testing::TemporaryFolder temp;
    fs::create_directory(temp / "sub");
    std::ofstream(temp / "sub" / "f") << "secret";
    fs::create_directory_symlink("sub", temp / "link");
    CheckingVisitor visitor;
    std::string reason;
    EXPECT_FALSE(WalkTree(GetParam().root(temp.Path()), visitor, reason));
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_EQ(visitor.entered + visitor.files + visitor.others, 0);
}

constexpr const char* kDotReason = "Name the folder itself, not \".\" or \"..\".";
constexpr const char* kRootReason =
    "This is the root folder (/), under this name or another: it is never walked.";
constexpr const char* kLinkReason = "This is a symbolic link; name the folder itself to walk it.";

INSTANTIATE_TEST_SUITE_P(
    Table, TreeWalkRefusalTest,
    ::testing::Values(
        RefusedRoot{"Dot", [](const fs::path& dir) { return (dir / "sub" / ".").string(); },
                    kDotReason},
        RefusedRoot{"DotDot", [](const fs::path& dir) { return (dir / "sub" / "..").string(); },
                    kDotReason},
        RefusedRoot{"DotDotWithSlashes",
                    [](const fs::path& dir) { return (dir / "sub" / "..//").string(); },
                    kDotReason},
        RefusedRoot{"Root", [](const fs::path&) { return std::string("/"); }, kRootReason},
        RefusedRoot{"RootWithSlashes", [](const fs::path&) { return std::string("///"); },
                    kRootReason},
        RefusedRoot{"LinkToAFolder", [](const fs::path& dir) { return (dir / "link").string(); },
                    kLinkReason},
        RefusedRoot{"AFile", [](const fs::path& dir) { return (dir / "sub" / "f").string(); },
                    "This is not a folder."}),
    [](const auto& row) { return std::string(row.param.name); });

// A bind mount of "/" is the whole system under another name: refused as "/" is. The visitor
// stops at once and touches nothing, so that a broken check cannot harm this machine.
TEST(TreeWalkTest, RefusesABindMountOfTheRootFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    testing::TemporaryFolder temp;
    const fs::path mountPoint = temp / "system";
    fs::create_directory(mountPoint);
    if (::mount("/", mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    }
    CheckingVisitor visitor;
    visitor.stopAtOnce = true;
    std::string reason;
    const bool walked = WalkTree(mountPoint.string(), visitor, reason);
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    EXPECT_FALSE(walked);
    EXPECT_EQ(reason, kRootReason);
    EXPECT_EQ(visitor.entered, 0);
}

// A job's view that asks for a stop when the job begins its second file.
// A stop during a folder walk ends the walk: the file it met stays as it was, and so does
// everything met after it, files, links, pipes and folders, though the job was to delete them all.
TEST(TreeWalkJobTest, AStopEndsTheWalkAndTouchesNothingAfterIt) {
    testing::TemporaryFolder temp;
    const fs::path tree = temp / "tree";
    fs::create_directory(tree);
    fs::create_directory(tree / "sub");
    std::ofstream(tree / "sub" / "g") << "secret";
    std::ofstream(tree / "sub" / "h") << "secret";
    for (const char* name : {"a", "b", "c", "e"}) {
        std::ofstream(tree / name) << "secret";
        fs::create_symlink(name, tree / (std::string(name) + "-link"));
        ASSERT_EQ(::mkfifo((tree / (std::string(name) + "-pipe")).c_str(), 0600), 0);
    }
    // The walk meets the entries in the order the folders list them, depth first.
    std::vector<fs::path> order;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        order.push_back(entry.path());
    }
    const auto isFile = [](const fs::path& path) {
        return fs::is_regular_file(fs::symlink_status(path));
    };
    const auto first = std::find_if(order.begin(), order.end(), isFile);
    const auto stopped = std::find_if(first + 1, order.end(), isFile);
    ASSERT_NE(stopped, order.end());
    ASSERT_TRUE(std::any_of(stopped, order.end(), [&](const fs::path& path) {
        return !isFile(path) && !fs::is_directory(fs::symlink_status(path));
    })) << "the folder lists no link or pipe after the second file";

    JobOptions options;
    options.Passes = 1;
    options.Recursive = true;
    options.Delete = true;
    StopRequest stop;
    testing::RecordingJobView view;
    // Asked for as the second file's run begins.
    testing::HookedFileServices files;
    files.OnOpen = [&](int number) {
        if (number == 2) {
            stop.Request();
        }
    };
    RandomSource random;
    JobContext context{view, files, random, NumberFormat::User(), &stop};
    const JobSummary summary = RunJob({tree.string()}, options, JobSurvey{}, context);

    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(summary.Complete, 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(*first)));
    for (auto after = stopped; after != order.end(); ++after) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(*after))) << *after << " was removed";
        if (isFile(*after)) {
            std::ifstream in(*after);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret") << *after;
        }
    }
}

}  // namespace
}  // namespace velloran
