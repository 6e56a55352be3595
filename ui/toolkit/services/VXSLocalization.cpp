/*
 * Looks the key up in the "Localizable" table and passes the comment along.
 */
#include "ui/toolkit/services/VXSLocalization.h"

#include "platform/qt/QtLocalization.h"

namespace vx::ui {

QString VXSLocalization::localizedStringForKey(const QString& key, std::string_view comment) {
    return vx::QtLocalization::localizedString(key, comment, "Localizable");
}

}  // namespace vx::ui
