#include "platform/metadata/XMPPacket.h"
#include "platform/metadata/SizeText.h"

#include "platform/Hash.h"
#include "platform/Log.h"
#include "platform/TextEncoding.h"
#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/Exiv2Call.h"
#include "platform/metadata/MappedFile.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/ProfileBlocks.h"
#include "platform/metadata/XMPBlocks.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vx {

namespace {

constexpr const char* kExtensionPointer = "Xmp.xmpNote.HasExtendedXMP";

// XMP properties that describe the source's pixels, its orientation or a
// thumbnail of it: the written file's own pixels stand instead.
const char* const kStalePrefixes[] = {"Xmp.tiff.Orientation",     "Xmp.tiff.ImageWidth",
                                      "Xmp.tiff.ImageLength",     "Xmp.tiff.BitsPerSample",
                                      "Xmp.tiff.Compression",     "Xmp.tiff.PhotometricInterpretation",
                                      "Xmp.tiff.SamplesPerPixel", "Xmp.tiff.PlanarConfiguration",
                                      "Xmp.tiff.YCbCr",           "Xmp.tiff.Software",
                                      "Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension",
                                      "Xmp.exif.ColorSpace",      "Xmp.xmp.Thumbnails",
                                      "Xmp.photoshop.ICCProfile", "Xmp.photoshop.ColorMode",
                                      kExtensionPointer};

bool isStaleKey(const std::string& key) {
    for (const char* prefix : kStalePrefixes)
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool decodeAsIs(Exiv2::XmpData& into, const std::string& packet) {
    int status = -1;
    if (Exiv2Call::run([&] { status = Exiv2::XmpParser::decode(into, packet); }) && status == 0) return true;
    into.clear();
    return false;
}

// The packet with every rdf:Description's rdf:about emptied. The toolkit
// refuses descriptions of one packet that name different subjects, which
// other readers take as they are; what they describe is the photo alone.
std::string withSubjectsEmptied(const std::string& packet) {
    constexpr std::string_view kDescription = "<rdf:Description", kAbout = "rdf:about";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = packet.find(kDescription); at != std::string::npos; at = packet.find(kDescription, at + 1)) {
        const std::size_t end = packet.find('>', at);
        if (end == std::string::npos) break;
        std::size_t about = packet.find(kAbout, at);
        if (about == std::string::npos || about > end) continue;
        std::size_t quote = about + kAbout.size();
        while (quote < end && (isSpace(packet[quote]) || packet[quote] == '=')) ++quote;
        if (quote >= end || (packet[quote] != '"' && packet[quote] != '\'')) continue;
        const std::size_t close = packet.find(packet[quote], quote + 1);
        if (close == std::string::npos || close > end) continue;
        out.append(packet, from, quote + 1 - from);
        from = close;
    }
    if (from == 0) return {};
    out.append(packet, from, std::string::npos);
    return out;
}

// The packet read by the toolkit, as it is or with the subjects it names
// emptied; false when neither reads.
bool decode(Exiv2::XmpData& into, const std::string& packet) {
    XMPPacket::keepNamespacesApart(packet);
    if (decodeAsIs(into, packet)) return true;
    const std::string emptied = withSubjectsEmptied(packet);
    return !emptied.empty() && decodeAsIs(into, emptied);
}

std::string encode(const Exiv2::XmpData& data, std::uint16_t options = 0) {
    std::string out;
    int status = -1;
    const auto format = std::uint16_t(Exiv2::XmpParser::useCompactFormat | options);
    if (!Exiv2Call::run([&] { status = Exiv2::XmpParser::encode(out, data, format); }) || status != 0) return {};
    return out;
}

}  // namespace

void XMPPacket::prepareToolkit() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // Export and batch use the toolkit from more than one thread: it takes
        // this lock around its work.
        static std::recursive_mutex lock;
        Exiv2::XmpParser::initialize(
            [](void* m, bool lockIt) {
                auto* mutex = static_cast<std::recursive_mutex*>(m);
                if (lockIt)
                    mutex->lock();
                else
                    mutex->unlock();
            },
            &lock);
        // The extension's pointer lives in a namespace the library does not know.
        Exiv2Call::run([] { Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote"); });
    });
}

