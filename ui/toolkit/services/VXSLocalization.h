#pragma once
// The services layer's localization call: the text for an English key in the
// user's language, or the key itself when there is none.

#include <QString>

#include <string_view>

namespace vx::ui {

class VXSLocalization {
public:
    static QString localizedStringForKey(const QString& key, std::string_view comment = {});
};

}  // namespace vx::ui
