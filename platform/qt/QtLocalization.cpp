/*
 * Carries text between QString and the UTF-8 strings of Localization: both lookups end in one
 * table call, and the system locale picks the language.
 */
#include "platform/qt/QtLocalization.h"

#include "platform/Localization.h"

#include <QLocale>

namespace vx {

QString QtLocalization::localizedString(std::string_view key, std::string_view comment, std::string_view table) {
    return QString::fromStdString(Localization::localizedStringForKey(key, comment, table));
}

QString QtLocalization::localizedString(const QString& key, std::string_view comment, std::string_view table) {
    // The view passed on points into this array, so the array must stay a named local until the
    // lookup returns.
    const QByteArray utf8 = key.toUtf8();
    return localizedString(std::string_view(utf8.constData(), std::size_t(utf8.size())), comment, table);
}

void QtLocalization::setLanguageFromSystemLocale() {
    // The C and POSIX locales (LANG=C.UTF-8) name no language: the keys, English.
    const QString language = QLocale::system().name().section('_', 0, 0);
    const bool none = language.isEmpty() || language == "C" || language == "POSIX";
    Localization::setLanguage(none ? std::string("en") : language.toStdString());
}

}  // namespace vx
