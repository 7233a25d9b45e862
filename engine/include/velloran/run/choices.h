#pragma once

// The user's choices for an overwrite: how many passes, with what, and what to do around them.
// They are the same for one file, for a job of many files and folders, and for a free-space wipe,
// and they are checked in one place, CheckChoices, which either hands back the checked choices or
// says which field is wrong, why, and within which limits it must lie. One function words such a
// refusal (RefusalText), so that every front end and every path says it alike.

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "velloran/text/number_format.h"

namespace velloran {

// The most passes anyone can ask for: the largest count a pass number can hold.
inline constexpr std::int32_t kMostPasses = std::numeric_limits<std::int32_t>::max();

struct Choices {
    std::int32_t Passes = 3;
    // The pattern's number, 0 to 6 (FillPattern).
    std::int32_t Pattern = 0;
    // The custom pattern's bytes (one byte, or the text's bytes); empty for the other patterns.
    std::vector<std::uint8_t> CustomBytes{};
    // What is written, as the confirmation says it ("zeros (0x00)", "the byte 0xAA", ...).
    std::string Description{};
    // Walk the folders among the targets; without it a folder is refused like any non-file.
    bool Recursive = false;
    // Read each file back from the device after its last pass.
    bool Verify = false;
    // Remove each file after its complete run, and each walked folder once it is empty.
    bool Delete = false;
    // Refuse a file whose storage is known to keep the old contents.
    bool RefuseUnsafe = false;
    // After the chosen passes, one more of zeros, so the file does not look shredded.
    bool FinalZeros = false;
    // Make a read-only file writable first, when the user owns it (or is root).
    bool MakeWritable = false;
    // Free space only: ask the file system to discard its free blocks after the last pass.
    bool Trim = false;
};

// The choices as the user typed them, where typing can go wrong. The switches (Verify, Delete,
// ...) cannot be wrong and are set on the checked Choices.
struct ChoiceTexts {
    // The pass count exactly as typed (GetPassCount trims it).
    std::string Passes;
    // The pattern's number; anything but 0 to 6 is refused.
    std::int32_t Pattern = 0;
    // The custom value exactly as typed: a byte in hex for the custom byte pattern, the text
    // (spaces included) for the custom text pattern; ignored otherwise.
    std::string Custom;
};

// Which input a refusal is about, so that a front end can point at it. File is the path's, which
// CheckTargetFile judges; the others are the choices'.
enum class RequestField { File, Passes, Pattern, Custom };

// Why a choice is refused.
enum class ChoiceFault {
    // The pass count is no whole number of 1 or more.
    NoPassCount,
    // The pass count is a number, but more than kMostPasses.
    TooManyPasses,
    // The pattern is none of the list's.
    NoPattern,
    // The custom byte is not one or two hex digits.
    NoCustomByte,
    // The custom text is empty.
    NoCustomText,
};

struct ChoiceRefusal {
    RequestField Field = RequestField::Passes;
    ChoiceFault Fault = ChoiceFault::NoPassCount;
    // The least and the most the field may hold: passes 1 to kMostPasses, pattern 0 to 6, byte
    // 0x00 to 0xFF, text length 1 and up (Most 0: no upper limit).
    std::int64_t Least = 0;
    std::int64_t Most = 0;
};

// Checks the choices in the order the user meets the fields: the pass count, then the pattern and
// its custom value. The first fault is the one refused. On success the switches keep their
// defaults. Never throws.
std::variant<Choices, ChoiceRefusal> CheckChoices(
    const ChoiceTexts& texts, const NumberFormat& format = NumberFormat::User());

// The refusal in the product's words, one sentence ready to show, its numbers written in format.
std::string RefusalText(const ChoiceRefusal& refusal,
                        const NumberFormat& format = NumberFormat::User());

}  // namespace velloran
