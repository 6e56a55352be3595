#include "platform/ImageDecoder.h"

#include "platform/CMYKJPEGDecoder.h"
#include "platform/ColorTransform.h"
#include "platform/DecoderProcess.h"
#include "platform/FileSystem.h"
#include "platform/HEIFDecoder.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/ImageSource.h"

#include "platform/Log.h"
#include "platform/ReducedDecoder.h"
#include "platform/TypeIdentifiers.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/MappedFile.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/PSDResources.h"
#include "platform/metadata/ProfileBlocks.h"
#include "platform/metadata/WebPChunks.h"
#include "platform/metadata/XMPBlocks.h"
#include "platform/metadata/XMPPacket.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <libraw/libraw.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vx {

namespace {

using OIIO::ImageInput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

std::string extensionOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return ext;
}

// The format of encoded bytes, by their first bytes.
std::string sniffFormat(const std::uint8_t* data, std::size_t size) {
    const ByteReader b(data, size);
    if (JPEGSegments::isJPEG(b)) return "jpg";
    if (PNGChunks::isPNG(b)) return "png";
    if (b.startsWith("GIF8")) return "gif";
    if (b.startsWith("BM")) return "bmp";
    if (WebPChunks::isWebP(b)) return "webp";
    if (b.startsWith({"II*\0", 4}) || b.startsWith({"MM\0*", 4})) return "tif";
    // Found by its name, the library would open the file itself to check it,
    // and refuse a Photoshop file whose EXIF the screen has left out.
    if (PSDResources::isPSD(b)) return "psd";
    return {};
}

// The unrotated visible size of a camera RAW file, as the RAW decoder sees it.
struct RawProbe {
    bool opened = false;
    bool isDNG = false;
    int width = 0;
    int height = 0;
};

RawProbe probeRaw(const std::string& path, const std::uint8_t* data, std::size_t size) {
    RawProbe probe;
    libraw_data_t* raw = libraw_init(0);
    if (!raw) return probe;
    int rc = data ? libraw_open_buffer(raw, const_cast<std::uint8_t*>(data), size) : libraw_open_file(raw, path.c_str());
    if (rc == LIBRAW_SUCCESS) {
        probe.opened = true;
        probe.isDNG = raw->idata.dng_version != 0;
        probe.width = raw->sizes.width;
        probe.height = raw->sizes.height;
    }
    libraw_close(raw);
    return probe;
}

Value valueOf(const OIIO::ParamValue& p) {
    const TypeDesc t = p.type();
    const int n = p.nvalues() * int(t.numelements()) * int(t.aggregate);
    auto scalarAt = [&](int i) -> Value {
        switch (t.basetype) {
        case TypeDesc::STRING: return Value(std::string(static_cast<const char* const*>(p.data())[i] ? static_cast<const char* const*>(p.data())[i] : ""));
        case TypeDesc::UINT8: return Value(int(static_cast<const std::uint8_t*>(p.data())[i]));
        case TypeDesc::INT8: return Value(int(static_cast<const std::int8_t*>(p.data())[i]));
        case TypeDesc::UINT16: return Value(int(static_cast<const std::uint16_t*>(p.data())[i]));
        case TypeDesc::INT16: return Value(int(static_cast<const std::int16_t*>(p.data())[i]));
        case TypeDesc::UINT32: return Value(static_cast<long long>(static_cast<const std::uint32_t*>(p.data())[i]));
        case TypeDesc::INT32: return Value(int(static_cast<const std::int32_t*>(p.data())[i]));
        case TypeDesc::FLOAT: return Value(double(static_cast<const float*>(p.data())[i]));
        case TypeDesc::DOUBLE: return Value(static_cast<const double*>(p.data())[i]);
        default: return Value();
        }
    };
    if (t.vecsemantics == TypeDesc::RATIONAL && t.aggregate == TypeDesc::VEC2) {
        std::vector<double> ratios;
        for (int i = 0; i + 1 < n; i += 2) {
            double num = scalarAt(i).toDouble(), den = scalarAt(i + 1).toDouble();
            ratios.push_back(den != 0 ? num / den : 0.0);
        }
        if (ratios.size() == 1) return Value(ratios.front());
        Array values(ratios.begin(), ratios.end());
        return Value(std::move(values));
    }
    if (n == 1) return scalarAt(0);
    if (t.basetype == TypeDesc::UINT8 && n > 64) return Value();  // binary blobs stay out of the dictionary
    Array values;
    for (int i = 0; i < n; ++i) values.push_back(scalarAt(i));
    return Value(std::move(values));
}

const char* const kTIFFKeys[] = {"Make", "Model", "Software", "DateTime", "Artist", "Copyright", "ImageDescription",
                                 "HostComputer", "XResolution", "YResolution", "ResolutionUnit"};

// The channel that holds the picture's transparency, or -1. The library
// names it for most formats; a Photoshop file's composite is grey or RGB (the
// library converts the other modes to RGB) and has one channel more only when
// the file keeps its transparency there, which the library leaves unnamed
// beside grey.
int alphaChannelOf(const ImageSpec& spec, const std::string& format) {
    if (spec.alpha_channel >= 0) return spec.alpha_channel;
    if (format == "psd" && spec.nchannels == 2) return 1;
    return -1;
}

