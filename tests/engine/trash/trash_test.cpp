// The trash folders found as the FreeDesktop layout puts them, over a small tree of our own (a
// sticky .Trash, one that is not, links in a trash folder's place), and a trash emptied through
// the job: what goes with each item, what is left when an item stays, and what is not followed.

#include "velloran/trash/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "support/failing_folder_operations.h"
#include "support/recording_job_view.h"
#include "velloran/target/posix_file_services.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;
using testing::FailingFolderOperations;
using testing::FolderCall;
using testing::RecordingJobView;
using testing::TemporaryFolder;

// A file that is missing or cannot be opened reads as an empty string, so comparing the result
// with known text also proves that the file is still there.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. It makes no folders and reports no failure, so the folder must
// exist before the call.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A trash folder with its files/ and info/.
void MakeTrash(const fs::path& path) {
    // Missing parents are made too, so a case may name a deep path such as top/.Trash/1000 without
    // building top first.
    fs::create_directories(path / "files");
    fs::create_directories(path / "info");
}

// What the tree holds in place of each candidate, and whether it is a trash folder to use.
struct FindingCase {
    // This also becomes the last part of the test's name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* Name;
    // Builds the tree under root: the home trash is root/home/Trash, the one top folder root/top.
    std::function<void(const fs::path& root, const std::string& uid)> Build;
    // The path under root of the trash folder found, or empty when none may be.
    const char* Found;
    // The user asked for: the test's own, or one who owns none of the tree.
    bool OtherUser = false;
};

// GoogleTest prints a failing row through this; without it the row would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const FindingCase& row) {
    return out << row.Name;
}

// UID in a Found path stands for the user id, known only at run time. Each refused row is a usable
// layout with one thing wrong, so a refusal can be laid to that one thing.
const FindingCase kFindingCases[] = {
    {"HomeTrash", [](const fs::path& root, const std::string&) { MakeTrash(root / "home/Trash"); },
     "home/Trash"},
    {"HomeTrashThatIsALink",
     [](const fs::path& root, const std::string&) {
         // The link leads to a complete trash folder, so only the link itself can rule the
         // candidate out.
         MakeTrash(root / "elsewhere");
         fs::create_directories(root / "home");
         fs::create_directory_symlink(root / "elsewhere", root / "home/Trash");
     },
     ""},
    {"StickySharedTrash",
     [](const fs::path& root, const std::string& uid) {
         // The folders are made first because create_directories sets no sticky bit. The chmod
         // that follows sets the whole mode, whatever the umask took away.
         MakeTrash(root / "top/.Trash" / uid);
         ::chmod((root / "top/.Trash").c_str(), 01777);
     },
     "top/.Trash/UID"},
    {"SharedTrashNotSticky",
     [](const fs::path& root, const std::string& uid) {
         // The same tree as StickySharedTrash but for the sticky bit.
         MakeTrash(root / "top/.Trash" / uid);
         ::chmod((root / "top/.Trash").c_str(), 0777);
     },
     ""},
    {"SharedTrashThatIsALink",
     [](const fs::path& root, const std::string& uid) {
         MakeTrash(root / "shared" / uid);
         ::chmod((root / "shared").c_str(), 01777);
         // Making a link creates no parent folders, so top must be there first.
         fs::create_directories(root / "top");
         fs::create_directory_symlink(root / "shared", root / "top/.Trash");
     },
     ""},
    {"UserTrashInSharedTrashThatIsALink",
     [](const fs::path& root, const std::string& uid) {
         MakeTrash(root / "mine");
         // The shared folder is real and sticky here; the link is one level lower, in the place of
         // the user's own folder.
         fs::create_directories(root / "top/.Trash");
         ::chmod((root / "top/.Trash").c_str(), 01777);
         fs::create_directory_symlink(root / "mine", root / "top/.Trash" / uid);
     },
     ""},
    {"PerUserTrash",
     [](const fs::path& root, const std::string& uid) {
         MakeTrash(root / "top" / (".Trash-" + uid));
     },
     "top/.Trash-UID"},
    {"PerUserTrashThatIsALink",
     [](const fs::path& root, const std::string& uid) {
         MakeTrash(root / "mine");
         fs::create_directories(root / "top");
         fs::create_directory_symlink(root / "mine", root / "top" / (".Trash-" + uid));
     },
     ""},
    {"FilesFolderThatIsALink",
     [](const fs::path& root, const std::string& uid) {
         // The trash folder itself is real and rightly named; only its files entry leads
         // elsewhere.
         const fs::path trash = root / "top" / (".Trash-" + uid);
         fs::create_directories(trash / "info");
         fs::create_directories(root / "outside");
         fs::create_directory_symlink(root / "outside", trash / "files");
     },
     ""},
    {"TrashOwnedByAnotherUser",
     [](const fs::path& root, const std::string& uid) {
         // The folder bears the id asked for but belongs to the user running the test, so a search
         // that went by the name alone would wrongly take it.
         MakeTrash(root / "top" / (".Trash-" + uid));
     },
     "", true},
};

