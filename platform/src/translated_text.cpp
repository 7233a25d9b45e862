/*
 * Gives the text library's translations as QString, and fills their numbered places with values.
 */
#include "velloran/platform/translated_text.h"

#include "velloran/text/translation.h"

namespace velloran::platform {

QString QTr(const char* text) {
    return QString::fromStdString(Tr(text));
}

QString QTrN(const char* singular, const char* plural, std::uint64_t count) {
    return QString::fromStdString(TrN(singular, plural, count));
}

QString QTrC(const char* context, const char* text) {
    return QString::fromStdString(TrC(context, text));
}

// Goes over text once, so a "%1" inside a value is never replaced in turn. With two values, "%2 of
// %1" swaps them, "%3" stays as written, and "%10" is the first value followed by 0.
QString QArgs(const QString& text, std::initializer_list<QString> values) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1') &&
            text[i + 1] <= QLatin1Char('9')) {
            const auto index = static_cast<std::size_t>(text[i + 1].unicode() - u'1');
            if (index < values.size()) {
                result += values.begin()[index];
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

}  // namespace velloran::platform
