#include "platform/ImageMetadataWriter.h"

#include "platform/ImageMetadataReader.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <sstream>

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

// XMP properties that describe the source's pixels, its orientation or a
// thumbnail of it: the written file's own pixels stand instead.
bool isStaleXMPKey(const std::string& key) {
    static const char* const kPrefixes[] = {
        "Xmp.tiff.Orientation",     "Xmp.tiff.ImageWidth",          "Xmp.tiff.ImageLength",
        "Xmp.tiff.BitsPerSample",   "Xmp.tiff.Compression",         "Xmp.tiff.PhotometricInterpretation",
        "Xmp.tiff.SamplesPerPixel", "Xmp.tiff.PlanarConfiguration", "Xmp.tiff.YCbCr",
        "Xmp.tiff.Software",        "Xmp.exif.PixelXDimension",     "Xmp.exif.PixelYDimension",
        "Xmp.exif.ColorSpace",      "Xmp.xmp.Thumbnails",           "Xmp.photoshop.ICCProfile",
        "Xmp.photoshop.ColorMode"};
    for (const char* prefix : kPrefixes)
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

// The source's IPTC record and XMP packet, when it had them.
void copyIPTCAndXMP(Exiv2::Image& image, const Dictionary& properties) {
    if (const Value* iptc = properties.find(kImagePropertyIPTCData); iptc && iptc->data() && !iptc->data()->empty()) {
        Exiv2::IptcData records;
        if (Exiv2::IptcParser::decode(records, iptc->data()->data(), std::uint32_t(iptc->data()->size())) == 0 &&
            !records.empty())
            image.setIptcData(records);
    }
    if (const Value* xmp = properties.find(kImagePropertyXMPPacket); xmp && xmp->string() && !xmp->string()->empty()) {
        Exiv2::XmpData parsed;
        if (Exiv2::XmpParser::decode(parsed, *xmp->string()) != 0) return;
        for (auto it = parsed.begin(); it != parsed.end();) {
            if (isStaleXMPKey(it->key()))
                it = parsed.erase(it);
            else
                ++it;
        }
        image.setXmpData(parsed);
    }
}

// A rational close to v: exposure times below a second as 1/n where n is
// whole, everything else with a fixed denominator.
std::string rationalText(double v, bool isSigned) {
    if (!std::isfinite(v)) return {};
    if (v > 0 && v < 1) {
        const double n = 1.0 / v;
        if (std::fabs(n - std::round(n)) < 1e-3 * n) return "1/" + std::to_string(std::llround(n));
    }
    if (!isSigned && v < 0) return {};
    const long long denominator = 10000;
    return std::to_string(std::llround(v * double(denominator))) + "/" + std::to_string(denominator);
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
        if (value.isNumber() || value.isBool()) return std::to_string(std::llround(value.toDouble()));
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

}  // namespace

bool ImageMetadataWriter::canWriteFormat(std::string_view format) {
    return format == "jpeg" || format == "tiff" || format == "png" || format == "jpeg2000" || format == "webp";
}

Status ImageMetadataWriter::write(Bytes& file, const Dictionary& properties, int exifColorSpace,
                                  const Bytes* iccProfile) {
    muteLibraryLog();
    try {
        auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!image.get()) return Error(kVXErrorDomain, kErrorWriteFailed, "The encoded image cannot be read back.");
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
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
        exif["Exif.Photo.ColorSpace"] = std::uint16_t(exifColorSpace);
        copyIPTCAndXMP(*image, properties);
        if (iccProfile && !iccProfile->empty() && !image->iccProfileDefined()) {
            Exiv2::DataBuf profile(iccProfile->data(), long(iccProfile->size()));
            image->setIccProfile(profile);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return Error(kVXErrorDomain, kErrorWriteFailed, "The tagged image cannot be read back.");
        Bytes tagged(std::size_t(io.size()));
        const long read = tagged.empty() ? 0 : io.read(tagged.data(), long(tagged.size()));
        io.close();
        if (read != long(tagged.size()) || tagged.empty())
            return Error(kVXErrorDomain, kErrorWriteFailed, "The tagged image cannot be read back.");
        file = std::move(tagged);
    } catch (const Exiv2::AnyError& e) {
        return Error(kVXErrorDomain, kErrorWriteFailed, std::string("The metadata cannot be written: ") + e.what());
    }
    return {};
}

}  // namespace vx
