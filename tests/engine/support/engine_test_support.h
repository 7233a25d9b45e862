#pragma once

// What many engine tests set up the same way: a temporary folder of their own, storage where an
// overwrite lands in place, and fill sources ready for every pattern.

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "velloran/fill/fill_buffer.h"
#include "velloran/storage/storage_facts.h"

namespace velloran::testing {

// A new, empty folder with a name no other test or process has, removed with everything in it
// when the object goes. Tests that run at the same time (ctest -j) never share one.
class TemporaryFolder {
public:
    // Makes the folder under base, or under the system's temporary folder when base is empty.
    // Throws std::system_error when it cannot be made.
    explicit TemporaryFolder(const std::filesystem::path& base = {}) {
        std::string pattern =
            ((base.empty() ? std::filesystem::temp_directory_path() : base) / "velloran-XXXXXX")
                .string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of name inside the folder (which need not exist).
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// The facts of a file on a local spinning disk with the given file system, where nothing is in
// the way of an overwrite in place: no copy on write, no data journal, no flash, no shared
// blocks, no inline data.
inline StorageFacts InPlaceFacts(const char* fileSystem = "ext4") {
    StorageFacts facts;
    facts.FileSystem = fileSystem;
    facts.NoCopyOnWrite = false;
    facts.JournalsData = false;
    facts.OnFlash = false;
    facts.SharedBlocks = false;
    facts.InlineData = false;
    return facts;
}

// Fill sources as a run makes them: the alphabet, the given custom bytes, and a random source
// seeded with seed, so that a test can draw the same sequence twice.
inline FillSources SeededFillSources(std::uint64_t seed, std::vector<std::uint8_t> custom = {}) {
    FillSources sources;
    sources.AlphabetBytes = BuildAlphabetBytes();
    sources.CustomBytes = std::move(custom);
    sources.Random.Seed(seed);
    return sources;
}

}  // namespace velloran::testing
