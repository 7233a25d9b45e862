/*
 * Tests how the typed fields of an overwrite request are turned into either a request or a refusal
 * that names one field and one message. The fixture gives each test a temporary folder with a file
 * of known content, and Check passes the texts on with a fixed number format. The refusal table
 * runs every row against the same set of odd file-system entries, then reads the file back. The
 * accepted case follows the resolved file into the notes about it, and a last table covers the
 * escaping of names for display.
 */
#include "velloran/run/overwrite_request.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>

#include "support/engine_test_support.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/text/shown_name.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

class OverwriteRequestTest : public ::testing::Test {
protected:
    void SetUp() override { file_ = MakeFile("notes.txt"); }
    void TearDown() override {
        // -1 means the test made no socket.
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }

    std::string MakeFile(const std::string& name) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "old";
        return path;
    }

    std::string MakeSocket() {
        const fs::path path = dir_ / "socket";
        // Binding is what creates the entry in the folder. The descriptor is kept in socket_ for
        // TearDown to close.
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and copy adds no terminator, so holding back one byte keeps
        // sun_path ended by a zero however long the path is.
        path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return path;
    }

    static std::variant<OverwriteRequest, RequestRefusal> Check(OverwriteRequestTexts texts) {
        return CheckOverwriteRequest(texts, NumberFormat{",", "."});
    }

    testing::TemporaryFolder temp_;
    const fs::path dir_ = temp_.Path();
    std::string file_;
    int socket_ = -1;
};

