#include "platform/metadata/ByteReader.h"
#include "platform/metadata/ByteWriter.h"
#include "platform/metadata/TIFFDirectories.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using vx::ByteReader;
using vx::ByteWriter;
using vx::TIFFDirectories;
using Bytes = std::vector<std::uint8_t>;

// A classic TIFF written entry by entry: each call appends one directory at
// the end, its values inline, and gives its offset.
struct TIFFBuilder {
    Bytes bytes;
    bool big;
    explicit TIFFBuilder(bool bigEndian) : big(bigEndian) {
        ByteWriter w(bytes, big);
        w.text(big ? "MM" : "II");
        w.u16(42);
        w.u32(0);
    }
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    std::uint32_t directory(const std::vector<Entry>& entries, std::uint32_t next = 0) {
        ByteWriter w(bytes, big);
        w.padToEven();
        const auto at = std::uint32_t(bytes.size());
        w.u16(std::uint16_t(entries.size()));
        for (const Entry& e : entries) {
            w.u16(e.tag), w.u16(e.type), w.u32(e.count);
            if (e.type == 3 && e.count == 1)
                w.u16(std::uint16_t(e.value)), w.u16(0);
            else
                w.u32(e.value);
        }
        w.u32(next);
        return at;
    }
    void first(std::uint32_t at) { ByteWriter(bytes, big).patch32(4, at); }
    void patch32(std::uint64_t at, std::uint32_t v) { ASSERT_TRUE(ByteWriter(bytes, big).patch32(at, v)); }
};

TEST(ByteReader, ReadsInsideOnlyWhateverTheNumbersSay) {
    const Bytes b = {1, 2, 3, 4, 5, 6, 7, 8};
    const ByteReader le(b), be(b, true);
    EXPECT_EQ(*le.u16(0), 0x0201);
    EXPECT_EQ(*be.u32(4), 0x05060708u);
    EXPECT_EQ(*be.u64(0), 0x0102030405060708ull);
    EXPECT_FALSE(le.u32(5));
    EXPECT_FALSE(le.u16(std::numeric_limits<std::uint64_t>::max() - 1));  // wraps
    EXPECT_FALSE(le.sub(4, std::numeric_limits<std::uint64_t>::max() - 2));
    EXPECT_FALSE(le.sub(9, 0));
    ASSERT_TRUE(le.sub(8, 0));
    EXPECT_TRUE(le.sub(8, 0)->empty());
    const ByteReader inner = *be.sub(2, 4);
    EXPECT_EQ(*inner.u16(2), 0x0506);
    EXPECT_EQ(*inner.offsetIn(be), 2u);
    EXPECT_FALSE(be.offsetIn(inner));
    EXPECT_EQ(le.clipped(6, 100).size(), 2u);
    EXPECT_TRUE(le.clipped(100, 1).empty());
}

// The chain, its sub-directories and the EXIF, GPS and interoperability
// directories are each found once, of their kind, in either byte order.
TEST(TIFFDirectories, WalksEveryKindOfDirectoryOnceInEitherOrder) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TIFFBuilder t(big);
        const std::uint32_t interop = t.directory({{0x0001, 2, 4, 0x00383952}});
        const std::uint32_t exif = t.directory({{0x829A, 4, 1, 7}, {0xA005, 4, 1, interop}});
        const std::uint32_t gps = t.directory({{0x0000, 1, 4, 0x02020000}});
        const std::uint32_t sub = t.directory({{0x0100, 4, 1, 16}});
        const std::uint32_t thumb = t.directory({{0x0201, 4, 1, 0}});
        const std::uint32_t ifd0 = t.directory(
            {{0x010F, 2, 4, 0}, {0x014A, 4, 1, sub}, {0x8769, 4, 1, exif}, {0x8825, 4, 1, gps}}, thumb);
        t.first(ifd0);
        const auto dirs = TIFFDirectories::walk(ByteReader(t.bytes));
        ASSERT_EQ(dirs.size(), 6u);
        using K = TIFFDirectories::Kind;
        EXPECT_EQ(dirs[0].at, ifd0);
        EXPECT_EQ(dirs[0].kind, K::Chain);
        std::vector<std::pair<K, std::uint64_t>> found;
        for (const auto& d : dirs) found.emplace_back(d.kind, d.at);
        const std::vector<std::pair<K, std::uint64_t>> expected = {
            {K::Chain, ifd0}, {K::SubIFD, sub}, {K::Exif, exif}, {K::Interop, interop}, {K::GPS, gps}, {K::Chain, thumb}};
        EXPECT_EQ(found, expected);
        EXPECT_EQ(dirs[5].index, 1u);
        EXPECT_EQ(*dirs[2].find(0x829A)->number(ByteReader(t.bytes, big)), 7u);
    }
}

