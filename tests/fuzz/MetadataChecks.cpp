/*
 * Runs one input through the metadata parsers, the packet screen, the reader and the writer, and
 * records each answer that breaks a rule the checks can test for themselves. The dictionary the
 * reader makes of the input is what the writer then puts into the encoded images, and every result
 * written is parsed again and its values compared with those read before. A broken rule goes to
 * fail, which counts it and lets the run go on, so one input can report several checks. The order
 * in run matters: input_, source_, lines_ and holding_ must be set before the writer starts. The
 * small walkers at the top read JPEG, PNG, WebP and TIFF without the vx parsers, so that the two
 * can be held against each other.
 */
#include "fuzz/MetadataChecks.h"

#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/metadata/BMFFBoxes.h"
#include "platform/metadata/BMFFMetadata.h"
#include "platform/metadata/ByteReader.h"
#include "platform/metadata/CIFFHeaps.h"
#include "platform/metadata/ExifBlock.h"
#include "platform/metadata/Exiv2Call.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/metadata/ImageMetadataWriter.h"
#include "platform/metadata/JPEGSegments.h"
#include "platform/metadata/PNGChunks.h"
#include "platform/metadata/ProfileBlocks.h"
#include "platform/metadata/TIFFDirectories.h"
#include "platform/metadata/WebPChunks.h"
#include "platform/metadata/XMPBlocks.h"
#include "platform/metadata/XMPPacket.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

namespace fuzz {

namespace {

using vx::ByteReader;
using vx::TIFFDirectories;

// Reads n bytes, at most 8, with the first as the highest: 01 02 gives 258. Nothing is checked
// here, so the caller must know that at + n lies within b.
std::uint64_t be(const Bytes& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + std::size_t(i)];
    return v;
}
// The same with the last byte as the highest: 01 02 gives 513. The caller answers for the bounds
// here too.
std::uint64_t le(const Bytes& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + std::size_t(i)];
    return v;
}

// The offset is tested first, so the subtraction after it cannot wrap and memcmp runs only when
// the whole text fits. A text that would run past the end is simply no match.
bool startsWith(const Bytes& b, std::string_view text, std::size_t at = 0) {
    return at <= b.size() && text.size() <= b.size() - at && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// Whether `part` lies inside `whole` (the bytes of a chunk handed back).
bool holds(const Bytes& whole, const Bytes& part) {
    // An empty part counts as held, so a parser that found no chunk passes.
    return part.empty() || std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// ---- the checks' own walkers, for sound files

struct Piece {
    // For a JPEG this is one character, the marker byte; for PNG and RIFF it is the four-character
    // chunk name.
    std::string type;
    std::size_t at = 0, size = 0;  // the payload
};

// A JPEG's segments before its scan, and where the scan's segment starts (0: none).
std::vector<Piece> jpegPieces(const Bytes& b, std::size_t& scan) {
    std::vector<Piece> out;
    scan = 0;
    if (!startsWith(b, "\xFF\xD8")) return out;
    // Four bytes are needed to read a marker and its length. The walk stops at the first place
    // that does not start with FF, and what was gathered up to there is still returned, with scan
    // left at 0.
    for (std::size_t at = 2; at + 4 <= b.size() && b[at] == 0xFF;) {
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xDA) {
            scan = at;
            break;
        }
        // The length counts its own two bytes but not the marker. A length of 16 means a payload
        // of 14 at at + 4 and the next segment at at + 18; below 2 it could not even cover itself.
        const std::size_t length = std::size_t(be(b, at + 2, 2));
        if (length < 2 || at + 2 + length > b.size()) break;
        out.push_back({std::string(1, char(marker)), at + 4, length - 2});
        at += 2 + length;
    }
    return out;
}

// A PNG's chunks, when they run whole from the signature to IEND.
std::optional<std::vector<Piece>> pngPieces(const Bytes& b) {
    if (!startsWith(b, "\x89PNG\r\n\x1a\n")) return std::nullopt;
    std::vector<Piece> out;
    // A chunk has 12 bytes around its data: length, type and CRC of four each. With 13 bytes of
    // data at offset 8, the payload starts at 16 and the next chunk at 33. The loop condition
    // keeps the subtraction below from wrapping.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::size_t length = std::size_t(be(b, at, 4));
        if (length > b.size() - at - 12) return std::nullopt;
        out.push_back({std::string(reinterpret_cast<const char*>(b.data()) + at + 4, 4), at + 8, length});
        at += 12 + length;
        // IEND must end exactly at the end of the file; trailing bytes make the PNG unsound for
        // these checks. Running out of chunks before an IEND does so as well.
        if (out.back().type == "IEND") return at == b.size() ? std::optional(out) : std::nullopt;
    }
    return std::nullopt;
}

// A RIFF file's chunks, when its size and theirs agree.
std::optional<std::vector<Piece>> riffPieces(const Bytes& b) {
    // The size field leaves out the first 8 bytes, hence the + 8. It is read after WEBP has
    // matched at offset 8, which proves that the file has at least 12 bytes.
    if (!startsWith(b, "RIFF") || !startsWith(b, "WEBP", 8) || le(b, 4, 4) + 8 != b.size()) return std::nullopt;
    std::vector<Piece> out;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::size_t length = std::size_t(le(b, at + 4, 4));
        if (length > b.size() - at - 8) return std::nullopt;
        out.push_back({std::string(reinterpret_cast<const char*>(b.data()) + at, 4), at + 8, length});
        // Chunks start at even offsets, so an odd length is followed by a padding byte: 5 bytes of
        // data move the walk on by 14. If that byte is absent at the end of the file, `at` passes
        // the size and the file is not sound.
        at += 8 + length + (length & 1);
    }
    return at == b.size() ? std::optional(out) : std::nullopt;
}