namespace {

// The packet's namespace declarations ("xmlns:prefix='name'"), each
// (prefix, name) once, in the order of the text, the first `limit` of them;
// linear in the text.
std::vector<std::pair<std::string, std::string>> declarations(std::string_view packet, std::size_t limit) {
    constexpr std::string_view kDeclaration = "xmlns:";
    constexpr auto npos = std::string_view::npos;
    std::vector<std::pair<std::string, std::string>> found;
    std::unordered_set<std::string> seen;
    for (std::size_t at = packet.find(kDeclaration); at != npos && found.size() < limit;
         at = packet.find(kDeclaration, at + 1)) {
        const std::size_t from = at + kDeclaration.size(), equals = packet.find('=', from);
        if (equals == npos) break;
        std::size_t quote = equals + 1;
        while (quote < packet.size() && isSpace(packet[quote])) ++quote;
        if (quote >= packet.size() || (packet[quote] != '"' && packet[quote] != '\'')) continue;
        const std::size_t close = packet.find(packet[quote], quote + 1);
        if (close == npos) break;
        std::string prefix(packet.substr(from, equals - from));
        while (!prefix.empty() && isSpace(prefix.back())) prefix.pop_back();
        std::string ns(packet.substr(quote + 1, close - quote - 1));
        if (prefix.empty() || ns.empty() || prefix.size() > 64 || ns.size() > 1024) continue;
        if (!seen.insert(prefix + '\0' + ns).second) continue;
        found.emplace_back(std::move(prefix), std::move(ns));
    }
    return found;
}

// The prefixes this program gave namespaces of packets, kept for the life
// of the process as the library's registry keeps them, under one lock with
// the probe of that registry and the registration.
struct OwnPrefixes {
    std::mutex lock;
    std::unordered_map<std::string, std::string> given;  // namespace to its own prefix
    std::unordered_map<std::string, unsigned> next;      // base prefix to the next number to try
};

OwnPrefixes& ownPrefixes() {
    static OwnPrefixes own;
    return own;
}

}  // namespace

void XMPPacket::keepNamespacesApart(std::string_view packet) {
    prepareToolkit();
    // Whether the library knows the prefix: one look at its registry.
    auto known = [](const std::string& prefix) {
        std::string ns;
        return Exiv2Call::run([&] { ns = Exiv2::XmpProperties::ns(prefix); }) && !ns.empty();
    };
    OwnPrefixes& own = ownPrefixes();
    for (const auto& [prefix, ns] : declarations(packet, kMaxNamespaces)) {
        const std::lock_guard<std::mutex> held(own.lock);
        if (own.given.count(ns)) continue;
        std::string theirs;
        // A namespace the library knows keeps its prefix; so does one whose prefix is free.
        if (!Exiv2Call::run([&] { theirs = Exiv2::XmpProperties::prefix(ns); }) || !theirs.empty()) continue;
        if (!known(prefix)) continue;
        // The next number of this prefix; one the library took meanwhile (a
        // packet that declared "xmp_1" itself) costs one look, once.
        unsigned& n = own.next[prefix];
        for (int tries = 0; tries < 100; ++tries) {
            const std::string candidate = prefix + "_" + std::to_string(++n);
            if (known(candidate)) continue;
            if (Exiv2Call::run([&] { Exiv2::XmpProperties::registerNs(ns, candidate); }))
                own.given.emplace(ns, candidate);
            break;
        }
    }
}

