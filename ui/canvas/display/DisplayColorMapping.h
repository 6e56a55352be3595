#pragma once
// The process's one mapping from working-space colours to display colours:
// the colour cube for the current display profile. The preview (on the GPU or
// on the CPU), the canvas's whole-image pictures and the thumbnails all go
// through it, so a photo does not change colour when the preview appears over
// its picture. Main thread.

#include "platform/Value.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/DisplayProfileSource.h"

#include <QImage>

#include <cstdint>
#include <future>
#include <memory>

class VXImage;

namespace vx::ui {

class DisplayProfileWatcher;

class DisplayColorMapping {
public:
    // Posted (object null) when the display profile may have changed; display
    // layers drop their cube and redraw.
    static constexpr const char* kScreenProfileDidChangeNotification = "VXScreenProfileDidChangeNotification";

    static DisplayColorMapping& shared();

    // The cube for the current display profile, built on first use after
    // start-up or after a profile change. Never null: a profile that cannot be
    // used has already been replaced by sRGB.
    std::shared_ptr<const ColorCube> cube();
    DisplayProfileSource::Profile profile();
    // Starts building the cube on a thread of the caller's priority, so that
    // the first cube() finds it made (waiting for it at most) instead of
    // holding the window while it is built; nothing when it is made or under way.
    void prepareCube();

    // A window reports a screen or profile change: the next cube() asks for
    // the profile again. Posts kScreenProfileDidChangeNotification.
    void screenProfileChanged();

    // Treats a change of the primary screen, and a new profile on the X root
    // window of the same screen, as a profile change (once, at start-up;
    // windows report their own screen changes).
    void followPrimaryScreen();

    // Forces a display profile (tests, the screen gallery); null goes back to
    // DisplayProfileSource. Counts as a profile change.
    void setDisplayProfileOverride(std::shared_ptr<const Bytes> profile);

    // A working-space picture in display colours, through the cube exactly
    // as the software renderer samples it. Formats RGB888, RGB32, ARGB32,
    // RGBA8888 and RGBX8888 keep their format and alpha; any other is
    // converted to ARGB32 first. Rows in parallel.
    QImage pictureInDisplaySpace(const QImage& workingSpacePicture);
    static QImage pictureInDisplaySpace(const QImage& workingSpacePicture, const ColorCube& cube);

    // A float image (a thumbnail) in display colours: its bytes as the display
    // layer rounds them, through the cube; RGB32.
    QImage imageInDisplaySpace(const VXImage& image);
    static QImage imageInDisplaySpace(const VXImage& image, const ColorCube& cube);

private:
    DisplayColorMapping() = default;
    void takeProfile();
    static std::shared_ptr<const ColorCube> build(const Bytes& working, const Bytes& display);

    std::shared_ptr<const ColorCube> cube_;
    std::shared_future<std::shared_ptr<const ColorCube>> building_;
    DisplayProfileSource::Profile profile_;
    std::shared_ptr<const Bytes> override_;
    bool following_ = false;
    std::unique_ptr<DisplayProfileWatcher> watcher_;
};

}  // namespace vx::ui