// The piece must come from a walk over the same bytes, since its range is not tested again.
Bytes bytesOf(const Bytes& b, const Piece& p) {
    return Bytes(b.begin() + std::ptrdiff_t(p.at), b.begin() + std::ptrdiff_t(p.at + p.size));
}

// What an encoder wrote of the pixels: a JPEG's tables, frame and scan; a
// PNG's header and image data; a WebP file's image chunk; a classic TIFF's
// size and strip. Empty when the file is not sound.
Bytes pixelsOf(const std::string& format, const Bytes& b) {
    Bytes out;
    if (format == "jpeg") {
        std::size_t scan = 0;
        for (const Piece& p : jpegPieces(b, scan)) {
            const auto m = std::uint8_t(p.type[0]);
            // The range C0 to CF takes in the Huffman tables (C4) along with the frame headers; DB
            // holds the quantization tables and DD the restart interval. APPn and comment segments
            // are left out, so a change of metadata does not count as a change of pixels.
            if ((m >= 0xC0 && m <= 0xCF && m != 0xC8) || m == 0xDB || m == 0xDD) {
                out.push_back(m);
                const Bytes body = bytesOf(b, p);
                out.insert(out.end(), body.begin(), body.end());
            }
        }
        if (scan == 0) return {};
        // All from the scan to the end of the file is taken, so bytes altered or added after the
        // image data show as a difference too.
        out.insert(out.end(), b.begin() + std::ptrdiff_t(scan), b.end());
    } else if (format == "png") {
        const auto chunks = pngPieces(b);
        if (!chunks) return {};
        for (const Piece& p : *chunks)
            if (p.type == "IHDR" || p.type == "IDAT" || p.type == "PLTE") {
                const Bytes body = bytesOf(b, p);
                out.insert(out.end(), body.begin(), body.end());
            }
    } else if (format == "webp") {
        const auto chunks = riffPieces(b);
        if (!chunks) return {};
        for (const Piece& p : *chunks)
            if (p.type == "VP8L" || p.type == "VP8 " || p.type == "ALPH") {
                const Bytes body = bytesOf(b, p);
                out.insert(out.end(), body.begin(), body.end());
            }
    } else if (format == "tiff") {
        if (b.size() < 8 || !(startsWith(b, "II*\0") || startsWith(b, "MM\0*"))) return {};
        const bool big = b[0] == 'M';
        auto u = [&](std::size_t at, int n) { return big ? be(b, at, n) : le(b, at, n); };
        const std::size_t ifd = std::size_t(u(4, 4));
        if (ifd + 2 > b.size()) return {};
        const std::size_t n = std::size_t(u(ifd, 2));
        if (ifd + 2 + 12 * n > b.size()) return {};
        std::uint64_t width = 0, height = 0, offset = 0, count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t e = ifd + 2 + 12 * i;
            const auto tag = u(e, 2), type = u(e + 2, 2), items = u(e + 4, 4);
            // Only entries with a single SHORT or LONG are taken. The strip offset and count of an
            // image in two strips have two items each and are passed over, count stays 0 and the
            // result is empty, so the encoded TIFF must hold one strip.
            if (items != 1 || (type != 3 && type != 4)) continue;
            // A SHORT fills the first two of the four value bytes. Read as four bytes in a
            // big-endian file, a width of 24 would come out as 24 << 16.
            const std::uint64_t v = type == 3 ? u(e + 8, 2) : u(e + 8, 4);
            if (tag == 0x100) width = v;
            if (tag == 0x101) height = v;
            if (tag == 0x111) offset = v;
            if (tag == 0x117) count = v;
        }
        // Offset is compared before it is subtracted, so a strip that claims to run past the end
        // gives an empty result and not a wrapped range.
        if (!count || offset > b.size() || count > b.size() - offset) return {};
        for (std::uint64_t v : {width, height}) out.push_back(std::uint8_t(v));
        out.insert(out.end(), b.begin() + std::ptrdiff_t(offset), b.begin() + std::ptrdiff_t(offset + count));
    }
    return out;
}

// The EXIF blocks (TIFF layout) a file keeps where the checks find them.
std::vector<Bytes> exifBlocksOf(const Bytes& b) {
    std::vector<Bytes> out;
    // A file that begins with a byte-order mark is taken whole as a block, because its offsets
    // count from the start of the file.
    if (startsWith(b, "II") || startsWith(b, "MM")) out.push_back(b);
    std::size_t scan = 0;
    // Both sides are compared as char, so the marker matches whether char is signed or not. The
    // six bytes of the Exif prefix are cut off, since offsets in the block count from the TIFF
    // header after it.
    for (const Piece& p : jpegPieces(b, scan))
        if (p.type[0] == char(0xE1) && p.size > 6 && startsWith(b, std::string_view("Exif\0\0", 6), p.at))
            out.emplace_back(b.begin() + std::ptrdiff_t(p.at + 6), b.begin() + std::ptrdiff_t(p.at + p.size));
    if (const auto chunks = pngPieces(b))
        for (const Piece& p : *chunks)
            if (p.type == "eXIf") out.push_back(bytesOf(b, p));
    if (const auto chunks = riffPieces(b))
        for (const Piece& p : *chunks)
            if (p.type == "EXIF") {
                // The prefix may be present or absent in a WebP chunk, so it is skipped only when
                // found. The length 6 is given because the text ends in NULs, at which a
                // string_view made from the bare literal would stop.
                const std::size_t skip = startsWith(b, std::string_view("Exif\0\0", 6), p.at) ? 6 : 0;
                out.emplace_back(b.begin() + std::ptrdiff_t(p.at + std::min(skip, p.size)),
                                 b.begin() + std::ptrdiff_t(p.at + p.size));
            }
    return out;
}

