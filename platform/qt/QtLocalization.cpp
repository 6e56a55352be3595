#include "platform/qt/QtLocalization.h"

#include "platform/Localization.h"

#include <QLocale>

namespace vx {

QString QtLocalization::localizedString(std::string_view key, std::string_view comment, std::string_view table) {
    return QString::fromStdString(Localization::localizedStringForKey(key, comment, table));
}

QString QtLocalization::localizedString(const QString& key, std::string_view comment, std::string_view table) {
    const QByteArray utf8 = key.toUtf8();
    return localizedString(std::string_view(utf8.constData(), std::size_t(utf8.size())), comment, table);
}

void QtLocalization::setLanguageFromSystemLocale() {
    Localization::setLanguage(QLocale::system().name().section('_', 0, 0).toStdString());
}

}  // namespace vx
