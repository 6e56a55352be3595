/*
 * Describes a texture by id, path and blend mode, and makes square thumbnails of it that are
 * cached as JPEG files. A request first settles the path through isEmpty, then takes a digest of
 * the file's content, which names the cache file; on a miss the image is decoded at reduced size,
 * cropped, optionally outlined and written to the cache. The asynchronous form runs the same steps
 * on a serial queue with a copy of the texture and hands the image back on the main queue. The
 * border settings, the scale and the digest memo are shared by the whole process, so each is
 * locked or atomic.
 */
#include "ui/panels/textures/VXTexture.h"

#include "engine/VXImage.h"
#include "platform/DecoderProcess.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Hash.h"
#include "platform/ImageSource.h"
#include "ui/panels/textures/VXTexturesManager.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace vx::ui {

namespace {

// Set through the static setters and read while thumbnails are drawn, which may be on the worker's
// thread, hence the mutex.
struct BorderSettings {
    std::mutex mutex;
    QColor color = QColor::fromRgbF(1.0f, 0.80626225f, 115.0f / 255.0f, 1.0f);
    double width = 2.0;
};

BorderSettings& border() {
    static BorderSettings settings;
    return settings;
}

// Zero means that no scale has been set, and backingScaleFactor then asks the screen.
std::atomic<double>& scaleSetting() {
    static std::atomic<double> scale{0.0};
    return scale;
}

// Serial, so thumbnails are made one after another in the order requested; waitForBackgroundWork
// relies on this.
const DispatchQueuePtr& thumbnailQueue() {
    static const DispatchQueuePtr queue = DispatchQueue::serial("com.quenara.textures.thumbnails");
    return queue;
}

Error thumbnailError(const std::string& text) { return Error(kVXErrorDomain, kErrorCorruptData, text); }

// A decoded bitmap as an 8-bit ARGB image: grey or RGB, alpha first or last,
// 8, 16 or float samples. Null for other layouts.
QImage imageOfBitmap(const Bitmap& bitmap) {
    const std::size_t spp = bitmap.samplesPerPixel();
    const bool gray = bitmap.colorModel == Bitmap::ColorModel::Gray;
    if (!bitmap.data || !bitmap.width || !bitmap.height || spp == 0) return {};
    if (bitmap.colorModel != Bitmap::ColorModel::RGB && !gray) return {};
    const std::size_t colour = gray ? 1 : 3;
    if (spp < colour) return {};
    const bool hasAlpha = spp > colour && bitmap.alphaInfo != kAlphaNone && bitmap.alphaInfo != kAlphaNoneSkipFirst &&
                          bitmap.alphaInfo != kAlphaNoneSkipLast;
    // Colour samples start after a leading alpha, otherwise at 0. RGB with alpha first gives
    // colourStart 1 and alphaAt 0; with alpha last it gives 0 and 3. Grey with alpha last gives 0
    // and 1. A fourth sample that is only padding leaves hasAlpha false, and the pixel is made
    // opaque.
    const std::size_t colourStart = (spp > colour && alphaComesFirst(bitmap.alphaInfo)) ? 1 : 0;
    const std::size_t alphaAt = colourStart ? 0 : colour;
    // Brings a sample to 0..255: a float of 0.5 becomes 128, and a 16-bit 32768 becomes 128 by
    // dropping its low byte. Floats outside 0..1 are clamped. The bytes are copied with memcpy
    // because the pixel pointer need not be aligned for the wider types.
    auto sample = [&](const std::uint8_t* px, std::size_t i) -> int {
        if (bitmap.floatComponents && bitmap.bitsPerComponent == 32) {
            float f;
            std::memcpy(&f, px + i * 4, 4);
            return std::clamp(int(std::lround(f * 255.0f)), 0, 255);
        }
        if (bitmap.bitsPerComponent == 16) {
            std::uint16_t v;
            std::memcpy(&v, px + i * 2, 2);
            return v >> 8;
        }
        return px[i];
    };
    if (bitmap.bitsPerComponent != 8 && bitmap.bitsPerComponent != 16 && bitmap.bitsPerComponent != 32) return {};
    const std::size_t bytesPerPixel = spp * bitmap.bitsPerComponent / 8;
    // The colours are stored as they come, so the image format has to say whether they are already
    // multiplied by alpha.
    const bool premultiplied =
        bitmap.alphaInfo == kAlphaPremultipliedFirst || bitmap.alphaInfo == kAlphaPremultipliedLast;
    QImage out(int(bitmap.width), int(bitmap.height),
               premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (out.isNull()) return {};
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        // Rows are found through bytesPerRow, since a row may be longer than its pixels.
        const std::uint8_t* row = bitmap.data.get() + y * bitmap.bytesPerRow;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        for (std::size_t x = 0; x < bitmap.width; ++x) {
            const std::uint8_t* px = row + x * bytesPerPixel;
            const int r = sample(px, colourStart);
            const int g = gray ? r : sample(px, colourStart + 1);
            const int b = gray ? r : sample(px, colourStart + 2);
            const int a = hasAlpha ? sample(px, alphaAt) : 255;
            dst[x] = qRgba(r, g, b, a);
        }
    }
    return out;
}

// The EXIF orientation codes 2 to 8 applied, so the image reads upright.
QImage oriented(const QImage& image, int orientation) {
    auto rotated = [&](int degrees) { return image.transformed(QTransform().rotate(degrees)); };
    // Codes 5 to 8 swap width and height. Code 5 is a transpose: the rows ab, cd turn by 90
    // degrees into ca, db, and the mirroring then gives ac, bd. Code 1 and unknown codes return
    // the image unchanged.
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return rotated(90).mirrored(true, false);
    case 6: return rotated(90);
    case 7: return rotated(90).mirrored(false, true);
    case 8: return rotated(270);
    default: return image;
    }
}