std::string at(std::uint64_t v) { return std::to_string(v); }

}  // namespace

// The count and the first three examples of a check add up over the runs, while failed_ holds the
// names for the current run, each once, in the order they first failed.
void MetadataChecks::fail(const std::string& check, const std::string& detail) {
    Failures& f = failures_[check];
    ++f.count;
    if (f.examples.size() < 3) f.examples.push_back(detail);
    if (std::find(failed_.begin(), failed_.end(), check) == failed_.end()) failed_.push_back(check);
}

// Values are kept by the address of the source, not by its content. A source must therefore stay
// where it is, unchanged, as long as it is used; other bytes at the same address would get the old
// values.
const MetadataValues::Values& MetadataChecks::sourceValues(const Bytes& source) {
    auto found = sources_.find(&source);
    if (found == sources_.end()) {
        vx::Dictionary properties;
        vx::ImageMetadataReader::readData(source.data(), source.size(), properties);
        found = sources_.emplace(&source, MetadataValues::of(properties)).first;
    }
    return found->second;
}

std::vector<std::string> MetadataChecks::run(const Bytes& input, std::size_t imageIndex, const Bytes* source,
                                             bool exiftool) {
    // failed_ is emptied for each run; failures_, seconds_ and the other totals are not.
    failed_.clear();
    if (source && !sources_.count(source)) {
        sourceValues(*source);
        // What reading the source said is said again for the input.
        vx::beginNoticeSubject();
    }
    source_ = source ? &sourceValues(*source) : nullptr;
    // Cleared after the source has been read, so that lines from that reading do not stand among
    // those of the input.
    lines_.clear();
    // Adds the time to the phase's total, so seconds_ holds sums over all runs and not the time of
    // the last one.
    auto timed = [&](const char* phase, auto&& work) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        seconds_[phase] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    timed("walkers", [&] {
        byteReader(input);
        jpegSegments(input);
        for (const Bytes& block : exifBlocksOf(input)) tiffDirectories(block, "input");
        pngChunks(input);
        webpChunks(input);
        xmpBlocks(input);
        bmffBoxes(input);
    });
    timed("screen", [&] { screen(input); });
    vx::Dictionary properties;
    // The dictionary goes two ways: as it is to the writer, and as values into input_, which the
    // check after each write compares with what the result holds.
    timed("reader", [&] {
        properties = reader(input);
        input_ = MetadataValues::of(properties);
    });
    if (const vx::Value* block = properties.find(vx::kImagePropertyExifBlock);
        !resultsFolder_.empty() && block && block->data()) {
        std::ofstream out(resultsFolder_ + "/" + inputName_ + ".exif", std::ios::binary);
        out.write(reinterpret_cast<const char*>(block->data()->data()), std::streamsize(block->data()->size()));
    }
    // An input that is its own source: what exiftool reads of it, its
    // results read alike. A CRW's heaps are read by exiftool under names of
    // their own, which no EXIF block carries.
    holding_ =
        !oracle_.empty() && exiftool && (!source || source == &input) && !vx::CIFFHeaps::isCRW(ByteReader(input));
    // The writer keeps copies of its results while holding_ is true, so the flag is set and the
    // old copies dropped before it runs. exiftoolValues then works from these copies.
    held_.clear();
    timed("writer", [&] { writer(properties, imageIndex); });
    if (holding_) timed("exiftool", [&] { exiftoolValues(input); });
    holding_ = false;
    return failed_;
}

