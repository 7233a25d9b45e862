#pragma once

// The "free_space" part of a free-space target's record in the report: what the wipe found and
// did beyond what every target's record says.

#include <nlohmann/json.hpp>

#include "velloran/space/free_space_record.h"

namespace velloran::report_json {

nlohmann::ordered_json FreeSpaceJson(const FreeSpaceRecord& record);

}  // namespace velloran::report_json
