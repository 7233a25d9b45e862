/*
 * Checks the values of a request and turns them into the choices a job runs with, or into a
 * refusal that names the field and the text to show. The passes are checked before the pattern and
 * the first problem returns at once, so a request with several problems is told of one at a time.
 */
#include "velloran/job/job_choices.h"

#include <limits>

#include "velloran/fill/fill_pattern.h"
#include "velloran/run/input_checks.h"

namespace velloran {

std::variant<JobChoices, RequestRefusal> CheckJobChoices(const std::string& passes,
                                                         std::int32_t pattern,
                                                         const std::string& custom,
                                                         const NumberFormat& format) {
    JobChoices choices;
    choices.Passes = GetPassCount(passes, format);
    if (choices.Passes < 1) {
        // The request is already refused here; this second check only picks the message, so that a
        // number that is too large is told the upper limit.
        if (PassCountTooLarge(passes, format)) {
            return RequestRefusal{
                RequestField::Passes,
                "Enter a number of passes from 1 to " +
                    FormatGrouped(std::numeric_limits<std::int32_t>::max(), format) + "."};
        }
        return RequestRefusal{RequestField::Passes, "Enter a number of passes (1 or more)."};
    }
    choices.Pattern = pattern;
    switch (pattern) {
        case PatternCustomByte: {
            std::uint8_t value = 0;
            if (!ParseHexByte(custom, value)) {
                return RequestRefusal{
                    RequestField::Custom,
                    "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F)."};
            }
            choices.CustomBytes = {value};
            choices.Description = DescribeCustomByte(value);
            break;
        }
        case PatternCustomText:
            // FillBuffer throws when there are no custom bytes, so empty text is refused before a
            // job can start.
            if (custom.empty()) {
                return RequestRefusal{RequestField::Custom,
                                      "Enter the text to overwrite the file with."};
            }
            // The string is taken byte by byte, so a character encoded in several bytes fills
            // several.
            choices.CustomBytes.assign(custom.begin(), custom.end());
            choices.Description = DescribeCustomText(custom);
            break;
        default:
            // This test must come before the catalogue is asked for the pattern's description.
            if (!IsFillPattern(pattern)) {
                return RequestRefusal{RequestField::Pattern,
                                      "Choose what to overwrite the file with."};
            }
            choices.Description = PatternCatalogue(pattern).Description;
            break;
    }
    return choices;
}

}  // namespace velloran