namespace {

// The name exiftool knows a file of the kind by.
std::string extensionOf(const Bytes& b) {
    // The order of the tests matters. A CRW also begins with a byte-order mark, so it is asked for
    // before the II and MM test, which would call it a tif.
    if (startsWith(b, "\xFF\xD8")) return "jpg";
    if (startsWith(b, "\x89PNG")) return "png";
    if (startsWith(b, "RIFF")) return "webp";
    if (startsWith(b, "8BPS")) return "psd";
    if (vx::CIFFHeaps::isCRW(ByteReader(b))) return "crw";
    if (startsWith(b, "ftyp", 4)) return startsWith(b, "crx ", 8) ? "cr3" : "mp4";
    if (startsWith(b, "II") || startsWith(b, "MM")) return "tif";
    return "bin";
}

// The stream is a temporary that closes at the end of the statement, so the file is written out
// before another process is started to read it.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// Puts the input, the lines and the held results into a folder of their own and has the oracle
// script compare them. Exit status 0 removes the folder; anything else keeps it, with the script's
// output in report.txt, so that the case can be looked at later.
void MetadataChecks::exiftoolValues(const Bytes& input) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(oracleFolder_) / (inputName_.empty() ? std::string("input") : inputName_);
    // With an error code passed, these filesystem calls report trouble through it and do not throw
    // for it, so they cannot end the run.
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    const std::string source = (folder / ("source." + extensionOf(input))).string();
    writeBytes(source, input);
    std::string command =
        "python3 '" + oracle_ + "' --lines '" + (folder / "lines.txt").string() + "' '" + source + "'";
    {
        // The inner block closes this stream before the command runs; otherwise the last lines
        // could still sit in its buffer when the script opens the file.
        std::ofstream lines(folder / "lines.txt");
        for (const std::string& line : lines_) lines << line << "\n";
    }
    for (const auto& [format, bytes] : held_) {
        const std::string result = (folder / ("result." + extensionOf(bytes))).string();
        writeBytes(result, bytes);
        command += " '" + result + "'";
    }
    std::string report;
    // Standard error is joined to standard output, so a Python traceback lands in the report as
    // well.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    // Stays -1 when the pipe cannot be opened, so an oracle that did not start counts as a failure
    // and not as agreement.
    int status = -1;
    if (pipe) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) report += buffer;
        status = ::pclose(pipe);
    }
    if (status == 0) {
        fs::remove_all(folder, ec);
        return;
    }
    std::ofstream(folder / "report.txt") << report;
    // The report's first lines: the source's count, then the first values.
    std::string shown;
    std::size_t at = 0;
    for (int line = 0; line < 6 && at < report.size(); ++line) {
        // When no newline is left, find gives npos and min turns it into the report's size. `at`
        // then becomes size + 1, which ends the loop.
        const std::size_t end = std::min(report.find('\n', at), report.size());
        shown += (shown.empty() ? "" : " / ") + report.substr(at, end - at);
        at = end + 1;
    }
    fail("exiftool.values",
         inputName_ + ": " + (pipe ? shown : "the oracle cannot be run") + " (in " + folder.string() + ")");
}

// ---- the byte reader

void MetadataChecks::byteReader(const Bytes& b) {
    // The byte order is drawn at random: the checks below look at bounds and addresses, which must
    // not depend on it.
    const ByteReader r(b, (rng_() & 1) != 0);
    const std::uint64_t n = b.size(), top = ~std::uint64_t(0);
    // Values around the end of the data and around the top of 64 bits, where a sum wraps: top - 7
    // plus 8 is 0. For an empty input n - 1 is itself the top value.
    const std::uint64_t offsets[] = {0, 1, n / 2, n - 1, n, n + 1, top, top - 1, top - 7, top - n, 1ull << 32, rng_()};
    for (std::uint64_t o : offsets)
        for (std::uint64_t s : offsets) {
            // Worked out by subtraction, since o + s may wrap: top + 1 gives 0, which would look
            // like a place inside.
            const bool inside = o <= n && s <= n - o;
            if (r.contains(o, s) != inside) fail("ByteReader.contains", at(o) + "+" + at(s) + " of " + at(n));
            const auto sub = r.sub(o, s);
            // The address is compared for spans with bytes in them only; of an empty one just the
            // size is checked.
            if (sub.has_value() != inside || (sub && (sub->size() != s || (s && sub->data() != b.data() + o))))
                fail("ByteReader.sub", at(o) + "+" + at(s) + " of " + at(n));
            // Clipping may shorten the span, even to nothing, so the one rule here is that any
            // bytes it still has belong to the input.
            const ByteReader c = r.clipped(o, s);
            if (c.size() > 0 && (c.data() < b.data() || c.data() + c.size() > b.data() + b.size()))
                fail("ByteReader.clipped", at(o) + "+" + at(s) + " of " + at(n));
        }
    for (std::uint64_t o : offsets) {
        for (std::size_t w : {1, 2, 4, 8}) {
            // An answer is due exactly when all w bytes fit. The number itself is not compared.
            const auto v = r.uint(o, w);
            if (v.has_value() != (o <= n && w <= n - o))
                fail("ByteReader.uint", at(w) + " bytes at " + at(o) + " of " + at(n));
        }
        const auto from = r.from(o);
        if (from.has_value() != (o <= n) || (from && from->size() != n - o))
            fail("ByteReader.from", at(o) + " of " + at(n));
    }
}

// ---- the walkers

void MetadataChecks::jpegSegments(const Bytes& b) {
    // The end of the previous segment. Each one must begin at or after it, which proves that the
    // list is in order and has no overlaps.
    std::size_t end = 0;
    for (const auto& s : vx::JPEGSegments::list(b.data(), b.size())) {
        // The marker is looked up three bytes before the payload, not at s.at + 1, and the payload
        // may lie more than four bytes after s.at, which leaves room for FF fill bytes. The bounds
        // stand first so that the reads of b at the end of the condition stay inside.
        if (s.at < end || s.payload < s.at + 4 || s.payload > b.size() || s.size > b.size() - s.payload ||
            b[s.at] != 0xFF || b[s.payload - 3] != s.marker)
            fail("JPEGSegments.list", "segment " + at(s.marker) + " at " + at(s.at) + " payload " + at(s.payload) +
                                          "+" + at(s.size) + " of " + at(b.size()));
        end = s.payload + s.size;
    }
    // The record's resource as the file holds it, damaged or not: the
    // reader's check holds what it makes of it.
    vx::JPEGSegments::iptcRecord(b.data(), b.size());
    std::string why;
    vx::JPEGSegments::extendedXMP(b.data(), b.size(), "0123456789ABCDEF0123456789ABCDEF", 1 << 20, &why);
    // The resource blocks of APP13 segments, and a PSD file's.
    std::size_t scan = 0;
    for (const Piece& p : jpegPieces(b, scan))
        if (p.type[0] == char(0xED)) vx::JPEGSegments::iptcFromResources(b.data() + p.at, p.size);
    if (startsWith(b, "8BPS") && b.size() > 30) {
        const std::size_t colours = std::size_t(be(b, 26, 4));
        if (colours < b.size() - 30) {
            const std::size_t at = 30 + colours;
            const std::size_t length = std::size_t(be(b, at, 4));
            if (length <= b.size() - at - 4) vx::JPEGSegments::iptcFromResources(b.data() + at + 4, length);
        }
    }
}

