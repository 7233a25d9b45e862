/*
 * Turns the typed pass count, pattern and custom field into a checked set of choices, or into a
 * refusal that carries the field at fault, the kind of fault and its bounds. The passes are
 * checked before the pattern, and checking stops at the first fault, so a caller hears of one at a
 * time. A refusal holds numbers, not words: RefusalText makes the translated sentence from it,
 * with pass counts grouped by the user's number format and byte limits in hex.
 */
#include "velloran/run/choices.h"

#include <cstdio>

#include "velloran/fill/fill_pattern.h"
#include "velloran/run/input_checks.h"
#include "velloran/text/translation.h"

namespace velloran {

namespace {

ChoiceRefusal Refusal(RequestField field, ChoiceFault fault, std::int64_t least,
                      std::int64_t most) {
    return {field, fault, least, most};
}

// A byte limit as the custom field takes it: two hex digits.
std::string HexByte(std::int64_t value) {
    char text[8];
    // The mask keeps the value to two digits, so it fits the buffer with its terminator: 0 gives
    // 00 and 255 gives FF.
    std::snprintf(text, sizeof text, "%02llX", static_cast<unsigned long long>(value & 0xFF));
    return text;
}

}  // namespace

std::variant<Choices, ChoiceRefusal> CheckChoices(const ChoiceTexts& texts,
                                                  const NumberFormat& format) {
    Choices choices;
    choices.Passes = GetPassCount(texts.Passes, format);
    if (choices.Passes < 1) {
        // GetPassCount gives 0 for too large a count as well as for no number, so the text is read
        // again to tell them apart: 3000000000 is too many passes, while abc, 0 and -2 are no pass
        // count.
        return Refusal(RequestField::Passes,
                       PassCountTooLarge(texts.Passes, format) ? ChoiceFault::TooManyPasses
                                                               : ChoiceFault::NoPassCount,
                       1, kMostPasses);
    }

    choices.Pattern = texts.Pattern;
    switch (texts.Pattern) {
        case PatternCustomByte: {
            std::uint8_t value = 0;
            if (!ParseHexByte(texts.Custom, value)) {
                return Refusal(RequestField::Custom, ChoiceFault::NoCustomByte, 0x00, 0xFF);
            }
            choices.CustomBytes = {value};
            choices.Description = DescribeCustomByte(value);
            break;
        }
        case PatternCustomText:
            // The text as typed: spaces around it are part of what gets written.
            if (texts.Custom.empty()) {
                // The message for this fault names no limits, so these bounds are not shown.
                return Refusal(RequestField::Custom, ChoiceFault::NoCustomText, 1, 0);
            }
            choices.CustomBytes.assign(texts.Custom.begin(), texts.Custom.end());
            choices.Description = DescribeCustomText(texts.Custom);
            break;
        default:
            // Checked before the catalogue is asked, which therefore sees only numbers that passed
            // as patterns.
            if (!IsFillPattern(texts.Pattern)) {
                return Refusal(RequestField::Pattern, ChoiceFault::NoPattern, 0, kPatternCount - 1);
            }
            choices.Description =
                TrC("pattern, after \"with\"", PatternCatalogue(texts.Pattern).Description.data());
            break;
    }
    return choices;
}

std::string RefusalText(const ChoiceRefusal& refusal, const NumberFormat& format) {
    switch (refusal.Fault) {
        case ChoiceFault::NoPassCount:
            return Args(Tr("Enter a number of passes (%1 or more)."),
                        {FormatGrouped(refusal.Least, format)});
        case ChoiceFault::TooManyPasses:
            return Args(
                Tr("Enter a number of passes from %1 to %2."),
                {FormatGrouped(refusal.Least, format), FormatGrouped(refusal.Most, format)});
        case ChoiceFault::NoPattern:
            return Tr("Choose what to overwrite the file with.");
        case ChoiceFault::NoCustomByte:
            return Args(
                Tr("Enter a byte value in hex from %1 to %2 (for example AA, 0x55 or &H7F)."),
                {HexByte(refusal.Least), HexByte(refusal.Most)});
        case ChoiceFault::NoCustomText:
            return Tr("Enter the text to overwrite the file with.");
    }
    return {};
}

}  // namespace velloran
