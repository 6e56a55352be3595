#pragma once
// The mask of a layer: one byte per pixel of the photograph, 0 where the
// layer's result is not applied and 255 where it is applied fully. Rows run
// top-down; points handed in are relative (0..1) with the origin bottom-left.
//
// Three planes of width × height bytes:
//   committed  the mask as it stands outside any grouping;
//   session    the coverage of the open brush stroke, or the gradient preview;
//   blend      committed combined with the open stroke (what renders); equal
//              to committed outside a grouping.
// Every plane write runs on the image-processing queue (inline when already
// there), so a brush event queued there never races a fill, clear or invert.
// Undo registrations and the change notification are made on the calling
// (main) thread; the notification is always delivered through the main queue.
//
// A mask is always held by a std::shared_ptr (undo keeps a weak link to it).

#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class VXCropDescription;
class VXImage;

namespace vx {
class ClassRegistry;
class KeyedArchiver;
class KeyedUnarchiver;
struct Bitmap;
}  // namespace vx

// Posted on the main queue, object the mask, after every change; after a
// brush event with user info "rect" (see VXMask::updateAtRelativePointRelativeBrushRadiusOpacity).
extern const char VXMaskDidChangeNotification[];

// Columns minX up to but excluding maxX, rows minY up to but excluding maxY
// (rows top-down). Empty or inverted means no pixel.
struct VXMaskRect {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    bool isEmpty() const { return maxX <= minX || maxY <= minY; }
    bool operator==(const VXMaskRect&) const = default;
};

class VXMask : public vx::Coding, public std::enable_shared_from_this<VXMask> {
    struct Token {};

public:
    // Masks are made with initWithSize; init is a programming error and throws
    // std::logic_error("Use initWithSize: method.").
    [[noreturn]] static std::shared_ptr<VXMask> init();
    // Null for an empty size (no pixel), a size that is not finite, or when
    // the planes cannot be had. Planes are trunc(width) × trunc(height) bytes.
    static std::shared_ptr<VXMask> initWithSize(vx::Size size);

    VXMask(Token, vx::Size size, std::size_t width, std::size_t height, bool withPlanes = true);
    ~VXMask() override;
    VXMask(const VXMask&) = delete;
    VXMask& operator=(const VXMask&) = delete;

    // Registers "VXMask" for decoding.
    static void registerArchiveClasses(vx::ClassRegistry& registry);
    static void registerArchiveClasses();