// Walks one EXIF or TIFF block and holds each directory and entry to the block's bounds. It serves
// the input's blocks, those the reader and the camera boxes give, and those of written results;
// `where` tells them apart in the messages.
void MetadataChecks::tiffDirectories(const Bytes& block, const std::string& where) {
    const ByteReader bytes(block);
    const auto header = TIFFDirectories::header(bytes);
    const auto dirs = TIFFDirectories::walk(bytes);
    if (!header) {
        // Without a header neither byte order nor offset width is known, so any directory returned
        // would be a guess.
        if (!dirs.empty()) fail("TIFFDirectories.walk", where + ": directories without a header");
        return;
    }
    const ByteReader in = bytes.inOrder(header->bigEndian);
    const std::uint64_t n = block.size(), entryBytes = header->bigTIFF ? 20 : 12;
    std::set<std::uint64_t> seen;
    std::size_t entries = 0;
    if (dirs.size() > TIFFDirectories::kMaxDirectories) fail("TIFFDirectories.walk", where + ": too many directories");
    auto say = [&](const std::string& what, std::uint64_t p) {
        fail("TIFFDirectories.walk", where + ": " + what + " at " + at(p) + " of " + at(n));
    };
    auto checkEntry = [&](const TIFFDirectories::Entry& e) {
        if (e.at > n || entryBytes > n - e.at) say("an entry past the end", e.at);
        // The offset field follows tag, type and count: 2 + 2 + 4 = 8 bytes in classic TIFF, 2 + 2
        // + 8 = 12 in BigTIFF.
        if (e.offsetFieldAt != e.at + (header->bigTIFF ? 12 : 8)) say("an offset field out of its entry", e.at);
        const auto value = e.value(in);
        // Checked both ways: a value handed over must have the stated size and lie in the block,
        // and one held back must be empty or reach outside it.
        if (value) {
            if (value->size() != e.valueSize ||
                (value->size() && (value->data() < block.data() || value->data() + value->size() > block.data() + n)))
                say("a value outside the bytes", e.valueAt);
        } else if (e.valueSize && in.contains(e.valueAt, e.valueSize)) {
            say("a value inside the bytes not handed over", e.valueAt);
        }
        const std::size_t unit = TIFFDirectories::typeSize(e.type);
        // The first two indexes and the two about the end. For an empty entry count - 1 wraps to
        // the top value, which must give no number either.
        for (std::uint64_t k : {std::uint64_t(0), std::uint64_t(1), e.count - 1, e.count}) {
            const auto v = e.number(in, k);
            if (!v) continue;
            // A number read is one of the value's own, inside the bytes, not one a wrapped sum found.
            using Wide = unsigned __int128;
            // The sum is made in 128 bits because 64 can wrap: an index of 2^61 with units of 8
            // bytes gives 2^64, which would become 0 and point back at the value's start.
            if (k >= e.count || Wide(e.valueAt) + Wide(unit) * k + unit > n)
                say("number " + at(k) + " read outside the value (value at " + at(e.valueAt) + ", type " + at(e.type) +
                        ")",
                    e.at);
        }
    };
    for (const auto& d : dirs) {
        // A file can link its directories in a ring. Meeting an offset for the second time means
        // that the walk followed such a ring.
        if (!seen.insert(d.at).second) say("a directory walked twice", d.at);
        if (d.at > n || d.size > n - d.at) say("a directory past the end", d.at);
        // 0 stands for no next offset. Otherwise the whole field must fit, 8 bytes in BigTIFF and
        // 4 in classic.
        if (d.nextAt && (d.nextAt > n || (header->bigTIFF ? 8u : 4u) > n - d.nextAt))
            say("a next offset past the end", d.nextAt);
        entries += d.entries.size();
        for (const auto& e : d.entries) {
            checkEntry(e);
            if (e.tag != TIFFDirectories::kMakerNoteTag) continue;
            // A maker's note read as a directory, where notes keep theirs, and at offsets a file may state.
            for (std::uint64_t skip : {0, 8, 12, 18}) {
                // Some of these sums wrap on purpose: n - skip does when the block is shorter than
                // skip. directoryAt may refuse an offset, but whatever it returns must lie in the
                // block, down to its entries.
                for (std::uint64_t o : {e.valueAt + skip, ~std::uint64_t(0) - skip, n - skip, std::uint64_t(1) << 63}) {
                    const auto note = TIFFDirectories::directoryAt(in, o, header->bigTIFF);
                    if (!note) continue;
                    if (note->at > n || note->size > n - note->at) say("a note's directory past the end", o);
                    for (const auto& ne : note->entries) checkEntry(ne);
                }
            }
        }
    }
    // The limit is on the entries of all directories together, so many small directories cannot
    // get past it.
    if (entries > TIFFDirectories::kMaxEntries) fail("TIFFDirectories.walk", where + ": too many entries");
}

