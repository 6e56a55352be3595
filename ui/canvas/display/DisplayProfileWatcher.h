#pragma once
// Tells when the display's profile changes while the program runs: a colour
// management service that loads a new profile for the screen rewrites the X
// root window's "_ICC_PROFILE" property, which changes no screen and moves no
// window. The watcher asks the X server for the root window's property
// changes and calls back for that property only. Main thread; on a platform
// other than X it never calls.

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

namespace vx::ui {

class DisplayProfileWatcher final : public QAbstractNativeEventFilter {
public:
    // Starts listening at once; false (and no calls ever) without an X display.
    explicit DisplayProfileWatcher(std::function<void()> profileChanged);
    ~DisplayProfileWatcher() override;

    bool isWatching() const { return watching_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> profileChanged_;
    std::uint32_t root_ = 0;
    std::uint32_t atom_ = 0;
    bool watching_ = false;
};

}  // namespace vx::ui
