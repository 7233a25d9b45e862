#pragma once

// The program's texts (velloran/text/translation.h) as Qt text, for the windows. Same catalogue,
// same rules: the whole English sentence at the call, values through "%1" places.
//
//     QArgs(QTrN("%1 file", "%1 files", count), {QString::number(count)})

#include <QString>
#include <cstdint>
#include <initializer_list>

namespace velloran::platform {

// Tr, TrN and TrC, decoded from the catalogue's UTF-8.
QString QTr(const char* text);
QString QTrN(const char* singular, const char* plural, std::uint64_t count);
QString QTrC(const char* context, const char* text);

// text with "%1" to "%9" replaced by values[0] to values[8] in one pass, as Args does: a value
// holding "%2" (a file name may) stays as it is, and a "%" that names no given value stays.
QString QArgs(const QString& text, std::initializer_list<QString> values);

}  // namespace velloran::platform
