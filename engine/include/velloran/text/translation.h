#pragma once

// The program's texts in the user's language: gettext's catalogue "velloran", one PO file per
// language in po/. Every text a user reads goes through one of these calls, written with its whole
// English sentence at the call, so that xgettext finds it and a translator sees the sentence, never
// pieces of it. Values go into the sentence through numbered places ("%1", "%2", as Qt's arg()
// has them), which a translation may reorder; Args() fills them.
//
//     Args(TrN("%1 pass", "%1 passes", passes), {FormatGrouped(passes, format)})
//
// What scripts read (JSON keys and values, exit statuses, option names) never goes through here.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velloran {

// The gettext text domain, and the name of every compiled catalogue (velloran.mo).
inline constexpr const char* kTextDomain = "velloran";

// The translation of text, or text itself when the user's language has none.
std::string Tr(const char* text);
// The same for a text kept in a constant (marked with TrNoop where it is written).
std::string Tr(std::string_view text);

// Marks a text kept in a constant for the catalogue, untranslated: the code that shows it passes
// it through Tr. Constants hold the English, which stays one key whatever the language.
constexpr const char* TrNoop(const char* text) {
    return text;
}
// The same for a text that TrC shows with context.
constexpr const char* TrCNoop(const char* /*context*/, const char* text) {
    return text;
}

// The form of singular / plural that count takes in the user's language (ngettext): English has
// two, German two, Polish three. Where the English text is one fixed form for every count
// ("%1 pass(es)"), give it as both, so that a language with real forms can still use them.
std::string TrN(const char* singular, const char* plural, std::uint64_t count);

// Tr for an English text that needs two translations: context tells them apart (pgettext), e.g.
// "Stop" as a button and as a noun. The context is never shown.
std::string TrC(const char* context, const char* text);

// text with "%1" to "%9" replaced by values[0] to values[8], in one pass: a value that itself
// holds "%2" (a file name may) stays as it is. A "%" not followed by the number of a given value
// stays as written, so "100%" and "%1%" need no escaping.
std::string Args(std::string_view text, std::initializer_list<std::string_view> values);

// Picks the user's language for the program's texts: binds the text domain to the folder of the
// compiled catalogues and makes it the default. Call once at start, after setlocale(LC_ALL, ""),
// which chooses the language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as glibc reads them; glibc
// ignores LANGUAGE while the messages locale is "C" or "POSIX", but not under "C.UTF-8").
// The folder: the build tree's locale/ when the running program lives in the build tree it was
// built in (tests and ./run.sh need no install), otherwise the installed one
// (share/locale under the install prefix).
void BindTranslations();

// The catalogue folder BindTranslations chooses for a program at executablePath.
std::string CatalogueFolder(std::string_view executablePath);

}  // namespace velloran
