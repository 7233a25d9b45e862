#include "velloran/target/posix_file_services.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "support/engine_test_support.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/target/file_texts.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

class PosixFileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (dir_ / "target.bin").string();
        std::ofstream(path_, std::ios::binary) << "0123456789";
    }

    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    FileIdentity Pinned() { return files_.IdentityAt(path_); }

    // What act threw, or "no error".
    static std::string ErrorOf(const std::function<void()>& act) {
        try {
            act();
        } catch (const FileError& error) {
            return error.what();
        }
        return "no error";
    }

    testing::TemporaryFolder temp_;
    const fs::path dir_ = temp_.Path();
    std::string path_;
    PosixFileServices files_;
};

TEST_F(PosixFileServicesTest, WritesInPlaceWithoutTruncating) {
    auto file = files_.OpenPinned(path_, Pinned(), FileAccess::Write);
    const std::uint8_t bytes[] = {'a', 'b'};
    file->WriteAt(3, bytes);
    file->Flush();
    file->Close();
    EXPECT_EQ(Read(), "012ab56789");

    auto reader = files_.OpenPinned(path_, Pinned(), FileAccess::Read);
    EXPECT_EQ(reader->Length(), 10);
    reader->Close();
}

TEST_F(PosixFileServicesTest, LengthsBeyondFourGibibytesAreReadWhole) {
    fs::resize_file(path_, (std::uintmax_t{1} << 32) + 7);  // sparse: takes no space
    auto writer = files_.OpenPinned(path_, Pinned(), FileAccess::Write);
    EXPECT_EQ(writer->Length(), (std::int64_t{1} << 32) + 7);
    const std::uint8_t last = 'z';
    writer->WriteAt((std::int64_t{1} << 32) + 6, std::span(&last, 1));
    writer->Close();
    EXPECT_EQ(fs::file_size(path_), (std::uintmax_t{1} << 32) + 7);
}

// Whatever took the checked file's place, the open reaches nothing but that file, and it neither
// follows a link nor waits for a FIFO's other end.
TEST_F(PosixFileServicesTest, OpensOnlyThePinnedRegularFile) {
    const std::string other = (dir_ / "other.bin").string();
    const std::string notRegular(kNotRegularReason);
    const struct {
        const char* name;
        std::function<void()> replace;
        FileAccess access;
        std::string error;
    } rows[] = {
        {"a link to another file", [&] { fs::remove(path_), fs::create_symlink(other, path_); },
         FileAccess::Write, notRegular},
        {"another file", [&] { fs::rename(other, path_); }, FileAccess::Write, notRegular},
        {"a FIFO, for writing", [&] { fs::remove(path_), ::mkfifo(path_.c_str(), 0600); },
         FileAccess::Write, notRegular},
        {"a FIFO, for reading", [&] { fs::remove(path_), ::mkfifo(path_.c_str(), 0600); },
         FileAccess::Read, notRegular},
        {"a folder", [&] { fs::remove(path_), fs::create_directory(path_); }, FileAccess::Write,
         notRegular},
        {"nothing", [&] { fs::remove(path_); }, FileAccess::Read, std::strerror(ENOENT)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(path_);
        std::ofstream(path_) << "0123456789";
        std::ofstream(other) << "other";
        const FileIdentity checked = Pinned();
        row.replace();
        EXPECT_EQ(ErrorOf([&] { files_.OpenPinned(path_, checked, row.access); }), row.error);
        if (fs::exists(other)) {
            std::ifstream in(other);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "other");
        }
    }
}

// What a name is swapped for is looked at before anything is opened: a FIFO or a device put in the
// file's place is never opened (inotify reports every real open, and none for a mere look-up).
struct NodeCase {
    const char* name;
    bool device;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const NodeCase& row, std::ostream* out) {
    *out << row.name;
}

class PosixFileServicesNodeTest : public PosixFileServicesTest,
                                  public ::testing::WithParamInterface<NodeCase> {};

