/*
 * Decodes the primary image of a HEIF file through libheif and reports its size, depth, colour
 * profile and metadata. Both open functions fill a context from their input, then take the primary
 * image's handle and settle the profile once, so a decoder that reaches the caller has a handle.
 * The size, depth, alpha and metadata methods ask that handle, while decode() runs the codec and
 * copies the result into memory from the caller's allocator. A profile or metadata item that
 * cannot be read does not stop the image from opening.
 */
#include "platform/HEIFDecoder.h"

#include "platform/IccProfileFactory.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/Log.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace vx {

namespace {

// The largest side libheif is allowed to allocate for; the program weighs
// the declared size against its memory before it asks for pixels.
constexpr int kMaximumSide = 1 << 16;

// These deleters let std::unique_ptr own libheif's C objects, so the early returns below release
// whatever was already made.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// The library's own message goes to the log, while the caller gets one fixed text and
// kErrorUnsupported whatever the cause. The message pointer may be null, hence the "?".
Error unreadable(const heif_error& e) {
    VX_LOG_WARNING("libheif reads no image: %s", e.message ? e.message : "?");
    return Error(kVXErrorDomain, kErrorUnsupported, "No decoder reads the file.");
}

// The nclx colours as a profile, for primaries other than sRGB's and a
// transfer close to the sRGB curve; null otherwise.
std::shared_ptr<const Bytes> profileOfNclx(const heif_color_profile_nclx& nclx) {
    // BT.709 primaries are those of sRGB, which callers are told by a null profile. Unspecified
    // primaries leave nothing to build a profile from.
    const int primaries = nclx.color_primaries;
    if (primaries == heif_color_primaries_ITU_R_BT_709_5 || primaries == heif_color_primaries_unspecified)
        return nullptr;
    // The listed curves are all described by the sRGB curve in the profile made below. Any other
    // curve, PQ and HLG among them, ends in null, which drops the file's primaries together with
    // its curve.
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
    case heif_transfer_characteristic_unspecified: break;
    default:
        VX_LOG_WARNING("The HEIF image's tone curve (%d) is not supported; taking it as sRGB",
                       int(nclx.transfer_characteristics));
        return nullptr;
    }
    // The order is x then y for red, green and blue, as rgbWithSRGBCurve() indexes the array.
    const double xy[6] = {nclx.color_primary_red_x,   nclx.color_primary_red_y,  nclx.color_primary_green_x,
                          nclx.color_primary_green_y, nclx.color_primary_blue_x, nclx.color_primary_blue_y};
    const char* name = primaries == heif_color_primaries_SMPTE_EG_432_1 ? "Display P3"
                       : primaries == heif_color_primaries_ITU_R_BT_2020_2_and_2100_0
                           ? "BT.2020 with the sRGB tone curve"
                           : "HEIF colour primaries";
    // The factory throws when no profile can be built from the white point and primaries, which
    // come from the file. Catching it here keeps the image usable without a profile.
    try {
        return std::make_shared<const Bytes>(
            IccProfileFactory::rgbWithSRGBCurve(nclx.color_primary_white_x, nclx.color_primary_white_y, xy, name));
    } catch (const std::exception& e) {
        VX_LOG_WARNING("No profile for the HEIF image's colours: %s", e.what());
        return nullptr;
    }
}

}  // namespace

// Members are destroyed in reverse order, so the handle is released before the context it came
// from. Keep the context declared first.
struct HEIFDecoder::Impl {
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleFree> handle;
    std::shared_ptr<const Bytes> profile;

    // Needs a context that has already read its input. The handle is stored before readProfile()
    // runs because that method reads through it; a missing profile is no error, so only the handle
    // decides the result.
    Status open() {
        heif_image_handle* h = nullptr;
        heif_error e = heif_context_get_primary_image_handle(context.get(), &h);
        if (e.code != heif_error_Ok || !h) return unreadable(e);
        handle.reset(h);
        readProfile();
        return {};
    }

    // Leaves the profile null unless one is found. The two ICC types differ only in their tag and
    // are copied as raw bytes; nclx holds just colour numbers, from which a profile is built.
    void readProfile() {
        switch (heif_image_handle_get_color_profile_type(handle.get())) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            const std::size_t n = heif_image_handle_get_raw_color_profile_size(handle.get());
            if (n == 0) return;
            Bytes bytes(n);
            if (heif_image_handle_get_raw_color_profile(handle.get(), bytes.data()).code == heif_error_Ok)
                profile = std::make_shared<const Bytes>(std::move(bytes));
            return;
        }
        case heif_color_profile_type_nclx: {
            // libheif allocates this structure and the caller frees it. profileOfNclx() builds its
            // own bytes, so nothing points into it after the free.
            heif_color_profile_nclx* nclx = nullptr;
            if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx)
                profile = profileOfNclx(*nclx);
            heif_nclx_color_profile_free(nclx);
            return;
        }
        default: return;
        }
    }
};

