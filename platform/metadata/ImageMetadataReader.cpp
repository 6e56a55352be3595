#include "platform/metadata/ImageMetadataReader.h"

#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/TextEncoding.h"
#include "platform/metadata/BMFFBoxes.h"
#include "platform/metadata/BMFFMetadata.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/CIFFHeaps.h"
#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/Exiv2Call.h"
#include "platform/metadata/IIMRecord.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/MappedFile.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/TIFFDirectories.h"
#include "platform/metadata/WebPChunks.h"
#include "platform/metadata/XMPPacket.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace vx {

namespace {

// Tags of the first directory that describe the camera and the work, and the
// resolution it states: the dictionary's "{TIFF}" values (the image library
// reads the geometry; the orientation is read on its own below).
const std::set<std::string, std::less<>> kImageTags = {
    "Make",         "Model",       "Software",    "DateTime",       "Artist", "Copyright", "ImageDescription",
    "HostComputer", "XResolution", "YResolution", "ResolutionUnit",
};

void muteLibraryLog() { XMPPacket::prepareToolkit(); }

// The tag's value in the dictionary's terms; null for opaque blocks.
Value valueOf(const Exiv2::Exifdatum& datum) {
    const Exiv2::TypeId type = datum.typeId();
    const long count = datum.count();
    if (count <= 0) return Value();
    switch (type) {
    case Exiv2::asciiString: {
        std::string text = datum.toString();
        while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
        return text.empty() ? Value() : Value(std::move(text));
    }
    case Exiv2::comment: {
        const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum.value());
        std::string text = comment ? comment->comment() : std::string();
        while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
        return text.empty() ? Value() : Value(std::move(text));
    }
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: {
        // In double precision: an exposure of 1/50 s stays 0.02.
        if (count > 64) return Value();
        const auto* u = dynamic_cast<const Exiv2::URationalValue*>(&datum.value());
        const auto* r = dynamic_cast<const Exiv2::RationalValue*>(&datum.value());
        Array values;
        for (long i = 0; i < count; ++i) {
            double num = 0, den = 0;
            if (u && std::size_t(i) < u->value_.size())
                num = u->value_[std::size_t(i)].first, den = u->value_[std::size_t(i)].second;
            if (r && std::size_t(i) < r->value_.size())
                num = r->value_[std::size_t(i)].first, den = r->value_[std::size_t(i)].second;
            values.push_back(Value(den != 0 ? num / den : 0.0));
        }
        return count == 1 ? values.front() : Value(std::move(values));
    }
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble: {
        if (count > 64) return Value();
        Array values;
        for (long i = 0; i < count; ++i) values.push_back(Value(double(datum.toFloat(i))));
        return count == 1 ? values.front() : Value(std::move(values));
    }
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong: {
        if (count > 64) return Value();
        Array values;
        for (long i = 0; i < count; ++i) values.push_back(Value(static_cast<long long>(datum.toLong(i))));
        return count == 1 ? values.front() : Value(std::move(values));
    }
    default: return Value();  // undefined blocks: maker notes, versions, tables
    }
}

Dictionary* subdictionary(Dictionary& properties, const char* key) {
    Value* existing = properties.find(key);
    if (!existing || !existing->dictionary()) {
        properties.set(key, Value(Dictionary{}));
        existing = properties.find(key);
    }
    return existing->dictionary();
}

void addIfAbsent(Dictionary& into, const std::string& key, Value value) {
    if (value.isNull() || into.contains(key)) return;
    into.set(key, std::move(value));
}

// Tags of the first directory that go with the photograph into another file:
// what describes the camera and the work, not the layout of the pixels (nor a
// raw file's sensor).
const std::set<std::string, std::less<>> kCarriedImageTags = {
    "Make",
    "Model",
    "Software",
    "DateTime",
    "Artist",
    "Copyright",
    "ImageDescription",
    "HostComputer",
    "DocumentName",
    "PageName",
    "XResolution",
    "YResolution",
    "ResolutionUnit",
    "Orientation",
    "Rating",
    "RatingPercent",
    "XPTitle",
    "XPComment",
    "XPAuthor",
    "XPKeywords",
    "XPSubject",
    "DateTimeOriginal",
    "PrintImageMatching",
};

// Tags of the EXIF directory that say what the source's encoded pixels were,
// or that this program writes itself, wherever a camera put them.
const std::set<std::uint16_t> kPixelExifTags = {
    0x927C /* MakerNote: its offsets count from the EXIF directory's */,
    0x9101 /* ComponentsConfiguration */,
    0x9102 /* CompressedBitsPerPixel */,
    0xA001 /* ColorSpace */,
    0xA002 /* PixelXDimension */,
    0xA003 /* PixelYDimension */,
    0xA005 /* InteroperabilityTag */,
};