Bitmap::ColorModel colorModelOf(const ImageSpec& spec, const std::string& format) {
    if (spec.get_string_attribute("jpeg:ColorSpace") == "CMYK") return Bitmap::ColorModel::CMYK;
    const int photometric = spec.get_int_attribute("tiff:PhotometricInterpretation", -1);
    if (photometric == 5) return Bitmap::ColorModel::CMYK;
    if (photometric == 8 || photometric == 9 || photometric == 10) return Bitmap::ColorModel::Lab;
    // A TIFF says its colours; every channel after them is an extra one
    // (transparency, or a channel of the writer's own).
    if (format == "tiff" && (photometric == 0 || photometric == 1)) return Bitmap::ColorModel::Gray;
    if (format == "tiff" && photometric == 2 && spec.nchannels >= 3) return Bitmap::ColorModel::RGB;
    const bool alpha = alphaChannelOf(spec, format) >= 0;
    const int colour = spec.nchannels - (alpha ? 1 : 0);
    if (colour == 1) return Bitmap::ColorModel::Gray;
    // Two channels, neither of them transparency: grey and a channel of the
    // writer's own, never two colours.
    if (colour == 2 && !alpha) return Bitmap::ColorModel::Gray;
    if (colour == 3) return Bitmap::ColorModel::RGB;
    if (colour == 4) return Bitmap::ColorModel::CMYK;
    return Bitmap::ColorModel::Other;
}

const char* colorModelName(Bitmap::ColorModel m) {
    switch (m) {
    case Bitmap::ColorModel::Gray: return "Gray";
    case Bitmap::ColorModel::RGB: return "RGB";
    case Bitmap::ColorModel::CMYK: return "CMYK";
    case Bitmap::ColorModel::Lab: return "Lab";
    default: return "Other";
    }
}

std::string& temporaryCopyPrefix() {
    static std::string prefix = "quenara-source-";
    return prefix;
}

// The image library's error text, one message a line, as one log line.
std::string oneLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "; ");
    return text;
}

// libjpeg reports harmless junk between markers as an error; many cameras write it.
bool isHarmlessDecoderMessage(const std::string& message) {
    return message.find("extraneous bytes before marker") != std::string::npos;
}

// Whether a decoder library's message says that it ran out of memory
// (libjpeg's "Insufficient memory (case 4)", libpng's and libtiff's "Out of
// memory", libheif's "Memory allocation error", a failed allocation of the
// image library): the file may be sound, the memory was short.
bool saysOutOfMemory(std::string message) {
    std::transform(message.begin(), message.end(), message.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const kPhrases[] = {
        "out of memory",      "insufficient memory", "not enough memory", "unsufficient memory", "memory allocation",
        "memory exhausted",   "cannot allocate",     "can't allocate",    "could not allocate",  "couldn't allocate",
        "unable to allocate", "failed to allocate",  "bad_alloc",         "no space for"};
    for (const char* phrase : kPhrases)
        if (message.find(phrase) != std::string::npos) return true;
    return false;
}

// The failure of a decoder that ran out of memory, with its own words in the log.
Error outOfMemorySaying(const std::string& message) {
    VX_LOG_ERROR("The decoder ran out of memory: %s", oneLine(message).c_str());
    return DecoderProcess::outOfMemory();
}

}  // namespace

struct ImageDecoder::Impl {
    std::string path;                      // file the decoder reads
    const std::uint8_t* data = nullptr;    // bytes in memory, when made from data
    std::size_t size = 0;
    std::unique_ptr<OIIO::Filesystem::IOMemReader> proxy;
    // A file whose XMP packet is beyond the limits, with the packet blanked:
    // what data and proxy read instead of the file, in the named format.
    std::vector<std::uint8_t> blankedFile;
    std::string blankedFormat;
    // A format whose metadata reader parses XMP where no walker looks: not opened.
    bool unknownXMP = false;
    bool ownsTemporaryFile = false;
    std::unique_ptr<ImageInput> input;
    ImageSpec spec;
    std::optional<std::string> type;
    RawProbe raw;
    // HEIF files are read by libheif: depth, profile, EXIF items and pixels.
    std::unique_ptr<HEIFDecoder> heif;
    // The file's own metadata blocks (ImageMetadataReader), read once.
    Dictionary metadata;
    // A profile the image library does not report: a WebP file's ICCP chunk.
    std::shared_ptr<const Bytes> containerProfile;

    std::shared_ptr<const Bytes> profile() const;

    ~Impl() {
        input.reset();
        if (ownsTemporaryFile) ::unlink(path.c_str());
    }

    static ImageSpec config() {
        ImageSpec config;
        // The stored alpha is kept as it is; the image model ignores it anyway.
        config.attribute("oiio:UnassociatedAlpha", 1);
        return config;
    }

    // The image library parses a file's XMP as it opens it, at a cost that
    // grows as the square of the properties a node holds: a file with a packet
    // beyond the limits is read from a copy with the packet blanked, where the
    // library's reader for it reads through a proxy.
    void readWithoutRefusedXMP() {
        const MappedFile file(path);
        unknownXMP = XMPBlocks::hasUnknownXMP(file.bytes());
        blankedFile = XMPPacket::withRefusedPacketsBlanked(file.bytes().data(), file.bytes().size());
        if (blankedFile.empty()) return;
        // The reader the bytes call for, as the library would find it when
        // the name's extension is not the file's own.
        const std::string ext = sniffFormat(blankedFile.data(), blankedFile.size());
        auto probe = ImageInput::create(ext.empty() ? path : ext);
        if (!probe || !probe->supports("ioproxy")) {
            blankedFile.clear();
            return;
        }
        blankedFormat = probe->format_name();
        data = blankedFile.data();
        size = blankedFile.size();
        proxy = std::make_unique<OIIO::Filesystem::IOMemReader>(blankedFile.data(), blankedFile.size());
    }

