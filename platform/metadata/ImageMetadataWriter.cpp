#include "platform/metadata/ImageMetadataWriter.h"

#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/EncodedTIFF.h"
#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/Exiv2Call.h"
#include "platform/metadata/IIMRecord.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/SizeText.h"
#include "platform/metadata/TIFFDirectories.h"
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

void muteLibraryLog() { XMPPacket::prepareToolkit(); }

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

enum class Format { JPEG, TIFF, PNG, WebP, Other };

using Place = ExifBlock::Place;
using When = ExifBlock::When;

// The source's EXIF block as it came, or none: a result's EXIF comes from
// there alone, never from another block's values.
const Bytes* sourceBlock(const Dictionary& properties) {
    const Value* block = properties.find(kImagePropertyExifBlock);
    return block && block->data() && !block->data()->empty() ? block->data() : nullptr;
}

// What the program says about the pixels it wrote, and what the file's
// format requires or forbids, as changes of the source's block.
std::vector<ExifBlock::Change> programChanges(const Dictionary& properties, const ImageMetadataWriter::Written& written,
                                              Format format, const ImageMetadataWriter::Resolution& resolution,
                                              const ExifBlock::Read& block) {
    const bool big = block.bigEndian();
    std::vector<ExifBlock::Change> changes;
    // The source's pixel layout, thumbnail and the blocks kept elsewhere hold for no result.
    for (const auto& e : block.firstDirectory())
        if (ExifBlock::isPixelLayoutTag(e.tag)) changes.push_back(ExifBlock::removed(Place::IFD0, e.tag));
    if (const Value* tiff = properties.find(kImagePropertyTIFFDictionary); tiff && tiff->dictionary())
        if (const Value* software = tiff->dictionary()->find(kImagePropertyTIFFSoftware);
            software && software->string() && !software->string()->empty())
            changes.push_back(ExifBlock::ascii(Place::IFD0, 0x0131, *software->string()));
    // The pixels are written as they are to be shown unless the caller says otherwise.
    const Value* orientation = properties.find(kImagePropertyOrientation);
    if (!orientation)
        if (const Value* tiff = properties.find(kImagePropertyTIFFDictionary); tiff && tiff->dictionary())
            orientation = tiff->dictionary()->find(kImagePropertyTIFFOrientation);
    const std::int64_t turn = orientation && orientation->isNumber() ? orientation->toInt64() : 0;
    if (turn >= 1 && turn <= 8)
        changes.push_back(ExifBlock::shorts(Place::IFD0, 0x0112, {std::uint16_t(turn)}, big));
    else
        changes.push_back(ExifBlock::removed(Place::IFD0, 0x0112));
    // EXIF requires the resolution; where the file can go without one it states only the source's.
    std::uint32_t xn = 0, xd = 0, yn = 0, yd = 0;
    if ((format == Format::JPEG || (format != Format::TIFF && resolution.stated)) &&
        rationalTerms(resolution.x, xn, xd) && rationalTerms(resolution.y, yn, yd)) {
        changes.push_back(ExifBlock::rational(Place::IFD0, 0x011A, xn, xd, big));
        changes.push_back(ExifBlock::rational(Place::IFD0, 0x011B, yn, yd, big));
        changes.push_back(ExifBlock::shorts(Place::IFD0, 0x0128, {std::uint16_t(resolution.unit)}, big));
    }
    // The JPEG encoder places its chroma samples centred.
    if (format == Format::JPEG) changes.push_back(ExifBlock::shorts(Place::IFD0, 0x0213, {1}, big));
    changes.push_back(
        ExifBlock::shorts(Place::Exif, 0xA001, {std::uint16_t(written.exifColorSpace)}, big));
    auto ifAbsent = [&](ExifBlock::Change c) {
        c.when = When::IfAbsent;
        changes.push_back(std::move(c));
    };
    ifAbsent(ExifBlock::undefined(Place::Exif, 0x9000, {'0', '2', '3', '2'}));
    ifAbsent(ExifBlock::undefined(Place::Exif, 0xA000, {'0', '1', '0', '0'}));
    changes.push_back(ExifBlock::removed(Place::Exif, 0x9102));  // CompressedBitsPerPixel
    for (std::uint16_t related : {0x1000, 0x1001, 0x1002}) changes.push_back(ExifBlock::removed(Place::Interop, related));
    if (format == Format::TIFF) {
        // The pixels' own directory says what these say in a JPEG; TIFF forbids them.
        for (std::uint16_t tag : {0xA002, 0xA003, 0x9101}) changes.push_back(ExifBlock::removed(Place::Exif, tag));
        changes.push_back(ExifBlock::removed(Place::Interop, 0x0001));
        return changes;
    }
    if (written.width > 0 && written.height > 0 && written.width <= UINT32_MAX && written.height <= UINT32_MAX) {
        changes.push_back(ExifBlock::longs(Place::Exif, 0xA002, {std::uint32_t(written.width)}, big));
        changes.push_back(ExifBlock::longs(Place::Exif, 0xA003, {std::uint32_t(written.height)}, big));
    }
    if (format == Format::JPEG) ifAbsent(ExifBlock::undefined(Place::Exif, 0x9101, {1, 2, 3, 0}));
    // The index names the colour space of the file as the rules for camera files know them.
    if (written.interoperabilityIndex) {
        ExifBlock::Change index = ExifBlock::ascii(Place::Interop, 0x0001, written.interoperabilityIndex);
        index.when = When::IfPresent;
        changes.push_back(std::move(index));
    } else {
        changes.push_back(ExifBlock::removed(Place::Interop, 0x0001));
    }
    return changes;
}