XMPPacket::Shape XMPPacket::shapeOf(std::string_view p) {
    constexpr auto npos = std::string_view::npos;
    struct Open {
        std::size_t held = 0;
        bool pooled = false;  // a description of the top level
        bool root = false;    // rdf:RDF
        bool array = false;   // rdf:Bag, rdf:Seq, rdf:Alt: their items are appended unsearched
    };
    std::vector<Open> open;
    std::size_t top = 0;
    Shape shape;
    auto holder = [&](Open& o) -> std::size_t& { return o.pooled ? top : o.held; };
    auto count = [&](std::size_t& c) {
        shape.widest = std::max(shape.widest, ++c);
        ++shape.properties;
    };
    // A node's cost is the square of what it holds, counted once it is done.
    auto done = [&](const Open& o) {
        if (o.pooled || o.held == 0) return;
        shape.work += std::uint64_t(o.held) * o.held;
        ++shape.nodes;
    };
    std::size_t i = 0;
    while ((i = p.find('<', i)) != npos) {
        const std::string_view rest = p.substr(i);
        std::size_t end = npos;
        if (rest.starts_with("<!--")) {
            end = p.find("-->", i + 4);
            i = end == npos ? npos : end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            end = p.find("]]>", i + 9);
            i = end == npos ? npos : end + 3;
        } else if (rest.size() > 1 && (rest[1] == '?' || rest[1] == '!' || rest[1] == '/')) {
            if (rest[1] == '/' && !open.empty()) {
                done(open.back());
                open.pop_back();
            }
            end = p.find('>', i + 1);
            i = end == npos ? npos : end + 1;
        } else {
            std::size_t j = i + 1;
            while (j < p.size() && !isSpace(p[j]) && p[j] != '/' && p[j] != '>') ++j;
            const std::string_view name = p.substr(i + 1, j - i - 1);
            const std::string_view local = name.substr(name.find(':') == npos ? 0 : name.find(':') + 1);
            if (!open.empty() && !(local == "li" && open.back().array)) count(holder(open.back()));
            Open self;
            self.root = local == "RDF";
            self.pooled = local == "Description" && !open.empty() && open.back().root;
            self.array = local == "Bag" || local == "Seq" || local == "Alt";
            bool closed = false;
            while (j < p.size() && p[j] != '>') {
                const char c = p[j];
                if (c == '"' || c == '\'') {
                    const std::size_t close = p.find(c, j + 1);
                    j = close == npos ? p.size() : close + 1;
                } else if (c == '/') {
                    closed = true;
                    ++j;
                } else if (!isSpace(c) && c != '=') {
                    std::size_t k = j;
                    while (k < p.size() && p[k] != '=' && !isSpace(p[k]) && p[k] != '>' && p[k] != '/') ++k;
                    const std::string_view attribute = p.substr(j, k - j);
                    if (!attribute.starts_with("xmlns") && !attribute.starts_with("xml:") &&
                        !attribute.starts_with("rdf:"))
                        count(holder(self));
                    closed = false;
                    j = k;
                } else {
                    ++j;
                }
            }
            if (closed)
                done(self);
            else
                open.push_back(self);
            shape.depth = std::max(shape.depth, open.size());
            i = j >= p.size() ? npos : j + 1;
        }
    }
    for (const Open& o : open) done(o);
    if (top > 0) {
        shape.work += std::uint64_t(top) * top;
        ++shape.nodes;
    }
    shape.namespaces = declarations(p, SIZE_MAX).size();
    return shape;
}

std::size_t XMPPacket::widestNode(std::string_view packet) { return shapeOf(packet).widest; }

std::string XMPPacket::refusal(std::string_view packet) {
    if (packet.size() > kMaxBytes)
        return "it is larger than " + sizeText(kMaxBytes, true) + " (" + sizeText(packet.size(), true) + ")";
    // A packet in UTF-16 or UTF-32 is measured as the text it holds.
    if (packet.size() >= 2 && (packet[0] == 0 || packet[1] == 0 || static_cast<unsigned char>(packet[0]) >= 0xFE))
        if (const std::string text = TextEncoding::utf8FromXMP(packet); text.size() != packet.size())
            return refusal(text);
    const Shape shape = shapeOf(packet);
    if (shape.depth > kMaxDepth)
        return "its elements nest " + std::to_string(shape.depth) + " levels deep, more than " +
               std::to_string(kMaxDepth);
    if (shape.namespaces > kMaxNamespaces)
        return "it declares " + std::to_string(shape.namespaces) + " namespaces, more than " +
               std::to_string(kMaxNamespaces);
    if (shape.widest > kMaxSiblings)
        return "one of its nodes holds " + std::to_string(shape.widest) + " properties, more than " +
               std::to_string(kMaxSiblings);
    if (shape.work > kMaxWork) {
        const auto alike = std::size_t(std::sqrt(double(shape.work)));
        return "its " + std::to_string(shape.nodes) + " nodes hold " + std::to_string(shape.properties) +
               " properties, up to " + std::to_string(shape.widest) + " in one, which takes as long to read as " +
               std::to_string(alike) + " in one node, more than " + std::to_string(kMaxSiblings);
    }
    return {};
}

XMPPacket::Fresh XMPPacket::withoutStaleProperties(const std::string& packet) {
    Fresh fresh;
    if (packet.empty()) return fresh;
    // Every packet is read, so that one the toolkit cannot read is said
    // wherever it comes from, whatever it names.
    Exiv2::XmpData parsed, kept;
    if (!decode(parsed, packet)) {
        fresh.unreadable = true;
        return fresh;
    }
    // One pass into a new container: erasing from the old one moves every
    // property behind each one erased.
    const bool copied = Exiv2Call::run([&] {
        for (const Exiv2::Xmpdatum& datum : parsed)
            if (!isStaleKey(datum.key())) kept.add(datum);
    });
    if (!copied) {
        fresh.unreadable = true;
        return fresh;
    }
    // The text as read where nothing goes (or the toolkit finds nothing in
    // it): other readers read it as before.
    if (kept.count() == parsed.count()) {
        fresh.packet = packet;
        return fresh;
    }
    // Nothing left but what the written file says itself: nothing to write.
    if (kept.empty()) return fresh;
    fresh.packet = encode(kept);
    fresh.unreadable = fresh.packet.empty();
    return fresh;
}

