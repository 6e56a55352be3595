/*
 * Paints, fills, inverts, undoes and archives an 8-bit mask, holding its pixels in a committed, a
 * session and a blend plane. An edit opens a grouping, which copies committed to blend; changes go
 * to blend, and closing the grouping copies blend back and clears the session. Brush events become
 * spaced stamps, each adding coverage to the session and recomputing blend from committed plus
 * session. The change rectangle grows with the stamps and decides which committed bytes an undo
 * step keeps, so it must be set before the grouping closes. Plane work runs on the
 * image-processing queue, while undo steps are registered after that work returns.
 */
#include "engine/VXMask.h"

#include "engine/SmartBrush.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/ClassRegistry.h"
#include "platform/DispatchQueue.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "platform/MemoryBudget.h"
#include "platform/NotificationCenter.h"
#include "platform/Parallel.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

const char VXMaskDidChangeNotification[] = "VXMaskDidChangeNotification";

namespace {

// Start value for the minimum of a change rectangle: a real coordinate lowers it, and together
// with a maximum of 0 it reads as empty.
constexpr std::int32_t kNoMin = INT32_MAX;

// Exact floor(v / 255) for v up to 65534: the brush mixes bytes, whose
// products stay below that, and this form vectorises in 16-bit lanes.
inline unsigned div255(unsigned v) { return (v + 1 + (v >> 8)) >> 8; }
// a ⊕ b = trunc(a + b − a·b/255) in exact arithmetic, so 255 ⊕ 255 stays 255.
inline unsigned screen255(unsigned a, unsigned b) { return a + b - div255(a * b + 254); }

// Truncation towards zero for coordinates that may lie far outside the mask.
inline std::int32_t truncToInt(double v) {
    constexpr double kLimit = 1 << 30;
    // Written as a negated comparison so that NaN also lands here instead of reaching the cast,
    // which would be undefined for it.
    if (!(v > -kLimit)) return -(1 << 30);
    if (v > kLimit) return 1 << 30;
    return static_cast<std::int32_t>(v);
}

// The falloff table and the square stamp made from it, shared by every mask;
// only the image-processing queue touches it.
struct BrushCache {
    // The radii start at -1, which no accepted brush has (inner is at least 0, outer above 0), so
    // the first lookup builds the table.
    float inner = -1;
    float outer = -1;
    std::array<std::int32_t, 256> table{};
    std::unique_ptr<std::uint8_t[]> stamp;
    int side = 0;
};

BrushCache& brushCache() {
    static BrushCache cache;
    return cache;
}

// One row of a plain stamp. Runs of 16 pixels with a fixed count let the
// compiler use vector lanes at the project's optimisation level.
template <bool Erase>
inline void stampRun(const std::uint8_t* __restrict s, std::uint8_t* __restrict session,
                     const std::uint8_t* __restrict mask, std::uint8_t* __restrict blend, std::size_t n,
                     unsigned limit) {
    constexpr std::size_t kLanes = 16;
    std::size_t i = 0;
    const std::size_t whole = n - n % kLanes;
    for (; i < whole; i += kLanes) {
        const std::uint8_t* __restrict sr = s + i;
        std::uint8_t* __restrict pr = session + i;
        const std::uint8_t* __restrict mr = mask + i;
        std::uint8_t* __restrict br = blend + i;
        for (std::size_t k = 0; k < kLanes; ++k) {
            const unsigned p = pr[k];
            const unsigned t = std::max(p, std::min(screen255(sr[k], p), limit));
            pr[k] = std::uint8_t(t);
            br[k] = std::uint8_t(Erase ? div255((255 - t) * mr[k]) : screen255(t, mr[k]));
        }
    }
    // The last n % 16 pixels. The arithmetic has to stay identical to the loop above, or the right
    // edge of a stamp would differ from the rest.
    for (; i < n; ++i) {
        const unsigned p = session[i];
        const unsigned t = std::max(p, std::min(screen255(s[i], p), limit));
        session[i] = std::uint8_t(t);
        blend[i] = std::uint8_t(Erase ? div255((255 - t) * mask[i]) : screen255(t, mask[i]));
    }
}

// Compares relative to the size of the radii. A zero radius, the inner one at softness 1, matches
// only another zero, which also keeps the division from being 0/0.
bool sameRadius(float a, float b) {
    return a == b || (a != 0 && b != 0 && std::fabs(a - b) / (std::fabs(a) + std::fabs(b)) < 1e-8f);
}

// Builds (or reuses) the falloff for these radii; false when the stamp could
// not be allocated.
bool createLookup(float inner, float outer) {
    // Must run on the image-processing queue. The table is overwritten before the stamp is
    // allocated, so a failure has to invalidate the cached radii as well.
    BrushCache& cache = brushCache();
    if (cache.stamp && sameRadius(inner, cache.inner) && sameRadius(outer, cache.outer)) return true;

    // c is the share of the outer radius that stays fully opaque and d the share that fades. Radii
    // 5 and 15 give c = 1/3 and d = 2/3, so entries 0 to 85 are 255 and the rest fall off.
    const float c = inner / outer;
    const float d = (outer - inner) / outer;
    for (int i = 0; i < 256; ++i) {
        const float t = float(i) / 256.0f;
        if (c > t) {
            cache.table[i] = 255;
        } else if (d < 1e-6f) {
            cache.table[i] = 0;
        } else {
            // The offset into the soft band is stretched to 0..e before the Gaussian. Halfway
            // through the band this gives about 40 of 255, and at its end 255·exp(-e²) is about
            // 0.16, which truncates to 0, so the edge shows no step.
            const float offset = t - (1.0f - d);
            const float scaled = float(double(offset) * 2.718281828459045 / double(d));
            cache.table[i] = static_cast<std::int32_t>(255 * std::exp(-(scaled * scaled)));
        }
    }
    // Distances are clamped to index 255, so this entry covers everything at or beyond the outer
    // radius. Without it a hard brush, whose other entries are all 255, would paint the corners of
    // its square.
    cache.table[255] = 0;

    // An outer radius of 15 gives a side of 31 and a centre at index 16. stamp() derives its
    // centre with the same outer + 1, so the plain and the smart brush line up; change both
    // together.
    const int side = static_cast<int>(2.0f * outer + 1.0f);
    const int centre = static_cast<int>(outer + 1.0f);
    const float inverse = 1.0f / outer;
    cache.stamp.reset(new (std::nothrow) std::uint8_t[std::size_t(side) * std::size_t(side)]);
    if (!cache.stamp) {
        VX_LOG_ERROR("VXMask: no memory for a brush stamp of side %d", side);
        cache.inner = cache.outer = -1;
        return false;
    }
    for (int j = 0; j < side; ++j) {
        std::uint8_t* row = cache.stamp.get() + std::size_t(j) * side;
        for (int k = 0; k < side; ++k) {
            const float dx = float(centre - k), dy = float(centre - j);
            // Maps the distance from the centre to a table index, 0 at the centre and 255 at the
            // outer radius or farther.
            const float l = std::min(std::sqrt(dx * dx + dy * dy) * inverse * 255.0f, 255.0f);
            row[k] = static_cast<std::uint8_t>(cache.table[static_cast<int>(l)]);
        }
    }
    cache.side = side;
    cache.inner = inner;
    cache.outer = outer;
    return true;
}

// Returns a zeroed plane, or null when memory is short. At least one byte is requested, so null
// means failure and not an empty plane.
std::unique_ptr<std::uint8_t[]> newPlane(std::size_t bytes) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]());
}

}  // namespace