// Whether an entry can be written back as read: a valid TIFF type, and no
// directory pointer outside the directory that holds such pointers (where
// exiv2 keeps it as a plain number, whose offset means nothing once written).
bool isSoundEntry(const Exiv2::Exifdatum& datum) {
    const int type = int(datum.typeId());
    if (type < Exiv2::unsignedByte || type > Exiv2::tiffDouble) return false;
    const std::string group = datum.groupName();
    if (group != "Image" && group != "Photo" && group != "GPSInfo" && group != "Iop") return true;
    const std::uint16_t tag = datum.tag();
    const bool pointer = tag == 0x8769 || tag == 0x8825 || tag == 0xA005 || tag == 0x014A;
    if (!pointer) return true;
    return (group == "Image" && tag != 0xA005) || (group == "Photo" && tag == 0xA005);
}

// The carried tags laid out as a block by the library, in the source's byte
// order, for a camera file whose container holds no block of its own (the
// library reads its camera data into EXIF's terms).
Bytes encodedExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
    Bytes block;
    Exiv2Call::run([&] {
        Exiv2::ExifData carried;
        for (const Exiv2::Exifdatum& datum : exif)
            if (ImageMetadataReader::isCarriedExifKey(datum.key()) && isSoundEntry(datum)) carried.add(datum);
        if (carried.empty()) return;
        Exiv2::MemIo io;
        Exiv2::TiffParser::encode(io, nullptr, 0, order == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian,
                                  carried, Exiv2::IptcData(), Exiv2::XmpData());
        if (io.size() <= 0 || io.open() != 0) return;
        block.resize(std::size_t(io.size()));
        if (io.read(block.data(), long(block.size())) != long(block.size())) block.clear();
        io.close();
    });
    return block;
}

// Where the source keeps its EXIF block: a JPEG's segment, a PNG's or WebP's
// chunk, a HEIF item (bytes as the source wrote them), or a TIFF or camera
// RAW file, whose block is the whole file.
struct FoundExif {
    ByteReader block;
    bool wholeFile = false;
};

// The block as the source wrote it, when it is sound; a TIFF or camera RAW
// file's EXIF as a block of its own. A camera file of another container
// whose camera data the library read (or a PNG's text chunk of EXIF that
// holds no TIFF block of its own) has that laid out as a block.
void keepExifBlock(const FoundExif& found, const Exiv2::ExifData& exif, Exiv2::ByteOrder order, bool cameraFile,
                   Dictionary& properties) {
    if (properties.contains(kImagePropertyExifBlock)) return;
    Bytes block;
    if (found.wholeFile) {
        ExifBlock::NoteLeftOut note;
        block = ExifBlock::ofTIFFFile(found.block, &note);
        for (const std::string& why : ExifBlock::pointersLeftOut(found.block, true))
            VX_LOG_NOTICE("The photo's EXIF directories keep no %s", why.c_str());
        if (!note.name.empty())
            VX_LOG_NOTICE("The photo's maker's note (%s) is left out: %s", note.name.c_str(), note.why.c_str());
    } else if (!found.block.empty() && ExifBlock::isSound(found.block))
        block = found.block.copy();
    else if (!found.block.empty())
        VX_LOG_NOTICE("The photo's EXIF block (%.1f KB) is left out: its first directory cannot be read",
                      double(found.block.size()) / 1e3);
    if (block.empty() && found.block.empty() && cameraFile && !exif.empty()) block = encodedExif(exif, order);
    if (!block.empty()) properties.set(kImagePropertyExifBlock, Value(std::move(block)));
}

// One tag into the dictionary's "{TIFF}", "{Exif}" or "{GPS}" values.
void mergeTag(const Exiv2::Exifdatum& datum, Dictionary& properties, Dictionary& tiff, Dictionary& photo,
              Dictionary& gps) {
    const std::string group = datum.groupName();
    const std::string name = datum.tagName();
    if (name.rfind("0x", 0) == 0) return;  // a tag this library has no name for
    if (group == "Image") {
        if (name == "Orientation" && datum.count() == 1 && !properties.contains(kImagePropertyOrientation)) {
            const long orientation = datum.toLong();
            if (orientation >= 1 && orientation <= 8) {
                properties.set(kImagePropertyOrientation, Value(int(orientation)));
                addIfAbsent(tiff, name, Value(int(orientation)));
            }
        }
        if (kImageTags.count(name)) addIfAbsent(tiff, name, valueOf(datum));
    } else if (group == "Photo") {
        if (name == "MakerNote") return;
        Value v = valueOf(datum);
        if (name == kImagePropertyExifISOSpeedRatings && !v.isNull() && !v.isArray()) v = Value(Array{v});
        addIfAbsent(photo, name, std::move(v));
    } else if (group == "GPSInfo") {
        addIfAbsent(gps, name.rfind("GPS", 0) == 0 ? name.substr(3) : name, valueOf(datum));
    }
}