HEIFDecoder::HEIFDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because std::unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
HEIFDecoder::~HEIFDecoder() = default;

Result<std::unique_ptr<HEIFDecoder>> HEIFDecoder::openURL(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    impl->context.reset(heif_context_alloc());
    if (!impl->context) return Error(kVXErrorDomain, kErrorTooLarge, "No memory for the HEIF reader.");
    // Set before the read, so that the limit already holds while the file is parsed.
    heif_context_set_maximum_image_size_limit(impl->context.get(), kMaximumSide);
    heif_error e = heif_context_read_from_file(impl->context.get(), path.c_str(), nullptr);
    if (e.code != heif_error_Ok) return unreadable(e);
    if (auto ok = impl->open(); !ok) return ok.error();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<HEIFDecoder>(new HEIFDecoder(std::move(impl)));
}

Result<std::unique_ptr<HEIFDecoder>> HEIFDecoder::openData(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return Error(kVXErrorDomain, kErrorUnsupported, "There are no bytes to decode.");
    auto impl = std::make_unique<Impl>();
    impl->context.reset(heif_context_alloc());
    if (!impl->context) return Error(kVXErrorDomain, kErrorTooLarge, "No memory for the HEIF reader.");
    heif_context_set_maximum_image_size_limit(impl->context.get(), kMaximumSide);
    // No copy is made: the context keeps referring to the caller's bytes, and later calls to
    // decode() and addMetadata() may still read them. Freeing them before the decoder would leave
    // it with dangling pointers.
    heif_error e = heif_context_read_from_memory_without_copy(impl->context.get(), data, size, nullptr);
    if (e.code != heif_error_Ok) return unreadable(e);
    if (auto ok = impl->open(); !ok) return ok.error();
    return std::unique_ptr<HEIFDecoder>(new HEIFDecoder(std::move(impl)));
}

// A negative value is raised to 0 first, since converting it to std::size_t would give an enormous
// width.
std::size_t HEIFDecoder::width() const {
    return std::size_t(std::max(heif_image_handle_get_width(impl_->handle.get()), 0));
}

std::size_t HEIFDecoder::height() const {
    return std::size_t(std::max(heif_image_handle_get_height(impl_->handle.get()), 0));
}

// libheif answers a negative number when the depth is unknown. Taking that as 8 also sends
// decode() down its 8-bit path.
int HEIFDecoder::bitsPerSample() const {
    const int bits = heif_image_handle_get_luma_bits_per_pixel(impl_->handle.get());
    return bits > 0 ? bits : 8;
}

bool HEIFDecoder::hasAlpha() const { return heif_image_handle_has_alpha_channel(impl_->handle.get()) != 0; }

std::shared_ptr<const Bytes> HEIFDecoder::iccProfile() const { return impl_->profile; }

namespace {
// The largest metadata item read: more than any camera writes.
constexpr std::size_t kMaxMetadataBytes = std::size_t(64) << 20;
}  // namespace

void HEIFDecoder::addMetadata(Dictionary& properties) const {
    heif_image_handle* h = impl_->handle.get();
    // The null filter asks for metadata of every type; the loop below picks out the two kinds it
    // can use.
    const int count = heif_image_handle_get_number_of_metadata_blocks(h, nullptr);
    if (count <= 0) return;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(h, nullptr, ids.data(), count);
    // Runs to the number of IDs actually written, which bounds the loop even if it differs from
    // the count asked for earlier.
    for (int i = 0; i < listed; ++i) {
        const char* kind = heif_image_handle_get_metadata_type(h, ids[std::size_t(i)]);
        const std::string type = kind ? kind : "";
        const char* content = heif_image_handle_get_metadata_content_type(h, ids[std::size_t(i)]);
        const bool isExif = type == "Exif";
        // EXIF has an item type of its own, but XMP is stored as a general "mime" item, so only
        // its content type tells it from other mime items.
        const bool isXMP = type == "mime" && content && std::string(content) == "application/rdf+xml";
        if (!isExif && !isXMP) continue;
        // Each item on its own: one that cannot be read costs itself, and is said.
        const char* what = isExif ? "EXIF block" : "XMP packet";
        const std::size_t size = heif_image_handle_get_metadata_size(h, ids[std::size_t(i)]);
        if (size == 0) continue;
        // The size comes from the file, so it is checked before a buffer of that size is
        // allocated.
        if (size > kMaxMetadataBytes) {
            VX_LOG_NOTICE("The photo's %s (%.1f MB) is left out: it is larger than %zu MB", what, double(size) / 1e6,
                          kMaxMetadataBytes >> 20);
            continue;
        }
        Bytes block(size);
        if (const heif_error read = heif_image_handle_get_metadata(h, ids[std::size_t(i)], block.data());
            read.code != heif_error_Ok) {
            VX_LOG_NOTICE("The photo's %s is left out: the HEIF reader cannot read it (%s)", what,
                          read.message ? read.message : "no reason given");
            continue;
        }
        if (isExif)
            ImageMetadataReader::readExifBlock(block.data(), block.size(), properties);
        else
            ImageMetadataReader::readXMPPacket(block.data(), block.size(), properties);
    }
}