// Every refusal, in the order the user meets the fields: the first fault is the one reported,
// with its one message, and nothing is written.
struct RefusalCase {
    const char* name;
    // The path as typed: empty, absolute, "." for the test's folder, or a name in that folder,
    // which holds "notes.txt", "fifo", "socket" and "dangling" (a link to nothing).
    std::string path;
    std::string passes;
    std::int32_t pattern;
    std::string custom;
    RequestField field;
    std::string message;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

// The fixture base is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class OverwriteRequestRefusalTest : public OverwriteRequestTest,
                                    public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OverwriteRequestRefusalTest, RefusesTheFirstFaultWithItsMessage) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "missing", dir_ / "dangling");
    MakeSocket();
    const RefusalCase& row = GetParam();
    // An empty path must stay empty: joined to the folder it would name the folder and draw a
    // different refusal.
    const std::string path = row.path.empty() || row.path.starts_with('/') ? row.path
                             : row.path == "."                             ? dir_.string()
                                               : (dir_ / row.path).string();

    const auto checked = Check({path, row.passes, row.pattern, row.custom});

    const auto* refusal = std::get_if<RequestRefusal>(&checked);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->Field, row.field);
    EXPECT_EQ(refusal->Message, row.message);
    std::ifstream in(file_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

using enum RequestField;
// Rows ending in "Too" hold more than one fault to pin the order: an empty path beats passes "x"
// and pattern 9, and passes "3x" beat pattern 9. The kernel's file under /proc looks like a
// regular file by type, so it needs a refusal of its own. The name of 300 letters goes over the
// 255 bytes that common Linux file systems allow.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteRequestRefusalTest,
    ::testing::Values(
        RefusalCase{"NoPathBadPassesToo", "", "x", 9, "", File, "Choose a file first."},
        RefusalCase{"MissingFile", "missing", "3", 0, "", File, "That file does not exist."},
        RefusalCase{"MissingFolder", "none/a", "3", 0, "", File, "That file does not exist."},
        RefusalCase{"AFileUsedAsAFolder", "notes.txt/a", "3", 0, "", File,
                    "That file does not exist."},
        RefusalCase{"AFileNamedAsAFolder", "notes.txt/", "3", 0, "", File,
                    "That name ends with \"/\", which only a folder's name may, but it names a "
                    "file. Leave out the \"/\" at the end."},
        RefusalCase{"ALinkToNothing", "dangling", "3", 0, "", File, "That file does not exist."},
        RefusalCase{"AFolderBadPassesToo", ".", "0", 0, "", File, "That is a folder, not a file."},
        RefusalCase{"AFifo", "fifo", "3", 0, "", File, "That is a named pipe, not a regular file."},
        RefusalCase{"ASocket", "socket", "3", 0, "", File, "That is a socket, not a regular file."},
        RefusalCase{"ADevice", "/dev/null", "3", 0, "", File,
                    "That is a device, not a regular file."},
        RefusalCase{"AKernelFile", "/proc/self/oom_score_adj", "3", 0, "", File,
                    "That file is part of the kernel's own interface (proc, sysfs and the like), "
                    "not a file on a disk. It cannot be overwritten."},
        RefusalCase{"ANameTooLong", std::string(300, 'a'), "3", 0, "", File,
                    "That name is too long: File name too long."},
        RefusalCase{"PassesNotANumberBadPatternToo", "notes.txt", "3x", 9, "", Passes,
                    "Enter a number of passes (1 or more)."},
        RefusalCase{"PassesZero", "notes.txt", "0", 0, "", Passes,
                    "Enter a number of passes (1 or more)."},
        RefusalCase{"CustomByteMalformed", "notes.txt", "3", PatternCustomByte, "0x", Custom,
                    "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F)."},
        RefusalCase{"CustomTextEmpty", "notes.txt", "3", PatternCustomText, "", Custom,
                    "Enter the text to overwrite the file with."},
        RefusalCase{"PatternBeyondTheList", "notes.txt", "3", 7, "", Pattern,
                    "Choose what to overwrite the file with."},
        RefusalCase{"NoPatternChosen", "notes.txt", "3", -1, "", Pattern,
                    "Choose what to overwrite the file with."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(OverwriteRequestTest, AcceptedRequestsCarryTheResolvedPinnedFile) {
    const fs::path link = dir_ / "link";
    // The link's target is relative, so it resolves from the link's own folder and not from the
    // working directory.
    fs::create_symlink("notes.txt", link);
    const fs::path second = dir_ / "second name";
    // A second hard link brings the file's link count to 2, which leaves 1 for OtherNames.
    fs::create_hard_link(file_, second);
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);

    // Spaces around the pass count are dropped, but those in the custom text are content and are
    // kept as bytes.
    const auto plain = Check({file_, " 2 ", PatternCustomText, " ab "});
    ASSERT_TRUE(std::holds_alternative<OverwriteRequest>(plain));
    const OverwriteRequest& request = std::get<OverwriteRequest>(plain);
    EXPECT_EQ(request.File.Path, file_);
    EXPECT_EQ(request.File.FinalPath, file_);
    EXPECT_FALSE(request.File.ViaLink);
    EXPECT_EQ(request.File.Identity, (FileIdentity{info.st_dev, info.st_ino}));
    EXPECT_EQ(request.File.OtherNames, 1u);
    EXPECT_EQ(request.Passes, 2);
    EXPECT_EQ(request.CustomBytes, (std::vector<std::uint8_t>{' ', 'a', 'b', ' '}));
    EXPECT_EQ(request.Description, "the text \" ab \" (repeated)");

    const auto viaLink = Check({link, "1", PatternCustomByte, "&haa"});
    ASSERT_TRUE(std::holds_alternative<OverwriteRequest>(viaLink));
    const OverwriteRequest& linked = std::get<OverwriteRequest>(viaLink);
    EXPECT_EQ(linked.File.Path, link.string());
    EXPECT_EQ(linked.File.FinalPath, fs::canonical(file_).string());
    EXPECT_TRUE(linked.File.ViaLink);
    EXPECT_EQ(linked.File.Identity, (FileIdentity{info.st_dev, info.st_ino}));
    // A symbolic link has an inode of its own, apart from that of the file it leads to.
    EXPECT_NE(linked.File.LinkIdentity, linked.File.Identity);
    EXPECT_EQ(linked.CustomBytes, std::vector<std::uint8_t>{0xAA});
    EXPECT_EQ(linked.Description, "the byte 0xAA");

    EXPECT_EQ(TargetNotes(linked.File),
              (std::vector<std::string>{
                  link.string() + " is a symbolic link. The file that will be overwritten is " +
                      fs::canonical(file_).string() + ".",
                  "The file has 1 other name (hard links). It will show the overwritten contents, "
                  "and deleting removes only this name."}));
    // With the second name gone the count is back to 1, and file_ is not a link, so neither note
    // applies. The file is checked again because linked.File still holds the earlier count.
    fs::remove(second);
    EXPECT_TRUE(TargetNotes(std::get<TargetFile>(CheckTargetFile(file_))).empty());
}

TEST(ShownName, EscapesWhatCouldForgeLinesOrDriveATerminal) {
    const struct {
        const char* name;
        // The C1 row splits its literal because a \x escape takes in every hex digit after it, and
        // the letter b is one.
        std::string bytes;
        std::string shown;
    } rows[] = {
        {"plain", "/home/ann/notes.txt", "/home/ann/notes.txt"},
        {"UTF-8 letters", "/tmp/r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.txt",
         "/tmp/r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.txt"},
        {"newline and tab", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"escape sequence", "x\x1b[2Jy", "x\\x1b[2Jy"},
        {"DEL and NUL-free C0", std::string("\x7f\x01", 2), "\\x7f\\x01"},
        {"C1 control (U+009B)",
         "a\xC2\x9B"
         "b",
         "a\\u009bb"},
        {"invalid bytes", "bad\xff\xfename", "bad\\xff\\xfename"},
        {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"truncated sequence at the end", "ab\xE2\x82", "ab\\xe2\\x82"},
        {"surrogate half", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ShownName(row.bytes), row.shown) << row.name;
    }
}

}  // namespace
}  // namespace velloran
