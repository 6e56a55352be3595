#pragma once
// The user's settings in an INI file through QSettings. Each key keeps its
// value as the text of an XML property list, so every Value type (ordered
// dictionaries, 64-bit numbers, data, dates) comes back as it was stored.
//
// A settings file that cannot be read, or a value that does not parse, gives
// the defaults (no value) and one log line per store; nothing is rewritten
// until the program writes that key.

#include "platform/UserDefaults.h"

#include <memory>
#include <mutex>
#include <string>

class QSettings;

namespace vx {

class QSettingsUserDefaults : public UserDefaults {
public:
    explicit QSettingsUserDefaults(const std::string& filePath);
    ~QSettingsUserDefaults() override;

    Value objectForKey(std::string_view key) const override;
    void setObjectForKey(Value value, std::string_view key) override;
    void removeObjectForKey(std::string_view key) override;
    bool synchronize() override;

    const std::string& filePath() const { return filePath_; }

    // "<config>/Veltrix Software/Quenara.conf" under the XDG configuration folder.
    static std::string standardFilePath();
    // The settings other programs share (the title bar's "AppleMiniaturizeOnDoubleClick"):
    // "<config>/Veltrix Software/GlobalDomain.conf".
    static std::string globalDomainFilePath();
    // Installs the store at standardFilePath() as UserDefaults::standard().
    static void installStandard();

private:
    void reportDamage(const char* what, std::string_view key) const;

    std::string filePath_;
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    mutable bool damageReported_ = false;
};

}  // namespace vx