std::shared_ptr<VXMask> VXMask::init() { throw std::logic_error("Use initWithSize: method."); }

// The planes use the truncated size while size_ keeps the given one: 3.7 x 2.2 yields 3 x 2 bytes
// per plane. The product is checked in floating point before any conversion, so width times height
// cannot overflow later.
std::shared_ptr<VXMask> VXMask::initWithSize(vx::Size size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1 || size.height < 1) return nullptr;
    const double pixels = std::trunc(size.width) * std::trunc(size.height);
    if (pixels > double(SIZE_MAX / 4)) return nullptr;
    auto mask = std::make_shared<VXMask>(Token{}, size, std::size_t(size.width), std::size_t(size.height));
    // The constructor cannot report a failed allocation, so the three planes are checked here and
    // a partly built mask is dropped.
    if (!mask->data_ || !mask->session_ || !mask->blend_) {
        VX_LOG_ERROR("VXMask: no memory for a mask of %zu x %zu", mask->width_, mask->height_);
        return nullptr;
    }
    return mask;
}

// Token is private to the class, so outside code cannot construct a mask directly, yet make_shared
// can still reach this public constructor.
VXMask::VXMask(Token, vx::Size size, std::size_t width, std::size_t height, bool withPlanes)
    : size_(size),
      width_(width),
      height_(height),
      data_(withPlanes ? newPlane(width * height) : nullptr),
      session_(withPlanes ? newPlane(width * height) : nullptr),
      blend_(withPlanes ? newPlane(width * height) : nullptr) {}

// Width and height are 0, but the given size is kept for encoding. The first-layer flag must be
// set, because encodeWithCoder then returns before it reads the missing committed plane.
std::shared_ptr<VXMask> VXMask::planelessFirstLayerMask(vx::Size size) {
    auto mask = std::make_shared<VXMask>(Token{}, size, std::size_t(0), std::size_t(0), false);
    mask->firstLayerMode_.store(true);
    return mask;
}

VXMask::~VXMask() = default;

void VXMask::registerArchiveClasses(vx::ClassRegistry& registry) { registry.registerClass<VXMask>("VXMask"); }
void VXMask::registerArchiveClasses() { registerArchiveClasses(vx::ClassRegistry::shared()); }

