#include "platform/ImageMetadataWriter.h"

#include "platform/ImageMetadataReader.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

namespace vx {

namespace {

// Tags of the first directory that describe the camera and the work, not
// the pixels: the only ones taken from "{TIFF}".
const std::set<std::string, std::less<>> kImageTags = {
    "Make", "Model", "Software", "DateTime", "Artist", "Copyright", "ImageDescription", "HostComputer",
};

// "{Exif}" entries that describe the source's pixels or are opaque blobs.
const std::set<std::string, std::less<>> kSkippedExifTags = {
    "PixelXDimension", "PixelYDimension", "ColorSpace", "MakerNote", "ComponentsConfiguration",
    "CompressedBitsPerPixel", "InteroperabilityIndex", "ExifVersion", "FlashpixVersion",
};

// Tags of the source's EXIF this program writes itself, and tags that
// describe the source's encoded pixels and hold for no other file.
const std::set<std::string, std::less<>> kReplacedExifKeys = {
    "Exif.Image.Orientation",     "Exif.Image.Software",         "Exif.Photo.PixelXDimension",
    "Exif.Photo.PixelYDimension", "Exif.Photo.ColorSpace",       "Exif.Photo.CompressedBitsPerPixel",
    "Exif.Iop.RelatedImageWidth", "Exif.Iop.RelatedImageLength", "Exif.Iop.RelatedImageFileFormat",
};

// The largest payload of a JPEG segment, and what the XMP segment's own
// namespace name leaves of it.
constexpr std::size_t kJPEGSegmentBytes = 65533;
constexpr std::size_t kJPEGXMPBytes = kJPEGSegmentBytes - 29;

void muteLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit is used from more than one thread (export, batch):
        // it takes this lock around its work.
        static std::recursive_mutex xmpLock;
        Exiv2::XmpParser::initialize(
            [](void* lock, bool lockUnlock) {
                auto* m = static_cast<std::recursive_mutex*>(lock);
                if (lockUnlock)
                    m->lock();
                else
                    m->unlock();
            },
            &xmpLock);
    });
}

std::string sizeText(std::size_t bytes) {
    char text[32];
    if (bytes >= 1000000)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1e3);
    return text;
}

// XMP properties that describe the source's pixels, its orientation or a
// thumbnail of it: the written file's own pixels stand instead.
const char* const kStaleXMPPrefixes[] = {
    "Xmp.tiff.Orientation",     "Xmp.tiff.ImageWidth",          "Xmp.tiff.ImageLength",
    "Xmp.tiff.BitsPerSample",   "Xmp.tiff.Compression",         "Xmp.tiff.PhotometricInterpretation",
    "Xmp.tiff.SamplesPerPixel", "Xmp.tiff.PlanarConfiguration", "Xmp.tiff.YCbCr",
    "Xmp.tiff.Software",        "Xmp.exif.PixelXDimension",     "Xmp.exif.PixelYDimension",
    "Xmp.exif.ColorSpace",      "Xmp.xmp.Thumbnails",           "Xmp.photoshop.ICCProfile",
    "Xmp.photoshop.ColorMode"};