void MetadataChecks::pngChunks(const Bytes& b) {
    const Bytes exif = vx::PNGChunks::exifBlock(b.data(), b.size());
    if (!holds(b, exif)) fail("PNGChunks.exifBlock", "a block that is not the chunk's bytes");
    const std::string packet = vx::PNGChunks::xmpPacket(b.data(), b.size());
    if (packet.size() > vx::XMPPacket::kMaxBytes + 65536) fail("PNGChunks.xmpPacket", "a packet far past the limit");
    const Bytes iptc = vx::PNGChunks::iptcRecord(b.data(), b.size());
    if (!iptc.empty() && iptc[0] != 0x1C) fail("PNGChunks.iptcRecord", "no data set at its start");
    vx::PNGChunks::Phys phys;
    // The answer is not looked at; the call is made to have the parser run over these bytes.
    vx::PNGChunks::physChunk(b.data(), b.size(), phys);
    // Chunks added to a sound file keep it sound, its pixels as they were.
    const auto before = pngPieces(b);
    // Only a PNG that is sound to begin with can show that the edits below keep it so.
    if (!before) return;
    // If the file has no EXIF, a tiny block of the check's own is added instead, so the edit is
    // tried on every sound PNG.
    for (const Bytes& changed :
         {vx::PNGChunks::withExifChunk(b, exif.empty() ? Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0} : exif),
          vx::PNGChunks::withPhysChunk(b, 2835, 2835, true)})
        if (!pngPieces(changed) || pixelsOf("png", changed) != pixelsOf("png", b))
            fail("PNGChunks.with", "a sound PNG no longer sound");
}

void MetadataChecks::webpChunks(const Bytes& b) {
    const Bytes exif = vx::WebPChunks::exifBlock(b.data(), b.size());
    if (!holds(b, exif)) fail("WebPChunks.exifBlock", "a block that is not the chunk's bytes");
    const std::string packet = vx::WebPChunks::xmpPacket(b.data(), b.size());
    if (!holds(b, Bytes(packet.begin(), packet.end())))
        fail("WebPChunks.xmpPacket", "a packet that is not the chunk's bytes");
    // The edit writes the file's own block back, so without one there is nothing to try.
    if (!riffPieces(b) || exif.empty()) return;
    const Bytes changed = vx::WebPChunks::withExifChunk(b, exif);
    if (!riffPieces(changed) || pixelsOf("webp", changed) != pixelsOf("webp", b))
        fail("WebPChunks.withExifChunk", "a sound WebP file no longer sound");
}

void MetadataChecks::bmffBoxes(const Bytes& b) {
    // Every box lies inside the bytes it was walked in, three levels down;
    // the blocks a CR3's camera boxes make are TIFF blocks.
    std::function<void(const ByteReader&, int)> walk = [&](const ByteReader& span, int depth) {
        // Offsets count from the span being walked, not from the file, so box.at and the payload's
        // offset can be compared directly at any depth. A payload is walked whether or not it
        // holds boxes, which also gives the parser plain data to misread.
        const vx::BMFFBoxes::Walk w = vx::BMFFBoxes::children(span);
        if (w.boxes.size() > vx::BMFFBoxes::kMaxBoxes) fail("BMFFBoxes.children", "more boxes than the limit");
        for (const auto& box : w.boxes) {
            const auto at = box.payload.offsetIn(span);
            // A box header takes at least 8 bytes, so a payload that starts sooner would overlap
            // its own header. A payload that fails here is not walked into.
            if (!at || *at < box.at + 8)
                fail("BMFFBoxes.children", "box \"" + box.type + "\" at " + std::to_string(box.at) + " of " +
                                               std::to_string(span.size()) + ": its payload is not inside");
            else if (depth < 3)
                walk(box.payload, depth + 1);
        }
    };
    if (vx::BMFFBoxes::isBMFF(ByteReader(b))) walk(ByteReader(b), 0);
    // Called for any input, not just those isBMFF accepts, so it has to cope with other formats as
    // well.
    const vx::BMFFMetadata::Read read = vx::BMFFMetadata::read(ByteReader(b));
    if (!read.exifBlock.empty()) {
        if (!vx::ExifBlock::isSound(ByteReader(read.exifBlock)))
            fail("BMFFMetadata.read", "an EXIF block that is not sound");
        // The block is put together from several boxes, so its offsets are checked like those of a
        // block found in a file.
        tiffDirectories(read.exifBlock, "the camera boxes' block");
    }
    if (!read.xmpPacket.empty() && !holds(b, Bytes(read.xmpPacket.begin(), read.xmpPacket.end())))
        fail("BMFFMetadata.read", "a packet that is not the file's bytes");
    vx::CIFFHeaps::refusal(ByteReader(b));
}