VXMaskRect VXMask::changeRect() const {
    VXMaskRect r;
    // The four bounds are plain integers, so they are read on the queue to get a consistent set
    // while strokes may be running.
    runSynchronouslyOnImageProcessingQueue([&] { r = {minX_, minY_, maxX_, maxY_}; });
    return r;
}

void VXMask::setWholeChangeRect() {
    minX_ = 0;
    minY_ = 0;
    maxX_ = static_cast<std::int32_t>(width_);
    maxY_ = static_cast<std::int32_t>(height_);
}

// ---- Undo and notification ------------------------------------------------

void VXMask::registerUndo(UndoStep step) {
    if (!step) return;
    if (auto* undo = vx::currentUndoManager()) undo->registerUndo<VXMask>(shared_from_this(), std::move(step));
}

void VXMask::post(bool withRect, VXMaskRect r) {
    // Held weakly so that a queued notification does not keep a released mask alive. The lock then
    // keeps it alive while observers use the raw object pointer.
    std::weak_ptr<VXMask> weak = weak_from_this();
    vx::DispatchQueue::main()->async([weak, withRect, r] {
        auto self = weak.lock();
        if (!self) return;
        vx::Notification n;
        n.name = VXMaskDidChangeNotification;
        n.object = self.get();
        if (withRect)
            n.userInfo.set("rect", vx::Value(vx::stringFromRect(
                                       vx::Rect(r.minX, r.minY, double(r.maxX) - r.minX, double(r.maxY) - r.minY))));
        vx::NotificationCenter::defaultCenter().post(std::move(n));
    });
}

void VXMask::runNoUndoBlock(const std::function<void()>& block) {
    // The previous value is restored rather than true, so a nested call does not turn undo back on
    // for the outer block.
    const bool previous = prepareUndo_.exchange(false);
    block();
    prepareUndo_.store(previous);
}

// ---- Groupings ------------------------------------------------------------

void VXMask::beginGroupingOnQueue() {
    // Opening twice is a no-op: the operation joins the grouping already open, keeping its
    // rectangle and its session coverage.
    if (isGrouping_.load()) return;
    const std::size_t bytes = width_ * height_;
    // Painting onto a full mask would change nothing, since screening with 255 stays 255, so a
    // paint stroke starts from zero. An erasing stroke needs the 255s and keeps them.
    if (firstLayerMode_.load() && !eraseMode_.load()) std::memset(data_.get(), 0, bytes);
    minX_ = minY_ = kNoMin;
    maxX_ = maxY_ = 0;
    isGrouping_.store(true);
    // The origin marks that the stroke has no previous point, so its first brush event lays a
    // single stamp instead of a line.
    lastPoint_ = {0, 0};
    // Must follow the clearing above, so that blend starts from the emptied plane.
    std::memcpy(blend_.get(), data_.get(), bytes);
}

VXMask::UndoStep VXMask::endGroupingOnQueue() {
    if (!isGrouping_.load()) return {};
    isGrouping_.store(false);
    const std::size_t bytes = width_ * height_;
    // The committed plane may have been zeroed when the grouping opened, so its old bytes cannot
    // be saved here. They were all 255, and fillMask restores both them and the first-layer flag.
    if (firstLayerMode_.load()) {
        firstLayerMode_.store(false);
        std::memcpy(data_.get(), blend_.get(), bytes);
        std::memset(session_.get(), 0, bytes);
        // The way back to a full mask, whatever prepareUndo says.
        return [](VXMask& mask) { mask.fillMask(); };
    }
    const bool record = prepareUndo_.load();
    std::shared_ptr<const vx::Bytes> old;
    const VXMaskRect rect{minX_, minY_, maxX_, maxY_};
    // Has to run before the copy below, which overwrites the committed bytes that the undo step
    // needs.
    if (record) old = undoDataOnQueue();
    std::memcpy(data_.get(), blend_.get(), bytes);
    // The next stroke must start without coverage, or its first stamps would build on this one.
    std::memset(session_.get(), 0, bytes);
    if (!record) return {};
    return [old, rect](VXMask& mask) { mask.setUndoData(old, rect); };
}

void VXMask::beginGrouping() {
    runSynchronouslyOnImageProcessingQueue([&] { beginGroupingOnQueue(); });
}

void VXMask::endGrouping() {
    UndoStep step;
    // The step is made on the queue but registered after it returns, because the undo manager is
    // looked up for the calling thread.
    runSynchronouslyOnImageProcessingQueue([&] { step = endGroupingOnQueue(); });
    registerUndo(std::move(step));
}

// ---- Whole-mask operations ------------------------------------------------

VXMask::UndoStep VXMask::fillOnQueue() {
    // The whole rectangle is set first because undoDataOnQueue saves just what lies inside it;
    // here that is the full committed plane.
    setWholeChangeRect();
    const VXMaskRect rect{minX_, minY_, maxX_, maxY_};
    const bool record = prepareUndo_.load();
    std::shared_ptr<const vx::Bytes> old;
    if (record) old = undoDataOnQueue();
    std::memset(blend_.get(), 255, width_ * height_);
    std::memset(data_.get(), 255, width_ * height_);
    firstLayerMode_.store(true);
    if (!record) return {};
    return [old, rect](VXMask& mask) { mask.setUndoData(old, rect); };
}