// A block of the program's own for a source that had none: its first
// directory alone, with what the program states of the pixels it wrote (the
// resolution, the orientation, its name). No other value is made up, nor
// taken from another block.
Bytes programBlock(const Dictionary& properties, const ImageMetadataWriter::Written& written, Format format,
                   const ImageMetadataWriter::Resolution& resolution) {
    // A first directory of one orientation, which the changes replace.
    const Bytes seed = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const auto read = ExifBlock::read(ByteReader(seed));
    if (!read) return {};
    std::vector<ExifBlock::Change> changes = programChanges(properties, written, format, resolution, *read);
    std::erase_if(changes, [](const ExifBlock::Change& c) { return c.place != Place::IFD0; });
    Bytes block = ExifBlock::edited(*read, changes);
    return ExifBlock::isSound(ByteReader(block)) ? block : Bytes();
}

// The record's data sets as they are, each value kept as bytes so that
// writing it does not encode it again. False when the bytes are no record.
bool iptcAsRead(const Bytes& iim, Exiv2::IptcData& out) {
    for (const IIMRecord::DataSet& d : IIMRecord::walk(ByteReader(iim)).dataSets) {
        Exiv2::DataValue value(d.value.data(), long(d.value.size()));
        out.add(Exiv2::IptcKey(d.number, d.record), &value);
    }
    return !out.empty();
}

// What goes into the file, block by block.
struct Blocks {
    // The source's EXIF block with the program's changes, in its byte order.
    Bytes exif;
    Exiv2::IptcData iptc;
    std::string xmp;
    XMPPacket::Split extendedXMP;
};

// The JPEG file with the block in an "Exif" segment of its own, in place of
// any the encoder wrote: behind the JFIF segment, else first.
Bytes withExifSegment(const Bytes& file, const Bytes& block) {
    const auto segments = JPEGSegments::list(file.data(), file.size());
    if (segments.empty()) return file;
    Bytes out(file.begin(), file.begin() + 2);
    std::size_t from = 2;
    bool placed = false;
    auto place = [&]() {
        const std::size_t length = block.size() + 6 + 2;
        out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
        out.insert(out.end(), block.begin(), block.end());
        placed = true;
    };
    for (const JPEGSegments::Segment& s : segments) {
        const bool exif = s.marker == 0xE1 && s.size >= 6 && std::memcmp(file.data() + s.payload, "Exif\0\0", 6) == 0;
        const bool jfif = s.marker == 0xE0 && s.at == 2;
        if (!placed && !jfif) place();
        if (!exif) out.insert(out.end(), file.begin() + std::ptrdiff_t(s.at), file.begin() + std::ptrdiff_t(s.payload + s.size));
        from = s.payload + s.size;
    }
    if (!placed) place();
    out.insert(out.end(), file.begin() + std::ptrdiff_t(from), file.end());
    return out;
}