    // The file, or the blanked copy through `reader`. The library forgets a
    // proxy handed to its open() beside a configuration; one set on the
    // reader itself holds.
    std::unique_ptr<ImageInput> openInput(const ImageSpec& cfg, OIIO::Filesystem::IOProxy* reader) const {
        if (blankedFormat.empty()) return ImageInput::open(path, &cfg, reader);
        auto in = ImageInput::create(blankedFormat);
        ImageSpec opened;
        if (!in || !in->set_ioproxy(reader) || !in->open(path, opened, cfg)) return nullptr;
        return in;
    }

    bool open() {
        // The image library's parallel strip decoder reads past the data of a
        // truncated TIFF (a crash on damaged files); the serial path checks
        // every strip against what the file holds.
        static const bool serialTiffStrips = OIIO::attribute("tiff:multithread", 0);
        (void)serialTiffStrips;
        input = openInput(config(), proxy.get());
        if (!input) return false;
        spec = input->spec();
        return true;
    }

    Result<Bitmap> decode(int reducedTo, const Allocator& allocate) const;
    Result<Bitmap> decodeCMYKJPEG(int reducedTo, const Allocator& allocate) const;
    Result<Bitmap> decodeCMYKTIFF(int reducedTo, const Allocator& allocate) const;
    Result<Bitmap> decodeHEIF(int reducedTo, const Allocator& allocate) const;
    // A damaged profile is said and left out: profile() gives none.
    void leaveOutDamagedProfile();
    bool profileLeftOut = false;
    // The HEIF reader and the metadata blocks, once the image library has
    // recognised the file.
    void readMore();
};

namespace {
Error unknownXMPError() {
    VX_LOG_WARNING("The file's format keeps XMP where the program does not look for it; it is not opened");
    return Error(kVXErrorDomain, kErrorUnsupported, "The file's format keeps XMP where the program does not look.");
}
}  // namespace

ImageDecoder::ImageDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ImageDecoder::~ImageDecoder() = default;

Result<std::unique_ptr<ImageDecoder>> ImageDecoder::openURL(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->readWithoutRefusedXMP();
    if (impl->unknownXMP) return unknownXMPError();
    if (!impl->open()) {
        const std::string message = oneLine(OIIO::geterror());
        if (saysOutOfMemory(message)) return outOfMemorySaying(message);
        VX_LOG_WARNING("No decoder reads \"%s\": %s", path.c_str(), message.c_str());
        return Error(kVXErrorDomain, kErrorUnsupported, "No decoder reads the file.");
    }
    const std::string format = impl->input->format_name();
    impl->type = TypeIdentifiers::forFormat(format, extensionOf(path));
    if (format == "raw") impl->raw = probeRaw(path, nullptr, 0);
    impl->readMore();
    impl->leaveOutDamagedProfile();
    return std::unique_ptr<ImageDecoder>(new ImageDecoder(std::move(impl)));
}

Result<std::unique_ptr<ImageDecoder>> ImageDecoder::openData(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return Error(kVXErrorDomain, kErrorUnsupported, "There are no bytes to decode.");
    if (XMPBlocks::hasUnknownXMP(ByteReader(data, size))) return unknownXMPError();
    auto impl = std::make_unique<Impl>();
    // Whatever reads the bytes from here on (the image library through a
    // copy, the metadata reader) sees no packet beyond the limits.
    impl->blankedFile = XMPPacket::withRefusedPacketsBlanked(data, size);
    if (!impl->blankedFile.empty()) data = impl->blankedFile.data(), size = impl->blankedFile.size();
    impl->data = data;
    impl->size = size;
    std::string ext = sniffFormat(data, size);
    if (ext.empty() || ext == "tif") {
        // Camera RAW files of most makers are TIFF containers: whatever the
        // RAW decoder opens is a RAW file, as when it is opened by its path.
        RawProbe probe = probeRaw({}, data, size);
        if (probe.opened) {
            impl->raw = probe;
            ext = probe.isDNG ? "dng" : "raw";
        }
    }
    bool viaProxy = false;
    if (!ext.empty() && impl->raw.opened == false) {
        auto probe = ImageInput::create("x." + ext);
        viaProxy = probe && probe->supports("ioproxy");
    }
    if (viaProxy) {
        impl->path = "memory." + ext;
        impl->proxy = std::make_unique<OIIO::Filesystem::IOMemReader>(const_cast<std::uint8_t*>(data), size);
    } else {
        // Decoders that read only files get a private temporary copy.
        std::string templ = (std::filesystem::temp_directory_path() / (temporaryCopyPrefix() + "XXXXXX")).string();
        if (!ext.empty()) templ += "." + ext;
        int fd = ::mkstemps(templ.data(), ext.empty() ? 0 : int(ext.size() + 1));
        if (fd < 0) {
            VX_LOG_ERROR("Cannot create a temporary file for decoding: %s", std::strerror(errno));
            return Error(kVXErrorDomain, kErrorWriteFailed, "No temporary file for decoding.");
        }
        impl->path = templ;
        impl->ownsTemporaryFile = true;
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fd);
        if (done != size) {
            VX_LOG_ERROR("Cannot write a temporary file for decoding");
            return Error(kVXErrorDomain, kErrorWriteFailed, "No temporary file for decoding.");
        }
    }
    if (!impl->open()) {
        const std::string message = oneLine(OIIO::geterror());
        if (saysOutOfMemory(message)) return outOfMemorySaying(message);
        VX_LOG_WARNING("No decoder reads the image data: %s", message.c_str());
        return Error(kVXErrorDomain, kErrorUnsupported, "No decoder reads the data.");
    }
    const std::string format = impl->input->format_name();
    impl->type = TypeIdentifiers::forFormat(format, ext == "tif" || ext == "jpg" ? std::string() : ext);
    impl->readMore();
    impl->leaveOutDamagedProfile();
    return std::unique_ptr<ImageDecoder>(new ImageDecoder(std::move(impl)));
}