void MetadataChecks::xmpBlocks(const Bytes& b) {
    std::string text;
    for (const auto& block : vx::XMPBlocks::find(ByteReader(b))) {
        bool inside = block.at <= b.size() && block.size <= b.size() - block.at;
        // For a TIFF entry two ranges count: the packet's bytes and the 12 or 20 bytes of the
        // directory entry that points to them.
        if (block.kind == vx::XMPBlocks::Kind::TIFFEntry)
            inside = inside && block.entry <= b.size() && (block.bigTIFF ? 20u : 12u) <= b.size() - block.entry;
        if (!inside) {
            fail("XMPBlocks.find", "a block at " + at(block.at) + "+" + at(block.size) + " of " + at(b.size()));
            continue;
        }
        // offsetIn finds the packet by its address, so a copy with the same content would not
        // pass.
        if (!block.packet.empty() && !block.packet.offsetIn(ByteReader(b)))
            fail("XMPBlocks.find", "a packet that is not the file's bytes");
        // Text is checked against the limit only when the call reports success; `text` is used
        // again for the next block.
        if (vx::XMPBlocks::text(block, 4096, text) && text.size() > 4096)
            fail("XMPBlocks.text", "more text than the limit");
    }
}

// ---- the screen

void MetadataChecks::screen(const Bytes& b) {
    // An empty answer means that nothing had to be blanked, which ends the check. Otherwise the
    // copy must need no second screening: a packet still refused in it would reach the parsers
    // behind the screen.
    const Bytes copy = vx::XMPPacket::withRefusedPacketsBlanked(b.data(), b.size());
    if (copy.empty()) return;
    if (!vx::XMPPacket::withRefusedPacketsBlanked(copy.data(), copy.size()).empty())
        fail("XMPPacket.screen", "the screened copy is screened again");
    // Where the copy may differ from the input: the packets the walkers
    // name, the damaged colour profile and a Photoshop file's damaged EXIF
    // resource, nowhere else.
    std::vector<std::pair<std::size_t, std::size_t>> allowed, removable;
    std::string why;
    std::vector<vx::XMPBlocks::Block> blocks = vx::XMPBlocks::find(ByteReader(b));
    for (const auto& block : vx::ProfileBlocks::damaged(ByteReader(b), why)) blocks.push_back(block);
    for (const auto& exif : vx::XMPBlocks::damagedPSDExif(ByteReader(b))) blocks.push_back(exif);
    for (const auto& block : blocks) {
        if (block.kind == vx::XMPBlocks::Kind::PNGChunk) {
            // A PNG chunk may be left out whole, which moves all bytes after it, so it cannot be
            // treated as a range whose bytes merely differ.
            removable.push_back({std::size_t(block.at), std::size_t(block.at + block.size)});
        } else if (block.kind == vx::XMPBlocks::Kind::TIFFEntry) {
            // Here the copy may differ in the directory entry and not in the data it points to.
            allowed.push_back({std::size_t(block.entry), std::size_t(block.entry + (block.bigTIFF ? 20 : 12))});
        } else {
            allowed.push_back({std::size_t(block.at), std::size_t(block.at + block.size)});
            // A change inside a PNG chunk is followed by its CRC.
            if (block.insideChunk)
                if (const auto length = ByteReader(b, true).u32(*block.insideChunk))
                    allowed.push_back({std::size_t(*block.insideChunk), std::size_t(*block.insideChunk + 12 + *length)});
        }
    }
    auto isAllowed = [&](std::size_t p) {
        return std::any_of(allowed.begin(), allowed.end(), [&](auto r) { return p >= r.first && p < r.second; });
    };
    // The input, its removable chunks left out or kept, against the copy.
    std::sort(removable.begin(), removable.end());
    // i runs over the input and j over the copy. For 100 bytes with a removable chunk from 40 to
    // 60 that was dropped, both reach 40, i jumps to 60, and j ends at 80, the size of the copy.
    std::size_t i = 0, j = 0;
    // Moves both positions up to `until` in the input. It stops at the first byte that differs
    // outside the allowed ranges, or when the copy runs out, and leaves i there for the message.
    auto same = [&](std::size_t until) {
        for (; i < until; ++i, ++j)
            if (j >= copy.size() || (copy[j] != b[i] && !isAllowed(i))) return false;
        return true;
    };
    bool ok = true;
    for (const auto& [from, to] : removable) {
        // A chunk that starts before i overlaps one already dealt with; the loop ends there and
        // the rest is compared byte by byte.
        if (from < i || !(ok = same(from))) break;
        // The chunk counts as kept only if all its bytes stand at j. In both cases i moves past
        // it, while j moves only when it was kept.
        const bool kept =
            to - from <= copy.size() - j && std::equal(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(to),
                                                       copy.begin() + std::ptrdiff_t(j));
        if (kept) j += to - from;
        i = to;
    }
    // The copy must also end where the input does; without the test of j, bytes added at its end
    // would go unseen.
    ok = ok && same(b.size()) && j == copy.size();
    if (!ok)
        fail("XMPPacket.screen", "the copy differs outside the named blocks (input " + at(b.size()) + ", copy " +
                                     at(copy.size()) + ", first difference near " + at(i) + ")");
}

// ---- the reader and the writer

