#include "platform/metadata/ImageMetadataWriter.h"

#include "platform/metadata/ExifLayout.h"
#include "platform/metadata/Exiv2Call.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/ImageSource.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/Log.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/WebPChunks.h"
#include "platform/metadata/XMPPacket.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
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

void muteLibraryLog() { XMPPacket::prepareToolkit(); }

std::string sizeText(std::size_t bytes) {
    char text[32];
    if (bytes >= 1000000)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1e3);
    return text;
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

// The unsigned fraction rationalText gives, as its two terms; false for none.
bool rationalTerms(double v, std::uint32_t& numerator, std::uint32_t& denominator) {
    const std::string text = rationalText(v, false);
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    const unsigned long long p = std::stoull(text.substr(0, slash)), q = std::stoull(text.substr(slash + 1));
    if (q == 0 || p > UINT32_MAX || q > UINT32_MAX) return false;
    numerator = std::uint32_t(p), denominator = std::uint32_t(q);
    return true;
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
    } catch (const std::exception&) {
        // A name this library has no tag for, or a value it cannot take: nothing to carry over.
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

// The source's EXIF tags that go into the file: its block as read, or its
// dictionary. The maker's note goes to `note` as the block holds it.
Exiv2::ExifData sourceExif(const Dictionary& properties, ExifLayout::MakerNote& note) {
    const Value* block = properties.find(kImagePropertyExifBlock);
    if (!block || !block->data() || block->data()->empty()) return exifFromDictionary(properties);
    Exiv2::ExifData read, carried;
    try {
        Exiv2::ExifParser::decode(read, block->data()->data(), std::uint32_t(block->data()->size()));
    } catch (const std::exception& e) {
        VX_LOG_WARNING("The source's EXIF block cannot be read again: %s", e.what());
        return exifFromDictionary(properties);
    }
    // A tag without a value (a count of 0) says nothing a reader could use.
    std::string unreadable;
    for (const Exiv2::Exifdatum& datum : read) {
        if (!ImageMetadataReader::isCarriedExifKey(datum.key()) || kReplacedExifKeys.count(datum.key())) continue;
        if (datum.count() <= 0 || datum.size() <= 0) {
            unreadable += (unreadable.empty() ? "" : ", ") + datum.tagName();
            continue;
        }
        carried.add(datum);
    }
    if (!unreadable.empty())
        VX_LOG_NOTICE("The photo's EXIF tags without a value are left out of the result: %s", unreadable.c_str());
    note = ExifLayout::makerNoteOf(block->data()->data(), block->data()->size());
    return carried;
}

bool isMakerNote(const Exiv2::Exifdatum& datum) {
    const std::string group = datum.groupName();
    return group == "MakerNote" || datum.key() == "Exif.Photo.MakerNote" || Exiv2::ExifTags::isMakerGroup(group);
}

void eraseKey(Exiv2::ExifData& exif, const char* key) {
    if (auto found = exif.findKey(Exiv2::ExifKey(key)); found != exif.end()) exif.erase(found);
}

void setIfAbsent(Exiv2::ExifData& exif, const char* key, Exiv2::TypeId type, const char* value) {
    if (exif.findKey(Exiv2::ExifKey(key)) != exif.end()) return;
    auto v = Exiv2::Value::create(type);
    if (v->read(value) == 0) exif[key].setValue(v.get());
}

// The first directory's resolution tags as the file states them.
void setResolution(Exiv2::ExifData& exif, const ImageMetadataWriter::Resolution& r) {
    std::uint32_t xn = 0, xd = 0, yn = 0, yd = 0;
    if (!rationalTerms(r.x, xn, xd) || !rationalTerms(r.y, yn, yd)) return;
    exif["Exif.Image.XResolution"] = Exiv2::URational(xn, xd);
    exif["Exif.Image.YResolution"] = Exiv2::URational(yn, yd);
    exif["Exif.Image.ResolutionUnit"] = std::uint16_t(r.unit);
}

enum class Format { JPEG, TIFF, PNG, WebP, Other };

// What the program says about the pixels it wrote, and what the file's
// format requires or forbids.
void writeProgramTags(Exiv2::ExifData& exif, const Dictionary& properties, const ImageMetadataWriter::Written& written,
                      Format format, const ImageMetadataWriter::Resolution& resolution) {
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
    if (turn >= 1 && turn <= 8)
        exif["Exif.Image.Orientation"] = std::uint16_t(turn);
    else
        eraseKey(exif, "Exif.Image.Orientation");
    exif["Exif.Photo.ColorSpace"] = std::uint16_t(written.exifColorSpace);
    setIfAbsent(exif, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 51 50");
    setIfAbsent(exif, "Exif.Photo.FlashpixVersion", Exiv2::undefined, "48 49 48 48");
    // EXIF requires the resolution; where the file can go without one it states only the source's.
    if (format == Format::JPEG || (format != Format::TIFF && resolution.stated)) setResolution(exif, resolution);
    if (format == Format::TIFF) {
        // The pixels' own directory says what these say in a JPEG; TIFF forbids them.
        for (const char* key :
             {"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension", "Exif.Photo.ComponentsConfiguration",
              "Exif.Photo.CompressedBitsPerPixel", "Exif.Iop.InteroperabilityIndex"})
            eraseKey(exif, key);
        return;
    }
    if (written.width > 0 && written.height > 0 && written.width <= UINT32_MAX && written.height <= UINT32_MAX) {
        exif["Exif.Photo.PixelXDimension"] = std::uint32_t(written.width);
        exif["Exif.Photo.PixelYDimension"] = std::uint32_t(written.height);
    }
    // The index names the colour space of the file as the rules for camera files know them.
    if (exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex")) != exif.end()) {
        if (written.interoperabilityIndex)
            exif["Exif.Iop.InteroperabilityIndex"] = std::string(written.interoperabilityIndex);
        else
            eraseKey(exif, "Exif.Iop.InteroperabilityIndex");
    }
    if (format == Format::JPEG) {
        // The JPEG encoder places its chroma samples centred.
        exif["Exif.Image.YCbCrPositioning"] = std::uint16_t(1);
        setIfAbsent(exif, "Exif.Photo.ComponentsConfiguration", Exiv2::undefined, "1 2 3 0");
    }
}

// The record's data sets as they are, each value kept as bytes so that
// writing it does not encode it again. False when the bytes are no record.
bool iptcAsRead(const Bytes& iim, Exiv2::IptcData& out) {
    std::size_t at = 0;
    while (at + 5 <= iim.size() && iim[at] == 0x1C) {
        const std::uint16_t record = iim[at + 1], dataSet = iim[at + 2];
        std::size_t length = std::size_t(iim[at + 3]) << 8 | iim[at + 4];
        at += 5;
        if (length & 0x8000) {
            const std::size_t digits = length & 0x7FFF;
            if (digits > 4 || digits > iim.size() - at) return false;
            length = 0;
            for (std::size_t i = 0; i < digits; ++i) length = length << 8 | iim[at++];
        }
        if (length > iim.size() - at) return false;
        Exiv2::DataValue value(iim.data() + at, long(length));
        out.add(Exiv2::IptcKey(dataSet, record), &value);
        at += length;
    }
    return !out.empty();
}

// What goes into the file, block by block.
struct Blocks {
    Exiv2::ExifData exif;
    // The source's maker's note as read; the EXIF holds a stand-in for it.
    ExifLayout::MakerNote makerNote;
    bool bigEndian = false;
    Exiv2::IptcData iptc;
    std::string xmp;
    XMPPacket::Split extendedXMP;
};

// The EXIF block as it goes into a file's chunk, the maker's note in it.
Bytes exifBlock(const Blocks& blocks) {
    Bytes block = ExifLayout::ofTags(blocks.exif, blocks.bigEndian);
    return blocks.makerNote.bytes.empty() ? block : ExifLayout::withMakerNote(block, blocks.makerNote);
}

// The JPEG file with the maker's note in its EXIF segment; without it (and
// said so) when the segment cannot hold it.
Bytes withJPEGMakerNote(const Bytes& file, const ExifLayout::MakerNote& note) {
    for (const JPEGSegments::Segment& s : JPEGSegments::list(file.data(), file.size())) {
        if (s.marker != 0xE1 || s.size <= 6 || std::memcmp(file.data() + s.payload, "Exif\0\0", 6) != 0) continue;
        const Bytes tiff(file.begin() + std::ptrdiff_t(s.payload + 6),
                         file.begin() + std::ptrdiff_t(s.payload + s.size));
        Bytes noted = ExifLayout::withMakerNote(tiff, note);
        if (noted.size() + 6 > JPEGSegments::kMaxPayload) {
            VX_LOG_NOTICE("The photo's maker's note (%s) is left out of the result: a JPEG file holds 64 KB of EXIF",
                          sizeText(note.bytes.size()).c_str());
            noted = ExifLayout::withMakerNote(tiff, {});
        }
        const std::size_t length = noted.size() + 6 + 2;
        Bytes out(file.begin(), file.begin() + std::ptrdiff_t(s.at));
        out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
        out.insert(out.end(), noted.begin(), noted.end());
        out.insert(out.end(), file.begin() + std::ptrdiff_t(s.payload + s.size), file.end());
        return out;
    }
    return file;
}

// One attempt at writing the blocks; throws what Exiv2 throws.
Bytes writeBlocks(const Bytes& file, const Blocks& blocks, const ImageMetadataWriter::Written& written, Format format) {
    auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
    if (!image.get()) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "the encoded image");
    image->readMetadata();
    // A TIFF's encoder tags (its pixel layout) stay where the source has none
    // of its own; its time of writing is not the photo's. Another file's EXIF
    // is the source's alone, or none when the source's was left out.
    Exiv2::ExifData merged;
    if (format == Format::TIFF) {
        std::set<std::string> ours;
        for (const Exiv2::Exifdatum& datum : blocks.exif) ours.insert(datum.key());
        for (const Exiv2::Exifdatum& datum : image->exifData())
            if (!ours.count(datum.key()) && datum.key() != "Exif.Image.Orientation" &&
                datum.key() != "Exif.Image.DateTime")
                merged.add(datum);
    }
    for (const Exiv2::Exifdatum& datum : blocks.exif) merged.add(datum);
    // A PNG's block goes into its own chunk below: the library writes it as text.
    image->setExifData(format == Format::PNG ? Exiv2::ExifData() : merged);
    if (format == Format::JPEG) image->setByteOrder(blocks.bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian);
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
    if (format == Format::JPEG && !blocks.extendedXMP.extension.empty())
        tagged = JPEGSegments::withExtendedXMP(tagged, blocks.extendedXMP.extension, blocks.extendedXMP.guid);
    if ((format == Format::PNG || format == Format::WebP) && !blocks.exif.empty()) {
        const Bytes block = exifBlock(blocks);
        if (block.empty()) throw Exiv2::Error(Exiv2::kerErrorMessage, "its tags cannot be laid out");
        tagged = format == Format::PNG ? PNGChunks::withExifChunk(tagged, block) : WebPChunks::withExifChunk(tagged, block);
    }
    if (format == Format::TIFF && !blocks.makerNote.bytes.empty())
        tagged = ExifLayout::withMakerNote(tagged, blocks.makerNote);
    if (format == Format::JPEG && !blocks.makerNote.bytes.empty()) tagged = withJPEGMakerNote(tagged, blocks.makerNote);
    return tagged;
}

std::size_t iptcBytes(const Exiv2::IptcData& iptc) {
    long bytes = 0;
    Exiv2Call::run([&] { bytes = Exiv2::IptcParser::encode(iptc).size_; });
    return std::size_t(std::max(0L, bytes));
}

std::uint32_t readU32(const Bytes& b, std::size_t at, bool big) {
    return big ? std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3]
               : std::uint32_t(b[at + 3]) << 24 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 1]) << 8 |
                     b[at];
}

