#pragma once

// Qt's own texts (the Yes, No, OK and Cancel buttons, the file dialog) in the language the
// program's own catalogue speaks, from the translations Debian ships with Qt
// (qt6-translations-l10n).

#include <QString>

class QCoreApplication;

namespace velloran::platform {

// The language of the program's catalogue that gettext chose from LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG ("de", "pt_BR"), as the catalogue's header names it; empty when gettext found none and
// the texts stay English. Asking gettext itself keeps Qt's language and ours the same when
// LANGUAGE lists several and the program has only some of them.
QString CatalogueLanguage();

// Installs on application the Qt translation (qtbase_LANG.qm in Qt's translations folder) for the
// catalogue's language; true when one was found and installed. Call once, after BindTranslations
// and before the first window is built.
bool InstallQtTranslations(QCoreApplication& application);

}  // namespace velloran::platform