void ImageDecoder::setTemporaryCopyPrefix(const std::string& prefix) {
    // Only a plain name: the copy stays in the temporary folder.
    if (!prefix.empty() && prefix.find('/') == std::string::npos) temporaryCopyPrefix() = prefix;
}

const std::optional<std::string>& ImageDecoder::type() const { return impl_->type; }

namespace {
std::shared_ptr<const Bytes> iccProfileOf(const ImageSpec& spec) {
    const OIIO::ParamValue* p = spec.find_attribute("ICCProfile");
    if (!p || p->type().basetype != TypeDesc::UINT8) return nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(p->data());
    const std::size_t n = p->type().size() * std::size_t(p->nvalues());
    if (n == 0) return nullptr;
    return std::make_shared<const Bytes>(bytes, bytes + n);
}

// The ICCP chunk of a WebP file, which the image library does not report.
std::shared_ptr<const Bytes> webpProfile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::optional<MappedFile> file;
    if (!data) file.emplace(path);
    Bytes profile = WebPChunks::iccProfile(file ? file->bytes() : ByteReader(data, size));
    if (profile.empty()) return nullptr;
    return std::make_shared<const Bytes>(std::move(profile));
}
}  // namespace

std::shared_ptr<const Bytes> ImageDecoder::Impl::profile() const {
    if (profileLeftOut) return nullptr;
    if (heif) return heif->iccProfile();
    if (auto own = iccProfileOf(spec)) return own;
    return containerProfile;
}

std::shared_ptr<const Bytes> ImageDecoder::iccProfile() const { return impl_->profile(); }

void ImageDecoder::Impl::readMore() {
    if (std::string(input->format_name()) == "webp") containerProfile = webpProfile(path, proxy ? data : nullptr, size);
    if (std::string(input->format_name()) == "heif") {
        auto opened = HEIFDecoder::openURL(path);
        if (opened) {
            heif = std::move(*opened);
            heif->addMetadata(metadata);
        } else {
            VX_LOG_WARNING("The HEIF reader does not open the file; reading it at 8 bits without its colours");
        }
    }
    // Bytes in memory are read from there, a file (or our copy of the bytes) by its path.
    if (!heif) {
        // Both roads screened the bytes for refused XMP as they opened.
        if (data && proxy)
            ImageMetadataReader::readData(data, size, metadata, true);
        else
            ImageMetadataReader::readFile(path, metadata, true);
    }
}

std::vector<std::pair<std::string, std::vector<std::string>>> ImageDecoder::formatExtensions() {
    // "format:ext,ext;format:ext,..."
    std::vector<std::pair<std::string, std::vector<std::string>>> formats;
    const std::string list = OIIO::get_string_attribute("extension_list");
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(';', at);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        std::vector<std::string> extensions;
        std::size_t from = colon + 1;
        while (from < entry.size()) {
            std::size_t comma = entry.find(',', from);
            if (comma == std::string::npos) comma = entry.size();
            std::string extension = entry.substr(from, comma - from);
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (!extension.empty()) extensions.push_back(std::move(extension));
            from = comma + 1;
        }
        formats.emplace_back(entry.substr(0, colon), std::move(extensions));
    }
    return formats;
}

std::uint64_t ImageDecoder::decodedByteCount() const {
    if (const HEIFDecoder* heif = impl_->heif.get())
        return std::uint64_t(heif->width()) * heif->height() * (heif->hasAlpha() ? 4 : 3) *
               (heif->bitsPerSample() > 8 ? 2 : 1);
    const ImageSpec& s = impl_->spec;
    const std::uint64_t sample = s.format.size() <= 1 ? 1 : s.format.size() <= 2 ? 2 : 4;
    return std::uint64_t(std::max(s.width, 0)) * std::uint64_t(std::max(s.height, 0)) *
           std::uint64_t(std::max(s.nchannels, 0)) * sample;
}

void ImageDecoder::Impl::leaveOutDamagedProfile() {
    // A damaged profile costs the profile alone: no colour engine reads it,
    // and the photo is shown as sRGB.
    if (auto icc = profile(); icc && !ProfileBlocks::isIntact(ByteReader(*icc))) {
        VX_LOG_NOTICE("%s (it holds less than it claims, %zu bytes)", ProfileBlocks::kLeftOut, icc->size());
        profileLeftOut = true;
    }
}