void VXMask::fillMask() {
    UndoStep step;
    runSynchronouslyOnImageProcessingQueue([&] { step = fillOnQueue(); });
    registerUndo(std::move(step));
    post(false);
}

void VXMask::clear() {
    UndoStep step;
    runSynchronouslyOnImageProcessingQueue([&] {
        beginGroupingOnQueue();
        std::memset(blend_.get(), 0, width_ * height_);
        // Scans the committed plane, which still holds the old pixels at this point. Their
        // bounding box covers what clearing changes, so the undo data stays as small as that box.
        findMinMaxRectOnQueue();
        step = endGroupingOnQueue();
    });
    registerUndo(std::move(step));
    post(false);
}

void VXMask::invert() {
    bool wasFirstLayer = false;
    runSynchronouslyOnImageProcessingQueue([&] {
        // The flag is dropped before the grouping opens. Otherwise opening would zero the
        // committed plane that is about to be inverted, and closing would take the first-layer
        // path.
        wasFirstLayer = firstLayerMode_.exchange(false);
        beginGroupingOnQueue();
        const std::uint8_t* in = data_.get();
        std::uint8_t* out = blend_.get();
        vx::parallelRows(height_, [&](std::size_t y) {
            const std::size_t row = y * width_;
            for (std::size_t x = 0; x < width_; ++x) out[row + x] = std::uint8_t(255 - in[row + x]);
        });
        // Inverting is its own reverse, so no bytes need saving. With undo off, closing the
        // grouping skips the copy and returns an empty step.
        runNoUndoBlock([&] { endGroupingOnQueue(); });
    });
    post(false);
    // Read after the inner block has restored the flag, so this reflects the caller's own setting.
    if (!prepareUndo_.load()) return;
    // A second inversion would bring back the 255s but not the first-layer flag, whereas fillMask
    // brings back both.
    if (wasFirstLayer)
        registerUndo([](VXMask& mask) { mask.fillMask(); });
    else
        registerUndo([](VXMask& mask) { mask.invert(); });
}

// Turning the mode off only drops the flag: pixels stay and nothing is posted. Turning it on
// overwrites committed and blend with 255 and posts, but registers no undo step.
void VXMask::setFirstLayerMode(bool firstLayerMode) {
    if (firstLayerMode == firstLayerMode_.load()) return;
    if (!firstLayerMode) {
        firstLayerMode_.store(false);
        return;
    }
    runSynchronouslyOnImageProcessingQueue([&] {
        std::memset(data_.get(), 255, width_ * height_);
        std::memset(blend_.get(), 255, width_ * height_);
        firstLayerMode_.store(true);
    });
    post(false);
}

// ---- Undo by rectangle ----------------------------------------------------

std::shared_ptr<const vx::Bytes> VXMask::undoDataOnQueue() const {
    auto bytes = std::make_shared<vx::Bytes>();
    const VXMaskRect r{minX_, minY_, maxX_, maxY_};
    // An empty rectangle yields an empty buffer, not null, and setUndoData accepts that pair as
    // nothing to write.
    if (r.isEmpty()) return bytes;
    if (r.minX < 0 || r.minY < 0 || std::size_t(r.maxX) > width_ || std::size_t(r.maxY) > height_) {
        VX_LOG_ERROR("VXMask: change rectangle outside the mask");
        return bytes;
    }
    // Rows are packed without gaps. Columns 10 to 30 and rows 5 to 8 make w = 20 and 60 bytes,
    // with mask row 6 starting at byte 20.
    const std::size_t w = std::size_t(r.maxX - r.minX);
    bytes->resize(w * std::size_t(r.maxY - r.minY));
    for (std::int32_t y = r.minY; y < r.maxY; ++y)
        std::memcpy(bytes->data() + std::size_t(y - r.minY) * w, data_.get() + std::size_t(y) * width_ + r.minX, w);
    return bytes;
}

std::shared_ptr<const vx::Bytes> VXMask::getUndoData() {
    std::shared_ptr<const vx::Bytes> bytes;
    runSynchronouslyOnImageProcessingQueue([&] { bytes = undoDataOnQueue(); });
    return bytes;
}