// One attempt at writing the blocks; throws what Exiv2 throws. A TIFF file
// here is the encoder's tags alone (EncodedTIFF::tags), without its pixels.
Bytes writeBlocks(const Bytes& file, const Blocks& blocks, const ImageMetadataWriter::Written& written, Format format) {
    auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
    if (!image.get()) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "the encoded image");
    image->readMetadata();
    // The EXIF block goes in as bytes below; the library writes only what
    // a format keeps where this program does not reach (a JPEG 2000 box).
    // A TIFF's encoder tags stay as the library read them; a WebP's chunk is
    // made by the library around a stand-in and filled below.
    if (format == Format::Other && !blocks.exif.empty()) {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, blocks.exif.data(), std::uint32_t(blocks.exif.size()));
        image->setExifData(exif);
    } else if (format == Format::WebP && !blocks.exif.empty()) {
        Exiv2::ExifData standIn;
        standIn["Exif.Image.Orientation"] = std::uint16_t(1);
        image->setExifData(standIn);
    } else if (format != Format::TIFF) {
        image->setExifData(Exiv2::ExifData());
    } else {
        // The encoder's time of writing is not the photo's.
        Exiv2::ExifData own = image->exifData();
        if (auto found = own.findKey(Exiv2::ExifKey("Exif.Image.DateTime")); found != own.end()) own.erase(found);
        image->setExifData(own);
    }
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
    if (blocks.exif.empty()) return tagged;
    if (format == Format::JPEG) tagged = withExifSegment(tagged, blocks.exif);
    if (format == Format::PNG) tagged = PNGChunks::withExifChunk(tagged, blocks.exif);
    if (format == Format::WebP) tagged = WebPChunks::withExifChunk(tagged, blocks.exif);
    // A TIFF's block is carried with its pixels once the tags are written (carriedTIFF).
    return tagged;
}

std::size_t iptcBytes(const Exiv2::IptcData& iptc) {
    long bytes = 0;
    Exiv2Call::run([&] { bytes = Exiv2::IptcParser::encode(iptc).size_; });
    return std::size_t(std::max(0L, bytes));
}

// The first directory's rational resolution values set where the encoder put
// them; a layout other than the encoder's is left as it is.
void stateTIFFResolution(Bytes& tiff, const ImageMetadataWriter::Resolution& r) {
    const auto h = TIFFDirectories::header(ByteReader(tiff));
    if (!h || h->bigTIFF || h->magic != 42) return;
    const ByteReader in(tiff, h->bigEndian);
    const auto ifd0 = TIFFDirectories::directoryAt(in, h->firstIFD, false);
    if (!ifd0 || h->firstIFD < 8) return;
    ByteWriter w(tiff, h->bigEndian);
    for (const TIFFDirectories::Entry& e : ifd0->entries) {
        if ((e.tag != 0x011A && e.tag != 0x011B) || e.type != 5 || e.count != 1 || e.valueAt < 8) continue;
        std::uint32_t numerator = 0, denominator = 0;
        if (!in.contains(e.valueAt, 8) || !rationalTerms(e.tag == 0x011A ? r.x : r.y, numerator, denominator))
            continue;
        w.patch32(e.valueAt, numerator);
        w.patch32(e.valueAt + 4, denominator);
    }
}

