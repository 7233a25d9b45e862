#include "velloran/text/shown_name.h"

#include <cstdint>

#include "velloran/text/utf8.h"

namespace velloran {

namespace {

void AppendHexEscape(std::string& out, std::uint32_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
}

void AppendCodePointEscape(std::string& out, std::uint32_t codePoint) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(codePoint >> shift) & 0xF];
    }
}

// Characters that are invisible and yet change how the text around them is laid out: the line and
// paragraph separators start a new line, and the direction marks, embeddings, overrides and
// isolates reorder what follows ("\u202etxt.exe" would read "exe.txt").
bool ChangesLayout(std::uint32_t codePoint) {
    return codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace

std::string ShownName(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceLength(bytes, codePoint);
        if (length == 0) {
            AppendHexEscape(shown, static_cast<std::uint8_t>(bytes[0]));
            bytes.remove_prefix(1);
            continue;
        }
        if (codePoint == '\\') {
            shown += "\\\\";
        } else if (codePoint == '\n') {
            shown += "\\n";
        } else if (codePoint == '\r') {
            shown += "\\r";
        } else if (codePoint == '\t') {
            shown += "\\t";
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            AppendHexEscape(shown, codePoint);
        } else if ((codePoint >= 0x80 && codePoint <= 0x9F) || ChangesLayout(codePoint)) {
            // A C1 control arrives as two bytes; the escape names the code point, not the bytes.
            AppendCodePointEscape(shown, codePoint);
        } else {
            shown.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    return shown;
}

}  // namespace velloran