void VXMask::setUndoData(std::shared_ptr<const vx::Bytes> bytes, VXMaskRect rect) {
    UndoStep step;
    runSynchronouslyOnImageProcessingQueue([&] {
        // Opening a grouping first makes blend equal to the committed plane, so writing only the
        // rectangle leaves the other pixels as they were.
        beginGroupingOnQueue();
        const std::size_t given = bytes ? bytes->size() : 0;
        bool fits = true;
        std::size_t w = 0;
        if (!rect.isEmpty()) {
            // The bounds are tested before the width is computed, so a negative coordinate is not
            // turned into a huge unsigned size.
            fits = rect.minX >= 0 && rect.minY >= 0 && std::size_t(rect.maxX) <= width_ &&
                   std::size_t(rect.maxY) <= height_;
            w = fits ? std::size_t(rect.maxX - rect.minX) : 0;
            fits = fits && given == w * std::size_t(rect.maxY - rect.minY);
        }
        if (!fits) {
            VX_LOG_ERROR("VXMask: undo data of %zu bytes does not fit its rectangle; nothing restored", given);
            // The rectangle becomes empty, so the grouping still closes normally with no bytes
            // copied.
            rect = {kNoMin, kNoMin, 0, 0};
        }
        minX_ = rect.minX;
        minY_ = rect.minY;
        maxX_ = rect.maxX;
        maxY_ = rect.maxY;
        if (!rect.isEmpty())
            for (std::int32_t y = rect.minY; y < rect.maxY; ++y)
                std::memcpy(blend_.get() + std::size_t(y) * width_ + rect.minX,
                            bytes->data() + std::size_t(y - rect.minY) * w, w);
        // Closing saves the bytes now committed inside the same rectangle, which makes the
        // returned step the redo of this undo.
        step = endGroupingOnQueue();
    });
    registerUndo(std::move(step));
    post(false);
}

void VXMask::findMinMaxRectOnQueue() {
    // Each row reports its own extent; the rows are merged afterwards, so no
    // row's result can be lost to another's.
    std::vector<std::int32_t> first(height_, -1), last(height_, -1);
    const std::uint8_t* plane = data_.get();
    const std::size_t w = width_;
    vx::parallelRows(height_, [&](std::size_t y) {
        const std::uint8_t* row = plane + y * w;
        std::size_t x = 0;
        // Skips zeros eight bytes at a time; memcpy allows the read at an unaligned address. With
        // w = 20 and pixels set at 9 and 12, the word at 0 is skipped, the one at 8 stops the
        // loop, and the byte loop below ends at x = 9.
        while (x + 8 <= w) {
            std::uint64_t word;
            std::memcpy(&word, row + x, 8);
            if (word) break;
            x += 8;
        }
        while (x < w && !row[x]) ++x;
        if (x == w) return;
        std::size_t end = w;
        // Stops short of x so that it cannot run past the first set pixel, which also guarantees
        // that the byte loop below ends. In the same example the word at 12 stops it at once and
        // end comes down to 13, one past the last set pixel.
        while (end > x + 8) {
            std::uint64_t word;
            std::memcpy(&word, row + end - 8, 8);
            if (word) break;
            end -= 8;
        }
        while (!row[end - 1]) --end;
        first[y] = std::int32_t(x);
        last[y] = std::int32_t(end);
    });
    minX_ = minY_ = kNoMin;
    maxX_ = maxY_ = 0;
    for (std::size_t y = 0; y < height_; ++y) {
        if (first[y] < 0) continue;
        minX_ = std::min(minX_, first[y]);
        maxX_ = std::max(maxX_, last[y]);
        minY_ = std::min(minY_, std::int32_t(y));
        maxY_ = std::max(maxY_, std::int32_t(y) + 1);
    }
}

void VXMask::findMinMaxRect() {
    runSynchronouslyOnImageProcessingQueue([&] { findMinMaxRectOnQueue(); });
}

// ---- The brush ------------------------------------------------------------

void VXMask::updateAtRelativePointBrushScalePressure(vx::Point point, double brushScale, double pressure) {
    // The negated comparison also rejects NaN.
    if (!(brushScale > 0) || !std::isfinite(brushScale)) return;
    // Turns canvas points into a share of the shorter side. A radius of 125 on a 2000 x 1000 mask
    // at brush scale 0.5 gives 125 / 1000 / 0.5 = 0.25, which is 250 pixels once the event is
    // applied.
    double r = brushRadius() / double(std::min(float(size_.width), float(size_.height)));
    double o = opacity();
    if (penAdjustOpacity()) o *= pressure;
    r /= brushScale;
    if (penAdjustRadius()) r *= pressure;
    if (r == 0) return;
    // Radius and opacity are fixed now, while softness, erase mode and smart mode are read when
    // the block runs. The captured shared pointer keeps the mask alive until then.
    VXLayerController::imageProcessingQueue()->async([self = shared_from_this(), point, r, o] {
        self->updateAtRelativePointRelativeBrushRadiusOpacity(point, r, o);
    });
}