void writeU32(Bytes& b, std::size_t at, std::uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (big ? 24 - 8 * i : 8 * i));
}

// The first directory's rational resolution values set where the encoder put
// them; a layout other than the encoder's is left as it is.
void stateTIFFResolution(Bytes& tiff, const ImageMetadataWriter::Resolution& r) {
    if (tiff.size() < 8) return;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return;
    auto u16 = [&](std::size_t at) {
        return big ? std::uint32_t(tiff[at]) << 8 | tiff[at + 1] : std::uint32_t(tiff[at + 1]) << 8 | tiff[at];
    };
    if (u16(2) != 42) return;
    const std::size_t ifd = readU32(tiff, 4, big);
    if (ifd < 8 || ifd > tiff.size() - 2) return;
    const std::size_t entries = u16(ifd);
    if (entries > (tiff.size() - ifd - 2) / 12) return;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        const std::uint32_t tag = u16(entry);
        if ((tag != 0x011A && tag != 0x011B) || u16(entry + 2) != 5 || readU32(tiff, entry + 4, big) != 1) continue;
        const std::size_t at = readU32(tiff, entry + 8, big);
        std::uint32_t numerator = 0, denominator = 0;
        if (at < 8 || at > tiff.size() - 8 || !rationalTerms(tag == 0x011A ? r.x : r.y, numerator, denominator))
            continue;
        writeU32(tiff, at, numerator, big);
        writeU32(tiff, at + 4, denominator, big);
    }
}

}  // namespace

