#include "velloran/storage/disk_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velloran {
namespace {

// Device numbers with major 0 belong to file systems without a block device, so no row reaches
// sysfs or looks at a real mount point.
MountEntry Mount(std::uint32_t minor, std::string mountPoint, std::string type = "tmpfs") {
    MountEntry entry;
    entry.Major = 0;
    entry.Minor = minor;
    entry.MountPoint = std::move(mountPoint);
    entry.Type = std::move(type);
    entry.Source = "none";
    return entry;
}

struct PlaceCase {
    const char* name;
    std::vector<MountEntry> mounts;
    std::uint32_t minor;
    // Empty when the device should be found in no mount.
    const char* mountPoint;
    const char* fileSystem;
};

void PrintTo(const PlaceCase& row, std::ostream* out) {
    *out << row.name;
}

class LookUpPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LookUpPlaceTest, FindsTheMountAPathReaches) {
    const PlaceCase& row = GetParam();
    const PlaceFacts place = LookUpPlace(makedev(0, row.minor), row.mounts);
    EXPECT_EQ(place.Major, 0u);
    EXPECT_EQ(place.Minor, row.minor);
    EXPECT_EQ(place.MountPoint, row.mountPoint);
    EXPECT_EQ(place.FileSystem, row.fileSystem);
    // None of these file systems sits on a disk.
    EXPECT_EQ(place.DiskName, "");
    EXPECT_EQ(place.DiskModel, "");
    EXPECT_EQ(place.DiskSerial, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookUpPlaceTest,
    ::testing::Values(
        PlaceCase{"NoMountOfTheDevice", {Mount(41, "/a"), Mount(42, "/b")}, 43, "", ""},
        PlaceCase{"OnlyMountOfTheDevice", {Mount(41, "/a"), Mount(42, "/b")}, 42, "/b", "tmpfs"},
        PlaceCase{"LaterOfStackedMountsHidesTheEarlier",
                  {Mount(41, "/under"), Mount(42, "/other", "proc"), Mount(41, "/over", "ramfs")},
                  41,
                  "/over",
                  "ramfs"}),
    [](const auto& row) { return std::string(row.param.name); });

// The disk found under a real file is a whole disk that sysfs lists, never one of its partitions.
TEST(LookUpPlace, NamesTheWholeDiskUnderARealFile) {
    struct stat here {};
    ASSERT_EQ(::stat(::testing::TempDir().c_str(), &here), 0);
    const PlaceFacts place = LookUpPlace(here.st_dev, ReadMountTable());
    if (place.DiskName.empty()) {
        GTEST_SKIP() << "the temporary folder (" << place.FileSystem << ") sits on no disk";
    }
    EXPECT_TRUE(std::filesystem::exists("/sys/block/" + place.DiskName)) << place.DiskName;
    EXPECT_FALSE(std::filesystem::exists("/sys/block/" + place.DiskName + "/partition"));
}

}  // namespace
}  // namespace velloran