vx::Dictionary MetadataChecks::reader(const Bytes& b) {
    // Reads the input as a whole and checks what comes out under the raw keys: the EXIF block must
    // have a header and pass the directory checks, and the XMP packet must be one that refusal,
    // which gives an empty reason for a good packet, lets through.
    vx::Dictionary properties;
    vx::ImageMetadataReader::readData(b.data(), b.size(), properties);
    if (const vx::Value* block = properties.find(vx::kImagePropertyExifBlock); block && block->data()) {
        if (!TIFFDirectories::header(ByteReader(*block->data())))
            fail("ImageMetadataReader.exif", "an EXIF block without a TIFF header");
        else
            tiffDirectories(*block->data(), "the block read");
    }
    if (const vx::Value* iptc = properties.find(vx::kImagePropertyIPTCData); iptc && iptc->data())
        if (!iptc->data()->empty() && iptc->data()->front() != 0x1C)
            fail("ImageMetadataReader.iptc", "an IPTC record without a data set at its start");
    if (const vx::Value* packet = properties.find(vx::kImagePropertyXMPPacket); packet && packet->string())
        if (const std::string why = vx::XMPPacket::refusal(*packet->string()); !why.empty())
            fail("ImageMetadataReader.xmp", "a packet handed on that is refused: " + why);
    return properties;
}

void MetadataChecks::writer(const vx::Dictionary& properties, std::size_t imageIndex) {
    for (std::size_t i = 0; i < images_.size(); ++i) {
        // Any index will do, as it is taken modulo the number of images: 7 with three images picks
        // number 1. With no images the loop body never runs, so there is no division by zero.
        if (imageIndex != kEveryImage && i != imageIndex % images_.size()) continue;
        const EncodedImage& image = images_[i];
        // The write works on a copy; the encoded image stays as it was for the comparisons here
        // and in written, and for later runs.
        Bytes file = image.bytes;
        vx::ImageMetadataWriter::Written w;
        w.width = image.width, w.height = image.height;
        const vx::Status status = vx::ImageMetadataWriter::write(file, properties, w);
        auto& [wrote, refused] = writes_[image.format];
        if (!status) {
            ++refused;
            // Refusing is allowed and counted, but a refused write must leave the file byte for
            // byte as it was.
            if (file != image.bytes)
                fail("ImageMetadataWriter.write", image.format + ": an error that changed the file");
            continue;
        }
        ++wrote;
        if (holding_) held_.push_back({image.format, file});
        written(image, file);
    }
}

// Checks one successful write: the pixels are the encoder's, exiv2 can read the file, its EXIF
// blocks are well formed and its values are kept.
void MetadataChecks::written(const EncodedImage& image, const Bytes& result) {
    const std::string& f = image.format;
    // The test for empty comes first because pixelsOf gives nothing for a broken file; two empty
    // answers would otherwise compare equal and hide the damage.
    if (pixelsOf(f, result).empty() || pixelsOf(f, result) != pixelsOf(f, image.bytes))
        fail("ImageMetadataWriter.pixels",
             f + ": the encoder's pixels changed (" + at(image.bytes.size()) + " → " + at(result.size()) + " bytes)");
    std::string why;
    const bool opened = vx::Exiv2Call::run(
        [&] {
            auto read = Exiv2::ImageFactory::open(result.data(), long(result.size()));
            // A missing image is turned into an exception, so it comes out of run as a failure
            // with a reason, like exiv2's own errors.
            if (!read.get()) throw Exiv2::Error(Exiv2::kerErrorMessage, "no image");
            read->readMetadata();
        },
        &why);
    if (!opened) fail("ImageMetadataWriter.readBack", f + ": exiv2 cannot read the result: " + why);
    for (const Bytes& block : exifBlocksOf(result)) tiffDirectories(block, f + " result");
    if (!resultsFolder_.empty()) {
        std::ofstream out(resultsFolder_ + "/" + inputName_ + "." + f, std::ios::binary);
        out.write(reinterpret_cast<const char*>(result.data()), std::streamsize(result.size()));
    }
    values(image, result);
}

namespace {

// Losses the value check finds that are known and being mended elsewhere,
// by the input's name (the mutants of the default run): each is counted,
// not failed. Remove an entry once its fault is mended.
// None now.
constexpr std::array<const char*, 0> kKnownLosses{};

// rfind from position 0 matches at the very start only, so an entry covers all inputs whose names
// begin with it. With the list empty the answer is false.
bool knownLoss(const std::string& input) {
    for (const char* name : kKnownLosses)
        if (input.rfind(name, 0) == 0) return true;
    return false;
}

}  // namespace

// Reads the result back and compares three sets of values: the source's (or the input's own when
// there is no source), the input's as read, and the result's. The lines are passed along, as they
// may account for a value that is missing.
void MetadataChecks::values(const EncodedImage& image, const Bytes& result) {
    // The lines of the road up to the write: what reading the result says is no excuse.
    const std::vector<std::string> lines = lines_;
    vx::Dictionary properties;
    vx::ImageMetadataReader::readData(result.data(), result.size(), properties);
    // Cuts off what reading this result added, so that the next image is judged by the same lines
    // as this one.
    lines_.resize(lines.size());
    const MetadataValues::Values after = MetadataValues::of(properties);
    const auto found = MetadataValues::losses(source_ ? *source_ : input_, input_, after, lines);
    if (found.empty()) return;
    // Counted before the known losses are let go, so the totals include them.
    for (const MetadataValues::Loss& loss : found) ++valueLosses_[image.format + " " + loss.kind + " " + loss.name];
    if (knownLoss(inputName_)) return;
    std::string detail = image.format + ": " + std::to_string(found.size()) + " values";
    // The message spells out at most four losses; the number before them gives the full count.
    for (std::size_t i = 0; i < found.size() && i < 4; ++i)
        detail += "; " + found[i].kind + " " + found[i].name + " " + found[i].before + " → " + found[i].after;
    fail("ImageMetadataWriter.values", detail);
}

}  // namespace fuzz