// A cached square: our own JPEG file in the user's data folder, read only
// when it declares exactly the expected size.
std::optional<QImage> readCacheFile(const std::string& cachePath, int px) {
    QImageReader reader(QString::fromStdString(cachePath));
    reader.setDecideFormatFromContent(true);
    // The file name holds the side in points but not the scale. A 68-point square saved at scale 1
    // has 68 pixels; at scale 2 the caller expects 136, so the file is refused here, and the new
    // square later replaces it.
    if (reader.size() != QSize(px, px)) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.size() != QSize(px, px)) return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void writeCacheFile(const QImage& square, const std::string& cachePath) {
    // Written beside the target and renamed over it, so a reader never sees half a file.
    static std::atomic<unsigned> counter{0};
    // The thread and a running counter go into the name, so two writers of the same thumbnail do
    // not share a partial file.
    const std::string partial = cachePath + ".partial-" +
                                std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())) + "-" +
                                std::to_string(counter.fetch_add(1));
    QImageWriter writer(QString::fromStdString(partial), "jpeg");
    writer.setQuality(100);
    std::error_code ec;
    // JPEG has no alpha channel, hence the conversion to RGB32. If writing or renaming fails, the
    // partial file is removed and no error is reported: the cache only saves work, and the
    // thumbnail can be made again.
    if (writer.write(square.convertToFormat(QImage::Format_RGB32))) fs::rename(partial, cachePath, ec);
    if (ec || fs::exists(partial, ec)) fs::remove(partial, ec);
}

// Whether the file lies in the shipped catalogue (our own resources).
bool isCatalogueFile(const std::string& path) {
    const auto& root = VXTexturesManager::defaultManager().texturesRoot();
    if (!root) return false;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(path, ec), base = fs::weakly_canonical(*root, ec);
    if (ec) return false;
    // Compares whole path components, not characters, so a folder "Textures2" does not count as
    // lying inside "Textures". Both paths are made canonical first, which resolves ".." and links.
    auto f = file.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++f)
        if (f == file.end() || *f != *b) return false;
    return true;
}

