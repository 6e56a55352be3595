/*
 * Keeps settings as property list text in memory and writes the changes to disk from one
 * background thread. A store's setters update its values and note the same change in a second map;
 * synchronize() moves that map to the process-wide writer, which merges it into the entry for the
 * file's path and wakes its thread. Stores on the same path share that entry, so waiting on it
 * covers the changes of them all. Two counters per file, requests made and requests written, tell
 * a waiter when its changes have gone out.
 */
#include "platform/qt/QSettingsUserDefaults.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <thread>

namespace vx {

namespace {
// The length goes along because a string_view need not end in a zero byte.
QString keyOf(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

std::string configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/Veltrix Software";
}

// The one thread that writes settings files, one file at a time; what is
// handed over for a file while it is written goes out in one later write.
class SettingsWriter {
public:
    // Never destroyed: stores that end while the program ends still hand
    // their last changes here, and the program's end waits for them.
    static SettingsWriter& shared() {
        // The detached thread uses this object until the process ends, which is one more reason it
        // is never deleted.
        static SettingsWriter* writer = new SettingsWriter;
        return *writer;
    }

    void submit(const std::string& path, QSettingsUserDefaults::Changes changes) {
        // An empty request must not raise the count: run() wakes only for files with changes, so a
        // waiter would never see the two counters meet.
        if (changes.empty()) return;
        {
            std::lock_guard lock(mutex_);
            File& file = files_[path];
            // The later change to a key replaces the earlier one: a set followed by a removal
            // before the write leaves only the removal.
            for (auto& [key, text] : changes) file.changes[key] = std::move(text);
            ++file.requested;
            // Thread and exit handler are set up with the first real change, so a program that
            // only reads settings starts neither.
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
                std::atexit([] { SettingsWriter::shared().waitForAll(); });
            }
        }
        wake_.notify_one();
    }

    // Returns at once for a path that was never submitted. The counters are compared, not the
    // pending changes, since those are already empty while the write is still running.
    void waitUntilWritten(const std::string& path) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] {
            auto it = files_.find(path);
            return it == files_.end() || it->second.written == it->second.requested;
        });
    }

    void waitForAll() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] {
            for (const auto& [path, file] : files_)
                if (file.written != file.requested) return false;
            return true;
        });
    }

    // Tells of the last finished write; one still pending or running is not counted.
    bool lastWriteFailed(const std::string& path) {
        std::lock_guard lock(mutex_);
        auto it = files_.find(path);
        return it != files_.end() && it->second.failed;
    }

    std::uint64_t writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

    void setHook(std::function<void(const std::string&)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

private:
    struct File {
        QSettingsUserDefaults::Changes changes;
        std::uint64_t requested = 0, written = 0;
        bool failed = false;
        // Touched by the writer's thread only.
        std::unique_ptr<QSettings> settings;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The predicate leaves its find here: the first file in path order that has changes.
            auto next = files_.end();
            wake_.wait(lock, [&] {
                for (next = files_.begin(); next != files_.end(); ++next)
                    if (!next->second.changes.empty()) return true;
                return false;
            });
            // Both references outlive the unlock below, as a std::map does not move its entries
            // and none is erased from files_.
            const std::string& path = next->first;
            File& file = next->second;
            QSettingsUserDefaults::Changes changes;
            changes.swap(file.changes);
            // Taken together with the changes, so it covers just what this write holds. With two
            // requests merged, target is 2; if a third arrives during the write, requested is 3
            // and written becomes 2, so waiters stay until the next round.
            const std::uint64_t target = file.requested;
            auto hook = hook_;
            // Hook and disk work run without the lock, so that submit() never waits for the disk.
            lock.unlock();
            if (hook) hook(path);
            const bool ok = write(path, changes, file.settings);
            lock.lock();
            // Only the first failure in a row is logged; a write that succeeds resets this.
            if (!ok && !file.failed) VX_LOG_WARNING("UserDefaults: %s cannot be written", path.c_str());
            file.written = target;
            file.failed = !ok;
            ++writes_;
            done_.notify_all();
        }
    }

    static bool write(const std::string& path, const QSettingsUserDefaults::Changes& changes,
                      std::unique_ptr<QSettings>& settings) {
        // Opened at the file's first write and kept in its entry for later ones.
        if (!settings) settings = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
        for (const auto& [key, text] : changes) {
            if (text)
                settings->setValue(key, *text);
            else
                settings->remove(key);
        }
        settings->sync();
        // No event loop runs here to deliver the update QSettings asks for
        // itself; the sync above has done it.
        QCoreApplication::removePostedEvents(settings.get(), QEvent::UpdateRequest);
        return settings->status() == QSettings::NoError;
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::map<std::string, File> files_;
    std::function<void(const std::string&)> hook_;
    std::uint64_t writes_ = 0;
    bool started_ = false;
};
}  // namespace