// Loops, pointers past the end and offsets that wrap end their branch only;
// a count past the end keeps the entries that lie inside.
TEST(TIFFDirectories, DamagedPointersEndTheirBranchOnly) {
    TIFFBuilder t(false);
    const std::uint32_t exif = t.directory({{0x829A, 4, 1, 7}, {0xA005, 4, 1, 0xFFFFFFFCu}});
    const std::uint32_t ifd0 = t.directory({{0x8769, 4, 1, exif},
                                            {0x014A, 4, 3, 0},  // its array's offset is patched below
                                            {0x8825, 4, 1, 0xFFFFFFF8u},
                                            {0x02BC, 1, 0xFFFFFFFFu, 0xFFFFFFF0u}},
                                           0);
    t.first(ifd0);
    // SubIFDs: itself, the EXIF directory again, and one past the end.
    const auto subArray = std::uint32_t(t.bytes.size());
    for (std::uint32_t v : {ifd0, exif, 0x7FFFFFF0u}) ByteWriter(t.bytes, false).u32(v);
    t.patch32(ifd0 + 2 + 12 + 8, subArray);
    t.patch32(ifd0 + 2 + 4 * 12, ifd0);  // the chain loops back
    const ByteReader bytes(t.bytes);
    const auto dirs = TIFFDirectories::walk(bytes);
    ASSERT_EQ(dirs.size(), 2u);
    const auto* xmp = dirs[0].find(0x02BC);
    ASSERT_TRUE(xmp);
    EXPECT_FALSE(xmp->value(bytes));

    // Twenty entries declared, two written.
    Bytes cut = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 20};
    for (int i = 0; i < 2; ++i) cut.insert(cut.end(), {1, 0x0F, 0, 2, 0, 0, 0, 3, 'A', 'B', 0, 0});
    const auto short_ = TIFFDirectories::walk(ByteReader(cut));
    ASSERT_EQ(short_.size(), 1u);
    EXPECT_TRUE(short_[0].truncated);
    EXPECT_EQ(short_[0].entries.size(), 2u);
    EXPECT_EQ(short_[0].entries[1].value(ByteReader(cut, true))->text(), std::string_view("AB\0", 3));
}

// BigTIFF offsets within 8 of 2^64 are outside like any other.
TEST(TIFFDirectories, BigTIFFOffsetsNearTheTopOfTheRangeAreOutside) {
    Bytes b;
    ByteWriter w(b, false);
    w.text("II"), w.u16(43), w.u16(8), w.u16(0), w.u64(16);
    w.u64(2);  // two entries
    w.u16(0x014A), w.u16(16), w.u64(2), w.u64(std::numeric_limits<std::uint64_t>::max() - 7);
    w.u16(0x8769), w.u16(18), w.u64(1), w.u64(std::numeric_limits<std::uint64_t>::max() - 1);
    w.u64(std::numeric_limits<std::uint64_t>::max() - 3);  // next
    const auto dirs = TIFFDirectories::walk(ByteReader(b));
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].entries.size(), 2u);
    EXPECT_FALSE(dirs[0].entries[0].value(ByteReader(b)));
}

// A file of directories that point at each other many times over is walked
// within the bound, whatever it declares.
TEST(TIFFDirectories, OverlappingSubDirectoriesAreWalkedWithinTheBound) {
    TIFFBuilder t(false);
    // 20,000 empty directories, each named by every SubIFDs array.
    const std::size_t n = 20000;
    std::vector<std::uint32_t> empties;
    for (std::size_t i = 0; i < n; ++i) empties.push_back(t.directory({}));
    const auto array = std::uint32_t(t.bytes.size());
    for (std::uint32_t at : empties) ByteWriter(t.bytes, false).u32(at);
    std::vector<TIFFBuilder::Entry> entries;
    for (int i = 0; i < 200; ++i) entries.push_back({0x014A, 4, std::uint32_t(n), array});
    t.first(t.directory(entries));
    const auto dirs = TIFFDirectories::walk(ByteReader(t.bytes));
    EXPECT_LE(dirs.size(), TIFFDirectories::kMaxDirectories);
    EXPECT_GT(dirs.size(), 100u);
}

}  // namespace