// The source's comments where the format keeps one: a JPEG's COM segments,
// a PNG's "Comment" texts. Another format has no place for one (a TIFF's
// ImageDescription is the EXIF's own), and it is said.
void carryComments(Bytes& file, const Dictionary& properties, Format format) {
    const Value* found = properties.find(kImagePropertyComments);
    if (!found || !found->array()) return;
    std::vector<Bytes> comments;
    std::size_t bytes = 0;
    for (const Value& item : *found->array())
        if (item.data()) {
            comments.push_back(*item.data());
            bytes += item.data()->size();
        }
    if (comments.empty()) return;
    auto leaveOut = [&](const char* why) {
        const std::string size = bytes < 1000 ? std::to_string(bytes) + " bytes" : sizeText(bytes);
        VX_LOG_NOTICE("The photo's comment (%s) is left out of the result: %s", size.c_str(), why);
    };
    if (format == Format::JPEG) {
        Bytes with = JPEGSegments::withComments(file, comments);
        if (with.size() == file.size()) return leaveOut("a JPEG comment holds 64 KB");
        file = std::move(with);
    } else if (format == Format::PNG) {
        std::vector<std::string> texts;
        bool cut = false;
        for (const Bytes& c : comments) {
            std::string text(c.begin(), c.end());
            const std::size_t zero = text.find('\0');
            cut = cut || (zero != std::string::npos && text.find_first_not_of('\0', zero) != std::string::npos);
            texts.push_back(std::move(text));
        }
        file = PNGChunks::withComments(file, texts);
        if (cut)
            VX_LOG_NOTICE("The photo's comment is cut at its first zero byte in the result: a PNG text holds none");
    } else {
        leaveOut(format == Format::TIFF   ? "a TIFF file has no place for one"
                 : format == Format::WebP ? "a WebP file has no place for one"
                                          : "this file has no place for one");
    }
}

}  // namespace

bool ImageMetadataWriter::canWriteFormat(std::string_view format) {
    return format == "jpeg" || format == "tiff" || format == "png" || format == "jpeg2000" || format == "webp";
}

