#include "engine_text.h"

#include <cstdint>

#include "velloran/text/utf8.h"

namespace velloran::app {

namespace {

// Lone surrogates U+DC80 to U+DCFF stand for the bytes 0x80 to 0xFF that are not part of UTF-8;
// bytes below 0x80 are always valid on their own.
constexpr char16_t kEscapedByteBase = 0xDC00;

}  // namespace

QString PathFromEngine(std::string_view path) {
    QString text;
    text.reserve(static_cast<qsizetype>(path.size()));
    while (!path.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceLength(path, codePoint);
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
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Lines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velloran::app
