#pragma once
// The user's settings in an INI file through QSettings. Each key keeps its
// value as the text of an XML property list, so every Value type (ordered
// dictionaries, 64-bit numbers, data, dates) comes back as it was stored.
//
// The values live in memory: a read or a write never touches the disk. The
// file is read once, when the store is made, and synchronize() hands the
// changes since the last call to one background writer for the whole process,
// which writes them through QSettings (a lock file and a replaced file, each
// synced to the disk: a tenth of a second and more on a busy disk). Requests
// that arrive while a write is under way go out together in the next one, in
// the order they were made; QSettings keeps the keys this store never changed,
// as another program left them. flush(), the destructor and the end of the
// program wait for the writes handed over, and a store made on a file that is
// still being written reads it once the write is done.
//
// A settings file that cannot be read, or a value that does not parse, gives
// the defaults (no value) and one log line per store; nothing is rewritten
// until the program writes that key.

#include "platform/UserDefaults.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vx {

class QSettingsUserDefaults : public UserDefaults {
public:
    explicit QSettingsUserDefaults(const std::string& filePath);
    ~QSettingsUserDefaults() override;

    Value objectForKey(std::string_view key) const override;
    void setObjectForKey(Value value, std::string_view key) override;
    void removeObjectForKey(std::string_view key) override;
    bool synchronize() override;
    void flush() override;

    const std::string& filePath() const { return filePath_; }

    // "<config>/Veltrix Software/Quenara.conf" under the XDG configuration folder.
    static std::string standardFilePath();
    // The settings other programs share (the title bar's "AppleMiniaturizeOnDoubleClick"):
    // "<config>/Veltrix Software/GlobalDomain.conf".
    static std::string globalDomainFilePath();
    // Installs the store at standardFilePath() as UserDefaults::standard().
    static void installStandard();

    // Tests: how many times the writer has written a file, and a hook it
    // calls with the file's path on its own thread before each write.
    static std::uint64_t writeCount();
    static void setWriteHookForTesting(std::function<void(const std::string&)> hook);

    // A key's new text, or none when it was removed.
    using Changes = std::map<QString, std::optional<QString>>;

private:
    void reportDamage(const char* what, std::string_view key) const;

    std::string filePath_;
    mutable std::mutex mutex_;
    std::map<QString, QString> values_;
    Changes changes_;
    mutable bool damageReported_ = false;
};

}  // namespace vx