// The rows run under the suite name Candidates/TrashFindingTest, which leaves the bare name free
// for the plain TEST below.
class TrashFindingTest : public ::testing::TestWithParam<FindingCase> {};

TEST_P(TrashFindingTest, TakesOnlyFoldersOfTheUserThatAreNoLinks) {
    const FindingCase& row = GetParam();
    TemporaryFolder root;
    // A user id that owns nothing here, for the folder made by the test's own user.
    const uid_t uid = row.OtherUser ? (::getuid() == 65534 ? 65533 : 65534) : ::getuid();
    const std::string uidText = std::to_string(uid);
    row.Build(root.Path(), uidText);
    // Rows such as HomeTrash build no top folder. This adds it for them and changes nothing where
    // Build already made it.
    fs::create_directories(root / "top");

    TrashPlaces places;
    // The home trash is named even in rows that never build it, so those rows also check that a
    // missing one is passed over.
    places.HomeTrash = (root / "home/Trash").string();
    places.TopDirs = {(root / "top").string()};
    places.Uid = uid;
    const std::vector<TrashFolder> found = FindTrashFolders(places);

    std::string expected = row.Found;
    if (expected.empty()) {
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(found.empty()) << found.front().Path;
        return;
    }
    // With user id 1000, top/.Trash/UID becomes top/.Trash/1000; home/Trash holds no UID and stays
    // as it is.
    if (const std::size_t at = expected.find("UID"); at != std::string::npos) {
        expected.replace(at, 3, uidText);
    }
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].Path, (root / expected).string());
    EXPECT_EQ(found[0].Home, expected == "home/Trash");
}

