/*
 * Runs name erasure on real files in a temporary folder and checks what is left behind. A test
 * creates files, records the device and inode of each one to erase, and passes the names, those
 * identities, a folder descriptor and a random source to the erasing call. It then reads the
 * folder back. The identity has to be taken before a test swaps or moves the file, because a name
 * that has come to mean something else must be refused.
 */
#include "velloran/erase/erase_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/erase/erase_names.h"
#include "velloran/target/file_services.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

class EraseNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The erasing calls receive bare names together with this descriptor, so it has to stay
        // open until the test body ends.
        folder_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder_, 0);
    }
    void TearDown() override { ::close(folder_); }

    // The temporary stream is destroyed at the end of its statement, so the content is flushed and
    // the file closed before the path is returned.
    fs::path Make(const std::string& name, const std::string& content) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return dir_ / name;
    }

    // lstat does not follow a symbolic link, so a link yields its own inode and not that of the
    // file it points to.
    static FileIdentity IdentityOf(const fs::path& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }

    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no specified order; sorting allows a comparison with a literal
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before dir_, which is initialised from it.
    testing::TemporaryFolder temp_;
    const fs::path dir_ = temp_.Path();
    int folder_ = -1;
    RandomSource random_{7};
};

TEST_F(EraseNameTest, RenamesDownToOneCharacterThenUnlinks) {
    const fs::path target = Make("secret-plan.txt", "the old contents");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts after Make, so writing the initial content is not recorded. Truncation
    // arrives as IN_MODIFY and each rename as one IN_MOVED_TO.
    ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_MOVED_TO | IN_DELETE | IN_MODIFY), 0);

    const ErasedName erased =
        EraseNameAndDelete(folder_, "secret-plan.txt", IdentityOf(target), random_);
    EXPECT_TRUE(erased.Emptied);
    EXPECT_TRUE(erased.NameErased);
    EXPECT_EQ(erased.OtherNames, 0u);

    std::vector<std::string> events;
    // The records are read in place, hence the alignment. The kernel queues them, so one read
    // afterwards collects the whole run.
    alignas(inotify_event) char buffer[64 * 1024];
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string kind = (event->mask & IN_MOVED_TO) ? "renamed to "
                                 : (event->mask & IN_DELETE) ? "deleted "
                                                             : "truncated ";
        events.push_back(kind + (event->len > 0 ? event->name : ""));
        // Records vary in length: a fixed header followed by len bytes of zero-padded name.
        // Stepping by the header size alone would land inside a name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }

    // Emptied under its own name, so that no moment leaves a full file under a name the user never
    // saw, then renamed down to one character.
    ASSERT_EQ(events.size(), 1 + 15 + 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "truncated secret-plan.txt");
    events.erase(events.begin());
    // With the truncation event removed, length 15 is at index 0 and length 1 at index 14.
    // "renamed to " has 11 characters, so the first event must be 26 long, and the character check
    // starts at 11.
    for (std::size_t length = 15; length >= 1; --length) {
        const std::string& event = events[15 - length];
        EXPECT_EQ(event.size(), std::string("renamed to ").size() + length) << event;
        EXPECT_EQ(event.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 11),
                  std::string::npos)
            << event;
    }
    // The name unlinked has to be the one-character name given by the last rename.
    EXPECT_EQ(events.back(), "deleted " + events[14].substr(11));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(EraseNameTest, AFileWithOtherNamesKeepsItsContents) {
    const fs::path target = Make("one", "the overwritten contents");
    // Both names share one inode, so emptying the file through "one" would also destroy what "two"
    // shows. That is why Emptied must be false and OtherNames 1.
    fs::create_hard_link(target, dir_ / "two");

    const ErasedName erased = EraseNameAndDelete(folder_, "one", IdentityOf(target), random_);

    EXPECT_EQ(erased.OtherNames, 1u);
    EXPECT_FALSE(erased.Emptied);
    EXPECT_EQ(Entries(), std::vector<std::string>{"two"});
    EXPECT_EQ(Slurp(dir_ / "two"), "the overwritten contents");
}

