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
        if (codePoint == '\n') {
            shown += "\\n";
        } else if (codePoint == '\r') {
            shown += "\\r";
        } else if (codePoint == '\t') {
            shown += "\\t";
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            AppendHexEscape(shown, codePoint);
        } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
            // A C1 control arrives as two bytes; the escape names the code point, as \u would.
            shown += "\\u00";
            static constexpr char kHex[] = "0123456789abcdef";
            shown += kHex[codePoint >> 4];
            shown += kHex[codePoint & 0xF];
        } else {
            shown.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    return shown;
}

}  // namespace velloran