void mergeExif(const Exiv2::ExifData& exif, Dictionary& properties) {
    Dictionary tiff, photo, gps;
    for (const Exiv2::Exifdatum& datum : exif) {
        // One tag's value that cannot be read costs that tag only. A tag of
        // the standard directories without a value is said; a maker's note's
        // (which exiv2 may read at another base) goes on as bytes.
        const std::string group = datum.groupName();
        const bool standard = group == "Image" || group == "Photo" || group == "GPSInfo";
        if (standard && datum.count() == 0 && datum.tagName().rfind("0x", 0) != 0) {
            VX_LOG_NOTICE("The photo's EXIF tag %s cannot be read: it holds no value", datum.key().c_str());
            continue;
        }
        std::string why;
        if (Exiv2Call::run([&] { mergeTag(datum, properties, tiff, photo, gps); }, &why)) continue;
        std::string key;
        Exiv2Call::run([&] { key = datum.key(); });
        VX_LOG_NOTICE("The photo's EXIF tag %s cannot be read: %s", key.c_str(), why.c_str());
    }
    auto merge = [&](const char* key, Dictionary& found) {
        if (found.empty()) return;
        Dictionary* target = subdictionary(properties, key);
        for (auto& [name, value] : found) addIfAbsent(*target, name, std::move(value));
    };
    merge(kImagePropertyTIFFDictionary, tiff);
    merge(kImagePropertyExifDictionary, photo);
    merge(kImagePropertyGPSDictionary, gps);
}

// The data sets of an IIM record up to the first that cannot be read; a
// data set of no record (number 0) is skipped. How many were left out goes
// to `dropped`.
Bytes soundDataSets(const Bytes& raw, std::size_t& dropped) {
    const IIMRecord::Walk walk = IIMRecord::walk(ByteReader(raw));
    Bytes kept;
    dropped = walk.damaged ? 1 : 0;
    for (const IIMRecord::DataSet& d : walk.dataSets) {
        if (d.record == 0) {
            ++dropped;
            continue;
        }
        kept.insert(kept.end(), d.whole.data(), d.whole.data() + d.whole.size());
    }
    return kept;
}

// The record as the file holds it, data sets byte for byte: decoding and
// encoding it again would rewrite values ("000000" as "000000+0000"). A
// damaged record keeps the data sets before the damage.
void mergeIPTC(const Exiv2::IptcData& iptc, const Bytes& raw, Dictionary& properties) {
    if (properties.contains(kImagePropertyIPTCData)) return;
    if (!raw.empty()) {
        std::size_t dropped = 0;
        Bytes kept = soundDataSets(raw, dropped);
        if (dropped > 0)
            VX_LOG_NOTICE("The photo's IPTC record is damaged: %s",
                          kept.empty() ? "it is left out" : "the data sets that cannot be read are left out");
        if (!kept.empty()) {
            properties.set(kImagePropertyIPTCData, Value(std::move(kept)));
            return;
        }
        if (dropped > 0) return;
    }
    if (iptc.empty()) return;
    Bytes encoded;
    std::string why;
    const bool ok = Exiv2Call::run(
        [&] {
            const Exiv2::DataBuf record = Exiv2::IptcParser::encode(iptc);
            if (record.size_ > 0) encoded.assign(record.pData_, record.pData_ + record.size_);
        },
        &why);
    if (!ok) VX_LOG_NOTICE("The photo's IPTC record is left out: it cannot be read (%s)", why.c_str());
    if (!encoded.empty()) properties.set(kImagePropertyIPTCData, Value(std::move(encoded)));
}

// The packet goes on only within the limits of the work on it (XMPPacket);
// a JPEG's extension is read with it, into one packet.
void mergeXMP(std::string packet, const std::uint8_t* jpeg, std::size_t jpegSize, Dictionary& properties) {
    if (properties.contains(kImagePropertyXMPPacket)) return;
    // A packet in UTF-16 or UTF-32, or with bytes of another encoding, is
    // carried as UTF-8, the only text the answer to the program carries.
    if (!TextEncoding::isCleanUTF8(packet)) packet = TextEncoding::utf8FromXMP(packet);
    // Writers pad the packet for editing in place; the padding stays behind.
    const auto end = packet.find_last_not_of(" \t\r\n");
    packet.erase(end == std::string::npos ? 0 : end + 1);
    if (packet.empty()) return;
    if (const std::string why = XMPPacket::refusal(packet); !why.empty()) {
        VX_LOG_NOTICE("The photo's XMP packet (%.1f MB) is left out: %s", double(packet.size()) / 1e6, why.c_str());
        return;
    }
    if (jpeg)
        if (const std::string guid = XMPPacket::extensionGUID(packet); !guid.empty()) {
            std::string why;
            std::string extension = JPEGSegments::extendedXMP(jpeg, jpegSize, guid, XMPPacket::kMaxBytes, &why);
            if (!extension.empty() && !TextEncoding::isCleanUTF8(extension))
                extension = TextEncoding::utf8FromXMP(extension);
            if (why.empty()) why = XMPPacket::refusal(extension);
            if (why.empty()) {
                std::string merged = XMPPacket::mergedWithExtension(packet, extension);
                if (!merged.empty())
                    packet = std::move(merged);
                else
                    why = "it cannot be read";
            }
            if (!why.empty())
                VX_LOG_NOTICE("The extension of the photo's XMP packet (Extended XMP %s) is left out: %s", guid.c_str(),
                              why.c_str());
        }
    properties.set(kImagePropertyXMPPacket, Value(std::move(packet)));
}