bool XMPPacket::isReadable(const std::string& packet) {
    Exiv2::XmpData parsed;
    return decode(parsed, packet);
}

std::string XMPPacket::extensionGUID(std::string_view packet) {
    constexpr std::string_view kName = "HasExtendedXMP";
    for (std::size_t at = packet.find(kName); at != std::string_view::npos; at = packet.find(kName, at + 1)) {
        std::size_t start = at + kName.size();
        while (start < packet.size() && isSpace(packet[start])) ++start;
        if (start < packet.size() && packet[start] == '=') {
            // An attribute: its value.
            ++start;
            while (start < packet.size() && isSpace(packet[start])) ++start;
            if (start >= packet.size() || (packet[start] != '"' && packet[start] != '\'')) continue;
            ++start;
        } else {
            // An element, whatever its attributes (a namespace declared on it): its text.
            const std::size_t close = packet.find('>', start);
            if (close == std::string_view::npos) break;
            start = close + 1;
            while (start < packet.size() && isSpace(packet[start])) ++start;
        }
        if (start + 32 > packet.size()) continue;
        const std::string_view guid = packet.substr(start, 32);
        if (std::all_of(guid.begin(), guid.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::string(guid);
    }
    return {};
}

std::string XMPPacket::mergedWithExtension(const std::string& standard, const std::string& extension) {
    Exiv2::XmpData main, more, merged;
    if (!decode(main, standard) || !decode(more, extension)) return {};
    const bool ok = Exiv2Call::run([&] {
        for (const Exiv2::Xmpdatum& datum : main)
            if (datum.key() != kExtensionPointer) merged.add(datum);
        for (const Exiv2::Xmpdatum& datum : more) merged.add(datum);
    });
    return !ok || merged.empty() ? std::string() : encode(merged);
}

bool XMPPacket::splitForJPEG(const std::string& packet, std::size_t standardBytes, Split& split) {
    bool fits = false;
    if (Exiv2Call::run([&] { fits = splitInto(packet, standardBytes, split); }) && fits) return true;
    split = {};
    return false;
}

bool XMPPacket::splitInto(const std::string& packet, std::size_t standardBytes, Split& split) {
    split = {};
    if (packet.size() <= standardBytes) {
        split.standard = packet;
        return true;
    }
    Exiv2::XmpData parsed;
    if (!decode(parsed, packet)) return false;
    // Properties go together with their items and fields.
    struct Group {
        std::string name;
        std::size_t bytes = 0;
        std::vector<const Exiv2::Xmpdatum*> parts;
    };
    std::vector<Group> groups;
    for (const Exiv2::Xmpdatum& datum : parsed) {
        if (datum.key() == kExtensionPointer) continue;
        const std::string key = datum.key();
        const std::size_t cut = key.find_first_of("[/", 4);
        std::string name = key.substr(0, cut);
        if (groups.empty() || groups.back().name != name) groups.push_back({std::move(name), 0, {}});
        groups.back().bytes += 2 * key.size() + std::size_t(datum.size()) + 32 * std::size_t(datum.count());
        groups.back().parts.push_back(&datum);
    }
    std::vector<std::size_t> bySize(groups.size());
    for (std::size_t i = 0; i < bySize.size(); ++i) bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return groups[a].bytes > groups[b].bytes; });
    std::size_t total = 0;
    for (const Group& g : groups) total += g.bytes;

    // Each round moves the largest properties until the estimate fits a
    // smaller budget; the last round leaves the standard packet only the pointer.
    double budget = double(standardBytes) * 0.8;
    for (int round = 0; round < 12; ++round, budget *= 0.6) {
        std::vector<bool> moved(groups.size(), false);
        std::size_t left = total;
        for (std::size_t index : bySize) {
            if (double(left) <= budget && round < 11) break;
            moved[index] = true;
            left -= groups[index].bytes;
        }
        Exiv2::XmpData standard, extension;
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (const Exiv2::Xmpdatum* datum : groups[g].parts) (moved[g] ? extension : standard).add(*datum);
        if (extension.empty()) continue;
        split.extension = encode(extension, Exiv2::XmpParser::omitPacketWrapper);
        if (split.extension.empty()) return false;
        auto digest = md5Hex(split.extension);
        if (!digest) return false;
        split.guid = *digest;
        std::transform(split.guid.begin(), split.guid.end(), split.guid.begin(),
                       [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
        standard[kExtensionPointer] = split.guid;
        split.standard = encode(standard);
        if (!split.standard.empty() && split.standard.size() <= standardBytes) return true;
    }
    split = {};
    return false;
}

namespace {

// A copy of the file without the blocks: bytes blanked and TIFF entries
// emptied in place (the CRC of a PNG chunk they lie in made anew), PNG
// chunks left out; whatever else the file holds stays as it was.
std::vector<std::uint8_t> without(const ByteReader& file, const std::vector<XMPBlocks::Block>& blocks) {
    std::vector<std::uint8_t> copy = file.copy();
    std::vector<std::uint64_t> chunks, crcs;
    for (const XMPBlocks::Block& block : blocks) {
        switch (block.kind) {
        case XMPBlocks::Kind::Blank:
            std::fill_n(copy.begin() + std::ptrdiff_t(block.at), block.size, std::uint8_t(' '));
            break;
        case XMPBlocks::Kind::TIFFEntry: {
            // The entry alone changes: it holds one blank byte in place of its
            // value, wherever the value lies (it may share bytes with the pixels).
            const std::size_t fieldBytes = block.bigTIFF ? 8 : 4;
            ByteWriter entry(copy, block.bigEndian);
            entry.patch(block.entry + 2, 1, 2);  // BYTE
            entry.patch(block.entry + 4, 1, fieldBytes);
            entry.patch(block.entry + 4 + fieldBytes, 0, fieldBytes);
            entry.patch(block.entry + 4 + fieldBytes, ' ', 1);
            break;
        }
        case XMPBlocks::Kind::PNGChunk: chunks.push_back(block.at); break;
        }
        if (block.insideChunk) crcs.push_back(*block.insideChunk);
    }
    for (std::uint64_t at : crcs) {
        const ByteReader changed(copy, true);
        const std::uint64_t length = *changed.u32(at);
        ByteWriter(copy, true).patch32(at + 8 + length, PNGChunks::crcOf(*changed.sub(at + 4, 4 + length)));
    }
    if (chunks.empty()) return copy;
    // A chunk's place means nothing to a PNG reader: the copy goes without it.
    std::sort(chunks.begin(), chunks.end());
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
    std::vector<std::uint8_t> shorter;
    shorter.reserve(copy.size());
    std::uint64_t from = 0;
    for (std::uint64_t at : chunks) {
        const std::uint64_t size = 12 + *ByteReader(copy, true).u32(at);
        shorter.insert(shorter.end(), copy.begin() + std::ptrdiff_t(from), copy.begin() + std::ptrdiff_t(at));
        from = at + size;
    }
    shorter.insert(shorter.end(), copy.begin() + std::ptrdiff_t(from), copy.end());
    return shorter;
}

}  // namespace

std::vector<std::uint8_t> XMPPacket::withRefusedPacketsBlanked(const std::uint8_t* data, std::size_t size) {
    const ByteReader file(data, size);
    std::vector<XMPBlocks::Block> leftOut;
    std::string text;
    for (const XMPBlocks::Block& block : XMPBlocks::find(file)) {
        // A compressed stream the libraries cannot inflate either is left to them.
        if (!XMPBlocks::text(block, kMaxBytes + 1, text)) continue;
        const std::string why =
            text.size() > kMaxBytes ? "it is larger than " + sizeText(kMaxBytes, true) : refusal(text);
        if (why.empty()) {
            // The library reads this packet next (with the file).
            keepNamespacesApart(text);
            continue;
        }
        VX_LOG_NOTICE("The photo's XMP packet (%s) is left out: %s", sizeText(text.size(), true).c_str(), why.c_str());
        leftOut.push_back(block);
    }
    std::string why;
    const std::vector<XMPBlocks::Block> profile = ProfileBlocks::damaged(file, why);
    if (!profile.empty()) {
        VX_LOG_NOTICE("%s (%s)", ProfileBlocks::kLeftOut, why.c_str());
        leftOut.insert(leftOut.end(), profile.begin(), profile.end());
    }
    if (const std::vector<XMPBlocks::Block> exif = XMPBlocks::damagedPSDExif(file); !exif.empty()) {
        VX_LOG_NOTICE("The photo's EXIF block is left out: its first directory cannot be read");
        leftOut.insert(leftOut.end(), exif.begin(), exif.end());
    }
    return leftOut.empty() ? std::vector<std::uint8_t>() : without(file, leftOut);
}

std::vector<std::uint8_t> XMPPacket::fileWithRefusedPacketsBlanked(const std::string& path) {
    const MappedFile file(path);
    return withRefusedPacketsBlanked(file.bytes().data(), file.bytes().size());
}

}  // namespace vx
