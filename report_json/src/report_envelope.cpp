/*
 * Makes the JSON pieces that the report documents share: the opening fields, the method object,
 * and small helpers for text and bytes. Fields come out in the order they are set, since
 * ordered_json keeps it.
 */
#include "report_envelope.h"

#include "velloran/fill/fill_pattern.h"
#include "velloran/report_json/report_json.h"
#include "velloran/text/shown_name.h"

namespace velloran::report_json {

using nlohmann::ordered_json;

ordered_json Shown(const std::string& text) {
    return text.empty() ? ordered_json() : ordered_json(ShownName(text));
}

// The high four bits come first: 0x4F gives "4F", and 0x0A keeps its leading zero as "0A".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

ordered_json Envelope(const std::string& program, const std::string& version, const HostFacts& host,
                      std::chrono::system_clock::time_point started) {
    ordered_json json;
    json["schema"] = kReportSchemaId;
    json["schema_version"] = kReportSchemaVersion;
    json["program"] = {{"name", program}, {"version", version}};
    // An empty host name is written as null through Shown; the kernel's fields go straight through
    // ShownName and are not turned into null.
    json["host"] = {{"name", Shown(host.Name)},
                    {"kernel",
                     {{"name", ShownName(host.KernelName)},
                      {"release", ShownName(host.KernelRelease)},
                      {"version", ShownName(host.KernelVersion)},
                      {"machine", ShownName(host.Machine)}}}};
    json["user"] = {{"uid", host.Uid}};
    // Without a user name the field is left out, not null; the uid is there either way.
    if (!host.UserName.empty()) {
        json["user"]["name"] = ShownName(host.UserName);
    }
    json["started"] = IsoUtc(started);
    return json;
}

// The pattern is given both by number and by its command name from the catalogue. "custom_hex" is
// null when there are no custom bytes, so that an empty string never stands for them.
ordered_json Method(const JobOptions& method) {
    const PatternInfo& pattern = PatternCatalogue(method.Pattern);
    return {{"passes", method.Passes},
            {"pattern",
             {{"number", method.Pattern},
              {"name", std::string(pattern.CommandName)},
              {"custom_hex", method.CustomBytes.empty() ? ordered_json()
                                                        : ordered_json(Hex(method.CustomBytes))}}},
            {"final_zero_pass", method.FinalZeros},
            {"verify", method.Verify},
            {"delete", method.Delete},
            {"recursive", method.Recursive},
            {"refuse_unsafe", method.RefuseUnsafe}};
}

}  // namespace velloran::report_json