std::optional<ByteReader> firstDirectoryValue(const ByteReader& tiff, std::uint16_t tag);

// A Panasonic RW2 ("IIU") keeps its EXIF, maker's note included, in the
// JPEG its first directory holds (JpgFromRaw, 0x002E), as exiftool reads it:
// that JPEG's EXIF block, when it has a sound one.
std::optional<ByteReader> rw2Exif(const ByteReader& file) {
    constexpr std::uint16_t kJpgFromRaw = 0x002E;
    const auto header = TIFFDirectories::header(file);
    if (!header || header->magic != 0x55) return std::nullopt;
    const auto jpeg = firstDirectoryValue(file, kJpgFromRaw);
    return jpeg ? ExifBlock::inJPEG(*jpeg) : std::nullopt;
}

// Where the file keeps its EXIF block. A JPEG's is the first sound "Exif"
// segment, a Fujifilm RAW's its preview JPEG's, a Panasonic RW2's its
// embedded JPEG's.
FoundExif exifTIFF(const std::uint8_t* bytes, std::size_t size, bool jpeg, const Bytes& chunk) {
    if (!chunk.empty()) return {ByteReader(chunk), false};
    const ByteReader file(bytes, size);
    if (jpeg) return {ExifBlock::inJPEG(file).value_or(ByteReader()), false};
    if (file.startsWith("FUJIFILMCCD-RAW ")) {
        const ByteReader in = file.inOrder(true);
        const auto at = in.u32(84), length = in.u32(88);
        const auto preview = at && length ? file.sub(*at, *length) : std::nullopt;
        return {preview ? ExifBlock::inJPEG(*preview).value_or(ByteReader()) : ByteReader(), false};
    }
    if (const auto embedded = rw2Exif(file)) return {*embedded, false};
    if (TIFFDirectories::header(file)) return {file, true};
    return {};
}

// Whether a tag goes with the photograph into another file (it may throw).
bool isCarried(const std::string& key) {
    const Exiv2::ExifKey parsed(key);
    const std::string group = parsed.groupName();
    if (group == "Image") {
        if (kCarriedImageTags.count(parsed.tagName())) return true;
        // A tag of the EXIF directory that a camera wrote into the first
        // (exiv2 names some of them, TIFF/EP's copies, under "Image").
        const std::uint16_t tag = parsed.tag();
        if (kPixelExifTags.count(tag)) return false;
        const Exiv2::ExifKey inExif(tag, "Photo");
        return inExif.tagName().rfind("0x", 0) != 0;
    }
    if (group == "Photo" || group == "GPSInfo" || group == "Iop" || group == "MakerNote") return true;
    return Exiv2::ExifTags::isMakerGroup(group);
}

// The kinds of file whose blocks are found in the file's own bytes, each on
// its own; another kind's blocks are what exiv2 reads of it.
enum class Container { JPEG, PNG, WebP, TIFF, Other };

Container containerOf(const std::string& mimeType, const ByteReader& file) {
    if (mimeType == "image/jpeg") return Container::JPEG;
    if (mimeType == "image/png") return Container::PNG;
    if (mimeType == "image/webp") return Container::WebP;
    // TIFF, and the camera files laid out as TIFF.
    return TIFFDirectories::header(file) ? Container::TIFF : Container::Other;
}

// The file's bytes as exiv2 holds them, for as long as this lives.
class Exiv2Mapping {
public:
    explicit Exiv2Mapping(Exiv2::BasicIo& io) : io_(io) {
        Exiv2Call::run([&] {
            if (io_.open() != 0) return;
            opened_ = true;
            if (const std::uint8_t* data = io_.mmap()) {
                mapped_ = true;
                bytes_ = ByteReader(data, std::size_t(io_.size()));
            }
        });
    }
    ~Exiv2Mapping() {
        Exiv2Call::run([&] {
            if (mapped_) io_.munmap();
            if (opened_) io_.close();
        });
    }
    Exiv2Mapping(const Exiv2Mapping&) = delete;
    Exiv2Mapping& operator=(const Exiv2Mapping&) = delete;
    const ByteReader& bytes() const { return bytes_; }

private:
    Exiv2::BasicIo& io_;
    bool opened_ = false, mapped_ = false;
    ByteReader bytes_;
};

