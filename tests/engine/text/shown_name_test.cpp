// ShownName: safe to show, and never the same text for two different names.

#include "velloran/text/shown_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace velloran {
namespace {

std::string Utf8(std::uint32_t codePoint) {
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// Reads the escapes back: the name a shown text stands for, or nothing when the text is no
// ShownName at all. If every shown text reads back as the name it came from, no two names are
// shown alike.
std::optional<std::string> NameOf(const std::string& shown) {
    std::string name;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            name += shown[i];
            continue;
        }
        if (++i == shown.size()) {
            return std::nullopt;
        }
        const char kind = shown[i];
        const auto hex = [&](std::size_t digits) -> std::optional<std::uint32_t> {
            const std::string text = shown.substr(i + 1, digits);
            if (text.size() != digits || text.find_first_not_of("0123456789abcdef") != text.npos) {
                return std::nullopt;
            }
            i += digits;
            return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
        };
        if (kind == '\\') {
            name += '\\';
        } else if (kind == 'n') {
            name += '\n';
        } else if (kind == 'r') {
            name += '\r';
        } else if (kind == 't') {
            name += '\t';
        } else if (kind == 'x') {
            const auto byte = hex(2);
            if (!byte) {
                return std::nullopt;
            }
            name += static_cast<char>(*byte);
        } else if (kind == 'u') {
            const auto codePoint = hex(4);
            if (!codePoint) {
                return std::nullopt;
            }
            name += Utf8(*codePoint);
        } else {
            return std::nullopt;
        }
    }
    return name;
}

// What a shown name must never hold: C0 and C1 controls, DEL, and the characters that start a
// line or reorder the text around them.
bool Unsafe(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x061C ||
           codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// The code points of text when it is valid UTF-8 (as ShownName's output must be); nothing
// otherwise. Decoded by hand so that the test does not lean on the code under test.
std::optional<std::u32string> CodePoints(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length > text.size() || (lead >= 0x80 && lead < 0xC2) || lead > 0xF4) {
            return std::nullopt;
        }
        std::uint32_t codePoint = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        }
        if (Utf8(codePoint) != text.substr(i, length)) {
            return std::nullopt;
        }
        out += static_cast<char32_t>(codePoint);
        i += length;
    }
    return out;
}

void ExpectSafeAndReadable(const std::string& name) {
    const std::string shown = ShownName(name);
    ASSERT_EQ(NameOf(shown), name) << "shown as " << shown;
    const auto codePoints = CodePoints(shown);
    ASSERT_TRUE(codePoints) << "not UTF-8: " << shown;
    for (const char32_t codePoint : *codePoints) {
        ASSERT_FALSE(Unsafe(codePoint))
            << "U+" << std::hex << std::uint32_t{codePoint} << " in " << shown;
    }
}

TEST(ShownName, EveryCodePointIsSafeAndReadsBack) {
    for (std::uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            continue;
        }
        ExpectSafeAndReadable("a" + Utf8(codePoint) + "\\x");
    }
}

TEST(ShownName, EveryTwoBytesAndRandomBytesAreSafeAndReadBack) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            ExpectSafeAndReadable({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    // Bytes drawn mostly from where the trouble is: backslashes, escape-like letters, lead and
    // continuation bytes, the separators' and the overrides' encodings.
    const std::string pool = "\\xu0123abf\x80\xbf\xc2\xdf\xe2\x80\xa8\xae\xed\xa0\xf0\x9f\xff\n";
    std::mt19937 random(20261216);
    for (int round = 0; round < 200000; ++round) {
        std::string name(random() % 12, ' ');
        for (char& byte : name) {
            byte = random() % 4 == 0 ? static_cast<char>(random() % 256)
                                     : pool[random() % pool.size()];
        }
        ExpectSafeAndReadable(name);
    }
}

TEST(ShownName, EscapesWhatCouldReorderOrForgeAMessage) {
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } rows[] = {
        {"backslash is doubled", "bad\\xff.txt", "bad\\\\xff.txt"},
        {"invalid byte beside it differs", "bad\xff.txt", "bad\\xff.txt"},
        {"line separator", "a\xE2\x80\xA8NOTE", "a\\u2028NOTE"},
        {"paragraph separator", "a\xE2\x80\xA9NOTE", "a\\u2029NOTE"},
        {"right-to-left override", "\xE2\x80\xAEtxt.exe", "\\u202etxt.exe"},
        {"left-to-right embedding",
         "\xE2\x80\xAA"
         "a",
         "\\u202aa"},
        {"isolates", "\xE2\x81\xA6\xE2\x81\xA9", "\\u2066\\u2069"},
        {"direction marks", "\xE2\x80\x8E\xE2\x80\x8F", "\\u200e\\u200f"},
        {"Arabic letter mark", "\xD8\x9C", "\\u061c"},
        {"emoji stays", "report\xF0\x9F\x93\x84.txt", "report\xF0\x9F\x93\x84.txt"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ShownName(row.bytes), row.shown) << row.name;
    }
}

}  // namespace
}  // namespace velloran