INSTANTIATE_TEST_SUITE_P(Candidates, TrashFindingTest, ::testing::ValuesIn(kFindingCases),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(TrashFindingTest, AFileSystemMountedTwiceShowsItsTrashOnce) {
    TemporaryFolder root;
    const std::string uid = std::to_string(::getuid());
    MakeTrash(root / "top" / (".Trash-" + uid));
    // The link gives the same folder a second path, as a second mount would, without the rights
    // that mounting needs.
    fs::create_directory_symlink(root / "top", root / "again");
    TrashPlaces places;
    places.TopDirs = {(root / "top").string(), (root / "again").string()};
    places.Uid = ::getuid();
    EXPECT_EQ(FindTrashFolders(places).size(), 1U);
}

// A home trash under a temporary folder, emptied through the job with one pass of zeros.
class EmptyTrashTest : public ::testing::Test {
protected:
    void SetUp() override { MakeTrash(trash_); }

    // Makes a plain file only; tests that need a folder or a link as an item build it by hand.
    void Throw(const std::string& name, const std::string& content, bool withInfo = true) {
        WriteFile(trash_ / "files" / name, content);
        if (withInfo) {
            WriteFile(trash_ / "info" / (name + ".trashinfo"), "[Trash Info]\nPath=/x/" + name);
        }
    }

    // Reads the disk afresh at each call, so everything a test throws away must be in place before
    // it. The trash under root_ is the only place named.
    std::vector<TrashContents> Listed() {
        TrashPlaces places;
        places.HomeTrash = trash_.string();
        places.Uid = ::getuid();
        return ListTrash(FindTrashFolders(places));
    }

    // Lists, surveys and empties in that order, all from one listing, so that the survey matches
    // the items the job is given.
    TrashResult Empty(FolderOperations* folders = nullptr) {
        const std::vector<TrashContents> trash = Listed();
        JobOptions options;
        options.Passes = 1;
        JobContext context{view_, files_, random_};
        // Null is passed on as it is, but the survey takes a reference and so gets the system's
        // operations instead. Given operations serve both steps.
        context.Folders = folders;
        const JobSurvey survey =
            SurveyJob(TrashJobTargets(trash), options, files_, nullptr,
                      folders != nullptr ? *folders : SystemFolderOperations());
        return EmptyTrash(trash, options, survey, context);
    }

    std::vector<std::string> Names(const char* folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(trash_ / folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator promises no order, so the names are sorted to compare them with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay above trash_, whose initial value is built from it: members are initialized in the
    // order they are declared.
    TemporaryFolder root_;
    fs::path trash_ = root_ / "Trash";
    RecordingJobView view_;
    PosixFileServices files_;
    RandomSource random_{11};
};

TEST_F(EmptyTrashTest, EachItemGoesWithItsTrashInfoAndTheLoneTrashInfoToo) {
    Throw("a file", "one");
    Throw("no info", "two", false);
    fs::create_directories(trash_ / "files/folder/inner");
    WriteFile(trash_ / "files/folder/inner/deep", "three");
    WriteFile(trash_ / "info/folder.trashinfo", "[Trash Info]\nPath=/x/folder");
    WriteFile(trash_ / "info/gone.trashinfo", "[Trash Info]\nPath=/x/gone");

    const TrashResult result = Empty();

    EXPECT_TRUE(result.Left.empty()) << view_.All();
    // Three items count: the two files and the folder, whatever lies inside it. The lone
    // gone.trashinfo is removed without being counted.
    EXPECT_EQ(result.Erased, 3U);
    EXPECT_TRUE(Names("files").empty());
    EXPECT_TRUE(Names("info").empty());
    EXPECT_EQ(result.Summary.Failed + result.Summary.Refused, 0U) << view_.All();
}

TEST_F(EmptyTrashTest, AnItemThatIsALinkLosesItsNameAndWhatItLeadsToStays) {
    WriteFile(root_ / "outside", "keep me");
    fs::create_directories(root_ / "outside folder");
    WriteFile(root_ / "outside folder/inside", "keep me too");
    fs::create_symlink(root_ / "outside", trash_ / "files/to file");
    fs::create_directory_symlink(root_ / "outside folder", trash_ / "files/to folder");

    const TrashResult result = Empty();

    EXPECT_TRUE(result.Left.empty()) << view_.All();
    EXPECT_TRUE(Names("files").empty());
    // Had the job followed the link, the text would be overwritten or the file gone, and either
    // would fail here.
    EXPECT_EQ(Slurp(root_ / "outside"), "keep me");
    EXPECT_EQ(Slurp(root_ / "outside folder/inside"), "keep me too");
}

TEST_F(EmptyTrashTest, AnItemThatCannotBeErasedStaysWithItsTrashInfo) {
    Throw("stuck", "data");
    FailingFolderOperations folders;
    folders.FailOn(FolderCall::Unlink, 0, EBUSY);

    const TrashResult result = Empty(&folders);

    ASSERT_EQ(result.Left.size(), 1U) << view_.All();
    EXPECT_EQ(result.Erased, 0U);
    EXPECT_EQ(Names("info"), std::vector<std::string>{"stuck.trashinfo"});
    // The content is compared as well as the name, since a trashinfo overwritten but not removed
    // would still be listed.
    EXPECT_EQ(Slurp(trash_ / "info/stuck.trashinfo"), "[Trash Info]\nPath=/x/stuck");
}

TEST_F(EmptyTrashTest, DirectorySizesKeepsOnlyTheFoldersStillThere) {
    fs::create_directories(trash_ / "files/gone dir");
    WriteFile(trash_ / "files/gone dir/f", "x");
    // Names are percent-encoded here: gone%20dir is the folder "gone dir" and kept%25dir is
    // "kept%dir". Matching lines to folders therefore needs decoding.
    WriteFile(trash_ / "directorysizes", "1 1700000000 gone%20dir\n7 1700000000 kept%25dir\n");
    fs::create_directories(trash_ / "files/kept%dir");
    WriteFile(trash_ / "files/kept%dir/g", "y");

    // Only the first folder is emptied: the second stays, as one the job could not erase would.
    std::vector<TrashContents> first = Listed();
    ASSERT_EQ(first.size(), 1U);
    // Trims the listing, not the disk: "kept%dir" stays in files/ but is never handed to the job.
    first[0].Items.erase(
        std::remove_if(first[0].Items.begin(), first[0].Items.end(),
                       [](const TrashItem& item) { return item.Name != "gone dir"; }),
        first[0].Items.end());
    JobOptions options;
    options.Passes = 1;
    // The steps of Empty() are repeated by hand because Empty() would list the trash again and
    // take both folders.
    JobContext context{view_, files_, random_};
    const JobSurvey survey = SurveyJob(TrashJobTargets(first), options, files_, nullptr);
    EmptyTrash(first, options, survey, context);

    // The remaining line must be unchanged, with its encoding and its line end.
    EXPECT_EQ(Slurp(trash_ / "directorysizes"), "7 1700000000 kept%25dir\n");
}

}  // namespace
}  // namespace velloran
