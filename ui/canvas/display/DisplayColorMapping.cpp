/*
 * Keeps one display cube and the profile it was built from, and converts pictures through it.
 * cube() returns the kept cube, else waits for the builder thread that prepareCube() started, else
 * builds on the calling thread. A profile change or a new override drops both cube and builder and
 * posts a notification; the next request reads the profile afresh. The members have no lock, so
 * calls that touch them belong on one thread, while the conversions that are handed a cube use no
 * member.
 */
#include "ui/canvas/display/DisplayColorMapping.h"

#include "engine/VXImage.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Parallel.h"
#include "ui/canvas/display/DisplayProfileWatcher.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <thread>
#include <vector>

namespace vx::ui {

DisplayColorMapping& DisplayColorMapping::shared() {
    static DisplayColorMapping mapping;
    return mapping;
}

void DisplayColorMapping::takeProfile() {
    profile_ = override_ ? DisplayProfileSource::validated(override_, DisplayProfileSource::Origin::Override,
                                                           "the display profile override")
                         : DisplayProfileSource::current();
}

// Never returns null: after a failure it tries sRGB as the display profile, then falls back to the
// unconverted identity lattice. It uses no member, so the builder thread can run it.
std::shared_ptr<const ColorCube> DisplayColorMapping::build(const Bytes& working, const Bytes& display) {
    auto made = ColorCube::create(working, display);
    if (!made) {
        // validated() checked this very conversion, so only memory can be short here.
        VX_LOG_ERROR("The display colour cube cannot be made: %s", made.error().toString().c_str());
        made = ColorCube::create(working, *DisplayProfileSource::sRGBProfile());
    }
    return made ? made.value()
                : std::make_shared<const ColorCube>(ColorCube::identityLattice(ColorCube::kSize), ColorCube::kSize);
}

std::shared_ptr<const ColorCube> DisplayColorMapping::cube() {
    if (cube_) return cube_;
    if (building_.valid()) {
        // Blocks until the builder is done. prepareCube() has already stored the matching
        // profile_, so it is not read again here.
        cube_ = building_.get();
        building_ = {};
        return cube_;
    }
    takeProfile();
    cube_ = build(VXImage::imageColorSpace()->iccProfile(), *profile_.bytes);
    return cube_;
}

namespace {

// Builders whose cube a profile change dropped are let finish; the process
// waits for them as it ends.
struct Builders {
    std::vector<std::thread> threads;
    ~Builders() {
        // Destroying a std::thread that is still joinable would end the process through
        // std::terminate, hence the join.
        for (auto& thread : threads)
            if (thread.joinable()) thread.join();
    }
};

std::vector<std::thread>& builders() {
    static Builders builders;
    return builders.threads;
}

}  // namespace

void DisplayColorMapping::prepareCube() {
    if (cube_ || building_.valid() || !QCoreApplication::instance()) return;
    // The profile is read here (the X root window belongs to this thread); the lattice is built there.
    takeProfile();
    // The task owns its working profile and shares the display bytes, so a later change of
    // profile_ cannot pull them away from the running builder.
    std::packaged_task<std::shared_ptr<const ColorCube>()> task(
        [working = VXImage::imageColorSpace()->iccProfile(), display = profile_.bytes] {
            return build(working, *display);
        });
    // The future has to be taken before the task moves into the thread. Dropping a packaged_task's
    // future does not block, so screenProfileChanged() can abandon a running build at once.
    building_ = task.get_future().share();
    builders().emplace_back(std::move(task));
}

DisplayProfileSource::Profile DisplayColorMapping::profile() {
    // Makes sure profile_ is filled and belongs to the cube now in use.
    cube();
    return profile_;
}

void DisplayColorMapping::screenProfileChanged() {
    // Both are dropped before the notification, so an observer that calls cube() from it gets a
    // new one. Holders of the old cube keep it alive through their shared pointer.
    cube_.reset();
    building_ = {};
    NotificationCenter::defaultCenter().post(kScreenProfileDidChangeNotification);
}

void DisplayColorMapping::followPrimaryScreen() {
    // Without an application following_ stays false, so a later call can still connect; after
    // that, repeated calls add no second connection.
    if (!qGuiApp || following_) return;
    following_ = true;
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp, [this] { screenProfileChanged(); });
    watcher_ = std::make_unique<DisplayProfileWatcher>([this] { screenProfileChanged(); });
}