TEST_F(EraseNameTest, NeverReplacesAnotherFile) {
    // Every one-character name is taken, so the last rename has nowhere to go.
    const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> others;
    for (const char c : characters) {
        others.emplace_back(1, c);
        // Each file's content repeats its own name, so a file replaced by or swapped with another
        // shows up in the comparison below.
        Make(others.back(), "keep " + others.back());
    }
    const fs::path target = Make("ab", "the old contents");
    const FileIdentity identity = IdentityOf(target);
    // On a file system that ignores case, "a" and "A" are one name; only the ones kept count.
    const std::vector<std::string> before = Entries();

    EraseNameAndDelete(folder_, "ab", identity, random_);

    std::vector<std::string> expected = before;
    // Only the target may disappear, even though no free one-character name was left for it.
    std::erase(expected, "ab");
    EXPECT_EQ(Entries(), expected);
    for (const std::string& name : expected) {
        EXPECT_EQ(Slurp(dir_ / name), "keep " + name);
    }
}

// The callback is a plain function pointer, so the lambdas in the table cannot capture anything
// and get the folder as an argument.
struct Replacement {
    const char* name;
    // Puts something else under the name "target" once its identity has been taken.
    void (*replace)(const fs::path& dir);
};

TEST_F(EraseNameTest, RefusesWhenTheNameNoLongerNamesTheFile) {
    const Replacement replacements[] = {
        {"AnotherFile",
         [](const fs::path& dir) {
             fs::rename(dir / "target", dir / "moved");
             std::ofstream(dir / "target") << "someone else's";
         }},
        {"SymbolicLinkToIt",
         [](const fs::path& dir) {
             // The link leads to the very file whose identity was taken, so a check that followed
             // links would accept it.
             fs::rename(dir / "target", dir / "moved");
             fs::create_symlink("moved", dir / "target");
         }},
        {"Gone", [](const fs::path& dir) { fs::rename(dir / "target", dir / "moved"); }},
    };
    for (const Replacement& row : replacements) {
        SCOPED_TRACE(row.name);
        const fs::path target = Make("target", "the old contents");
        const FileIdentity identity = IdentityOf(target);
        row.replace(dir_);
        const std::vector<std::string> before = Entries();
        // is_regular_file follows links, so the second test is needed to leave the link row with
        // an empty string, as in the row where the name is gone.
        const std::string replaced =
            fs::is_regular_file(target) && !fs::is_symlink(target) ? Slurp(target) : std::string();

        EXPECT_THROW(EraseNameAndDelete(folder_, "target", identity, random_), FileError);

        // The refusal has to come before any change: same entries, and below, the original
        // contents still whole under "moved".
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(Slurp(dir_ / "moved"), "the old contents");
        if (!replaced.empty()) {
            EXPECT_EQ(Slurp(target), replaced);
        }
        // Clears the folder for the next row. Removing a path that does not exist returns false
        // without throwing, which the "Gone" row relies on, and a link is removed itself, not its
        // target.
        fs::remove(dir_ / "moved");
        fs::remove(target);
    }
}

// The batched deletion proves each name once more right before its unlink: a file put under a
// name after the renames (here, when a stop cuts them short) is not removed, and the others go.
TEST_F(EraseNameTest, TheBatchProvesEachNameAgainBeforeItsUnlink) {
    const fs::path a = Make("a", "overwritten"), b = Make("b", "overwritten");
    const std::vector<NameToErase> names{{"a", IdentityOf(a), NameKind::File},
                                         {"b", IdentityOf(b), NameKind::File}};
    // Returning true asks for the stop. A second call would move the new "a" over "away" and spoil
    // the size check at the end.
    const auto swap = [&] {
        fs::rename(a, dir_ / "away");
        Make("a", "someone else's");
        return true;
    };

    const std::vector<NameOutcome> outcome = EraseNamesInFolder(folder_, names, random_, swap);

    ASSERT_EQ(outcome.size(), 2u);
    EXPECT_TRUE(outcome[0].Failure.has_value());
    // The streamed text is evaluated only if the expectation fails, which is when Failure holds a
    // value to dereference.
    EXPECT_FALSE(outcome[1].Failure.has_value()) << DeletionFailureText(*outcome[1].Failure);
    EXPECT_EQ(Slurp(dir_ / "a"), "someone else's");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "away"}));
    // The original was emptied before the swap, so its contents are gone even though its new name
    // "away" remains.
    EXPECT_EQ(fs::file_size(dir_ / "away"), 0u);
}

}  // namespace
}  // namespace velloran