bool ImageMetadataWriter::canWriteFormat(std::string_view format) {
    return format == "jpeg" || format == "tiff" || format == "png" || format == "jpeg2000" || format == "webp";
}

ImageMetadataWriter::Resolution ImageMetadataWriter::resolution(const Dictionary& properties) {
    Resolution r;
    muteLibraryLog();
    // A value of the tag as the block holds it: its one number, else none
    // (a count of 0 has none to give).
    auto single = [](const Exiv2::ExifData& exif, const char* key) -> std::optional<double> {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        if (found == exif.end() || found->count() != 1) return std::nullopt;
        const auto* rational = dynamic_cast<const Exiv2::URationalValue*>(&found->value());
        const double v =
            rational && !rational->value_.empty()
                ? (rational->value_[0].second ? double(rational->value_[0].first) / double(rational->value_[0].second)
                                              : 0.0)
                : double(found->toFloat(0));
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    };
    if (const Value* block = properties.find(kImagePropertyExifBlock);
        block && block->data() && !block->data()->empty())
        try {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, block->data()->data(), std::uint32_t(block->data()->size()));
            const auto x = single(exif, "Exif.Image.XResolution"), y = single(exif, "Exif.Image.YResolution");
            if (x && y && *x > 0 && *y > 0) {
                const auto unit = single(exif, "Exif.Image.ResolutionUnit");
                r.x = *x, r.y = *y, r.stated = true;
                r.unit = unit && *unit >= 1 && *unit <= 3 ? int(*unit) : 2;
                return r;
            }
        } catch (const std::exception&) {
            // A block that cannot be read has no resolution to give.
        }
    if (const Value* tiff = properties.find(kImagePropertyTIFFDictionary); tiff && tiff->dictionary()) {
        const Value* x = tiff->dictionary()->find("XResolution");
        const Value* y = tiff->dictionary()->find("YResolution");
        if (x && y && x->isNumber() && y->isNumber() && x->toDouble() > 0 && y->toDouble() > 0 &&
            std::isfinite(x->toDouble()) && std::isfinite(y->toDouble())) {
            r.x = x->toDouble(), r.y = y->toDouble(), r.stated = true;
            const Value* unit = tiff->dictionary()->find("ResolutionUnit");
            const std::string name = unit && unit->string() ? *unit->string() : std::string();
            r.unit = unit && unit->isNumber() && unit->toInt64() >= 1 && unit->toInt64() <= 3 ? int(unit->toInt64())
                     : name == "cm"                                                           ? 3
                     : name == "none"                                                         ? 1
                                                                                              : 2;
        }
    }
    return r;
}