// The upright image reduced so its shorter side is `shorter` pixels. Shipped
// textures are decoded here; any other file is outside input and goes through
// the image loader (the decoder process with its limits).
Result<QImage> decodeReduced(const std::string& path, double k, double side) {
    // Needs a side above zero, because the reduction v divides by k * side. For a 600 × 400 image
    // with k = 2 and side = 50, v is 400 / 100 = 4 and the result is 150 × 100. Rounding up keeps
    // the shorter side from falling below the wanted size.
    if (isCatalogueFile(path)) {
        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(true);
        const QSize stored = reader.size();
        if (!stored.isValid() || stored.isEmpty()) return thumbnailError(kDecoderUnreadableText);
        const double W = stored.width(), H = stored.height();
        const double v = std::min(W, H) / (k * side);
        // Set before read, so the reader delivers the reduced image directly. The size is the
        // stored one, before any rotation; a quarter turn swaps the sides but leaves the shorter
        // one as long as it was.
        reader.setScaledSize(QSize(int(std::ceil(W / v)), int(std::ceil(H / v))));
        QImage image = reader.read();
        if (image.isNull()) return thumbnailError(kDecoderDamagedText);
        return image;
    }
    Error error;
    auto source = ImageSource::createWithURL(path, &error);
    if (!source) return error;
    auto properties = source->properties();
    const Value* wv = properties ? properties->find(kImagePropertyPixelWidth) : nullptr;
    const Value* hv = properties ? properties->find(kImagePropertyPixelHeight) : nullptr;
    const Value* ov = properties ? properties->find(kImagePropertyOrientation) : nullptr;
    const double W = wv ? wv->toDouble() : 0, H = hv ? hv->toDouble() : 0;
    // A file without a size has nothing to scale: no thumbnail (and nothing cached).
    if (W <= 0 || H <= 0) return thumbnailError(kDecoderDamagedText);
    const double v = std::min(W, H) / (k * side);
    // The loader takes a single limit, so the longer side is passed: 150 in the example above.
    const auto maxPixels = std::size_t(std::max(std::ceil(W / v), std::ceil(H / v)));
    auto bitmap = source->createThumbnail(maxPixels);
    if (!bitmap) return bitmap.error();
    // A file without an orientation entry counts as code 1, upright. An unsupported bitmap layout
    // yields a null image, which is caught on the next line.
    QImage image = oriented(imageOfBitmap(*bitmap), ov ? int(ov->toInt64()) : 1);
    if (image.isNull()) return thumbnailError(kDecoderUnreadableText);
    return image;
}

}  // namespace

VXTexture::VXTexture(std::optional<std::string> textureID, std::optional<std::string> texturePath)
    : textureID_(std::move(textureID)), texturePath_(std::move(texturePath)) {
    // The manager is handed this object, so the id and the path must already be set, as the
    // initializer list ensures.
    blendMode_ = VXTexturesManager::defaultManager().defaultBlendModeForTexture(*this);
}

std::shared_ptr<VXTexture> VXTexture::textureWithID(std::optional<std::string> textureID,
                                                    std::optional<std::string> texturePath) {
    return std::make_shared<VXTexture>(std::move(textureID), std::move(texturePath));
}

std::shared_ptr<VXTexture> VXTexture::textureWithPath(const std::string& path) {
    // The file name with its extension serves as the id: "/a/b/wood.jpg" gets "wood.jpg".
    return textureWithID(fs::path(path).filename().string(), path);
}

std::shared_ptr<VXTexture> VXTexture::emptyTexture() { return std::make_shared<VXTexture>(); }

// The loaded image is not carried over; the copy loads its own when image() is called.
std::shared_ptr<VXTexture> VXTexture::copy() const {
    auto out = std::make_shared<VXTexture>();
    out->textureID_ = textureID_;
    out->texturePath_ = texturePath_;
    out->blendMode_ = blendMode_;
    return out;
}

std::shared_ptr<VXImage> VXTexture::image() {
    // Loaded on the first call that has a path, then kept for later calls.
    if (!image_ && texturePath_) image_ = VXImage::imageWithPath(*texturePath_);
    return image_;
}

QColor VXTexture::borderColor() {
    std::lock_guard lock(border().mutex);
    return border().color;
}

void VXTexture::setBorderColor(const QColor& color) {
    std::lock_guard lock(border().mutex);
    border().color = color;
}

double VXTexture::borderWidth() {
    std::lock_guard lock(border().mutex);
    return border().width;
}

void VXTexture::setBorderWidth(double width) {
    std::lock_guard lock(border().mutex);
    border().width = width;
}

bool VXTexture::isEqual(const VXTexture& other) const {
    return textureID_ == other.textureID_ && texturePath_ == other.texturePath_ && blendMode_ == other.blendMode_;
}

// Uses the id alone. Equal textures therefore hash alike, while textures that differ only in path
// or blend mode share a hash and are told apart by isEqual.
std::uint64_t VXTexture::hash() const { return textureID_ ? vx::stableHash(*textureID_) : 0; }

vx::Value VXTexture::toValue() const {
    Dictionary d;
    if (textureID_) d.set(kTextureIdKey, Value(*textureID_));
    if (texturePath_) d.set(kTexturePathKey, Value(*texturePath_));
    // Stored as an unsigned 32-bit number, read back as a signed one.
    d.set(kBlendModeKey, Value(std::uint64_t(std::uint32_t(blendMode_))));
    return Value(std::move(d));
}

