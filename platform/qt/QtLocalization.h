#pragma once
// The program's string tables (platform/Localization) served to widgets as
// QString. Widgets never translate through Qt's own tr(): the English text is
// the key, and a missing translation shows the key.

#include <QString>

#include <string_view>

namespace vx {

class QtLocalization {
public:
    static QString localizedString(std::string_view key, std::string_view comment = {},
                                   std::string_view table = "Localizable");
    static QString localizedString(const QString& key, std::string_view comment = {},
                                   std::string_view table = "Localizable");
    // The language of the tables from the user's locale ("de_DE" -> "de"); "en" shows the keys.
    static void setLanguageFromSystemLocale();
};

// The one call for a text a window shows: its English key in the user's
// language. Never Qt's tr(), which skips these tables; and no file-local
// helper named tr either, since inside a QObject's methods Qt's own hides it.
// The comment says where the text appears, for translators.
inline QString localized(std::string_view key, std::string_view comment = {}) {
    return QtLocalization::localizedString(key, comment);
}
// The same for a key held in a QString (a title, a text field's value).
inline QString localized(const QString& key, std::string_view comment = {}) {
    return QtLocalization::localizedString(key, comment);
}
// A literal would convert equally well to either key type above.
inline QString localized(const char* key, std::string_view comment = {}) {
    return QtLocalization::localizedString(std::string_view(key ? key : ""), comment);
}

}  // namespace vx