namespace {
// Adds the entries of `more` that `into` lacks, within sub-dictionaries too.
void mergeMissing(Dictionary& into, const Dictionary& more) {
    for (const auto& [key, value] : more) {
        Value* existing = into.find(key);
        if (!existing)
            into.set(key, value);
        else if (existing->dictionary() && value.dictionary())
            mergeMissing(*existing->dictionary(), *value.dictionary());
    }
}

// The file's own EXIF values over the RAW decoder's: those fill only what
// the EXIF block does not say.
void mergeExifFirst(Dictionary& into, const Dictionary& exif, bool withOrientation) {
    for (const char* key : {kImagePropertyTIFFDictionary, kImagePropertyExifDictionary, kImagePropertyGPSDictionary}) {
        const Value* found = exif.find(key);
        if (!found || !found->dictionary()) continue;
        Value* target = into.find(key);
        if (!target || !target->dictionary()) {
            into.set(key, Value(Dictionary{}));
            target = into.find(key);
        }
        for (const auto& [name, value] : *found->dictionary()) {
            if (name == kImagePropertyTIFFOrientation && !withOrientation) continue;
            target->dictionary()->set(name, value);
        }
    }
    if (const Value* orientation = exif.find(kImagePropertyOrientation); orientation && withOrientation)
        into.set(kImagePropertyOrientation, *orientation);
    mergeMissing(into, exif);
}
// The RAW decoder's values, as the image library's attributes of a camera
// RAW file hold them.
void rawDecoderValues(const ImageSpec& spec, Dictionary& top, Dictionary& tiff, Dictionary& exif, Dictionary& gps) {
    for (const auto& p : spec.extra_attribs) {
        const std::string name = p.name().string();
        if (name == "Orientation") {
            const int orientation = p.get_int();
            top.set(kImagePropertyOrientation, Value(orientation));
            tiff.set(kImagePropertyTIFFOrientation, Value(orientation));
        } else if (name == "ExposureTime" || name == "FNumber") {
            exif.set(name, valueOf(p));
        } else if (name.rfind("Exif:", 0) == 0) {
            std::string key = name.substr(5);
            Value v = valueOf(p);
            if (key == "PhotographicSensitivity" || key == "ISOSpeedRatings") {
                if (!v.isArray()) v = Value(Array{v});
                exif.set(kImagePropertyExifISOSpeedRatings, std::move(v));
            } else if (!v.isNull()) {
                exif.set(std::move(key), std::move(v));
            }
        } else if (name.rfind("GPS:", 0) == 0) {
            Value v = valueOf(p);
            if (!v.isNull()) gps.set(name.substr(4), std::move(v));
        } else if (std::find(std::begin(kTIFFKeys), std::end(kTIFFKeys), name) != std::end(kTIFFKeys)) {
            Value v = valueOf(p);
            if (!v.isNull()) tiff.set(name, std::move(v));
        }
    }
}

// The resolution a file's own header states (a BMP's, a TGA's), where the
// image library reads no XMP into those names; the metadata blocks give the
// resolution of the files it does (JPEG, TIFF, PNG, PSD).
void containerResolution(const ImageInput& input, const ImageSpec& spec, Dictionary& tiff) {
    const std::string format = input.format_name();
    if (format == "jpeg" || format == "tiff" || format == "png" || format == "psd") return;
    for (const char* name : {"XResolution", "YResolution", "ResolutionUnit"})
        if (const OIIO::ParamValue* p = spec.find_attribute(name)) {
            Value v = valueOf(*p);
            if (!v.isNull()) tiff.set(name, std::move(v));
        }
}

// A PNG's text chunks that name the camera and the work ("Make", "Model"),
// as a PNG encoder writes them; read by the image library under the same
// names as XMP, so taken only from a file without XMP. The EXIF block's
// values come over them.
void pngTextValues(const ImageInput& input, const ImageSpec& spec, const Dictionary& blocks, Dictionary& tiff) {
    if (std::string(input.format_name()) != "png" || blocks.contains(kImagePropertyXMPPacket)) return;
    for (const char* name : {"Make", "Model", "Software", "DateTime", "Artist", "Copyright", "ImageDescription",
                             "HostComputer"})
        if (const OIIO::ParamValue* p = spec.find_attribute(name)) {
            Value v = valueOf(*p);
            if (!v.isNull()) tiff.set(name, std::move(v));
        }
}

}  // namespace

Dictionary ImageDecoder::properties() const {
    const ImageSpec& spec = impl_->spec;
    Dictionary top, tiff, exif, gps;
    const bool isRaw = impl_->raw.opened;
    top.set(kImagePropertyPixelWidth, Value(isRaw ? impl_->raw.width : spec.width));
    top.set(kImagePropertyPixelHeight, Value(isRaw ? impl_->raw.height : spec.height));
    int depth = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
    top.set(kImagePropertyDepth, Value(depth));
    const std::string format = impl_->input->format_name();
    const Bitmap::ColorModel model = colorModelOf(spec, format);
    top.set(kImagePropertyColorModel, Value(colorModelName(model)));
    if (alphaChannelOf(spec, format) >= 0) top.set(kImagePropertyHasAlpha, Value(true));
    if (auto icc = iccProfile()) {
        if (auto space = ColorSpace::withICCProfile(icc); space && !space->description().empty())
            top.set(kImagePropertyProfileName, Value(space->description()));
    }
    // The image library also reads XMP into EXIF's names (a creation date
    // as the time of change, a title as the artist): EXIF-named values come
    // from the EXIF block (the metadata blocks below) and, for a camera RAW
    // file, from the RAW decoder, which the library's attributes then are.
    if (isRaw) {
        rawDecoderValues(spec, top, tiff, exif, gps);
    } else {
        containerResolution(*impl_->input, spec, tiff);
        pngTextValues(*impl_->input, spec, impl_->metadata, tiff);
    }
    if (!tiff.empty()) top.set(kImagePropertyTIFFDictionary, Value(std::move(tiff)));
    if (!exif.empty()) top.set(kImagePropertyExifDictionary, Value(std::move(exif)));
    if (!gps.empty()) top.set(kImagePropertyGPSDictionary, Value(std::move(gps)));
    // A camera RAW file's orientation is the RAW decoder's, which reads the maker's own tags too.
    mergeExifFirst(top, impl_->metadata, !isRaw);
    if (const HEIFDecoder* heif = impl_->heif.get()) {
        // libheif's picture, already turned as the file's boxes say.
        top.set(kImagePropertyPixelWidth, Value(static_cast<long long>(heif->width())));
        top.set(kImagePropertyPixelHeight, Value(static_cast<long long>(heif->height())));
        top.set(kImagePropertyDepth, Value(heif->bitsPerSample()));
        top.set(kImagePropertyColorModel, Value(colorModelName(Bitmap::ColorModel::RGB)));
        if (auto icc = impl_->profile(); icc && !heif->hasAlpha())
            if (auto space = ColorSpace::withICCProfile(icc); space && space->model() == ColorSpace::Model::Gray)
                top.set(kImagePropertyColorModel, Value(colorModelName(Bitmap::ColorModel::Gray)));
        if (heif->hasAlpha())
            top.set(kImagePropertyHasAlpha, Value(true));
        else
            top.remove(kImagePropertyHasAlpha);
        top.remove(kImagePropertyOrientation);
        if (Value* t = top.find(kImagePropertyTIFFDictionary); t && t->dictionary())
            t->dictionary()->remove(kImagePropertyTIFFOrientation);
        top.remove(kImagePropertyProfileName);
        if (auto icc = impl_->profile()) {
            if (auto space = ColorSpace::withICCProfile(icc); space && !space->description().empty())
                top.set(kImagePropertyProfileName, Value(space->description()));
        }
    }
    return top;
}