void VXMask::updateAtRelativePointRelativeBrushRadiusOpacity(vx::Point point, double relativeRadius,
                                                               double opacity) {
    bool stamped = false;
    VXMaskRect posted;
    runSynchronouslyOnImageProcessingQueue([&] {
        const double W = double(width_), H = double(height_);
        const double px = std::floor(point.x * W), py = std::floor(point.y * H);
        // A non-finite value would pass through the arithmetic into casts and loop counts, so the
        // event is dropped before it touches any state.
        if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(relativeRadius) || !std::isfinite(opacity))
            return;
        const double R = std::max(1.0, std::floor(std::min(W, H) * relativeRadius));
        if (!std::isfinite(R)) return;
        const double softness = std::clamp(this->softness(), 0.0, 1.0);
        // Softness widens the brush evenly around its nominal radius. R = 100 with softness 0.5
        // gives inner 50 and outer 150, so R stays in the middle of the soft band.
        const double inner = (1 - softness) * R;
        const double outer = 2 * R - inner;
        const float innerF = float(inner), outerF = float(outer);
        if (!(outerF > 0) || !std::isfinite(outerF)) return;
        const float distanceScale = (1.0f / outerF) * 255.0f;
        // The clamp keeps the product between -255 and 510, so the cast is defined; the stamping
        // code limits it further to a byte.
        const int opacityByte = static_cast<int>(std::clamp(opacity, -1.0, 2.0) * 255);
        // Must come before the cached side is read, since it may rebuild the stamp for these
        // radii.
        if (!createLookup(innerF, outerF)) return;
        const int side = brushCache().side;
        const double spacingF = double(0.3f) * outer;
        // Stamps lie 0.3 outer radii apart, 45 pixels for an outer radius of 150. The floor of one
        // pixel keeps the division below from being by zero.
        const int spacing = spacingF > 1 ? int(std::min(spacingF, double(INT_MAX))) : 1;

        if (lastPoint_.x == 0 && lastPoint_.y == 0) {
            stamp(px, py, side, outer, distanceScale, opacityByte);
        } else {
            const double dx = px - lastPoint_.x, dy = py - lastPoint_.y;
            const double dist = std::trunc(std::sqrt(float(dx * dx + dy * dy)));
            // lastPoint_ is left alone here, so short moves add up until they span one spacing,
            // and no notification is sent for them.
            if (dist < spacing) return;
            const double k = std::ceil(dist / spacing);
            const double sx = dx / k, sy = dy / k;
            // Lays stamps from the new point back towards the last one without repeating the last.
            // A move of 100 pixels at spacing 45 gives k = 3, with stamps at 0, 33.3 and 66.7
            // pixels behind the new point.
            for (double i = 0; i < k; ++i) stamp(px - i * sx, py - i * sy, side, outer, distanceScale, opacityByte);
        }
        stamped = true;
        // Copied while still on the queue, so the posted rectangle matches these stamps even if
        // later events widen it.
        posted = {minX_, minY_, maxX_, maxY_};
        lastPoint_ = {px, py};
    });
    if (stamped) post(true, posted);
}

void VXMask::stamp(double qx, double qy, int side, double outer, float distanceScale, int opacityByte) {
    const std::int32_t W = std::int32_t(width_), H = std::int32_t(height_);
    std::int32_t x0 = truncToInt(qx - outer);
    // Points count upwards from the bottom while rows run down from the top, hence H - qy. With H
    // = 100, qy = 80 and an outer radius of 15, the stamp starts at row 5.
    std::int32_t y0 = truncToInt(double(H) - qy - outer);
    // The centre is taken from the corner before clipping; computed afterwards it would shift for
    // a stamp that hangs over the left or top edge.
    const std::int32_t cx = truncToInt(x0 + outer + 1);
    const std::int32_t cy = truncToInt(y0 + outer + 1);
    const std::int32_t x1 = std::min<std::int64_t>(W, std::int64_t(x0) + side);
    const std::int32_t y1 = std::min<std::int64_t>(H, std::int64_t(y0) + side);
    // Columns and rows of the stamp cut off by the mask's edge. With qx = 5 and an outer radius of
    // 15, x0 is -10, so kx = 10 and mask column 0 reads stamp column 10.
    const std::int32_t kx = std::max(0, -x0);
    const std::int32_t ky = std::max(0, -y0);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);

    // Grown before the early return, so it may cover more than was painted, but it does not miss a
    // painted pixel. The clipped bounds keep it inside the mask, as undoDataOnQueue requires.
    minX_ = std::min(minX_, x0);
    minY_ = std::min(minY_, y0);
    maxX_ = std::max(maxX_, x1);
    maxY_ = std::max(maxY_, y1);
    stampCount_.fetch_add(1, std::memory_order_relaxed);
    if (x1 <= x0 || y1 <= y0) return;

    if (smartMode())
        stampSmart(qx, qy, x0, y0, x1, y1, cx, cy, distanceScale, opacityByte);
    else
        stampPlain(x0, y0, x1, y1, kx, ky, side, opacityByte);
}