TEST_P(PosixFileServicesNodeTest, OpensNothingPutInThePinnedFilesPlace) {
    const FileIdentity checked = Pinned();
    fs::remove(path_);
    const int made = GetParam().device ? ::mknod(path_.c_str(), S_IFCHR | 0600, makedev(1, 3))
                                       : ::mkfifo(path_.c_str(), 0600);
    if (made != 0) {
        GTEST_SKIP() << "only root may make a device node";
    }
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(::inotify_add_watch(watch, path_.c_str(), IN_OPEN), 0);
    for (const FileAccess access : {FileAccess::Look, FileAccess::Read, FileAccess::Write}) {
        EXPECT_EQ(ErrorOf([&] { files_.OpenPinned(path_, checked, access); }), kNotRegularReason);
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "something opened the node";
    ::close(watch);
}

INSTANTIATE_TEST_SUITE_P(Table, PosixFileServicesNodeTest,
                         ::testing::Values(NodeCase{"Fifo", false}, NodeCase{"DeviceNode", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A folder on the path replaced by a link to where the same file lies is not followed.
TEST_F(PosixFileServicesTest, OpensNothingButThePinnedFileThroughNoLink) {
    const fs::path folder = dir_ / "folder", moved = dir_ / "moved";
    fs::create_directory(folder);
    const std::string inside = (folder / "file").string();
    std::ofstream(inside) << "inside";
    const FileIdentity pinned = files_.IdentityAt(inside);
    fs::rename(folder, moved);
    fs::create_directory_symlink(moved, folder);
    EXPECT_EQ(ErrorOf([&] { files_.OpenPinned(inside, pinned, FileAccess::Write); }),
              kNotRegularReason);
    EXPECT_EQ(ErrorOf([&] { files_.ErasePinned(inside, pinned); }), kNameNoLongerBelongs);
    EXPECT_TRUE(fs::exists(moved / "file"));
}

TEST_F(PosixFileServicesTest, DeletesANameOnlyWhileItNamesThePinnedFile) {
    const FileIdentity pinned = Pinned();
    const std::string other = (dir_ / "other.bin").string();
    std::ofstream(other) << "other";
    fs::rename(other, path_);
    EXPECT_EQ(ErrorOf([&] { files_.DeletePinned(path_, pinned); }), kNameNoLongerBelongs);
    EXPECT_TRUE(fs::exists(path_));

    files_.DeletePinned(path_, Pinned());
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(ErrorOf([&] { files_.DeleteFile(path_); }), std::strerror(ENOENT));
}

// pwrite may write part of a chunk or be interrupted before writing anything; the write goes on
// from where it stopped, and a device that takes nothing more is a full one.
TEST(PosixFileWrites, ShortAndInterruptedWritesAreCarriedOn) {
    const testing::TemporaryFolder dir;
    const std::string path = (dir / "target.bin").string();
    std::ofstream(path) << "..........";

    const struct {
        const char* name;
        // What each call does, in turn: a byte count to write of what is asked, or -errno.
        std::vector<int> steps;
        std::string content;
        std::string error;
        // What the error keeps: the errno and the file offset of the write that failed.
        int errorNumber;
        std::int64_t offset;
    } rows[] = {
        {"whole", {10}, "abcdefghij", "no error", 0, 0},
        {"short, then the rest", {3, 7}, "abcdefghij", "no error", 0, 0},
        {"interrupted, short, interrupted, rest",
         {-EINTR, 4, -EINTR, 6},
         "abcdefghij",
         "no error",
         0,
         0},
        {"short, then nothing more", {5, 0}, "abcde.....", std::strerror(ENOSPC), ENOSPC, 5},
        {"an error after a short write", {2, -EIO}, "ab........", std::strerror(EIO), EIO, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(path) << "..........";
        std::size_t call = 0;
        PosixWriteCalls calls;
        calls.Pwrite = [&](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
            const int step = row.steps.at(call++);
            if (step < 0) {
                errno = -step;
                return -1;
            }
            return ::pwrite(fd, data, std::min<size_t>(size, static_cast<size_t>(step)), offset);
        };
        PosixFileServices files(calls);
        auto file = files.OpenPinned(path, files.IdentityAt(path), FileAccess::Write);
        const std::string text = "abcdefghij";
        std::string error = "no error";
        int errorNumber = 0;
        std::int64_t offset = 0;
        try {
            file->WriteAt(0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 10));
        } catch (const FileError& failure) {
            error = failure.what();
            errorNumber = failure.Errno();
            offset = failure.Offset().value_or(-1);
            EXPECT_EQ(failure.Operation(), "write");
        }
        file->Close();
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(errorNumber, row.errorNumber);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(call, row.steps.size());
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.content);
    }
}

// A flush that never reaches the kernel would let "Done." stand while the new bytes sit only in
// the page cache: Flush must make the call and report its failure in the system's words.
TEST_F(PosixFileServicesTest, FlushReachesTheKernelAndReportsItsError) {
    int flushedFd = -1;
    PosixWriteCalls calls;
    calls.Fdatasync = [&](int fd) {
        flushedFd = fd;
        errno = EIO;
        return -1;
    };
    PosixFileServices files(calls);
    auto file = files.OpenPinned(path_, Pinned(), FileAccess::Write);
    EXPECT_EQ(ErrorOf([&] { file->Flush(); }), std::strerror(EIO));
    EXPECT_GE(flushedFd, 0);

    // And the real call, on a real file, succeeds.
    auto real = files_.OpenPinned(path_, Pinned(), FileAccess::Write);
    EXPECT_EQ(ErrorOf([&] { real->Flush(); }), "no error");
}

}  // namespace
}  // namespace velloran
