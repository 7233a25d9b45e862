#pragma once

// What every report document opens with, whatever its targets: the schema, the program, the host
// and the user, the start and the method; and the helpers that the parts of a document share.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/job/job.h"
#include "velloran/report/job_report.h"

namespace velloran::report_json {

// Text from the system (a host's or a mount point's name) shown safely; null when empty.
nlohmann::ordered_json Shown(const std::string& text);

// bytes as upper-case hex digits, two per byte.
std::string Hex(const std::vector<std::uint8_t>& bytes);

// The opening fields: schema and its version, program, host, user and started.
nlohmann::ordered_json Envelope(const std::string& program, const std::string& version,
                                const HostFacts& host,
                                std::chrono::system_clock::time_point started);

// The "method" object: passes, pattern and the switches that shaped the job.
nlohmann::ordered_json Method(const JobOptions& method);

}  // namespace velloran::report_json