namespace {

// A reduced copy whose longer side is maxPixelSize, its pixels from `allocate`.
Result<Bitmap> reduceBitmap(const Bitmap& bitmap, int maxPixelSize, TypeDesc readType, const ImageDecoder::Allocator& allocate) {
    const int channels = int(bitmap.samplesPerPixel());
    const double scale = double(maxPixelSize) / double(std::max(bitmap.width, bitmap.height));
    const int tw = std::max(1, int(std::lround(double(bitmap.width) * scale)));
    const int th = std::max(1, int(std::lround(double(bitmap.height) * scale)));
    ImageSpec from(int(bitmap.width), int(bitmap.height), channels, readType);
    OIIO::ImageBuf src(from, bitmap.data.get());
    ImageSpec to(tw, th, channels, readType);
    Bitmap small;
    small.bitsPerComponent = bitmap.bitsPerComponent;
    small.bitsPerPixel = bitmap.bitsPerPixel;
    small.alphaInfo = bitmap.alphaInfo;
    small.floatComponents = bitmap.floatComponents;
    small.colorModel = bitmap.colorModel;
    small.colorSpace = bitmap.colorSpace;
    small.width = std::size_t(tw);
    small.height = std::size_t(th);
    small.bytesPerRow = small.width * small.bitsPerPixel / 8;
    small.data = allocate(small.byteCount());
    if (!small.data) return DecoderProcess::outOfMemory();
    OIIO::ImageBuf dst(to, small.data.get());
    if (!OIIO::ImageBufAlgo::resize(dst, src))
        return Error(kVXErrorDomain, kErrorReadFailed, "The thumbnail cannot be made: " + dst.geterror());
    return small;
}

Bitmap::Data mallocated(std::size_t bytes) {
    return Bitmap::Data(static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1)));
}

// Untagged sources are taken as sRGB; a profile of another model than the
// pixels is ignored.
void assignColorSpace(Bitmap& bitmap, std::shared_ptr<const Bytes> profile) {
    if (bitmap.colorModel != Bitmap::ColorModel::Gray && bitmap.colorModel != Bitmap::ColorModel::RGB) return;
    const auto wanted = bitmap.colorModel == Bitmap::ColorModel::Gray ? ColorSpace::Model::Gray : ColorSpace::Model::RGB;
    if (auto icc = std::move(profile)) {
        auto space = ColorSpace::withICCProfile(std::move(icc));
        if (space && space->model() == wanted)
            bitmap.colorSpace = std::move(space);
        else
            VX_LOG_WARNING("The embedded colour profile does not fit the image; taking it as sRGB");
    }
    if (!bitmap.colorSpace)
        bitmap.colorSpace = wanted == ColorSpace::Model::Gray ? ColorSpace::greySRGB() : ColorSpace::sRGB();
}
}  // namespace

Result<Bitmap> ImageDecoder::Impl::decodeCMYKJPEG(int maxPixelSize, const Allocator& allocate) const {
    const bool reduced = maxPixelSize > 0 && std::max(spec.width, spec.height) > maxPixelSize;
    Result<Bitmap> bitmap = Error();
    if (data) {
        bitmap = CMYKJPEGDecoder::decode(data, size, reduced ? Allocator(mallocated) : allocate);
    } else {
        auto bytes = FileSystem::readFile(path);
        if (!bytes) return bytes.error();
        bitmap = CMYKJPEGDecoder::decode(bytes->data(), bytes->size(), reduced ? Allocator(mallocated) : allocate);
    }
    if (!bitmap || !reduced) return bitmap;
    return reduceBitmap(*bitmap, maxPixelSize, TypeDesc::UINT16, allocate);
}

// A grey profile describes one channel: libheif's RGB of a grey image
// (three equal channels) becomes that channel.
static Result<Bitmap> greyFromRGB(const Bitmap& rgb, const ImageDecoder::Allocator& allocate) {
    Bitmap grey;
    grey.width = rgb.width;
    grey.height = rgb.height;
    grey.bitsPerComponent = rgb.bitsPerComponent;
    grey.bitsPerPixel = rgb.bitsPerComponent;
    grey.bytesPerRow = grey.width * grey.bitsPerPixel / 8;
    grey.colorModel = Bitmap::ColorModel::Gray;
    grey.data = allocate(grey.byteCount());
    if (!grey.data) return DecoderProcess::outOfMemory();
    const std::size_t sample = rgb.bitsPerComponent / 8, pixel = rgb.bitsPerPixel / 8;
    for (std::size_t y = 0; y < rgb.height; ++y) {
        const std::uint8_t* in = rgb.data.get() + y * rgb.bytesPerRow;
        std::uint8_t* out = grey.data.get() + y * grey.bytesPerRow;
        for (std::size_t x = 0; x < rgb.width; ++x) std::memcpy(out + x * sample, in + x * pixel, sample);
    }
    return grey;
}