void VXMask::stampPlain(int x0, int y0, int x1, int y1, int kx, int ky, int side, int opacityByte) {
    const std::uint8_t* stampBytes = brushCache().stamp.get();
    const bool erase = eraseMode();
    // Caps the coverage of the whole stroke at the opacity, however often its stamps overlap.
    const unsigned limit = unsigned(std::clamp(opacityByte, 0, 255));
    const std::size_t n = std::size_t(x1 - x0);
    // Rows can run in parallel because each writes only its own part of session and blend, while
    // the stamp and the committed plane are just read.
    vx::parallelRows(
        std::size_t(y1 - y0),
        [&](std::size_t j) {
            const std::size_t y = std::size_t(y0) + j;
            const std::uint8_t* s = stampBytes + (std::size_t(ky) + j) * std::size_t(side) + std::size_t(kx);
            std::uint8_t* session = session_.get() + y * width_ + std::size_t(x0);
            const std::uint8_t* mask = data_.get() + y * width_ + std::size_t(x0);
            std::uint8_t* blend = blend_.get() + y * width_ + std::size_t(x0);
            if (erase)
                stampRun<true>(s, session, mask, blend, n, limit);
            else
                stampRun<false>(s, session, mask, blend, n, limit);
        },
        vx::RowPriority::High);
}

void VXMask::stampSmart(double qx, double qy, int x0, int y0, int x1, int y1, int cx, int cy,
                        float distanceScale, int opacityByte) {
    static std::once_flag built;
    std::call_once(built, [] { initializeSmartBrush(); });

    const auto image = originalImage();
    // Photograph and mask are indexed with the same row and column, so a different size would read
    // the wrong pixels or run past the end.
    if (!image || !image->data() || image->imageWidth() != width_ || image->imageHeight() != height_) {
        static std::once_flag warned;
        std::call_once(warned, [] {
            VX_LOG_ERROR("VXMask: the smart brush needs the photograph at the mask's size; nothing painted");
        });
        return;
    }
    const float* pixels = image->data();
    const std::int64_t W = std::int64_t(width_), H = std::int64_t(height_);
    const std::int64_t col = std::clamp<std::int64_t>(truncToInt(qx), 0, W - 1);
    // The extra -1 maps a point at the bottom, qy = 0, to the last row H - 1. The clamps let a
    // brush centred outside the mask sample the nearest edge pixel.
    const std::int64_t row = std::clamp<std::int64_t>(truncToInt(double(H) - qy - 1), 0, H - 1);
    const float centreHue = ZRPixelF2H(pixels + (row * W + col) * 4);
    vx::logf(vx::LogLevel::Debug, "center h = %f", double(centreHue));

    std::array<float, kSmartBrushTableSize> weights{};
    // The weights are rebuilt for each stamp from the single hue under its centre, so a stroke
    // follows the colours it passes over.
    updateSmartBrush(SmartBrushTable(weights), std::span<const float>(&centreHue, 1));

    const std::size_t w = std::size_t(x1 - x0), h = std::size_t(y1 - y0);
    // The hues of the clipped square are computed in a pass of their own, so the pass below needs
    // only table lookups and byte arithmetic.
    std::vector<float> hues(w * h);
    vx::parallelRows(
        h,
        [&](std::size_t j) {
            const float* src = pixels + ((std::size_t(y0) + j) * width_ + std::size_t(x0)) * 4;
            for (std::size_t i = 0; i < w; ++i) hues[j * w + i] = ZRPixelF2H(src + i * 4);
        },
        vx::RowPriority::High);

    const auto& table = brushCache().table;
    const bool erase = eraseMode();
    vx::parallelRows(
        h,
        [&](std::size_t j) {
            const std::size_t y = std::size_t(y0) + j;
            const float dy = float(cy - std::int64_t(y));
            for (std::size_t i = 0; i < w; ++i) {
                const std::size_t x = std::size_t(x0) + i;
                const float dx = float(cx - std::int64_t(x));
                const float l = std::min(std::sqrt(dx * dx + dy * dy) * distanceScale, 255.0f);
                // The falloff at this distance is scaled by the weight of the pixel's hue: 200
                // with a weight of 0.5 adds 100. The result is held to 255 below, before it enters
                // the byte mix.
                const unsigned f = unsigned(float(table[int(l)]) * weights[smartBrushWeightIndex(hues[j * w + i])]);
                const std::size_t at = y * width_ + x;
                const unsigned p = session_[at];
                const int t = int(screen255(p, std::min(f, 255u)));
                // Computed as signed integers because opacityByte can be negative; it then gives 0
                // instead of wrapping round.
                const unsigned value = unsigned(std::max(0, std::min(t, opacityByte)));
                session_[at] = std::uint8_t(value);
                const unsigned m = data_[at];
                blend_[at] = std::uint8_t(erase ? div255((255 - value) * m) : screen255(value, m));
            }
        },
        vx::RowPriority::High);
}

// ---- Copy and archive -----------------------------------------------------