// The first directory of a TIFF file (or of an EXIF block), none when its
// header or the directory is not there.
std::optional<TIFFDirectories::Directory> firstDirectory(const ByteReader& tiff) {
    TIFFDirectories::Options only;
    only.followChain = only.followSubIFDs = only.followExif = false;
    std::vector<TIFFDirectories::Directory> found = TIFFDirectories::walk(tiff, only);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// A tag's value in the first directory of a TIFF file, as the file holds it.
std::optional<ByteReader> firstDirectoryValue(const ByteReader& tiff, std::uint16_t tag) {
    const auto directory = firstDirectory(tiff);
    const TIFFDirectories::Entry* entry = directory ? directory->find(tag) : nullptr;
    if (!entry) return std::nullopt;
    return entry->value(tiff);
}

// A JPEG's segments of one marker whose payload starts with `name`, the bytes behind it.
std::vector<ByteReader> jpegSegments(const ByteReader& file, std::uint8_t marker, std::string_view name) {
    std::vector<ByteReader> found;
    for (const JPEGSegments::Segment& s : JPEGSegments::list(file.data(), file.size()))
        if (s.marker == marker)
            if (const auto payload = file.sub(s.payload, s.size); payload && payload->startsWith(name))
                found.push_back(*payload->from(name.size()));
    return found;
}

// The resolution a JPEG's JFIF header states in a unit (a bare aspect ratio says none).
void addJFIFResolution(const ByteReader& file, Dictionary& properties) {
    const std::vector<ByteReader> found = jpegSegments(file, 0xE0, std::string_view("JFIF\0", 5));
    if (found.empty()) return;
    const ByteReader jfif = found.front().inOrder(true);
    const auto unit = jfif.u8(2);
    const auto x = jfif.u16(3), y = jfif.u16(5);
    if (!unit || !x || !y || (*unit != 1 && *unit != 2) || *x == 0 || *y == 0) return;
    Dictionary* stated = subdictionary(properties, kImagePropertyTIFFDictionary);
    // The EXIF's resolution is the photo's where it states one.
    addIfAbsent(*stated, "XResolution", Value(double(*x)));
    addIfAbsent(*stated, "YResolution", Value(double(*y)));
    addIfAbsent(*stated, "ResolutionUnit", Value(*unit == 1 ? "in" : "cm"));
}

// A PNG's resolution as its chunk states it, per centimetre where the image
// library turns metres into inches (11811 per metre is not 300 per inch).
void addPNGResolution(const ByteReader& file, Dictionary& properties) {
    PNGChunks::Phys phys;
    if (!PNGChunks::physChunk(file.data(), file.size(), phys)) return;
    Dictionary* stated = subdictionary(properties, kImagePropertyTIFFDictionary);
    const double scale = phys.perMetre ? 100.0 : 1.0;
    stated->set("XResolution", Value(double(phys.x) / scale));
    stated->set("YResolution", Value(double(phys.y) / scale));
    stated->set("ResolutionUnit", Value(phys.perMetre ? "cm" : "none"));
}

// Whether an EXIF block's first directory holds any entry (an encoder may
// write one of none, which says nothing).
bool holdsEntries(const ByteReader& block) {
    const auto directory = firstDirectory(block);
    return !directory || !directory->entries.empty();
}

void leaveOutExif(const std::string& why) { VX_LOG_NOTICE("The photo's EXIF block is left out: %s", why.c_str()); }

// The EXIF block as the file holds it, decoded on its own: a damaged block
// costs itself. exiv2's reading of the whole file (`read`) serves where the
// block is not found in the bytes (a camera's own container, a PNG's text
// chunk).
void readExif(Exiv2::Image& image, bool read, Container container, const ByteReader& file, Dictionary& properties) {
    Bytes chunk;
    if (container == Container::PNG) chunk = PNGChunks::exifBlock(file.data(), file.size());
    if (container == Container::WebP) {
        chunk = WebPChunks::exifBlock(file.data(), file.size());
        // A chunk whose block does not start where it must (its "Exif" name
        // damaged): what the library would find in it is no block to carry.
        if (chunk.empty() && WebPChunks::find(file, "EXIF"))
            return leaveOutExif("its chunk does not start with a TIFF header");
    }
    // exiv2 reads an RW2's embedded EXIF with the file; without that reading, the block alone.
    if (container == Container::TIFF && !read)
        if (const auto embedded = rw2Exif(file)) chunk = embedded->copy();
    if (container == Container::JPEG) {
        if (const auto block = ExifBlock::inJPEG(file))
            chunk = block->copy();
        else if (ExifBlock::damagedInJPEG(file))
            return leaveOutExif("its first directory cannot be read");
        else
            // An "Exif" segment whose TIFF header is damaged (its byte order
            // or magic number): other readers may still take it, this one cannot.
            for (const ByteReader& segment : jpegSegments(file, 0xE1, std::string_view("Exif\0\0", 6))) {
                const auto header = TIFFDirectories::header(segment);
                if (segment.size() > 0 && (!header || header->bigTIFF || header->magic != 42))
                    return leaveOutExif("its TIFF header cannot be read");
            }
    }
    // The block alone is decoded where it was found; a TIFF file is its block.
    const bool alone = !chunk.empty() || (container == Container::TIFF && !read);
    if (!alone && !read) return;
    Exiv2::ExifData own;
    const Exiv2::ExifData* exif = &own;
    Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
    const ByteReader block = !chunk.empty() ? ByteReader(chunk) : file;
    std::string why;
    if (alone && block.size() > 0xFFFFFFFFu) return leaveOutExif("it is larger than 4 GB");
    const bool decoded = Exiv2Call::run(
        [&] {
            if (alone) {
                order = Exiv2::ExifParser::decode(own, block.data(), std::uint32_t(block.size()));
            } else {
                exif = &image.exifData();
                order = image.byteOrder();
            }
        },
        &why);
    if (!decoded) return leaveOutExif("the metadata library cannot read it (" + why + ")");
    if (exif->empty()) {
        if (alone && holdsEntries(block)) leaveOutExif("it holds no tag that can be read");
        return;
    }
    const FoundExif found = exifTIFF(file.data(), file.size(), false, chunk);
    if (!Exiv2Call::run([&] { mergeExif(*exif, properties); }, &why))
        VX_LOG_NOTICE("The photo's EXIF values are left out: %s", why.c_str());
    if (!Exiv2Call::run(
            [&] {
                keepExifBlock(found, *exif, order, container != Container::JPEG && container != Container::WebP,
                              properties);
            },
            &why))
        VX_LOG_NOTICE("The photo's EXIF block cannot be carried as read: %s; only its known values are kept",
                      why.c_str());
}

// The IPTC record's data sets as the file holds them: a JPEG's Photoshop
// resource, a PNG's text chunk, a TIFF's tag (or its Photoshop resources).
void readIPTC(Exiv2::Image& image, bool read, Container container, const ByteReader& file, Dictionary& properties) {
    Bytes raw;
    if (container == Container::JPEG) {
        raw = JPEGSegments::iptcRecord(file.data(), file.size());
        // A record whose resource the walk could not reach (the segment's
        // name or the resource's length damaged) is said, not lost in silence.
        if (raw.empty())
            for (const ByteReader& resources : jpegSegments(file, 0xED, ""))
                if (resources.text().find(std::string_view("8BIM\x04\x04", 6)) != std::string_view::npos)
                    return VX_LOG_NOTICE("The photo's IPTC record is left out: its Photoshop resource cannot be read");
    }
    if (container == Container::PNG) raw = PNGChunks::iptcRecord(file.data(), file.size());
    if (container == Container::TIFF) {
        if (const auto tag = firstDirectoryValue(file, TIFFDirectories::kIPTCTag))
            raw = tag->copy();
        else if (const auto resources = firstDirectoryValue(file, TIFFDirectories::kPhotoshopTag))
            raw = JPEGSegments::iptcFromResources(resources->data(), resources->size());
    }
    const Exiv2::IptcData none;
    mergeIPTC(read ? image.iptcData() : none, raw, properties);
}

// Whether the text is an XMP packet the file holds as it stands.
bool isPacketOf(const std::string& packet, const ByteReader& file) {
    const std::string_view text(packet);
    if (text.find("<x:xmpmeta") == std::string_view::npos && text.find("<rdf:RDF") == std::string_view::npos)
        return false;
    const std::string_view bytes = file.text();
    return std::search(bytes.begin(), bytes.end(), std::boyer_moore_horspool_searcher(text.begin(), text.end())) !=
           bytes.end();
}

// The XMP packet's text as the file holds it, whatever the toolkit makes of
// it: a JPEG's standard segment, a PNG's or a WebP file's chunk, a TIFF's tag.
void readXMP(Exiv2::Image& image, bool read, Container container, const ByteReader& file, Dictionary& properties) {
    std::string packet;
    if (container == Container::JPEG) {
        constexpr std::string_view kName("http://ns.adobe.com/xap/1.0/\0", 29);
        const auto segments = jpegSegments(file, 0xE1, "");
        const auto found =
            std::find_if(segments.begin(), segments.end(), [&](const ByteReader& s) { return s.startsWith(kName); });
        if (found != segments.end()) packet = std::string(found->from(kName.size())->text());
        // A packet under a damaged name (of the XMP namespaces, or a segment
        // that opens with a packet) is taken by no reader, and it is said.
        auto damagedName = [](const ByteReader& s) {
            if (s.startsWith("Exif") || s.startsWith("http://ns.adobe.com/xmp/extension/")) return false;
            const std::string_view head = s.clipped(0, 160).text();
            return s.startsWith("http://ns.adobe.com/") || head.find("<?xpacket") != std::string_view::npos ||
                   head.find("<x:xmpmeta") != std::string_view::npos;
        };
        if (found == segments.end() && std::any_of(segments.begin(), segments.end(), damagedName))
            VX_LOG_NOTICE("The photo's XMP packet is left out: the name of its segment is damaged");
    }
    if (container == Container::PNG) {
        std::string why;
        packet = PNGChunks::xmpPacket(file.data(), file.size(), &why);
        if (!why.empty()) VX_LOG_NOTICE("The photo's XMP packet is left out: %s", why.c_str());
    }
    if (container == Container::WebP) packet = WebPChunks::xmpPacket(file.data(), file.size());
    if (container == Container::TIFF)
        if (const auto tag = firstDirectoryValue(file, TIFFDirectories::kXMPTag)) packet = std::string(tag->text());
    if (packet.empty() && read) {
        // The packet as the library read it, not its values written anew.
        Exiv2Call::run([&] {
            image.writeXmpFromPacket(true);
            packet = image.xmpPacket();
        });
        // Only a packet the file holds: the library makes a movie's track
        // properties up into XMP, the file's name among them.
        if (!packet.empty() && !isPacketOf(packet, file)) packet.clear();
    }
    mergeXMP(std::move(packet), container == Container::JPEG ? file.data() : nullptr, file.size(), properties);
}

// The comments as the file holds them: a JPEG's COM segments, a PNG's
// "Comment" texts. More than a megabyte of them is left out, and said.
void readComments(Container container, const ByteReader& file, Dictionary& properties) {
    constexpr std::size_t kMaxCommentBytes = std::size_t(1) << 20;
    Array comments;
    std::size_t bytes = 0;
    if (container == Container::JPEG)
        for (const ByteReader& comment : JPEGSegments::comments(file)) {
            bytes += comment.size();
            comments.push_back(Value(comment.copy()));
        }
    if (container == Container::PNG) {
        std::size_t damaged = 0;
        for (const std::string& text : PNGChunks::comments(file.data(), file.size(), &damaged)) {
            bytes += text.size();
            comments.push_back(Value(Bytes(text.begin(), text.end())));
        }
        if (damaged) VX_LOG_NOTICE("The photo's comment is left out: its compressed text cannot be inflated");
    }
    if (comments.empty()) return;
    if (bytes > kMaxCommentBytes)
        return VX_LOG_NOTICE("The photo's comments (%.1f MB) are left out: they are larger than 1 MB",
                             double(bytes) / 1e6);
    properties.set(kImagePropertyComments, Value(std::move(comments)));
}

// Each block on its own: one exiv2 cannot read costs itself alone.
void readImage(Exiv2::Image& image, Dictionary& properties) {
    std::string why;
    const bool read = Exiv2Call::run([&] { image.readMetadata(); }, &why);
    const Exiv2Mapping mapped(image.io());
    const ByteReader& file = mapped.bytes();
    std::string type;
    Exiv2Call::run([&] { type = image.mimeType(); });
    const Container container = containerOf(type, file);
    if (!read) {
        if (container == Container::Other)
            return VX_LOG_NOTICE("The photo's metadata is left out: the metadata library cannot read it (%s)",
                                 why.c_str());
        VX_LOG_INFO("The photo's blocks are read one by one: %s", why.c_str());
    }
    readExif(image, read, container, file, properties);
    readIPTC(image, read, container, file, properties);
    readXMP(image, read, container, file, properties);
    readComments(container, file, properties);
    if (container == Container::JPEG) addJFIFResolution(file, properties);
    if (container == Container::PNG) addPNGResolution(file, properties);
}

// The file exiv2 opens, or nothing when it knows no such file.
template <class Open>
void readOpened(Open&& open, Dictionary& properties) {
    Exiv2::Image::AutoPtr image;
    std::string why;
    if (!Exiv2Call::run([&] { image = open(); }, &why) || !image.get())
        return VX_LOG_INFO("No metadata read: %s",
                           why.empty() ? "the metadata library knows no such file" : why.c_str());
    readImage(*image, properties);
}

// An EXIF block found on its own (a HEIF item, the block a CR3's camera
// boxes make), decoded alone: a damaged block costs itself.
void readBlockAlone(const ByteReader& block, Dictionary& properties) {
    if (block.size() > 0xFFFFFFFFu) return leaveOutExif("it is larger than 4 GB");
    muteLibraryLog();
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
    std::string why;
    if (!Exiv2Call::run([&] { order = Exiv2::ExifParser::decode(exif, block.data(), std::uint32_t(block.size())); },
                        &why))
        return leaveOutExif("the metadata library cannot read it (" + why + ")");
    if (exif.empty()) {
        if (holdsEntries(block)) leaveOutExif("it holds no tag that can be read");
        return;
    }
    if (!Exiv2Call::run([&] { mergeExif(exif, properties); }, &why))
        VX_LOG_NOTICE("The photo's EXIF values are left out: %s", why.c_str());
    if (!Exiv2Call::run([&] { keepExifBlock(FoundExif{block, false}, exif, order, false, properties); }, &why))
        VX_LOG_NOTICE("The photo's EXIF block cannot be carried as read: %s; only its known values are kept",
                      why.c_str());
}

// An ISO base media file's blocks, from its own boxes: the metadata library
// reads such a file as a movie.
void readBMFF(const ByteReader& file, Dictionary& properties) {
    const BMFFMetadata::Read read = BMFFMetadata::read(file);
    for (const std::string& line : read.leftOut) VX_LOG_NOTICE("The photo's %s", line.c_str());
    if (!read.exifBlock.empty()) readBlockAlone(ByteReader(read.exifBlock), properties);
    if (!read.xmpPacket.empty()) mergeXMP(read.xmpPacket, nullptr, 0, properties);
    if (read.items && !read.canonBox && !read.xmpBox)
        VX_LOG_NOTICE(
            "The photo's metadata is left out: it lies in items of the file that only the HEIF reader "
            "reads, and it did not open the file");
}

// A file whose blocks are not the metadata library's to read: an ISO base
// media file's are read from its boxes, and a CRW whose heaps the library
// would read outside their bytes is refused (CIFFHeaps). True when the file
// is done with.
bool readOrRefuseOwnContainer(const ByteReader& file, Dictionary& properties) {
    if (BMFFBoxes::isBMFF(file)) {
        readBMFF(file, properties);
        return true;
    }
    if (CIFFHeaps::isCRW(file))
        if (const std::string why = CIFFHeaps::refusal(file); !why.empty()) {
            VX_LOG_NOTICE("The photo's metadata is left out: its CRW heaps cannot be read safely (%s)", why.c_str());
            return true;
        }
    return false;
}

}  // namespace