std::shared_ptr<VXTexture> VXTexture::fromValue(const vx::Value& value) {
    // Starts from a default texture, so a value that is no dictionary, or a key that is missing or
    // of the wrong type, leaves the default in place, including the manager's blend mode.
    auto texture = std::make_shared<VXTexture>();
    const Dictionary* d = value.dictionary();
    if (!d) return texture;
    if (const Value* id = d->find(kTextureIdKey); id && id->string()) texture->textureID_ = *id->string();
    if (const Value* path = d->find(kTexturePathKey); path && path->string()) texture->texturePath_ = *path->string();
    // The narrowing casts undo the unsigned storage: -1 is stored as 4294967295 and comes back as
    // -1.
    if (const Value* mode = d->find(kBlendModeKey); mode && mode->isNumber())
        texture->blendMode_ = std::int32_t(std::uint32_t(mode->toUInt64()));
    return texture;
}

// More than a query: it can change the texture. When the path is unset or no longer a regular
// file, the manager is asked for a path by id; if it has one, that path is adopted, otherwise the
// id, path and blend mode are cleared. After it returns false texturePath_ is set, which
// makeSquareThumbnail depends on.
bool VXTexture::isEmpty() {
    if (!texturePath_ || !FileSystem::isRegularFile(*texturePath_)) {
        std::optional<std::string> found;
        if (textureID_) found = VXTexturesManager::defaultManager().pathForTextureWithID(*textureID_);
        if (found) {
            texturePath_ = found;
        } else {
            textureID_.reset();
            texturePath_.reset();
            blendMode_ = 0;
        }
    }
    return !textureID_ && !texturePath_;
}

// A stored positive scale wins. Otherwise the screen is asked, but only on the main thread of a
// GUI application; elsewhere the answer is 1.
double VXTexture::backingScaleFactor() {
    double scale = scaleSetting().load();
    if (scale > 0) return scale;
    scale = 1.0;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && isMainThread())
        if (QScreen* screen = app->primaryScreen()) scale = std::max(1.0, screen->devicePixelRatio());
    return scale;
}

// Storing zero or less makes backingScaleFactor ask the screen again.
void VXTexture::setBackingScaleFactor(double scale) { scaleSetting().store(scale); }

// The folder is created on each call if it is missing. A failure is not reported here and shows
// only when a file in it is used.
std::string VXTexture::texturesFolderPath() {
    const std::string path = (fs::path(FileSystem::applicationDataFolder()) / "Textures").string();
    std::error_code ec;
    fs::create_directories(path, ec);
    return path;
}

std::string VXTexture::texturesPreviewsFolderPath() {
    const std::string path = (fs::path(texturesFolderPath()) / "Previews").string();
    std::error_code ec;
    fs::create_directories(path, ec);
    return path;
}

// "%.f" prints the side without decimals: 68 gives the digest followed by "_68.jpeg", or
// "_68_bordered.jpeg". As the digest stands for the content, an edited file gets a new name and
// identical files share one.
std::string VXTexture::cacheFileName(const std::string& digest, double side, bool bordered) {
    char number[64];
    std::snprintf(number, sizeof number, "%.f", side);
    return digest + "_" + number + (bordered ? "_bordered.jpeg" : ".jpeg");
}

// The digest is remembered per path and reused while size and modification time are unchanged, so
// repeated thumbnail requests need not read the whole file again.
Result<std::string> VXTexture::fileDigest(const std::string& path) {
    struct Entry {
        std::uintmax_t size;
        fs::file_time_type mtime;
        std::string digest;
    };
    static std::mutex mutex;
    static std::map<std::string, Entry> memo;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return Error(kVXErrorDomain, kErrorFileNotFound, "the file cannot be read");
    const auto mtime = fs::last_write_time(path, ec);
    {
        std::lock_guard lock(mutex);
        auto it = memo.find(path);
        if (it != memo.end() && it->second.size == size && it->second.mtime == mtime) return it->second.digest;
    }
    // Reading and hashing happen outside the lock, so a large file does not hold up other threads.
    // Two threads may then both do the work for one path; the later one simply overwrites the
    // entry.
    auto bytes = FileSystem::readFile(path);
    if (!bytes) return bytes.error();
    auto digest = md5Hex(bytes->data(), bytes->size());
    if (!digest) return digest.error();
    std::lock_guard lock(mutex);
    memo[path] = Entry{size, mtime, *digest};
    return *digest;
}