    vx::Size size() const { return size_; }
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }

    // Brush settings, read by the next brush event. The radius is in canvas
    // points at scale 1; opacity and softness 0..1.
    double brushRadius() const { return brushRadius_.load(); }
    void setBrushRadius(double radius) { brushRadius_.store(radius); }
    double opacity() const { return opacity_.load(); }
    void setOpacity(double opacity) { opacity_.store(opacity); }
    double softness() const { return softness_.load(); }
    void setSoftness(double softness) { softness_.store(softness); }
    bool penAdjustOpacity() const { return penAdjustOpacity_.load(); }
    void setPenAdjustOpacity(bool v) { penAdjustOpacity_.store(v); }
    bool penAdjustRadius() const { return penAdjustRadius_.load(); }
    void setPenAdjustRadius(bool v) { penAdjustRadius_.store(v); }
    bool eraseMode() const { return eraseMode_.load(); }
    void setEraseMode(bool v) { eraseMode_.store(v); }
    bool smartMode() const { return smartMode_.load(); }
    void setSmartMode(bool v) { smartMode_.store(v); }
    // The photograph the smart brush samples hues from, at the mask's size.
    std::shared_ptr<VXImage> originalImage() const { return originalImage_.load(); }
    void setOriginalImage(std::shared_ptr<VXImage> image) { originalImage_.store(std::move(image)); }

    // The mask means the whole photograph: every plane 255, and the first
    // paint stroke starts from an empty mask.
    bool firstLayerMode() const { return firstLayerMode_.load(); }
    void setFirstLayerMode(bool firstLayerMode);

    // The plane that renders: the gradient preview while a gradient is being
    // placed, else the blend plane.
    const std::uint8_t* data() const { return gradientMode_.load() ? session_.get() : blend_.get(); }
    // Always the blend plane (the mask without a gradient being placed).
    const std::uint8_t* nonGradientData() const { return blend_.get(); }
    // For inspection: the committed and the session plane.
    const std::uint8_t* committedData() const { return data_.get(); }
    const std::uint8_t* sessionData() const { return session_.get(); }

    bool isDrawing() const { return isGrouping_.load() && !gradientMode_.load(); }
    bool isGrouping() const { return isGrouping_.load(); }
    bool gradientMode() const { return gradientMode_.load(); }
    // The change rectangle of the open (or last) grouping.
    VXMaskRect changeRect() const;

    // A stroke, gradient, fill or undo step: beginGrouping opens it (a paint
    // stroke on a first-layer mask empties it first), endGrouping commits it
    // and registers its undo step.
    void beginGrouping();
    void endGrouping();
    // Runs the block with undo registration of this mask turned off.
    void runNoUndoBlock(const std::function<void()>& block);

    void fillMask();
    void clear();
    void invert();

    // One brush event from the canvas (main thread): point relative 0..1,
    // brush scale in canvas points per image pixel, pen pressure 0..1. The
    // stamps run later on the image-processing queue. Events with a brush
    // scale that is not a positive number are ignored.
    void updateAtRelativePointBrushScalePressure(vx::Point point, double brushScale, double pressure);
    // The stamps of one event, radius relative to the shorter side. Called on
    // the image-processing queue (inline there, synchronously from elsewhere).
    // Posts VXMaskDidChangeNotification with "rect" as "{{x, y}, {w, h}}"
    // (minX, minY, maxX − minX, maxY − minY), taken when the stamps are done.
    void updateAtRelativePointRelativeBrushRadiusOpacity(vx::Point point, double relativeRadius, double opacity);

    // Brush stamps laid since creation (diagnostics and benchmarks).
    std::uint64_t stampCount() const { return stampCount_.load(); }

    // The committed bytes inside the change rectangle, row after row; empty
    // for an empty rectangle.
    std::shared_ptr<const vx::Bytes> getUndoData();
    // Writes the bytes back as one undoable grouping. Bytes that do not fill
    // a rectangle inside the mask are not written (logged).
    void setUndoData(std::shared_ptr<const vx::Bytes> bytes, VXMaskRect rect);
    // Sets the change rectangle to the bounding box of the non-zero committed pixels.
    void findMinMaxRect();

    // The linear gradient: centre relative 0..1, tilt in radians, length
    // relative to the mask height, opacity 0..1. Each call recomputes the
    // preview from the blend plane.
    void generateGradientAtRelativePoint(vx::Point centre, double tilt, double length, double opacity);
    // Merges the preview into the mask as one undo step; nothing without a preview.
    void applyGradient();
    // Drops the preview without an undo step.
    void discardGradient();

    // An 8-bit grey thumbnail of the mask scaled to fit the size, cropped like
    // the image by the description (when given) and turned by rotation
    // degrees; null for an empty size. Samples the planes on the
    // image-processing queue (waiting for the strokes queued before).
    std::shared_ptr<const vx::Bitmap> snapshotScaledToSize(vx::Size size, double rotation,
                                                          const VXCropDescription* cropDescription) const;

    // Same size and planes, same first-layer mode; brush settings, other
    // flags and the original image take their defaults.
    std::shared_ptr<VXMask> copy() const;

    // Keys "_firstLayerMode", "_size" and, outside first-layer mode, "_data"
    // (width × height committed bytes). Brush settings are not stored.
    std::string className() const override { return "VXMask"; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    // Refuses a size that is not a whole, positive, bounded pixel size and a
    // "_data" whose length is not width × height.
    static vx::Result<std::shared_ptr<VXMask>> initWithCoder(vx::KeyedUnarchiver& coder);
    // For the decoder of the layer that owns the mask: while set on this
    // thread, a decoded mask whose "_size" (truncated) differs from this size
    // is refused before any plane is allocated. Answers the previous setting.
    static std::optional<vx::Size> exchangeExpectedDecodeSize(std::optional<vx::Size> size);

    // For the decoder of the layer that owns the mask: while set on this
    // thread, a first-layer mask decodes without planes (a placeholder that
    // only its layer handles), since its pixels are implied and its size is
    // the file's word alone. Answers the previous setting.
    static bool exchangeDeferFirstLayerPlanes(bool defer);
    // A placeholder from the deferred decode above, or one made to encode a
    // first-layer mask not yet made: it has no planes and must only be encoded.
    bool isPlaneless() const { return !data_; }
    static std::shared_ptr<VXMask> planelessFirstLayerMask(vx::Size size);

    // Largest decodable mask, in pixels.
    static constexpr std::uint64_t kMaxArchivedPixels = std::uint64_t(1) << 28;

private:
    using UndoStep = std::function<void(VXMask&)>;

    // Queue-side bodies; each returns the undo step to register (or none).
    void beginGroupingOnQueue();
    UndoStep endGroupingOnQueue();
    UndoStep fillOnQueue();
    void findMinMaxRectOnQueue();
    std::shared_ptr<const vx::Bytes> undoDataOnQueue() const;
    void stamp(double qx, double qy, int stampSide, double outerRadius, float distanceScale, int opacityByte);
    void stampPlain(int x0, int y0, int x1, int y1, int kx, int ky, int stampSide, int opacityByte);
    void stampSmart(double qx, double qy, int x0, int y0, int x1, int y1, int cx, int cy, float distanceScale,
                    int opacityByte);

    void registerUndo(UndoStep step);
    void post(bool withRect, VXMaskRect rect = {});
    void setWholeChangeRect();

    const vx::Size size_;
    const std::size_t width_;
    const std::size_t height_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::unique_ptr<std::uint8_t[]> session_;
    std::unique_ptr<std::uint8_t[]> blend_;

    // Touched only with the image-processing queue held.
    vx::Point lastPoint_;
    std::int32_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;

    std::atomic<bool> isGrouping_{false};
    std::atomic<bool> gradientMode_{false};
    std::atomic<bool> prepareUndo_{true};
    std::atomic<bool> penAdjustOpacity_{false};
    std::atomic<bool> penAdjustRadius_{false};
    std::atomic<bool> firstLayerMode_{false};
    std::atomic<bool> eraseMode_{false};
    std::atomic<bool> smartMode_{false};
    std::atomic<double> brushRadius_{125};
    std::atomic<double> opacity_{1};
    std::atomic<double> softness_{0.5};
    std::atomic<std::shared_ptr<VXImage>> originalImage_;
    std::atomic<std::uint64_t> stampCount_{0};
};