bool isStaleXMPKey(const std::string& key) {
    for (const char* prefix : kStaleXMPPrefixes)
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

// Whether the packet's text may name a stale property (its name without the
// namespace, "Orientation"): a packet that cannot is carried as it is, unparsed.
bool mayHoldStaleXMP(const std::string& packet) {
    for (const char* prefix : kStaleXMPPrefixes) {
        const std::string key(prefix);
        if (packet.find(key.substr(key.rfind('.') + 1)) != std::string::npos) return true;
    }
    return false;
}

// The best fraction for v whose terms fit the tag's type: whole values and
// exposure times (1/n) exactly, others by continued fractions.
std::string rationalText(double v, bool isSigned) {
    if (!std::isfinite(v) || (!isSigned && v < 0)) return {};
    const double top = isSigned ? double(INT32_MAX) : double(UINT32_MAX);
    if (std::fabs(v) > top) return {};
    if (v == std::floor(v)) return std::to_string(std::llround(v)) + "/1";
    if (v > 0 && v < 1) {
        const double n = 1.0 / v;
        if (std::fabs(n - std::round(n)) < 1e-9 * n && n <= top) return "1/" + std::to_string(std::llround(n));
    }
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = std::fabs(v);
    for (int i = 0; i < 32; ++i) {
        const double a = std::floor(x);
        const long long p2 = (long long)a * p1 + p0, q2 = (long long)a * q1 + q0;
        if (double(p2) > top || double(q2) > top) break;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        if (std::fabs(double(p1) / double(q1) - std::fabs(v)) <= 1e-12 * std::fabs(v) || x - a < 1e-12) break;
        x = 1.0 / (x - a);
    }
    if (q1 == 0) return {};
    return std::to_string(v < 0 ? -p1 : p1) + "/" + std::to_string(q1);
}

std::string scalarText(const Value& value, Exiv2::TypeId type) {
    switch (type) {
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
        return value.isNumber() ? rationalText(value.toDouble(), type == Exiv2::signedRational) : std::string();
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        if (value.isNumber() || value.isBool()) return std::to_string(value.toInt64());
        return {};
    case Exiv2::asciiString:
    case Exiv2::comment:
        if (const std::string* s = value.string()) return *s;
        return {};
    default: return {};
    }
}

// The value as Exiv2 reads it for a tag of the type; empty when it does not fit.
std::string valueText(const Value& value, Exiv2::TypeId type) {
    if (const Array* items = value.array()) {
        if (items->empty()) return {};
        std::string text;
        for (const Value& item : *items) {
            std::string one = scalarText(item, type);
            if (one.empty()) return {};
            if (!text.empty()) text += ' ';
            text += one;
        }
        return text;
    }
    return scalarText(value, type);
}

void copyTag(Exiv2::ExifData& exif, const std::string& keyName, const Value& value, bool firstOfArray) {
    try {
        Exiv2::ExifKey key(keyName);
        const Exiv2::TypeId type = key.defaultTypeId();
        const Value* source = &value;
        if (firstOfArray && value.array() && !value.array()->empty()) source = &value.array()->front();
        const std::string text = valueText(*source, type);
        if (text.empty()) return;
        Exiv2::Value::AutoPtr converted = Exiv2::Value::create(type);
        if (converted->read(text) != 0) return;
        exif[keyName].setValue(converted.get());
    } catch (const Exiv2::AnyError&) {
        // A name this library has no tag for: nothing to carry over.
    }
}

// The source's EXIF as the dictionary holds it, for a source that gave no block.
Exiv2::ExifData exifFromDictionary(const Dictionary& properties) {
    Exiv2::ExifData exif;
    if (const Value* tiff = properties.find(kImagePropertyTIFFDictionary); tiff && tiff->dictionary())
        for (const auto& [name, value] : *tiff->dictionary())
            if (kImageTags.count(name)) copyTag(exif, "Exif.Image." + name, value, false);
    if (const Value* dict = properties.find(kImagePropertyExifDictionary); dict && dict->dictionary())
        for (const auto& [name, value] : *dict->dictionary()) {
            if (kSkippedExifTags.count(name)) continue;
            // The speed is a list; its first entry is the ISO speed.
            copyTag(exif, "Exif.Photo." + name, value, name == kImagePropertyExifISOSpeedRatings);
        }
    if (const Value* gps = properties.find(kImagePropertyGPSDictionary); gps && gps->dictionary())
        for (const auto& [name, value] : *gps->dictionary()) {
            // The decoder names GPS fields without the tags' "GPS" prefix.
            const std::string tag = name.rfind("GPS", 0) == 0 ? name : "GPS" + name;
            copyTag(exif, "Exif.GPSInfo." + tag, value, false);
        }
    return exif;
}

// The source's EXIF tags that go into the file: its block as read, or its dictionary.
Exiv2::ExifData sourceExif(const Dictionary& properties) {
    const Value* block = properties.find(kImagePropertyExifBlock);
    if (!block || !block->data() || block->data()->empty()) return exifFromDictionary(properties);
    Exiv2::ExifData read, carried;
    try {
        Exiv2::ExifParser::decode(read, block->data()->data(), std::uint32_t(block->data()->size()));
    } catch (const Exiv2::AnyError& e) {
        VX_LOG_WARNING("The source's EXIF block cannot be read again: %s", e.what());
        return exifFromDictionary(properties);
    }
    for (const Exiv2::Exifdatum& datum : read)
        if (ImageMetadataReader::isCarriedExifKey(datum.key()) && !kReplacedExifKeys.count(datum.key()))
            carried.add(datum);
    return carried;
}

// The source's XMP packet as it goes into a file: without the properties of
// the source's pixels, or as it was when it names none of them. Empty when
// there is none or it cannot be read.
std::string sourceXMP(const Dictionary& properties) {
    const Value* xmp = properties.find(kImagePropertyXMPPacket);
    if (!xmp || !xmp->string() || xmp->string()->empty()) return {};
    const std::string& packet = *xmp->string();
    if (!mayHoldStaleXMP(packet)) return packet;
    Exiv2::XmpData parsed;
    if (Exiv2::XmpParser::decode(parsed, packet) != 0) {
        VX_LOG_WARNING("The source's XMP packet cannot be read; it is left out");
        return {};
    }
    for (auto it = parsed.begin(); it != parsed.end();) {
        if (isStaleXMPKey(it->key()))
            it = parsed.erase(it);
        else
            ++it;
    }
    if (parsed.empty()) return {};
    std::string out;
    if (Exiv2::XmpParser::encode(out, parsed, Exiv2::XmpParser::useCompactFormat) != 0) return {};
    return out;
}

// What goes into the file, block by block.
struct Blocks {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    std::string xmp;
    bool withExif = true;
};

void writeProgramTags(Exiv2::ExifData& exif, const Dictionary& properties,
                      const ImageMetadataWriter::Written& written) {
    if (const Value* tiff = properties.find(kImagePropertyTIFFDictionary); tiff && tiff->dictionary())
        if (const Value* software = tiff->dictionary()->find(kImagePropertyTIFFSoftware);
            software && software->string() && !software->string()->empty())
            exif["Exif.Image.Software"] = *software->string();
    // The pixels are written as they are to be shown unless the caller says otherwise.
    const Value* orientation = properties.find(kImagePropertyOrientation);
    if (!orientation)
        if (const Value* tiff = properties.find(kImagePropertyTIFFDictionary); tiff && tiff->dictionary())
            orientation = tiff->dictionary()->find(kImagePropertyTIFFOrientation);
    const std::int64_t turn = orientation && orientation->isNumber() ? orientation->toInt64() : 0;
    if (turn >= 1 && turn <= 8) {
        exif["Exif.Image.Orientation"] = std::uint16_t(turn);
    } else if (auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")); found != exif.end()) {
        exif.erase(found);
    }
    if (written.width > 0 && written.height > 0 && written.width <= UINT32_MAX && written.height <= UINT32_MAX) {
        exif["Exif.Photo.PixelXDimension"] = std::uint32_t(written.width);
        exif["Exif.Photo.PixelYDimension"] = std::uint32_t(written.height);
    }
    exif["Exif.Photo.ColorSpace"] = std::uint16_t(written.exifColorSpace);
}

// One attempt at writing the blocks; throws what Exiv2 throws.
Bytes writeBlocks(const Bytes& file, const Blocks& blocks, const Dictionary& properties,
                  const ImageMetadataWriter::Written& written) {
    auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
    if (!image.get()) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "the encoded image");
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    if (blocks.withExif)
        for (const Exiv2::Exifdatum& datum : blocks.exif) {
            if (auto found = exif.findKey(Exiv2::ExifKey(datum.key())); found != exif.end()) exif.erase(found);
            exif.add(datum);
        }
    writeProgramTags(exif, properties, written);
    if (!blocks.iptc.empty()) image->setIptcData(blocks.iptc);
    if (!blocks.xmp.empty()) {
        image->setXmpPacket(blocks.xmp);
        image->writeXmpFromPacket(true);
    }
    if (written.iccProfile && !written.iccProfile->empty() && !image->iccProfileDefined()) {
        Exiv2::DataBuf profile(written.iccProfile->data(), long(written.iccProfile->size()));
        image->setIccProfile(profile);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "the tagged image");
    Bytes tagged(std::size_t(io.size()));
    const long read = tagged.empty() ? 0 : io.read(tagged.data(), long(tagged.size()));
    io.close();
    if (read != long(tagged.size()) || tagged.empty()) throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
    return tagged;
}