QSettingsUserDefaults::QSettingsUserDefaults(const std::string& filePath) : filePath_(filePath) {
    // Changes another store handed over for this file may still be on their way; reading before
    // they land would load old values.
    SettingsWriter::shared().waitUntilWritten(filePath);
    QSettings settings(QString::fromStdString(filePath), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        reportDamage("cannot be read", {});
        return;
    }
    if (!QFileInfo::exists(QString::fromStdString(filePath)))
        VX_LOG_INFO("UserDefaults: no settings at %s yet; using the defaults", filePath.c_str());
    for (const QString& key : settings.allKeys()) values_[key] = settings.value(key).toString();
}

QSettingsUserDefaults::~QSettingsUserDefaults() { flush(); }

// File and value damage share one flag, so the first report silences the other kind too.
// objectForKey() calls this with mutex_ held, which guards the flag.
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
    auto it = values_.find(keyOf(key));
    if (it == values_.end()) return {};
    const QByteArray text = it->second.toUtf8();
    // The text is parsed anew at each read, so damage in one value shows only when its key is
    // asked for and leaves the others usable.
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
    // A value that cannot be written as a property list leaves the key's former value in place.
    if (!text) {
        VX_LOG_ERROR("UserDefaults: the value of \"%.*s\" cannot be stored: %s", int(key.size()), key.data(),
                     text.error().localizedDescription().c_str());
        return;
    }
    const QString stored = QString::fromStdString(*text);
    std::lock_guard lock(mutex_);
    values_[keyOf(key)] = stored;
    changes_[keyOf(key)] = stored;
}

void QSettingsUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.erase(keyOf(key));
    // Recorded even when the key is not in memory, so the writer still removes it from the file.
    changes_[keyOf(key)] = std::nullopt;
}

bool QSettingsUserDefaults::synchronize() {
    Changes changes;
    {
        std::lock_guard lock(mutex_);
        changes.swap(changes_);
    }
    SettingsWriter::shared().submit(filePath_, std::move(changes));
    // The request just made has usually not been written yet, so the result mostly speaks of an
    // earlier write.
    return !SettingsWriter::shared().lastWriteFailed(filePath_);
}

void QSettingsUserDefaults::flush() {
    synchronize();
    // Waits for changes other stores handed over for this path as well.
    SettingsWriter::shared().waitUntilWritten(filePath_);
}

std::uint64_t QSettingsUserDefaults::writeCount() { return SettingsWriter::shared().writes(); }

// One hook serves the whole process; an empty function takes it off, as run() tests it before the
// call.
void QSettingsUserDefaults::setWriteHookForTesting(std::function<void(const std::string&)> hook) {
    SettingsWriter::shared().setHook(std::move(hook));
}

std::string QSettingsUserDefaults::standardFilePath() { return configFolder() + "/Quenara.conf"; }

std::string QSettingsUserDefaults::globalDomainFilePath() { return configFolder() + "/GlobalDomain.conf"; }

void QSettingsUserDefaults::installStandard() {
    UserDefaults::setStandard(std::make_shared<QSettingsUserDefaults>(standardFilePath()));
}

}  // namespace vx