std::shared_ptr<VXMask> VXMask::copy() const {
    auto other = initWithSize(size_);
    if (!other) return nullptr;
    // Only the source needs the queue, which keeps a stroke from changing its planes halfway
    // through the copies; the new mask is not shared yet.
    runSynchronouslyOnImageProcessingQueue([&] {
        const std::size_t bytes = width_ * height_;
        std::memcpy(other->data_.get(), data_.get(), bytes);
        std::memcpy(other->blend_.get(), blend_.get(), bytes);
        std::memcpy(other->session_.get(), session_.get(), bytes);
        other->firstLayerMode_.store(firstLayerMode_.load());
    });
    return other;
}

void VXMask::encodeWithCoder(vx::KeyedArchiver& coder) const {
    const bool first = firstLayerMode();
    coder.encodeBool(first, "_firstLayerMode");
    coder.encodeSize(size_, "_size");
    // A first-layer mask is full by definition, so its flag and size are enough to rebuild it.
    if (first) return;
    vx::Bytes bytes;
    // Takes the committed plane, so a stroke still open is not part of the archive.
    runSynchronouslyOnImageProcessingQueue(
        [&] { bytes.assign(data_.get(), data_.get() + width_ * height_); });
    coder.encodeData(bytes, "_data");
}

namespace {
// Kept per thread, so a layer being decoded on one thread does not affect masks decoded on
// another. Callers put back the value that the exchange returned once they are done.
thread_local std::optional<vx::Size> tExpectedDecodeSize;
thread_local bool tDeferFirstLayerPlanes = false;
}  // namespace

bool VXMask::exchangeDeferFirstLayerPlanes(bool defer) { return std::exchange(tDeferFirstLayerPlanes, defer); }

std::optional<vx::Size> VXMask::exchangeExpectedDecodeSize(std::optional<vx::Size> size) {
    return std::exchange(tExpectedDecodeSize, size);
}

vx::Result<std::shared_ptr<VXMask>> VXMask::initWithCoder(vx::KeyedUnarchiver& coder) {
    const vx::Size size = coder.decodeSize("_size");
    const bool first = coder.decodeBool("_firstLayerMode");
    if (coder.failed()) return *coder.error();
    // Finiteness and the lower bound are tested first, because the conversions to unsigned
    // integers further down are defined only for such values. The pixel limit of 2^28 equals a
    // mask of 16384 x 16384.
    const bool usable = std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 &&
                        size.height >= 1 &&
                        std::trunc(size.width) * std::trunc(size.height) <= double(kMaxArchivedPixels);
    if (!usable)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData,
                         "The mask's size " + vx::stringFromSize(size) + " is not a usable pixel size.");
    // A mask that comes with its layer has the layer's size (below); one on
    // its own, of a few bytes when it is a first-layer mask, may declare any
    // size: no plane is made for one larger than any photograph this computer
    // can open.
    if (auto fits = tExpectedDecodeSize ? vx::Status() : vx::MemoryBudget::checkImage(std::uint64_t(size.width), std::uint64_t(size.height),
                                                 "a mask of " + std::to_string(std::uint64_t(size.width)) + " x " +
                                                     std::to_string(std::uint64_t(size.height)) + " pixels");
        !fits)
        return fits.error();
    // A first-layer mask holds no pixels in the archive, so only its owner's
    // size keeps a small file from claiming large planes.
    if (const auto& expected = tExpectedDecodeSize;
        expected && (std::trunc(size.width) != std::trunc(expected->width) ||
                     std::trunc(size.height) != std::trunc(expected->height)))
        return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData,
                         "The mask's size " + vx::stringFromSize(size) + " is not its layer's size " +
                             vx::stringFromSize(*expected) + ".");
    // A painted mask's pixels must all be in the file before any plane is made for them.
    std::shared_ptr<const vx::Bytes> data;
    if (!first) {
        data = coder.decodeData("_data");
        if (coder.failed()) return *coder.error();
        const double expectedBytes = std::trunc(size.width) * std::trunc(size.height);
        // Compared as doubles, which hold whole numbers up to the pixel limit exactly.
        if (!data || double(data->size()) != expectedBytes)
            return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData,
                             "The mask's data (" + std::to_string(data ? data->size() : 0) +
                                 " bytes) does not match its size " + vx::stringFromSize(size) + ".");
    }
    // Placed after the size checks, so a placeholder has passed the same tests as a mask with
    // planes.
    if (first && tDeferFirstLayerPlanes) return planelessFirstLayerMask(size);
    auto mask = initWithSize(size);
    if (!mask) return vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge, "There is not enough memory for the mask.");
    const std::size_t bytes = mask->width_ * mask->height_;
    // A new mask is not shared yet: its planes are written without the queue.
    if (first) {
        std::memset(mask->data_.get(), 255, bytes);
        std::memset(mask->blend_.get(), 255, bytes);
        mask->firstLayerMode_.store(true);
        return mask;
    }
    // Committed and blend must be equal outside a grouping, so both get the bytes; the session
    // plane is already zero from its allocation.
    std::memcpy(mask->data_.get(), data->data(), bytes);
    std::memcpy(mask->blend_.get(), data->data(), bytes);
    return mask;
}
