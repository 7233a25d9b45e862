#pragma once

// The choices of a job that are not its files: the pass count, the pattern and its custom value,
// checked once for all files, with the words and order of the single-file check.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "velloran/run/overwrite_request.h"
#include "velloran/text/number_format.h"

namespace velloran {

struct JobChoices {
    std::int32_t Passes = 0;
    std::int32_t Pattern = 0;
    // The custom pattern's bytes; empty for the other patterns.
    std::vector<std::uint8_t> CustomBytes;
    // What the files are overwritten with, as the confirmation says it.
    std::string Description;
};

// Checks the pass count, then the pattern and its custom value, as CheckOverwriteRequest does
// after the path. Never throws.
std::variant<JobChoices, RequestRefusal> CheckJobChoices(
    const std::string& passes, std::int32_t pattern, const std::string& custom,
    const NumberFormat& format = NumberFormat::User());

}  // namespace velloran
