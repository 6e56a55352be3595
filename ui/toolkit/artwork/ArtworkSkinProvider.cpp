#include "ui/toolkit/artwork/ArtworkSkinProvider.h"

#include "platform/ResourceResolver.h"
#include "ui/toolkit/artwork/SkinManifest.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace vx::ui {

namespace {

std::string fileFor(std::string_view base, double scale) {
    return "skins/" + std::string(base) + (scale > 1.5 ? "@2x" : "");
}

QImage readArtwork(const std::string& file, double scale) {
    QImage img;
    if (auto path = ResourceResolver::pathForResource(file, "png")) {
        img.load(QString::fromStdString(*path));
        if (!img.isNull()) img.setDevicePixelRatio(scale > 1.5 ? 2.0 : 1.0);
    }
    return img;
}

// The images the read-ahead thread has read and no provider has taken yet.
// A file is claimed once: by the thread before it reads it, or by a provider
// that reads it itself; the thread skips a file already claimed.
struct ReadAhead {
    std::mutex mutex;
    std::map<std::string, QImage, std::less<>> images;
    std::set<std::string, std::less<>> claimed;
    std::atomic<bool> stop{false};
    std::thread thread;
    bool started = false;  // main thread only

    // Whether `file` was unclaimed (and is now claimed).
    bool claim(const std::string& file) {
        std::lock_guard lock(mutex);
        return claimed.insert(file).second;
    }
    // The image the thread read for `file`, if it did; claims the file when it did not.
    std::optional<QImage> take(const std::string& file) {
        std::lock_guard lock(mutex);
        if (const auto it = images.find(file); it != images.end()) {
            QImage img = std::move(it->second);
            images.erase(it);
            return img;
        }
        claimed.insert(file);
        return std::nullopt;
    }
    void join() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    ~ReadAhead() { join(); }
};

ReadAhead& readAheadState() {
    static ReadAhead state;
    return state;
}

// The thread decodes with Qt's image plug-ins, which go with the application.
void joinReadAhead() { readAheadState().join(); }

}  // namespace

void ArtworkSkinProvider::readAhead(double scale) {
    ReadAhead& state = readAheadState();
    if (!QCoreApplication::instance() || state.started) return;
    state.started = true;
    state.thread = std::thread([&state, scale] {
        for (const auto& entry : SkinManifest::standard().entries()) {
            if (state.stop) return;
            const std::string file = fileFor(entry.name, scale);
            if (!state.claim(file)) continue;
            QImage img = readArtwork(file, scale);
            std::lock_guard lock(state.mutex);
            state.images.emplace(file, std::move(img));
        }
    });
    qAddPostRoutine(joinReadAhead);
}

QImage ArtworkSkinProvider::image(std::string_view name, double scale) const {
    const std::string file = fileFor(normalizedName(name), scale);
    auto it = cache_.find(file);
    if (it != cache_.end()) return it->second;
    const auto ahead = readAheadState().started ? readAheadState().take(file) : std::nullopt;
    const QImage img = ahead ? *ahead : readArtwork(file, scale);
    // A missing image is remembered too: the lookup runs at every paint.
    cache_.emplace(file, img);
    return img;
}

}  // namespace vx::ui
