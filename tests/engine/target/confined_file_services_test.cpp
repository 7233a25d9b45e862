#include "velloran/target/confined_file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/engine_test_support.h"
#include "velloran/target/file_texts.h"
#include "velloran/target/posix_file_services.h"

namespace velloran {
namespace {

namespace fs = std::filesystem;

// The file confirmed and another one beside it, each holding its own bytes.
class ConfinedFileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [path, bytes] :
             {std::pair{&confirmed_, "confirmed"}, {&other_, "other"}}) {
            *path = (temp_.Path() / bytes).string();
            std::ofstream(*path, std::ios::binary) << bytes;
        }
        files_.emplace(real_, std::vector<FileIdentity>{real_.IdentityAt(confirmed_)});
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testing::TemporaryFolder temp_;
    std::string confirmed_;
    std::string other_;
    PosixFileServices real_;
    std::optional<ConfinedFileServices> files_;
};

// One way of reaching a file through the services, by its path and identity.
struct Reach {
    const char* Name;
    std::function<void(FileServices&, const std::string& path, const FileIdentity&)> Act;
};

void PrintTo(const Reach& reach, std::ostream* out) {
    *out << reach.Name;
}

const std::array<std::uint8_t, 2> kBytes = {'x', 'y'};

const Reach kReaches[] = {
    {"OpenToWrite",
     [](FileServices& files, const std::string& path, const FileIdentity& identity) {
         files.OpenPinned(path, identity, FileAccess::Write)->WriteAt(0, kBytes);
     }},
    {"OpenToLook",
     [](FileServices& files, const std::string& path, const FileIdentity& identity) {
         files.OpenPinned(path, identity, FileAccess::Look);
     }},
    {"OpenInItsFolder",
     [](FileServices& files, const std::string& path, const FileIdentity& identity) {
         const fs::path name(path);
         const int folder = ::open(name.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         try {
             files.OpenPinnedIn(folder, name.filename(), identity, FileAccess::Write)
                 ->WriteAt(0, kBytes);
         } catch (...) {
             ::close(folder);
             throw;
         }
         ::close(folder);
     }},
    {"Delete", [](FileServices& files, const std::string& path,
                  const FileIdentity& identity) { files.DeletePinned(path, identity); }},
    {"Erase", [](FileServices& files, const std::string& path,
                 const FileIdentity& identity) { files.ErasePinned(path, identity); }},
};

class ConfinedReachTest : public ConfinedFileServicesTest,
                          public ::testing::WithParamInterface<Reach> {};

// Another file is refused in the words of a name that no longer names what was checked, before
// it is opened: it keeps its bytes and its name.
TEST_P(ConfinedReachTest, AnotherFileIsRefusedUntouched) {
    try {
        GetParam().Act(*files_, other_, real_.IdentityAt(other_));
        FAIL() << "another file was reached";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), kNotRegularReason);
    }
    EXPECT_EQ(Read(other_), "other");
}

// The confirmed file is reached as through the services the confined ones were made over.
TEST_P(ConfinedReachTest, TheConfirmedFileIsReached) {
    EXPECT_NO_THROW(GetParam().Act(*files_, confirmed_, real_.IdentityAt(confirmed_)));
    const std::string name = GetParam().Name;
    if (name == "Delete" || name == "Erase") {
        EXPECT_FALSE(fs::exists(confirmed_));
    } else if (name != "OpenToLook") {
        EXPECT_EQ(Read(confirmed_), "xynfirmed");
    }
    EXPECT_EQ(Read(other_), "other");
}

INSTANTIATE_TEST_SUITE_P(Table, ConfinedReachTest, ::testing::ValuesIn(kReaches),
                         [](const ::testing::TestParamInfo<Reach>& row) {
                             return std::string(row.param.Name);
                         });

// A name removed whatever it names could be any file.
TEST_F(ConfinedFileServicesTest, RefusesToDeleteByNameAlone) {
    EXPECT_THROW(files_->DeleteFile(confirmed_), FileError);
    EXPECT_EQ(Read(confirmed_), "confirmed");
}

}  // namespace
}  // namespace velloran