namespace {

// The resolution the source states, its block as the writer read it (none:
// it has none that can be read).
ImageMetadataWriter::Resolution resolutionOf(const Dictionary& properties, const ExifBlock::Read* block) {
    ImageMetadataWriter::Resolution r;
    muteLibraryLog();
    // The block's first directory, where it says one: a value of a tag
    // whose one number can be read (a count of 0 has none to give).
    if (block) {
        const ByteReader& in = block->bytes();
        auto single = [&](std::uint16_t tag) -> std::optional<double> {
            const auto& entries = block->firstDirectory();
            const auto found = std::find_if(entries.begin(), entries.end(),
                                            [&](const TIFFDirectories::Entry& e) { return e.tag == tag; });
            const TIFFDirectories::Entry* e = found == entries.end() ? nullptr : &*found;
            if (!e || e->count != 1) return std::nullopt;
            if (e->type == 5) {
                const auto n = in.u32(e->valueAt), d = in.u32(e->valueAt + 4);
                if (!n || !d) return std::nullopt;
                return *d ? double(*n) / double(*d) : 0.0;
            }
            if (const auto v = e->number(in)) return double(*v);
            return std::nullopt;
        };
        const auto x = single(0x011A), y = single(0x011B);
        if (x && y && *x > 0 && *y > 0 && std::isfinite(*x) && std::isfinite(*y)) {
            const auto unit = single(0x0128);
            r.x = *x, r.y = *y, r.stated = true;
            r.unit = unit && *unit >= 1 && *unit <= 3 ? int(*unit) : 2;
            return r;
        }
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

}  // namespace

ImageMetadataWriter::Resolution ImageMetadataWriter::resolution(const Dictionary& properties) {
    const Bytes* block = sourceBlock(properties);
    const auto read = block ? ExifBlock::read(ByteReader(*block)) : std::nullopt;
    return resolutionOf(properties, read ? &*read : nullptr);
}

std::optional<bool> ImageMetadataWriter::tiffByteOrder(const Dictionary& properties) {
    const Bytes* block = sourceBlock(properties);
    const auto header = block ? TIFFDirectories::header(ByteReader(*block)) : std::nullopt;
    if (!header) return std::nullopt;
    return header->bigEndian;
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

namespace {

// What goes into a file of the format: the source's blocks with what the
// program changes, each left out (and said) where it cannot go.
Blocks blocksFor(const Dictionary& properties, const ImageMetadataWriter::Written& written, Format format) {
    Blocks blocks;
    const bool jpeg = format == Format::JPEG;
    auto leaveOut = [&](const char* what, std::size_t bytes, const std::string& why) {
        VX_LOG_NOTICE("The photo's %s (%s) is left out of the result: %s", what, sizeText(bytes).c_str(), why.c_str());
    };

    // The source's block with what the program must change, in its own byte order.
    // The source's block is read once, and every step below looks at it as read.
    const Bytes* source = sourceBlock(properties);
    const auto read = source ? ExifBlock::read(ByteReader(*source)) : std::nullopt;
    const ImageMetadataWriter::Resolution stated = resolutionOf(properties, read ? &*read : nullptr);
    std::vector<ExifBlock::Change> changes;
    if (source && !read) {
        leaveOut("EXIF block", source->size(), "it cannot be read");
    } else if (read) {
        changes = programChanges(properties, written, format, stated, *read);
        // A DNG's note is read in a TIFF file's private data alone: elsewhere
        // it goes where every reader looks, as the EXIF maker's note.
        if (format == Format::JPEG || format == Format::PNG || format == Format::WebP) {
            ExifBlock::NoteLeftOut unplaced;
            if (auto note = ExifBlock::dngMakerNote(*read, &unplaced))
                changes.push_back(std::move(*note));
            else if (!unplaced.name.empty())
                VX_LOG_NOTICE(
                    "The photo's maker's note (%s) in its DNG private data is not written as its EXIF "
                    "maker's note: %s",
                    unplaced.name.c_str(), unplaced.why.c_str());
        }
        for (const std::string& why : ExifBlock::pointersLeftOut(*read))
            VX_LOG_NOTICE("The photo's EXIF directories keep no %s", why.c_str());
        blocks.exif = ExifBlock::edited(*read, changes);
        if (blocks.exif.empty()) leaveOut("EXIF block", source->size(), "it cannot be read");
    } else if (format == Format::JPEG || format == Format::PNG || format == Format::WebP) {
        blocks.exif = programBlock(properties, written, format, stated);
    }
    // A JPEG segment holds 64 KB after "Exif\0\0": the block gives back
    // every byte nothing reaches first, then is laid out anew with its
    // maker's note moved; only then does the note go, then the whole block.
    constexpr std::size_t kJPEGExifBytes = JPEGSegments::kMaxPayload - 6;
    if (jpeg && read && blocks.exif.size() > kJPEGExifBytes) {
        if (Bytes compact = ExifBlock::edited(*read, changes, ExifBlock::Room::Compact);
            !compact.empty() && compact.size() < blocks.exif.size())
            blocks.exif = std::move(compact);
    }
    if (jpeg && blocks.exif.size() > kJPEGExifBytes) {
        ExifBlock::NoteLeftOut unmoved;
        if (Bytes anew = ExifBlock::laidOutAnew(blocks.exif, &unmoved);
            !anew.empty() && anew.size() < blocks.exif.size())
            blocks.exif = std::move(anew);
    }
    if (jpeg && blocks.exif.size() > kJPEGExifBytes) {
        const auto note = ExifBlock::makerNote(ByteReader(blocks.exif));
        Bytes without = note ? ExifBlock::withoutMakerNote(blocks.exif) : Bytes();
        if (note && !without.empty() && without.size() < blocks.exif.size()) {
            VX_LOG_NOTICE("The photo's maker's note (%s, %s) is left out of the result: a JPEG file holds 64 KB of EXIF",
                          note->maker().c_str(), sizeText(note->size()).c_str());
            blocks.exif = std::move(without);
        }
        if (blocks.exif.size() > kJPEGExifBytes) {
            leaveOut("EXIF block", blocks.exif.size(), "a JPEG file holds 64 KB of EXIF");
            blocks.exif.clear();
        }
    }

    if (const Value* iptc = properties.find(kImagePropertyIPTCData); iptc && iptc->data() && !iptc->data()->empty()) {
        bool record = false;
        std::string why;
        if (!Exiv2Call::run([&] { record = iptcAsRead(*iptc->data(), blocks.iptc); }, &why))
            leaveOut("IPTC record", iptc->data()->size(), "it cannot be read (" + why + ")");
        if (!record) blocks.iptc.clear();
        // A WebP file keeps EXIF and XMP alone.
        if (format == Format::WebP && !blocks.iptc.empty()) {
            leaveOut("IPTC record", iptc->data()->size(), "a WebP file has no place for one");
            blocks.iptc.clear();
        }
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

    return blocks;
}

// The blocks written into the file by the library, what it still refuses
// left out block by block: a block too large for its JPEG segment first,
// else the largest kind. `file` becomes the tagged file.
Status tagFile(Bytes& file, Blocks& blocks, const ImageMetadataWriter::Written& written, Format format) {
    const bool jpeg = format == Format::JPEG;
    constexpr std::size_t kJPEGExifBytes = JPEGSegments::kMaxPayload - 6;
    auto leaveOut = [&](const char* what, std::size_t bytes, const std::string& why) {
        VX_LOG_NOTICE("The photo's %s (%s) is left out of the result: %s", what, sizeText(bytes).c_str(), why.c_str());
    };
    for (;;) {
        Bytes tagged;
        std::string said;
        if (Exiv2Call::run([&] { tagged = writeBlocks(file, blocks, written, format); }, &said)) {
            file = std::move(tagged);
            return {};
        }
        const std::string why = std::string(jpeg ? "a JPEG file" : "this file") + " does not take it (" + said + ")";
        const std::size_t exifSize = blocks.exif.size();
        const std::size_t iptcSize = blocks.iptc.empty() ? 0 : iptcBytes(blocks.iptc);
        const bool exifTooLarge = jpeg && exifSize > kJPEGExifBytes;
        const bool iptcTooLarge = jpeg && iptcSize > JPEGSegments::kMaxPayload - 64;
        if (!blocks.exif.empty() && (exifTooLarge || (!iptcTooLarge && blocks.xmp.empty() && blocks.iptc.empty()))) {
            leaveOut("EXIF block", exifSize, why);
            blocks.exif.clear();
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

// The TIFF file with the source's EXIF block carried into it, else without
// it (said); the tags are the ones the library wrote.
Result<Bytes> carriedTIFF(const EncodedTIFF& file, const Bytes& tagged, const Bytes& block) {
    std::string why, iptc;
    if (!block.empty()) {
        // The block's bytes keep their offsets behind the file's header, in
        // their byte order; what cannot be carried so costs only the block.
        Bytes carried = ExifBlock::carriedIntoTIFF(file, tagged, block, &why, &iptc);
        if (!iptc.empty()) VX_LOG_NOTICE("The photo's %s", iptc.c_str());
        if (!carried.empty()) return carried;
        VX_LOG_NOTICE("The photo's EXIF block (%s) is left out of the result: %s", sizeText(block.size()).c_str(),
                      why.c_str());
    }
    Bytes plain = ExifBlock::carriedIntoTIFF(file, tagged, {}, &why);
    if (plain.empty()) return Error(kVXErrorDomain, kErrorWriteFailed, "The metadata cannot be written: " + why);
    return plain;
}

}  // namespace

Result<Bytes> ImageMetadataWriter::writeTIFF(const EncodedTIFF& file, const Dictionary& properties,
                                             const Written& written) {
    muteLibraryLog();
    Blocks blocks = blocksFor(properties, written, Format::TIFF);
    Bytes tagged = file.tags();
    if (Status status = tagFile(tagged, blocks, written, Format::TIFF); !status) return status.error();
    auto result = carriedTIFF(file, tagged, blocks.exif);
    if (result) carryComments(*result, properties, Format::TIFF);
    return result;
}

Status ImageMetadataWriter::write(Bytes& file, const Dictionary& properties, const Written& written) {
    muteLibraryLog();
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
    if (format == Format::TIFF) {
        // The encoder's tags are written apart from its pixels, which go
        // into the result once.
        auto encoded = EncodedTIFF::read(file);
        if (!encoded) return encoded.error();
        auto result = writeTIFF(*encoded, properties, written);
        if (!result) return result.error();
        file = std::move(*result);
        return {};
    }
    Blocks blocks = blocksFor(properties, written, format);
    if (Status status = tagFile(file, blocks, written, format); !status) return status;
    carryComments(file, properties, format);
    return {};
}

}  // namespace vx