Result<Bitmap> ImageDecoder::Impl::decodeHEIF(int maxPixelSize, const Allocator& allocate) const {
    const bool reduced = maxPixelSize > 0 && std::max(heif->width(), heif->height()) > std::size_t(maxPixelSize);
    if (std::uint64_t(heif->width()) * heif->height() > kMaxDecodedPixels)
        return Error(kVXErrorDomain, kErrorTooLarge, "The image is too large.");
    std::shared_ptr<const ColorSpace> space;
    if (auto icc = profile()) space = ColorSpace::withICCProfile(std::move(icc));
    const bool grey = space && space->model() == ColorSpace::Model::Gray && !heif->hasAlpha();
    auto bitmap = heif->decode(reduced || grey ? Allocator(mallocated) : allocate);
    if (!bitmap) return bitmap;
    if (grey) {
        bitmap = greyFromRGB(*bitmap, reduced ? Allocator(mallocated) : allocate);
        if (!bitmap) return bitmap;
        bitmap->colorSpace = std::move(space);
    } else if (space && space->model() == ColorSpace::Model::RGB) {
        bitmap->colorSpace = std::move(space);
    } else if (space) {
        VX_LOG_WARNING("The embedded colour profile does not fit the image; taking it as sRGB");
    }
    if (!bitmap->colorSpace) bitmap->colorSpace = ColorSpace::sRGB();
    if (!reduced) return bitmap;
    return reduceBitmap(*bitmap, maxPixelSize, bitmap->bitsPerComponent == 16 ? TypeDesc::UINT16 : TypeDesc::UINT8,
                        allocate);
}

// CMYK TIFFs as the CMYK JPEGs: the inks through the embedded CMYK profile
// into Adobe RGB (1998), or the plain ink conversion into sRGB. The image
// library is asked for the inks themselves (its own conversion knows no
// profile); ink 0 is no ink, as TIFF stores it.
Result<Bitmap> ImageDecoder::Impl::decodeCMYKTIFF(int maxPixelSize, const Allocator& allocate) const {
    ImageSpec cfg = config();
    cfg.attribute("oiio:RawColor", 1);
    std::unique_ptr<OIIO::Filesystem::IOMemReader> ownProxy;
    if (data && proxy)
        ownProxy = std::make_unique<OIIO::Filesystem::IOMemReader>(const_cast<std::uint8_t*>(data), size);
    auto inks = openInput(cfg, ownProxy.get());
    if (!inks) return Error(kVXErrorDomain, kErrorCorruptData, "The image data is damaged: " + OIIO::geterror());
    const ImageSpec& s = inks->spec();
    // The first four channels are the inks (the library names the fourth alpha).
    if (s.nchannels < 4 || s.width != spec.width || s.height != spec.height)
        return Error(kVXErrorDomain, kErrorUnsupported, "The CMYK image has no four inks.");
    const bool deep = s.format.size() > 1;
    const TypeDesc inkType = deep ? TypeDesc::UINT16 : TypeDesc::UINT8;
    const std::size_t width = std::size_t(s.width), height = std::size_t(s.height);

    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerComponent = 16;
    bitmap.bitsPerPixel = 48;
    bitmap.bytesPerRow = width * 6;
    bitmap.colorModel = Bitmap::ColorModel::RGB;
    const std::optional<ColorTransform> transform =
        CMYKJPEGDecoder::inkTransform(profile(), deep ? SampleType::UInt16 : SampleType::UInt8, bitmap);
    const bool reduced = maxPixelSize > 0 && std::max(width, height) > std::size_t(maxPixelSize);
    bitmap.data = reduced ? mallocated(bitmap.byteCount()) : allocate(bitmap.byteCount());
    if (!bitmap.data) return DecoderProcess::outOfMemory();

    const std::size_t inkBytes = inkType.size();
    std::vector<std::uint8_t> all(width * height * 4 * inkBytes);
    inks->geterror();
    if (!inks->read_image(0, 0, 0, 4, inkType, all.data()) || !inks->geterror().empty())
        return Error(kVXErrorDomain, kErrorCorruptData, "The image data is damaged or incomplete.");
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = all.data() + y * width * 4 * inkBytes;
        auto* rgb = reinterpret_cast<std::uint16_t*>(bitmap.data.get() + y * bitmap.bytesPerRow);
        if (transform) {
            transform->apply(row, rgb, width);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            double ink[4];
            for (int c = 0; c < 4; ++c)
                ink[c] = deep ? reinterpret_cast<const std::uint16_t*>(row)[x * 4 + std::size_t(c)] / 65535.0
                              : row[x * 4 + std::size_t(c)] / 255.0;
            for (int c = 0; c < 3; ++c)
                rgb[x * 3 + std::size_t(c)] = std::uint16_t(std::lround((1.0 - ink[c]) * (1.0 - ink[3]) * 65535.0));
        }
    }
    if (!reduced) return bitmap;
    return reduceBitmap(bitmap, maxPixelSize, TypeDesc::UINT16, allocate);
}

