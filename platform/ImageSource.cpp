/*
 * Has a separate decoder process open an image and turns its replies into metadata and bitmaps.
 * Creating a source starts the process, sends "open" with a path or a shared-memory descriptor,
 * and keeps the type, properties and profile of the reply. The three image calls then send
 * "decode" to that same process through one shared method. The declared size is held against the
 * memory budget while opening, so an image that is too large never becomes a source. The numbers
 * in a decode reply are checked against each other before the pixels are mapped.
 */
#include "platform/ImageSource.h"

#include "platform/DecoderProcess.h"
#include "platform/Log.h"
#include "platform/MemoryBudget.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vx {

// The process stays with the source because later decode requests name no file: they refer to what
// this process opened. The metadata is taken out at opening, so the accessors need no further
// request.
struct ImageSource::Impl {
    std::unique_ptr<DecoderProcess> process;
    std::optional<std::string> type;
    Dictionary properties;
    std::shared_ptr<const Bytes> iccProfile;

    // A maxPixelSize of 0 asks for the full image.
    Result<Bitmap> decode(std::size_t maxPixelSize, bool reduced = false) const;
};

namespace {

// Passing -1 as fd means that no descriptor goes along. The descriptor stays the caller's to
// close, whether this succeeds or not.
std::unique_ptr<ImageSource::Impl> open(const Dictionary& request, int fd, Error* error) {
    auto fail = [&](Error e) -> std::unique_ptr<ImageSource::Impl> {
        if (error) *error = std::move(e);
        return nullptr;
    };
    auto process = DecoderProcess::start();
    if (!process) return fail(process.error());
    auto reply = (*process)->request(request, fd);
    if (!reply) return fail(reply.error());
    // Nothing here uses a descriptor that comes with the reply to "open", so it is closed at once;
    // otherwise it would leak.
    if (reply->fd >= 0) ::close(reply->fd);
    auto impl = std::make_unique<ImageSource::Impl>();
    impl->process = std::move(*process);
    const Dictionary& body = reply->body;
    // An entry that is missing or of another kind is no error: the type stays unset, the
    // properties stay empty and the profile stays null. An empty profile counts as none.
    if (const Value* t = body.find("type"); t && t->string()) impl->type = *t->string();
    if (const Value* p = body.find("properties"); p && p->dictionary()) impl->properties = *p->dictionary();
    if (const Value* icc = body.find("icc"); icc && icc->data() && !icc->data()->empty()) impl->iccProfile = icc->dataRef();
    // The declared size decides before any pixel is decoded.
    const Value* w = impl->properties.find(kImagePropertyPixelWidth);
    const Value* h = impl->properties.find(kImagePropertyPixelHeight);
    if (w && h) {
        // Negative sizes become 0 before the unsigned conversion, which would turn -1 into
        // 18446744073709551615.
        const std::int64_t width = std::max<std::int64_t>(w->toInt64(), 0), height = std::max<std::int64_t>(h->toInt64(), 0);
        if (auto fits = MemoryBudget::checkImage(std::uint64_t(width), std::uint64_t(height)); !fits) {
            VX_LOG_ERROR("The image declares %lld x %lld pixels: %s", (long long)width, (long long)height,
                         fits.error().localizedDescription().c_str());
            return fail(fits.error());
        }
    }
    return impl;
}

// An integer of the answer within [low, high], or nothing.
std::optional<std::uint64_t> field(const Dictionary& d, const char* key, std::uint64_t low, std::uint64_t high) {
    // Both bounds are inclusive: with 0 and 7, the values 0 and 7 pass while 8 and -1 give
    // nothing. The sign is tested before the conversion to unsigned.
    const Value* v = d.find(key);
    if (!v || !v->isNumber()) return std::nullopt;
    const std::int64_t n = v->toInt64();
    if (n < 0 || std::uint64_t(n) < low || std::uint64_t(n) > high) return std::nullopt;
    return std::uint64_t(n);
}

// The common answer to a decode reply whose numbers or profile do not hold together.
Error malformed() {
    VX_LOG_ERROR("The image decoder described its pixels inconsistently");
    return DecoderProcess::errorFor(kErrorCorruptData);
}

}  // namespace

ImageSource::ImageSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ImageSource::~ImageSource() = default;

// A path that stat cannot reach, and a directory, still go on to the decoder, whose answer then
// decides.
std::unique_ptr<ImageSource> ImageSource::createWithURL(const std::string& path, Error* error) {
    // A pipe or a device is no image file, and the helper would wait on it.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        if (error) *error = Error(kVXErrorDomain, kErrorReadFailed, "it is not an ordinary file");
        return nullptr;
    }
    Dictionary request;
    request.set("op", Value("open"));
    request.set("path", DecoderChannel::pathValue(path));
    auto impl = open(request, -1, error);
    if (!impl) {
        VX_LOG_WARNING("Cannot open the image \"%s\"", path.c_str());
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<ImageSource>(new ImageSource(std::move(impl)));
}