std::size_t exifBytes(const Exiv2::ExifData& exif) {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return blob.size();
}

}  // namespace

bool ImageMetadataWriter::canWriteFormat(std::string_view format) {
    return format == "jpeg" || format == "tiff" || format == "png" || format == "jpeg2000" || format == "webp";
}

Status ImageMetadataWriter::write(Bytes& file, const Dictionary& properties, const Written& written) {
    muteLibraryLog();
    Blocks blocks;
    std::string fileType;
    try {
        auto probe = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!probe.get()) return Error(kVXErrorDomain, kErrorWriteFailed, "The encoded image cannot be read back.");
        fileType = probe->mimeType();
    } catch (const Exiv2::AnyError& e) {
        return Error(kVXErrorDomain, kErrorWriteFailed, std::string("The metadata cannot be written: ") + e.what());
    }
    const bool jpeg = fileType == "image/jpeg";
    const std::string kind = jpeg ? "a JPEG file" : "this file";
    auto leaveOut = [&](const char* what, std::size_t bytes, const std::string& why) {
        VX_LOG_NOTICE("The photo's %s (%s) is left out of the result: %s", what, sizeText(bytes).c_str(), why.c_str());
    };

    try {
        blocks.exif = sourceExif(properties);
    } catch (const Exiv2::AnyError& e) {
        VX_LOG_WARNING("The source's EXIF cannot be carried: %s", e.what());
    }
    if (const Value* iptc = properties.find(kImagePropertyIPTCData); iptc && iptc->data() && !iptc->data()->empty()) {
        try {
            if (Exiv2::IptcParser::decode(blocks.iptc, iptc->data()->data(), std::uint32_t(iptc->data()->size())) != 0)
                blocks.iptc.clear();
        } catch (const Exiv2::AnyError&) {
            blocks.iptc.clear();
        }
    }
    const Value* packet = properties.find(kImagePropertyXMPPacket);
    const std::size_t packetBytes = packet && packet->string() ? packet->string()->size() : 0;
    if (jpeg && packetBytes > kJPEGXMPBytes) {
        // Not even read: it cannot get smaller enough by what is taken out.
        leaveOut("XMP packet", packetBytes, "a JPEG file holds 64 KB of XMP");
    } else {
        try {
            blocks.xmp = sourceXMP(properties);
        } catch (const Exiv2::AnyError& e) {
            VX_LOG_WARNING("The source's XMP packet cannot be read: %s", e.what());
        }
        if (jpeg && blocks.xmp.size() > kJPEGXMPBytes) {
            leaveOut("XMP packet", blocks.xmp.size(), "a JPEG file holds 64 KB of XMP");
            blocks.xmp.clear();
        }
    }
    if (jpeg && blocks.withExif && !blocks.exif.empty()) {
        constexpr std::size_t kJPEGExifBytes = kJPEGSegmentBytes - 6;  // after "Exif\0\0"
        if (std::size_t bytes = exifBytes(blocks.exif); bytes > kJPEGExifBytes) {
            // The maker's note is the largest part a camera writes: it goes first.
            const std::size_t before = bytes;
            for (auto it = blocks.exif.begin(); it != blocks.exif.end();) {
                const std::string group = it->groupName();
                if (group == "MakerNote" || it->key() == "Exif.Photo.MakerNote" || Exiv2::ExifTags::isMakerGroup(group))
                    it = blocks.exif.erase(it);
                else
                    ++it;
            }
            bytes = exifBytes(blocks.exif);
            if (bytes < before) leaveOut("maker's note", before - bytes, "a JPEG file holds 64 KB of EXIF");
            if (bytes > kJPEGExifBytes) {
                leaveOut("EXIF block", bytes, "a JPEG file holds 64 KB of EXIF");
                blocks.withExif = false;
            }
        }
    }

    // What the file still refuses is left out block by block, the largest kind first.
    for (;;) {
        try {
            file = writeBlocks(file, blocks, properties, written);
            return {};
        } catch (const Exiv2::AnyError& e) {
            const std::string why = std::string(kind) + " does not take it (" + e.what() + ")";
            if (!blocks.xmp.empty()) {
                leaveOut("XMP packet", blocks.xmp.size(), why);
                blocks.xmp.clear();
            } else if (!blocks.iptc.empty()) {
                leaveOut("IPTC record", Exiv2::IptcParser::encode(blocks.iptc).size_, why);
                blocks.iptc.clear();
            } else if (blocks.withExif && !blocks.exif.empty()) {
                leaveOut("EXIF block", exifBytes(blocks.exif), why);
                blocks.withExif = false;
            } else {
                return Error(kVXErrorDomain, kErrorWriteFailed,
                             std::string("The metadata cannot be written: ") + e.what());
            }
        }
    }
}

}  // namespace vx