// Three checks in order of cost: the source opens, it declares a positive size, and a small
// version decodes to a layout that imageOfBitmap can convert. The first failure decides the error
// returned.
Status VXTexture::validateTextureFile(const std::string& path) {
    Error error;
    auto source = ImageSource::createWithURL(path, &error);
    if (!source) return error;
    auto properties = source->properties();
    const Value* w = properties ? properties->find(kImagePropertyPixelWidth) : nullptr;
    const Value* h = properties ? properties->find(kImagePropertyPixelHeight) : nullptr;
    if (!w || !h || w->toInt64() <= 0 || h->toInt64() <= 0) return thumbnailError(kDecoderDamagedText);
    // Decoding a small version reads every pixel, so a truncated file fails here.
    auto bitmap = source->createThumbnail(64);
    if (!bitmap) return bitmap.error();
    if (imageOfBitmap(*bitmap).isNull()) return thumbnailError(kDecoderUnreadableText);
    return {};
}

Result<QImage> VXTexture::makeSquareThumbnail(double side, bool bordered) {
    if (isEmpty()) return thumbnailError("no texture");
    const double k = backingScaleFactor();
    auto digest = fileDigest(*texturePath_);
    if (!digest) return digest.error();
    // At scale 1.5 a side of 45 gives 67.5, rounded to 68 pixels. decodeReduced rounds its 67.5 up
    // to 68 as well, so the crop still fits. The minimum of 1 keeps the image from being null.
    const int px = std::max(1, int(std::lround(k * side)));
    const std::string cachePath = (fs::path(texturesPreviewsFolderPath()) / cacheFileName(*digest, side, bordered)).string();

    if (FileSystem::isRegularFile(cachePath)) {
        if (auto cached = readCacheFile(cachePath, px)) {
            cached->setDevicePixelRatio(k);
            return *cached;
        }
    }
    // Stops a side that decodeReduced cannot divide by.
    if (side <= 0) return thumbnailError(kDecoderDamagedText);
    auto reduced = decodeReduced(*texturePath_, k, side);
    if (!reduced) return reduced.error();
    const QImage& thumb = *reduced;

    // The crop is not centred: with px = 100, a 150 × 100 image keeps its left 100 columns, and a
    // 100 × 150 image keeps its bottom 100 rows.
    QImage square(px, px, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter p(&square);
        // Copies the pixels with their alpha instead of blending them into the transparent square.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The region (0, 0, side, side) counts from the thumbnail's bottom-left corner.
        p.drawImage(QRect(0, 0, px, px), thumb, QRect(0, thumb.height() - px, px, px));
        if (bordered) {
            const double bw = borderWidth();
            // The pen is centred on the rectangle, so the rectangle moves inwards. With a width of
            // 2 and k = 2 the inset is 2 and the pen 4 pixels wide, covering pixels 0 to 4 from
            // the edge; a 100-pixel square gets a rectangle with sides of 96.
            const double inset = (bw - 1) * k;
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen pen(borderColor(), bw * k);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(inset, inset, px - 2 * inset, px - 2 * inset));
        }
    }
    writeCacheFile(square, cachePath);
    // Set only after painting, because a painter on an image with a pixel ratio measures in
    // points, while the code above counts pixels. With it, 100 pixels at scale 2 show as 50
    // points.
    square.setDevicePixelRatio(k);
    return square;
}

// Never reports an error: on failure the caller gets a transparent square of the requested size,
// or of one pixel when the side is zero or negative.
QImage VXTexture::squareThumbnailWithSide(double side, bool bordered) {
    auto result = makeSquareThumbnail(side, bordered);
    if (result) return std::move(result).value();
    const double k = backingScaleFactor();
    const int px = std::max(1, int(std::lround(k * std::max(side, 0.0))));
    QImage blank(px, px, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    blank.setDevicePixelRatio(k);
    return blank;
}

void VXTexture::squareThumbnailWithSide(double side, bool bordered, std::function<void(const QImage&)> handler) {
    // The task works on its own copy: the shared object is never changed off the main thread.
    auto work = copy();
    // The screen's scale is read here, on the main thread, and kept for the worker.
    setBackingScaleFactor(backingScaleFactor());
    thumbnailQueue()->async([work, side, bordered, handler = std::move(handler)] {
        QImage image = work->squareThumbnailWithSide(side, bordered);
        // The handler is called on the main queue, where it may touch widgets. It also runs after
        // a failure, with the blank square; an empty handler is skipped.
        DispatchQueue::main()->async([image = std::move(image), handler] {
            if (handler) handler(image);
        });
    });
}

// An empty task on the serial queue returns only once the tasks queued before it are done. Their
// handlers may still be waiting on the main queue.
void VXTexture::waitForBackgroundWork() { thumbnailQueue()->sync([] {}); }

}  // namespace vx::ui
