#pragma once

// The one crossing between the engine's byte strings and Qt's text.
//
// A path on Linux is a string of bytes, which need not be UTF-8. Qt's own conversions
// (QFile::decodeName, QString::fromUtf8) turn each byte that is not part of UTF-8 into U+FFFD, and
// the path can then no longer be rebuilt. Here such a byte becomes one of the lone surrogates
// U+DC80 to U+DCFF, which no valid UTF-8 decodes to, and turns back into the same byte: a path
// given on the command line reaches the file it names, whatever its bytes.
//
// Message texts are UTF-8 with lines ended by LF, the engine's as the window's.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "velloran/platform/translated_text.h"

namespace velloran::app {

// The window's own texts, in the user's language.
using platform::QArgs;
using platform::QTr;
using platform::QTrC;
using platform::QTrN;

// The path's bytes as Qt text: UTF-8 decoded, every other byte kept as a lone surrogate.
QString PathFromEngine(std::string_view path);

// The bytes that PathFromEngine made path from; for any other text its UTF-8, with each lone
// surrogate U+DC80 to U+DCFF turned back into its byte. A surrogate pair is always the one
// character it stands for, never an escaped byte. Nothing when the text holds any other lone
// surrogate: it stands for no bytes, and guessing some would name another file.
std::optional<std::string> PathToEngine(const QString& path);

// A message text of the engine (UTF-8, lines ended by LF) as Qt text.
QString TextFromEngine(std::string_view text);

// lines as one message text, each ended by LF but the last.
QString Lines(const QStringList& lines);

}  // namespace velloran::app
