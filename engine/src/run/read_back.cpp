#include "velloran/run/read_back.h"

#include <algorithm>
#include <vector>

#include "velloran/text/translation.h"

namespace velloran {

namespace {

// Bytes compared at a time: one read of the device, and few progress calls.
constexpr std::size_t kStretch = std::size_t{1} << 20;

}  // namespace

std::optional<std::int64_t> FindFirstDifference(OpenFile& file, std::int64_t length,
                                                std::int32_t pattern, FillSources sources,
                                                const std::function<void(std::int64_t)>& progress) {
    std::vector<std::uint8_t> read(kStretch), expected(kStretch);
    for (std::int64_t offset = 0; offset < length;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(kStretch, length - offset));
        const std::size_t got = file.ReadFromDevice(offset, std::span(read.data(), want));
        if (got == 0) {
            throw FileError(Tr("The file is shorter than the overwrite left it."));
        }
        // Random patterns take one draw per byte in order, so stretches of any size replay the
        // pass exactly.
        FillBuffer(expected, static_cast<std::int32_t>(got), pattern, offset, sources);
        const auto differs = std::mismatch(
            read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got), expected.begin());
        if (differs.first != read.begin() + static_cast<std::ptrdiff_t>(got)) {
            return offset + (differs.first - read.begin());
        }
        offset += static_cast<std::int64_t>(got);
        progress(offset);
    }
    return std::nullopt;
}

}  // namespace velloran