// Alpha and depth choose one of four interleaved layouts, and libheif converts the image to it.
// Rows are then copied without padding into the caller's memory, with deep samples widened to 16
// bits on the way. Errors separate damaged data from an allocation that was refused.
Result<Bitmap> HEIFDecoder::decode(const Allocator& allocate) const {
    const bool alpha = hasAlpha();
    const bool deep = bitsPerSample() > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    heif_error e = heif_decode_image(impl_->handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
    // Ownership is taken before the error check, so an image handed out along with an error is
    // released too.
    std::unique_ptr<heif_image, ImageFree> image(decoded);
    if (e.code != heif_error_Ok || !image) {
        return Error(kVXErrorDomain, kErrorCorruptData,
                     std::string("The image data is damaged or incomplete: ") + (e.message ? e.message : "?"));
    }
    // The plane's rows may be padded, so stride is the distance between them, not their length.
    // For deep images the range is the number of bits in use within each 16-bit sample; it must be
    // 9 to 16, or the shifts below would not work.
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    const int range = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || stride <= 0 || (deep && (range <= 8 || range > 16)))
        return Error(kVXErrorDomain, kErrorCorruptData, "The image has no pixels.");

    Bitmap bitmap;
    bitmap.width = std::size_t(w);
    bitmap.height = std::size_t(h);
    bitmap.bitsPerComponent = deep ? 16 : 8;
    const std::size_t channels = alpha ? 4 : 3;
    bitmap.bitsPerPixel = bitmap.bitsPerComponent * channels;
    // Rows are packed: 4000 deep pixels with alpha take 64 bits each, which makes 32000 bytes.
    bitmap.bytesPerRow = bitmap.width * bitmap.bitsPerPixel / 8;
    bitmap.colorModel = Bitmap::ColorModel::RGB;
    bitmap.alphaInfo = alpha ? kAlphaLast : kAlphaNone;
    // A stride shorter than a packed row would make the copy read beyond the row, and on the last
    // row beyond the plane.
    if (std::size_t(stride) < bitmap.bytesPerRow)
        return Error(kVXErrorDomain, kErrorCorruptData, "The image data is damaged or incomplete.");
    // The allocator may refuse by returning null, which is reported as an image that is too large.
    bitmap.data = allocate(bitmap.byteCount());
    if (!bitmap.data) return Error(kVXErrorDomain, kErrorTooLarge, "The image is too large to decode.");
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* in = plane + y * std::size_t(stride);
        std::uint8_t* out = bitmap.data.get() + y * bitmap.bytesPerRow;
        if (!deep) {
            std::memcpy(out, in, bitmap.bytesPerRow);
            continue;
        }
        // Samples of `range` bits (little-endian) stretched to the 16-bit
        // range: the top bits repeat into the bottom ones, so full stays full.
        const std::size_t samples = bitmap.width * channels;
        auto* o = reinterpret_cast<std::uint16_t*>(out);
        for (std::size_t i = 0; i < samples; ++i) {
            // With a range of 10, full 1023 shifts to 65472, and its top bits add 63 to give
            // 65535; 512 becomes 32768 + 32 = 32800. Joining the two bytes by hand keeps the input
            // order independent of the processor. A sample above its stated range would pass
            // 65535, so the result is clamped before narrowing.
            const std::uint32_t v = std::uint32_t(in[2 * i]) | std::uint32_t(in[2 * i + 1]) << 8;
            std::uint32_t s = v << (16 - range);
            s |= s >> range;
            o[i] = std::uint16_t(std::min<std::uint32_t>(s, 65535));
        }
    }
    return bitmap;
}

}  // namespace vx