Result<Bitmap> ImageDecoder::Impl::decode(int maxPixelSize, const Allocator& allocate) const {
    const ImageSpec& s = spec;
    Bitmap bitmap;
    const std::string format = input->format_name();
    bitmap.colorModel = colorModelOf(s, format);
    if (s.width <= 0 || s.height <= 0 || s.nchannels <= 0)
        return Error(kVXErrorDomain, kErrorCorruptData, "The image has no pixels.");
    if (std::uint64_t(s.width) * std::uint64_t(s.height) > kMaxDecodedPixels) {
        VX_LOG_ERROR("The image declares %d x %d pixels, more than %llu", s.width, s.height,
                     (unsigned long long)kMaxDecodedPixels);
        return Error(kVXErrorDomain, kErrorTooLarge, "The image is too large.");
    }
    if (heif) return decodeHEIF(maxPixelSize, allocate);
    // The image library's own CMYK conversion knows no profile.
    if (bitmap.colorModel == Bitmap::ColorModel::CMYK && input->format_name() == std::string("jpeg"))
        return decodeCMYKJPEG(maxPixelSize, allocate);
    if (bitmap.colorModel == Bitmap::ColorModel::CMYK && input->format_name() == std::string("tiff"))
        return decodeCMYKTIFF(maxPixelSize, allocate);
    TypeDesc readType = TypeDesc::UINT8;
    switch (s.format.basetype) {
    case TypeDesc::UINT8:
    case TypeDesc::INT8: readType = TypeDesc::UINT8; break;
    case TypeDesc::UINT16:
    case TypeDesc::INT16: readType = TypeDesc::UINT16; break;
    default: readType = TypeDesc::FLOAT; break;
    }
    bitmap.width = std::size_t(s.width);
    bitmap.height = std::size_t(s.height);
    bitmap.bitsPerComponent = readType.size() * 8;
    bitmap.floatComponents = readType == TypeDesc::FLOAT;
    bitmap.bitsPerPixel = bitmap.bitsPerComponent * std::size_t(s.nchannels);
    bitmap.bytesPerRow = bitmap.width * bitmap.bitsPerPixel / 8;
    // A Photoshop file's transparency is stored unassociated, and the
    // library leaves it so where it does not name it.
    const int alpha = alphaChannelOf(s, format);
    if (alpha >= 0)
        bitmap.alphaInfo = alpha != s.alpha_channel || s.get_int_attribute("oiio:UnassociatedAlpha", 0)
                               ? kAlphaLast
                               : kAlphaPremultipliedLast;
    // Channels beyond the colours and the transparency come after them; the
    // image takes the colours alone.
    const int colours = bitmap.colorModel == Bitmap::ColorModel::Gray ? 1 : 3;
    if (const int extra = s.nchannels - colours - (alpha >= 0 ? 1 : 0);
        extra > 0 && (bitmap.colorModel == Bitmap::ColorModel::Gray || bitmap.colorModel == Bitmap::ColorModel::RGB))
        VX_LOG_NOTICE("The image's %d extra channel%s (beside its %s%s) %s left out", extra, extra == 1 ? "" : "s",
                      colours == 1 ? "grey" : "colours", alpha >= 0 ? " and transparency" : "",
                      extra == 1 ? "is" : "are");
    const bool reduced = maxPixelSize > 0 && std::max(bitmap.width, bitmap.height) > std::size_t(maxPixelSize);
    if (bitmap.bytesPerRow / bitmap.width != bitmap.bitsPerPixel / 8 || bitmap.bytesPerRow > SIZE_MAX / bitmap.height)
        return Error(kVXErrorDomain, kErrorTooLarge, "The image is too large to decode.");
    if (reduced)
        bitmap.allocate();
    else
        bitmap.data = allocate(bitmap.byteCount());
    if (!bitmap.data) return DecoderProcess::outOfMemory();

    input->geterror();  // start from a clean error state
    bool ok = input->read_image(0, 0, 0, s.nchannels, readType, bitmap.data.get());
    std::string message = input->geterror();
    if (!ok || (!message.empty() && !isHarmlessDecoderMessage(message))) {
        if (message.empty()) message = "the decoder stopped";
        message = oneLine(message);
        return Error(kVXErrorDomain, kErrorCorruptData, "The image data is damaged or incomplete: " + message);
    }

    assignColorSpace(bitmap, profile());

    if (reduced) return reduceBitmap(bitmap, maxPixelSize, readType, allocate);
    return bitmap;
}

namespace {
// A decode that failed for want of memory says so, whichever decoder said it
// (the image library, the CMYK JPEG reader, libheif, the reduced decoders).
Result<Bitmap> namingMemory(Result<Bitmap> decoded) {
    if (decoded || decoded.error().code() == kErrorTooLarge || !saysOutOfMemory(decoded.error().localizedDescription()))
        return decoded;
    return outOfMemorySaying(decoded.error().localizedDescription());
}
}  // namespace

Result<Bitmap> ImageDecoder::decode(std::size_t maxPixelSize, const Allocator& allocate) const {
    return namingMemory(impl_->decode(int(std::min<std::size_t>(maxPixelSize, 1u << 30)), allocate));
}

Result<Bitmap> ImageDecoder::decodeReduced(std::size_t minimumSide, const Allocator& allocate) const {
    const Impl& d = *impl_;
    minimumSide = std::clamp<std::size_t>(minimumSide, 1, 1u << 30);
    // Bytes handed over in memory are read from there; a file by its path.
    const std::uint8_t* data = d.data;
    Result<Bitmap> reduced = Error(kVXErrorDomain, kErrorUnsupported, "No reduced decode for this format.");
    if (d.raw.opened)
        reduced = ReducedDecoder::raw(d.path, data, d.size, minimumSide, allocate);
    else if (std::string(d.input->format_name()) == "jpeg")
        reduced = ReducedDecoder::jpeg(d.path, data, d.size, minimumSide, allocate);
    if (!reduced && reduced.error().code() == kErrorUnsupported) return decode(minimumSide, allocate);
    if (reduced) assignColorSpace(*reduced, d.profile());
    return namingMemory(std::move(reduced));
}

}  // namespace vx