void ImageMetadataWriter::stateResolution(Bytes& file, const Resolution& r) {
    if (!(r.x > 0 && r.y > 0 && std::isfinite(r.x) && std::isfinite(r.y))) return;
    if (file.size() >= 8 && std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        if (!r.stated) return;
        // Per metre, or a bare aspect ratio.
        const double scale = r.unit == 3 ? 100.0 : r.unit == 2 ? 100.0 / 2.54 : 1.0;
        const double x = std::round(r.x * scale), y = std::round(r.y * scale);
        if (x < 1 || y < 1 || x > double(INT32_MAX) || y > double(INT32_MAX)) return;
        file = PNGChunks::withPhysChunk(file, std::uint32_t(x), std::uint32_t(y), r.unit != 1);
        return;
    }
    stateTIFFResolution(file, r);
}

Status ImageMetadataWriter::write(Bytes& file, const Dictionary& properties, const Written& written) {
    muteLibraryLog();
    Blocks blocks;
    std::string fileType, opened;
    if (!Exiv2Call::run(
            [&] {
                auto probe = Exiv2::ImageFactory::open(file.data(), long(file.size()));
                if (probe.get()) fileType = probe->mimeType();
            },
            &opened))
        return Error(kVXErrorDomain, kErrorWriteFailed, "The metadata cannot be written: " + opened);
    if (fileType.empty()) return Error(kVXErrorDomain, kErrorWriteFailed, "The encoded image cannot be read back.");
    const Format format = fileType == "image/jpeg"   ? Format::JPEG
                          : fileType == "image/tiff" ? Format::TIFF
                          : fileType == "image/png"  ? Format::PNG
                          : fileType == "image/webp" ? Format::WebP
                                                     : Format::Other;
    const bool jpeg = format == Format::JPEG;
    // The EXIF keeps the source's byte order, except in a TIFF file, whose
    // pixels are in the encoder's.
    const Value* sourceBlock = properties.find(kImagePropertyExifBlock);
    const bool sourceBigEndian =
        sourceBlock && sourceBlock->data() && !sourceBlock->data()->empty() && sourceBlock->data()->front() == 'M';
    blocks.bigEndian = format == Format::TIFF ? !file.empty() && file.front() == 'M' : sourceBigEndian;
    auto leaveOut = [&](const char* what, std::size_t bytes, const std::string& why) {
        VX_LOG_NOTICE("The photo's %s (%s) is left out of the result: %s", what, sizeText(bytes).c_str(), why.c_str());
    };

    try {
        blocks.exif = sourceExif(properties, blocks.makerNote);
        // The note goes in as read where this program writes the file's block
        // itself and in an order the note can be read in; else exiv2 writes
        // what its model holds of it.
        if (format == Format::Other || !ExifLayout::canMove(blocks.makerNote, blocks.bigEndian)) blocks.makerNote = {};
        if (!blocks.makerNote.bytes.empty()) ExifLayout::standInForMakerNote(blocks.exif);
        writeProgramTags(blocks.exif, properties, written, format, resolution(properties));
    } catch (const std::exception& e) {
        const Value* block = properties.find(kImagePropertyExifBlock);
        leaveOut("EXIF block", block && block->data() ? block->data()->size() : 0,
                 std::string("it cannot be read (") + e.what() + ")");
        blocks.exif.clear();
        blocks.makerNote = {};
    }
    // A JPEG segment holds 64 KB after "Exif\0\0"; the maker's note, the
    // largest part a camera writes, goes first, then the whole block.
    constexpr std::size_t kJPEGExifBytes = JPEGSegments::kMaxPayload - 6;
    if (jpeg && !blocks.exif.empty())
        if (std::size_t bytes = exifBlock(blocks).size(); bytes > kJPEGExifBytes) {
            const std::size_t before = bytes;
            Exiv2::ExifData without;
            for (const Exiv2::Exifdatum& datum : blocks.exif)
                if (!isMakerNote(datum)) without.add(datum);
            bytes = ExifLayout::ofTags(without, blocks.bigEndian).size();
            if (bytes < before) {
                leaveOut("maker's note", before - bytes, "a JPEG file holds 64 KB of EXIF");
                blocks.exif = without;
                blocks.makerNote = {};
            }
            if (bytes > kJPEGExifBytes) {
                leaveOut("EXIF block", bytes, "a JPEG file holds 64 KB of EXIF");
                blocks.exif.clear();
                blocks.makerNote = {};
            }
        }

    if (const Value* iptc = properties.find(kImagePropertyIPTCData); iptc && iptc->data() && !iptc->data()->empty()) {
        bool record = false;
        std::string why;
        if (!Exiv2Call::run([&] { record = iptcAsRead(*iptc->data(), blocks.iptc); }, &why))
            leaveOut("IPTC record", iptc->data()->size(), "it cannot be read (" + why + ")");
        if (!record) blocks.iptc.clear();
    }

    if (const Value* packet = properties.find(kImagePropertyXMPPacket); packet && packet->string()) {
        const std::string& text = *packet->string();
        if (const std::string why = XMPPacket::refusal(text); !why.empty()) {
            leaveOut("XMP packet", text.size(), why);
        } else {
            // A packet of nothing but what the file says itself (the source's
            // orientation) is emptied: there is nothing left to write.
            XMPPacket::Fresh fresh = XMPPacket::withoutStaleProperties(text);
            blocks.xmp = std::move(fresh.packet);
            if (fresh.unreadable) leaveOut("XMP packet", text.size(), "the XMP toolkit cannot read it");
        }
        // A JPEG carries a larger packet in extension segments behind the standard one.
        if (jpeg && blocks.xmp.size() > JPEGSegments::kStandardXMPBytes &&
            !XMPPacket::splitForJPEG(blocks.xmp, JPEGSegments::kStandardXMPBytes, blocks.extendedXMP)) {
            leaveOut("XMP packet", blocks.xmp.size(), "it cannot be split into a JPEG file's segments");
            blocks.xmp.clear();
        }
        if (!blocks.extendedXMP.standard.empty()) blocks.xmp = blocks.extendedXMP.standard;
    }

    // What the file still refuses is left out block by block: a block too
    // large for its JPEG segment first, else the largest kind.
    for (;;) {
        Bytes tagged;
        std::string said;
        if (Exiv2Call::run([&] { tagged = writeBlocks(file, blocks, written, format); }, &said)) {
            file = std::move(tagged);
            return {};
        }
        const std::string why = std::string(jpeg ? "a JPEG file" : "this file") + " does not take it (" + said + ")";
        const std::size_t exifSize = exifBlock(blocks).size();
        const std::size_t iptcSize = blocks.iptc.empty() ? 0 : iptcBytes(blocks.iptc);
        const bool exifTooLarge = jpeg && exifSize > kJPEGExifBytes;
        const bool iptcTooLarge = jpeg && iptcSize > JPEGSegments::kMaxPayload - 64;
        if (!blocks.exif.empty() && (exifTooLarge || (!iptcTooLarge && blocks.xmp.empty() && blocks.iptc.empty()))) {
            leaveOut("EXIF block", exifSize, why);
            blocks.exif.clear();
            blocks.makerNote = {};
        } else if (!blocks.iptc.empty() && (iptcTooLarge || blocks.xmp.empty())) {
            leaveOut("IPTC record", iptcSize, why);
            blocks.iptc.clear();
        } else if (!blocks.xmp.empty()) {
            // A packet the toolkit cannot read is said to be so: the library's error says nothing of it.
            leaveOut("XMP packet", blocks.xmp.size() + blocks.extendedXMP.extension.size(),
                     XMPPacket::isReadable(blocks.xmp) ? why : "the XMP toolkit cannot read it");
            blocks.xmp.clear();
            blocks.extendedXMP = {};
        } else {
            return Error(kVXErrorDomain, kErrorWriteFailed, "The metadata cannot be written: " + said);
        }
    }
}

}  // namespace vx
