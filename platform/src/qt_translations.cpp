#include "velloran/platform/qt_translations.h"

#include <libintl.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include "velloran/text/translation.h"

namespace velloran::platform {

QString CatalogueLanguage() {
    // The empty text's translation is the header of the catalogue gettext chose, or the empty
    // text itself when it chose none.
    const QString header = QString::fromUtf8(dgettext(kTextDomain, ""));
    static const QRegularExpression language(QStringLiteral("^Language: *([^\\n]*)$"),
                                             QRegularExpression::MultilineOption);
    return language.match(header).captured(1).trimmed();
}

bool InstallQtTranslations(QCoreApplication& application) {
    QString language = CatalogueLanguage();
    // "en@pseudo" and "sr@latin" name a variant Qt's files do not have: the language is the part
    // before it.
    language = language.section(QLatin1Char('@'), 0, 0);
    if (language.isEmpty()) {
        return false;
    }
    auto* translator = new QTranslator(&application);
    // load() tries qtbase_pt_BR.qm, then qtbase_pt.qm.
    if (!translator->load(QStringLiteral("qtbase_") + language,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace velloran::platform
