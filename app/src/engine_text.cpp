#include "engine_text.h"

#include <cstdint>

namespace velloran::app {

namespace {

// Lone surrogates U+DC80 to U+DCFF stand for the bytes 0x80 to 0xFF that are not part of UTF-8;
// bytes below 0x80 are always valid on their own.
constexpr char16_t kEscapedByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when it is not one:
// overlong forms, surrogates and code points above U+10FFFF are not valid.
std::size_t ValidSequenceLength(std::string_view bytes, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    codePoint = code;
    return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

QString PathFromEngine(std::string_view path) {
    QString text;
    text.reserve(static_cast<qsizetype>(path.size()));
    while (!path.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = ValidSequenceLength(path, codePoint);
        if (length == 0) {
            text.append(QChar(
                static_cast<char16_t>(kEscapedByteBase + static_cast<std::uint8_t>(path.front()))));
            path.remove_prefix(1);
        } else {
            // Not QString::fromUtf8 or fromUcs4, which drop a byte order mark at the start of what
            // they are given: U+FEFF is a character of the name like any other.
            if (QChar::requiresSurrogates(codePoint)) {
                text.append(QChar(QChar::highSurrogate(codePoint)));
                text.append(QChar(QChar::lowSurrogate(codePoint)));
            } else {
                text.append(QChar(static_cast<char16_t>(codePoint)));
            }
            path.remove_prefix(length);
        }
    }
    return text;
}

std::optional<std::string> PathToEngine(const QString& path) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(path.size()));
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        bytes += QStringView(path).mid(runStart, end - runStart).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar unit = path[i];
        if (unit.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            // A pair is one character outside the basic plane, whatever its second half is.
            ++i;
            continue;
        }
        if (!unit.isSurrogate()) {
            continue;
        }
        // A lone surrogate: one of the escaped bytes, or a text no file name can be made of.
        const char16_t code = unit.unicode();
        if (code < kEscapedByteBase + 0x80 || code > kEscapedByteBase + 0xFF) {
            return std::nullopt;
        }
        flushRun(i);
        bytes.push_back(static_cast<char>(code - kEscapedByteBase));
        runStart = i + 1;
    }
    flushRun(path.size());
    return bytes;
}

QString TextFromEngine(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace velloran::app
