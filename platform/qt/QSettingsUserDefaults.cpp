#include "platform/qt/QSettingsUserDefaults.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace vx {

namespace {
QString keyOf(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

std::string configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/Veltrix Software";
}
}  // namespace

QSettingsUserDefaults::QSettingsUserDefaults(const std::string& filePath)
    : filePath_(filePath),
      settings_(std::make_unique<QSettings>(QString::fromStdString(filePath), QSettings::IniFormat)) {
    if (settings_->status() != QSettings::NoError)
        reportDamage("cannot be read", {});
    else if (!QFileInfo::exists(QString::fromStdString(filePath)))
        VX_LOG_INFO("UserDefaults: no settings at %s yet; using the defaults", filePath.c_str());
}

QSettingsUserDefaults::~QSettingsUserDefaults() {
    std::lock_guard lock(mutex_);
    settings_->sync();
}

void QSettingsUserDefaults::reportDamage(const char* what, std::string_view key) const {
    if (damageReported_) return;
    damageReported_ = true;
    if (key.empty())
        VX_LOG_WARNING("UserDefaults: %s %s; using the defaults", filePath_.c_str(), what);
    else
        VX_LOG_WARNING("UserDefaults: the value of \"%.*s\" in %s %s; using the default", int(key.size()),
                       key.data(), filePath_.c_str(), what);
}

Value QSettingsUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (settings_->status() == QSettings::FormatError) return {};
    const QVariant stored = settings_->value(keyOf(key));
    if (!stored.isValid()) return {};
    const QByteArray text = stored.toString().toUtf8();
    auto value = PropertyList::read(reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size()));
    if (!value) {
        reportDamage("is damaged", key);
        return {};
    }
    return std::move(*value);
}

void QSettingsUserDefaults::setObjectForKey(Value value, std::string_view key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    auto text = PropertyList::writeXml(value);
    if (!text) {
        VX_LOG_ERROR("UserDefaults: the value of \"%.*s\" cannot be stored: %s", int(key.size()), key.data(),
                     text.error().localizedDescription().c_str());
        return;
    }
    std::lock_guard lock(mutex_);
    settings_->setValue(keyOf(key), QString::fromStdString(*text));
}

void QSettingsUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    settings_->remove(keyOf(key));
}

bool QSettingsUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

std::string QSettingsUserDefaults::standardFilePath() { return configFolder() + "/Quenara.conf"; }

std::string QSettingsUserDefaults::globalDomainFilePath() { return configFolder() + "/GlobalDomain.conf"; }

void QSettingsUserDefaults::installStandard() {
    UserDefaults::setStandard(std::make_shared<QSettingsUserDefaults>(standardFilePath()));
}

}  // namespace vx
