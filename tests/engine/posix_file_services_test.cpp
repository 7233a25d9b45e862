/*
 * Runs the POSIX file services against real files on disk, so that what they do is judged by the
 * file system itself. The fixture puts ten known bytes in a file in a temporary folder before each
 * test and removes the folder after it. A test acts through files_, then looks at the result
 * through the standard library or a second handle.
 */
#include "velloran/posix_file_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velloran {
namespace {

namespace fs = std::filesystem;

class PosixFileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Tests within one
        // process reuse the folder, so TearDown has to empty it.
        dir_ = fs::temp_directory_path() / ("velloran-posix-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "target.bin").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test opens the file.
        std::ofstream(path_, std::ios::binary) << "0123456789";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
    std::string path_;
    PosixFileServices files_;
};

TEST_F(PosixFileServicesTest, WritesInPlaceWithoutTruncating) {
    auto file = files_.OpenForWriting(path_);
    const std::uint8_t bytes[] = {'a', 'b'};
    // Offset 3 replaces the digits 3 and 4 alone. An opening that truncated would lose the 012
    // before them and the 56789 after.
    file->WriteAt(3, bytes);
    file->Flush();
    file->Close();
    EXPECT_EQ(Read(), "012ab56789");

    auto reader = files_.OpenForReading(path_);
    EXPECT_EQ(reader->Length(), 10);
    reader->Close();
}

TEST_F(PosixFileServicesTest, LengthsBeyondFourGibibytesAreReadWhole) {
    // Cut to 32 bits, this length would read as 7.
    fs::resize_file(path_, (std::uintmax_t{1} << 32) + 7);  // sparse: takes no space
    auto reader = files_.OpenForReading(path_);
    EXPECT_EQ(reader->Length(), (std::int64_t{1} << 32) + 7);
    auto writer = files_.OpenForWriting(path_);
    const std::uint8_t last = 'z';
    // The offset is one below the length, so this writes the last byte and the size must stay as
    // it was.
    writer->WriteAt((std::int64_t{1} << 32) + 6, std::span(&last, 1));
    writer->Close();
    EXPECT_EQ(fs::file_size(path_), (std::uintmax_t{1} << 32) + 7);
}

TEST_F(PosixFileServicesTest, FailuresCarryTheSystemsDescription) {
    const std::string missing = (dir_ / "missing").string();
    const struct {
        const char* name;
        std::function<void()> act;
        const char* description;
    } rows[] = {
        {"open a missing file for reading", [&] { files_.OpenForReading(missing); },
         std::strerror(ENOENT)},
        {"open a missing file for writing", [&] { files_.OpenForWriting(missing); },
         std::strerror(ENOENT)},
        {"open a folder for writing", [&] { files_.OpenForWriting(dir_.string()); },
         std::strerror(EISDIR)},
        {"delete a missing file", [&] { files_.DeleteFile(missing); }, std::strerror(ENOENT)},
        {"write to a full device",
         [&] {
             // Linux lets this device be opened but answers a write with ENOSPC, so the error
             // comes from WriteAt and not from the opening.
             auto full = files_.OpenForWriting("/dev/full");
             const std::uint8_t byte = 0;
             full->WriteAt(0, std::span(&byte, 1));
         },
         std::strerror(ENOSPC)},
    };
    // A row that throws nothing is reported and the loop goes on; an exception other than
    // FileError leaves the loop and fails the test.
    for (const auto& row : rows) {
        try {
            row.act();
            ADD_FAILURE() << row.name << ": no error";
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), row.description) << row.name;
        }
    }
    EXPECT_FALSE(fs::exists(missing)) << "opening for writing must not create the file";
}

TEST_F(PosixFileServicesTest, DeleteRemovesTheFile) {
    files_.DeleteFile(path_);
    EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
}  // namespace velloran