bool ImageMetadataReader::isCarriedExifKey(const std::string& key) {
    bool carried = false;
    Exiv2Call::run([&] { carried = isCarried(key); });
    return carried;
}

void ImageMetadataReader::readFile(const std::string& path, Dictionary& properties, bool screened) {
    muteLibraryLog();
    {
        const MappedFile mapped(path);
        if (readOrRefuseOwnContainer(mapped.bytes(), properties)) return;
    }
    // Looked at in place first; only a file with a packet to blank is copied.
    const Bytes blanked = screened ? Bytes() : XMPPacket::fileWithRefusedPacketsBlanked(path);
    if (!blanked.empty() && blanked.size() <= std::size_t(LONG_MAX))
        readOpened([&] { return Exiv2::ImageFactory::open(blanked.data(), long(blanked.size())); }, properties);
    else
        readOpened([&] { return Exiv2::ImageFactory::open(path); }, properties);
}

void ImageMetadataReader::readData(const std::uint8_t* data, std::size_t size, Dictionary& properties, bool screened) {
    if (!data || size == 0 || size > std::size_t(LONG_MAX)) return;
    muteLibraryLog();
    if (readOrRefuseOwnContainer(ByteReader(data, size), properties)) return;
    // The copy may be shorter (a PNG's chunk left out).
    const Bytes blanked = screened ? Bytes() : XMPPacket::withRefusedPacketsBlanked(data, size);
    if (!blanked.empty()) data = blanked.data(), size = blanked.size();
    readOpened([&] { return Exiv2::ImageFactory::open(data, long(size)); }, properties);
}

