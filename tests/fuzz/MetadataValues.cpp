#include "fuzz/MetadataValues.h"

#include "platform/Hash.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/Exiv2Call.h"
#include "platform/metadata/IIMRecord.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/TIFFDirectories.h"
#include "platform/metadata/XMPPacket.h"

#include <exiv2/exiv2.hpp>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

namespace fuzz {

namespace {

using vx::ByteReader;
using vx::TIFFDirectories;

// ---- what the writer changes on purpose, listed once (as the exiftool oracle lists it)

// Names of the dictionary's entries and of XMP properties, one list of words
// (the pointers to directories among them, which name where a directory is).
constexpr std::string_view kChangedNameList =
    "Orientation Software ColorSpace ExifImageWidth ExifImageHeight ImageWidth ImageHeight ImageLength "
    "PixelXDimension PixelYDimension PixelWidth PixelHeight XResolution YResolution ResolutionUnit "
    "DPIWidth DPIHeight YCbCrPositioning ComponentsConfiguration CompressedBitsPerPixel ExifVersion "
    "FlashPixVersion FlashpixVersion InteroperabilityIndex InteroperabilityVersion BitsPerSample "
    "Compression PhotometricInterpretation SamplesPerPixel PlanarConfiguration Depth ColorModel "
    "ProfileName HasAlpha NativeDigest XMPToolkit InteroperabilityTag ExifTag GPSTag ";

bool changedName(std::string_view name) {
    for (std::size_t at = 0; at < kChangedNameList.size();) {
        const std::size_t end = kChangedNameList.find(' ', at);
        if (kChangedNameList.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

// Tags of the EXIF block: pointers to directories and the blocks a TIFF
// result holds of its own (their values are compared as XMP and IPTC), the
// layout of the pixels, and the tags kChangedNameList names.
const std::set<std::uint16_t> kChangedTags = {
    0x8769, 0x8825, 0xA005, 0x014A,                          // EXIF, GPS, interoperability, SubIFDs
    0x02BC, 0x83BB, 0x8649, 0x8773,                          // XMP, IPTC, Photoshop resources, colour profile
    0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106,  // the pixels' layout
    0x0111, 0x0115, 0x0116, 0x0117, 0x011C, 0x013D, 0x0142,
    0x0143, 0x0144, 0x0145, 0x0152, 0x0153, 0x0201, 0x0202,  // a thumbnail
    0x0112, 0x0131, 0x011A, 0x011B, 0x0128, 0x0213,          // orientation, software, resolution, chroma siting
    0x9000, 0x9101, 0x9102, 0xA000, 0xA001, 0xA002, 0xA003,  // versions, components, colour space, pixel sizes
};
// In the interoperability directory: its index, version and the related image's format and size.
const std::set<std::uint16_t> kChangedInteropTags = {0x0001, 0x0002, 0x1000, 0x1001, 0x1002};
// XMP namespaces the writer fills from the image (tiff: the pixels' description).
constexpr std::string_view kChangedXMPPrefix = "Xmp.tiff.";

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", v);
    return text;
}

std::string hashed(const std::uint8_t* data, std::size_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes, hash %016" PRIx64, size,
                  vx::stableHash(std::string_view(reinterpret_cast<const char*>(data), size)));
    return text;
}

// Bytes as text, whole: printable ASCII as it is, any other byte as \xNN.
std::string escaped(const std::uint8_t* data, std::size_t size) {
    std::string s;
    s.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = data[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s;
}

// ---- the dictionary

std::string textOf(const vx::Value& v) {
    using T = vx::Value::Type;
    switch (v.type()) {
    case T::Null: return "null";
    case T::Bool: return *v.boolValue() ? "true" : "false";
    case T::Int:
    case T::UInt:
    case T::Real: return number(v.toDouble());
    case T::String: {
        std::string s = *v.string();
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    case T::Data: return escaped(v.data()->data(), v.data()->size());
    case T::Array: {
        std::string s = "(";
        for (const vx::Value& item : *v.array()) s += (s.size() > 1 ? ", " : "") + textOf(item);
        return s + ")";
    }
    case T::Dictionary: {
        std::string s = "{";
        for (const auto& [k, item] : *v.dictionary()) s += (s.size() > 1 ? ", " : "") + k + ": " + textOf(item);
        return s + "}";
    }
    default: return v.toString();
    }
}

// ---- the EXIF block

const char* directoryName(const TIFFDirectories::Directory& d) {
    switch (d.kind) {
    case TIFFDirectories::Kind::Chain: return d.index == 0 ? "IFD0" : nullptr;  // IFD1 is the thumbnail
    case TIFFDirectories::Kind::Exif: return "Exif";
    case TIFFDirectories::Kind::GPS: return "GPS";
    case TIFFDirectories::Kind::Interop: return "Interop";
    default: return nullptr;  // sub-images: the pixels of a TIFF source
    }
}

// An entry's value decoded in the block's byte order.
std::string entryText(const ByteReader& in, const TIFFDirectories::Entry& e) {
    const auto value = e.value(in);
    if (!value) return "(outside the block)";
    const ByteReader v = value->inOrder(in.bigEndian());
    const std::size_t unit = TIFFDirectories::typeSize(e.type);
    if (e.type == 2) {  // ASCII, to its first NUL, without trailing blanks
        std::string s(v.text().substr(0, v.text().find('\0')));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    if (unit == 0 || e.type == 7 || e.count > 4096) return hashed(v.data(), v.size());
    std::string s;
    for (std::uint64_t i = 0; i < e.count; ++i) {
        const std::uint64_t at = i * unit;
        double x = 0;
        switch (e.type) {
        case 1: x = *v.u8(at); break;
        case 6: x = std::int8_t(*v.u8(at)); break;
        case 3: x = *v.u16(at); break;
        case 8: x = std::int16_t(*v.u16(at)); break;
        case 4:
        case 13: x = *v.u32(at); break;
        case 9: x = std::int32_t(*v.u32(at)); break;
        case 5: x = *v.u32(at + 4) ? double(*v.u32(at)) / *v.u32(at + 4) : 0; break;
        case 10: {
            const auto d = std::int32_t(*v.u32(at + 4));
            x = d ? double(std::int32_t(*v.u32(at))) / d : 0;
            break;
        }
        case 11: {
            const std::uint32_t bits = *v.u32(at);
            float f;
            std::memcpy(&f, &bits, 4);
            x = f;
            break;
        }
        case 12: {
            const std::uint64_t bits = *v.u64(at);
            std::memcpy(&x, &bits, 8);
            break;
        }
        default: return hashed(v.data(), v.size());
        }
        s += (i ? " " : "") + number(x);
    }
    return s;
}

void exifValues(const vx::Bytes& block, MetadataValues::Values& out) {
    const ByteReader bytes(block);
    const auto header = TIFFDirectories::header(bytes);
    if (!header) return;
    const ByteReader in = bytes.inOrder(header->bigEndian);
    TIFFDirectories::Options options;
    options.followSubIFDs = false;
    for (const auto& d : TIFFDirectories::walk(bytes, options)) {
        const char* where = directoryName(d);
        if (!where) continue;
        const bool interop = d.kind == TIFFDirectories::Kind::Interop;
        for (const auto& e : d.entries) {
            if (kChangedTags.count(e.tag) || (interop && kChangedInteropTags.count(e.tag))) continue;
            // An entry of no known type, or whose value lies outside the block, has no value to keep.
            if (TIFFDirectories::typeSize(e.type) == 0 || !e.value(in)) continue;
            char name[48];
            std::snprintf(name, sizeof name, "EXIF %s 0x%04x", where, e.tag);
            // The note's values are read on their own (noteValues).
            if (e.tag == TIFFDirectories::kMakerNoteTag && d.kind == TIFFDirectories::Kind::Exif) continue;
            out[name].push_back(entryText(in, e));
        }
    }
}

// The maker's note's values, one by one, as the metadata library reads them
// from the block: where the note's layout says they are (its header, the
// base its offsets count from, its byte order, its sub-directories), so that
// a note moved wrongly reads other values than the source's and one moved
// rightly the same. A note the library knows no layout of is its bytes.
void noteValues(const vx::Bytes& block, MetadataValues::Values& out) {
    if (block.empty() || block.size() > 0xFFFFFFFFu) return;
    vx::XMPPacket::prepareToolkit();
    Exiv2::ExifData exif;
    if (!vx::Exiv2Call::run([&] { Exiv2::ExifParser::decode(exif, block.data(), std::uint32_t(block.size())); })) {
        out["MakerNote"].push_back("(the block cannot be read)");
        return;
    }
    for (const Exiv2::Exifdatum& datum : exif) {
        std::string key, group, value;
        bool note = false, whole = false;
        const bool read = vx::Exiv2Call::run([&] {
            key = datum.key();
            group = datum.groupName();
            whole = key == "Exif.Photo.MakerNote";
            note = whole || group == "MakerNote" || Exiv2::ExifTags::isMakerGroup(group);
            if (!note) return;
            if (whole) {
                std::vector<std::uint8_t> bytes(std::size_t(datum.size()));
                if (!bytes.empty()) datum.copy(bytes.data(), Exiv2::invalidByteOrder);
                value = escaped(bytes.data(), bytes.size());
            } else {
                value = datum.toString();
            }
        });
        // Where the note starts in the block, which changes when it moves.
        if (!note || key == "Exif.MakerNote.Offset") continue;
        out[whole ? std::string("MakerNote") : "MakerNote " + key].push_back(read ? value : "(cannot be read)");
    }
}

// ---- the IPTC record and the XMP packet

void iptcValues(const vx::Bytes& record, MetadataValues::Values& out) {
    for (const auto& set : vx::IIMRecord::walk(ByteReader(record)).dataSets) {
        // Record 1 (the envelope) and 2:0 (the record's version) are the writer's.
        if (set.record != 2 || set.number == 0) continue;
        out["IPTC 2:" + std::to_string(set.number)].emplace_back(set.value.text());
    }
}

void xmpValues(const std::string& packet, MetadataValues::Values& out) {
    vx::XMPPacket::prepareToolkit();
    Exiv2::XmpData data;
    vx::Exiv2Call::run([&] {
        if (Exiv2::XmpParser::decode(data, packet) != 0) data.clear();
    });
    for (const auto& datum : data) {
        std::string value;
        if (!vx::Exiv2Call::run([&] { value = datum.toString(); })) value = "(cannot be read)";
        out["XMP " + datum.key()].push_back(value);
    }
}

std::string lastName(const std::string& name) {
    const std::size_t cut = name.find_last_of(" .");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

MetadataValues::Values MetadataValues::of(const vx::Dictionary& properties) {
    Values out;
    for (const auto& [key, value] : properties) {
        if (key == vx::kImagePropertyExifBlock) {
            if (value.data()) {
                exifValues(*value.data(), out);
                noteValues(*value.data(), out);
            }
        } else if (key == vx::kImagePropertyIPTCData) {
            if (value.data()) iptcValues(*value.data(), out);
        } else if (key == vx::kImagePropertyXMPPacket) {
            if (value.string()) xmpValues(*value.string(), out);
        } else if (value.dictionary()) {
            for (const auto& [name, item] : *value.dictionary()) out[key + " " + name].push_back(textOf(item));
        } else {
            out[key].push_back(textOf(value));
        }
    }
    return out;
}

bool MetadataValues::expectedChange(const std::string& name) {
    if (name.rfind("XMP ", 0) == 0 && name.compare(4, kChangedXMPPrefix.size(), kChangedXMPPrefix) == 0) return true;
    // The EXIF block's entries left out of the comparison are left out when read.
    if (name.rfind("EXIF ", 0) == 0) return false;
    return changedName(lastName(name));
}

bool MetadataValues::explained(const std::string& name, const std::vector<std::string>& lines) {
    const bool exif = name.rfind("EXIF ", 0) == 0 || name.rfind("MakerNote", 0) == 0 || name.rfind("{Exif}", 0) == 0 ||
                      name.rfind("{GPS}", 0) == 0 || name.rfind("{TIFF}", 0) == 0;
    for (const std::string& line : lines) {
        if (line.find("extension of the photo's XMP packet") != std::string::npos && name.rfind("XMP ", 0) == 0)
            return true;
        // "The photo's ...", or "FILE: the photo's ..." where the line names its photo.
        std::size_t at = line.find("The photo's");
        if (at == std::string::npos) at = line.find("the photo's");
        if (at == std::string::npos) continue;
        const std::string_view said = std::string_view(line).substr(at + 11);
        auto says = [&](std::string_view what) { return said.substr(0, what.size()) == what; };
        if (says(" metadata is left out")) return true;
        if ((says(" EXIF block") || says(" EXIF directories") || says(" EXIF values")) && exif) return true;
        if (says(" maker's note") && name.rfind("MakerNote", 0) == 0) return true;
        if (says(" comment") && name == vx::kImagePropertyComments) return true;
        if (says(" XMP packet") && name.rfind("XMP ", 0) == 0) return true;
        if (says(" IPTC record") && name.rfind("IPTC ", 0) == 0) return true;
        if (says(" EXIF tag ") && exif) {
            // "The photo's EXIF tag Exif.Photo.FNumber ...": the tag's number in the entry's name.
            const std::string key(said.substr(10, said.find(' ', 10) - 10));
            bool same = false;
            vx::Exiv2Call::run([&] {
                char tag[16];
                std::snprintf(tag, sizeof tag, "0x%04x", Exiv2::ExifKey(key).tag());
                same = name.find(tag) != std::string::npos || name.find(lastName(key)) != std::string::npos;
            });
            if (same) return true;
        }
    }
    return false;
}

std::vector<MetadataValues::Loss> MetadataValues::losses(const Values& source, const Values& mutant,
                                                         const Values& result, const std::vector<std::string>& lines) {
    auto joined = [](const std::vector<std::string>& values) {
        std::string s;
        for (const std::string& v : values) s += (s.empty() ? "" : " | ") + v;
        return s.size() > 160 ? s.substr(0, 157) + "..." : s;
    };
    std::vector<Loss> found;
    for (const auto& [name, values] : source) {
        if (expectedChange(name)) continue;
        const auto m = mutant.find(name);
        if (m == mutant.end() || m->second != values) continue;
        const auto r = result.find(name);
        if ((r != result.end() && r->second == values) || explained(name, lines)) continue;
        found.push_back({r == result.end() ? "lost" : "changed", name, joined(values),
                         r == result.end() ? "-" : joined(r->second)});
    }
    for (const auto& [name, values] : result) {
        if (source.count(name) || mutant.count(name) || expectedChange(name) || explained(name, lines)) continue;
        found.push_back({"invented", name, "-", joined(values)});
    }
    return found;
}

}  // namespace fuzz