// The bytes are copied into shared memory, whose descriptor goes to the decoder with the request.
// This side closes its own descriptor on success and on failure alike.
std::unique_ptr<ImageSource> ImageSource::createWithData(std::shared_ptr<const Bytes> data, Error* error) {
    if (!data || data->empty()) {
        if (error) *error = DecoderProcess::errorFor(kErrorUnsupported);
        return nullptr;
    }
    auto memory = DecoderChannel::createSharedMemory(data->size());
    if (!memory) {
        VX_LOG_ERROR("No memory to hand the image's bytes to the decoder: %s",
                     memory.error().localizedDescription().c_str());
        if (error) *error = DecoderProcess::outOfMemory();
        return nullptr;
    }
    // The copy is finished and this side's mapping removed before seal() and the request, so
    // nothing here can still write to the bytes while the decoder reads them. The open descriptor
    // keeps the memory alive meanwhile.
    std::memcpy(memory->address, data->data(), data->size());
    ::munmap(memory->address, memory->length);
    Dictionary request;
    request.set("op", Value("open"));
    request.set("length", Value(static_cast<long long>(data->size())));
    std::unique_ptr<Impl> impl;
    if (DecoderChannel::seal(memory->fd)) impl = open(request, memory->fd, error);
    ::close(memory->fd);
    if (!impl) {
        VX_LOG_WARNING("Cannot open the image from its data");
        return nullptr;
    }
    return std::unique_ptr<ImageSource>(new ImageSource(std::move(impl)));
}

const std::optional<std::string>& ImageSource::type() const { return impl_->type; }

std::optional<Dictionary> ImageSource::properties() const { return impl_->properties; }

std::shared_ptr<const Bytes> ImageSource::iccProfile() const { return impl_->iccProfile; }

// Sends the request, checks the described layout, then maps the pixels from the descriptor in the
// reply. The returned bitmap owns that mapping.
Result<Bitmap> ImageSource::Impl::decode(std::size_t maxPixelSize, bool reduced) const {
    Dictionary request;
    request.set("op", Value("decode"));
    request.set("maxPixelSize", Value(static_cast<long long>(maxPixelSize)));
    if (reduced) request.set("reduced", Value(true));
    auto reply = process->request(request);
    if (!reply) return reply.error();
    // Closes the descriptor on each way out, including the early errors. A mapping made from it
    // stays valid after the close.
    struct FdGuard {
        int fd;
        ~FdGuard() {
            if (fd >= 0) ::close(fd);
        }
    } guard{reply->fd};
    const Dictionary& d = reply->body;
    Bitmap bitmap;
    auto width = field(d, "width", 1, kMaxDecodedPixels), height = field(d, "height", 1, kMaxDecodedPixels);
    auto bpc = field(d, "bitsPerComponent", 8, 32), bpp = field(d, "bitsPerPixel", 8, 32 * 16);
    auto bpr = field(d, "bytesPerRow", 1, std::uint64_t(1) << 40), alpha = field(d, "alphaInfo", 0, 7);
    auto model = field(d, "colorModel", 0, std::uint64_t(Bitmap::ColorModel::Other));
    if (!width || !height || !bpc || !bpp || !bpr || !alpha || !model || reply->fd < 0) return malformed();
    // Two sides that are each within bounds can still have a product that is not.
    if (*width * *height > kMaxDecodedPixels) return malformed();
    // A pixel must hold whole samples and a row must hold all its pixels; padding is allowed. With
    // 64 bits a pixel and a width of 100, a row needs at least 800 bytes.
    if ((*bpc != 8 && *bpc != 16 && *bpc != 32) || *bpp % *bpc != 0 || *bpr < *width * *bpp / 8) return malformed();
    bitmap.width = *width;
    bitmap.height = *height;
    bitmap.bitsPerComponent = *bpc;
    bitmap.bitsPerPixel = *bpp;
    bitmap.bytesPerRow = *bpr;
    bitmap.alphaInfo = std::uint32_t(*alpha);
    // The cast stays within the enumeration because the field was bounded by Other. A model added
    // after Other would be refused.
    bitmap.colorModel = Bitmap::ColorModel(*model);
    const Value* isFloat = d.find("float");
    bitmap.floatComponents = isFloat && isFloat->toBool();
    if (const Value* profile = d.find("profile"); profile && profile->data() && !profile->data()->empty()) {
        // A profile that cannot be used fails the whole decode, whereas a missing or empty one
        // just leaves the colour space unset.
        bitmap.colorSpace = ColorSpace::withICCProfile(profile->dataRef());
        if (!bitmap.colorSpace) return malformed();
    }
    // The length comes from the bitmap, so its layout must be filled in before this call.
    auto mapped = DecoderChannel::mapReceived(reply->fd, bitmap.byteCount(), false);
    if (!mapped) {
        VX_LOG_ERROR("%s", mapped.error().localizedDescription().c_str());
        // A size that cannot be mapped is reported as lack of memory, any other failure as damaged
        // data.
        return mapped.error().code() == kErrorTooLarge ? DecoderProcess::outOfMemory()
                                                       : DecoderProcess::errorFor(kErrorCorruptData);
    }
    // The deleter gets the same length that was mapped.
    bitmap.data = Bitmap::Data(static_cast<std::uint8_t*>(*mapped), Bitmap::Free{bitmap.byteCount()});
    return bitmap;
}

Result<Bitmap> ImageSource::createImage() const { return impl_->decode(0); }

Result<Bitmap> ImageSource::createThumbnail(std::size_t maxPixelSize) const {
    // 0 would reach the decoder as a request for the full image, so it is refused here.
    if (maxPixelSize == 0) return Error(kVXErrorDomain, kErrorUnsupported, "A thumbnail needs a size.");
    // The cap keeps the number positive when it is sent as a signed value; the largest size_t
    // would otherwise go out as -1.
    return impl_->decode(std::min<std::size_t>(maxPixelSize, 1u << 30));
}

Result<Bitmap> ImageSource::createReducedImage(std::size_t minimumSide) const {
    if (minimumSide == 0) return Error(kVXErrorDomain, kErrorUnsupported, "A reduced image needs a size.");
    // The same cap as for thumbnails; the flag makes the number a lower aim instead of an upper
    // limit.
    return impl_->decode(std::min<std::size_t>(minimumSide, 1u << 30), true);
}

}  // namespace vx