void ImageMetadataReader::readExifBlock(const std::uint8_t* data, std::size_t size, Dictionary& properties) {
    const ByteReader item(data, size);
    if (item.size() < 8) return;
    auto classicHeader = [](const std::optional<ByteReader>& at) {
        const auto h = at ? TIFFDirectories::header(*at) : std::nullopt;
        return h && !h->bigTIFF && h->magic == 42;
    };
    // HEIF puts the offset of the TIFF header (after these four bytes) first;
    // writers disagree on whether "Exif\0\0" stands between, so the header is
    // looked for where the offset points, then near the start.
    std::optional<ByteReader> found = item.from(4 + std::uint64_t(*item.inOrder(true).u32(0)));
    if (!classicHeader(found)) found.reset();
    for (std::uint64_t at = 0; !found && at < 64; ++at)
        if (const auto candidate = item.from(at); classicHeader(candidate)) found = candidate;
    if (!found) return leaveOutExif("it has no TIFF header");
    readBlockAlone(*found, properties);
}

void ImageMetadataReader::readXMPPacket(const std::uint8_t* data, std::size_t size, Dictionary& properties) {
    if (!data || size == 0) return;
    mergeXMP(std::string(reinterpret_cast<const char*>(data), size), nullptr, 0, properties);
}

}  // namespace vx