void DisplayColorMapping::setDisplayProfileOverride(std::shared_ptr<const Bytes> profile) {
    override_ = std::move(profile);
    screenProfileChanged();
}

QImage DisplayColorMapping::pictureInDisplaySpace(const QImage& picture) { return pictureInDisplaySpace(picture, *cube()); }

QImage DisplayColorMapping::pictureInDisplaySpace(const QImage& picture, const ColorCube& cube) {
    if (picture.isNull()) return {};
    QImage out;
    switch (picture.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888: out = picture.copy(); break;
    // This also takes premultiplied pictures, whose colours must be divided by alpha before the
    // lookup.
    default: out = picture.convertToFormat(QImage::Format_ARGB32); break;
    }
    if (out.isNull()) return out;
    // Byte offsets of red, green and blue within a pixel.
    int step = 4, ri = 0, gi = 1, bi = 2;
    if (out.format() == QImage::Format_RGB888) {
        step = 3;
    } else if (out.format() == QImage::Format_RGB32 || out.format() == QImage::Format_ARGB32) {
        // 0xAARRGGBB in native (little-endian) order.
        ri = 2, gi = 1, bi = 0;
    }
    const int w = out.width();
    // Rows are padded to four bytes: an RGB888 row 5 pixels wide takes 16 bytes, not 15.
    const std::size_t bytesPerRow = std::size_t(out.bytesPerLine());
    // Taken once before the threads start, because the non-const bits() may detach the image.
    std::uint8_t* bits = out.bits();
    parallelRows(std::size_t(out.height()), [&](std::size_t y) {
        std::uint8_t* p = bits + y * bytesPerRow;
        for (int x = 0; x < w; ++x, p += step) {
            std::uint8_t c[4];
            cube.sample(p[ri], p[gi], p[bi], c);
            // c[3] is left out, so the picture keeps its own alpha.
            p[ri] = c[0], p[gi] = c[1], p[bi] = c[2];
        }
    });
    return out;
}

QImage DisplayColorMapping::imageInDisplaySpace(const VXImage& image) { return imageInDisplaySpace(image, *cube()); }

QImage DisplayColorMapping::imageInDisplaySpace(const VXImage& image, const ColorCube& cube) {
    const std::uint64_t w = image.imageWidth(), h = image.imageHeight();
    // The limit of 1048576 per side keeps the casts to int in range; a larger or empty image gives
    // a null QImage.
    if (!image.data() || !w || !h || w > 1u << 20 || h > 1u << 20) return {};
    QImage out(int(w), int(h), QImage::Format_RGB32);
    if (out.isNull()) return out;
    const std::size_t bytesPerRow = std::size_t(out.bytesPerLine());
    std::uint8_t* bits = out.bits();
    const float* src = image.data();
    parallelRows(std::size_t(h), [&](std::size_t y) {
        // One scratch row per call, so parallel rows share nothing they write.
        std::vector<std::uint8_t> argb(w * 4);
        VXImageDisplayLayer::prepareTextureRow(src + y * w * 4, w, argb.data());
        auto* row = reinterpret_cast<std::uint32_t*>(bits + y * bytesPerRow);
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint8_t c[4];
            cube.sample(argb[x * 4 + 1], argb[x * 4 + 2], argb[x * 4 + 3], c);
            // Colour (16, 32, 48) becomes 0xff102030; the first byte of the prepared pixel is not
            // used and the result is opaque.
            row[x] = 0xff000000u | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
        }
    });
    return out;
}

}  // namespace vx::ui
