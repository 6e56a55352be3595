/*
 * Checks the property list writer and reader against each other, against fixed bytes and against
 * an outside checker. Values go through writeBinary or writeXml and back through read, which
 * detects the format itself and reports it. Single records are compared byte for byte where they
 * start, right after the 8-byte header. The refusal tests need input the writer would not produce,
 * so assemble builds binary lists from raw records, and read must answer each with an error
 * instead of a value.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "PlistTestSupport.h"

namespace {

using vx::Bytes;
using vx::PropertyList;
using vx::Value;

// The integers sit on the edges of the record widths: 255 is the last that fits one byte, 65535
// two, 4294967295 four, and 4294967296 needs eight. 1 << 63 is one more than the largest signed
// value. With 26 entries the dictionary's count also exceeds the 14 that a marker byte can hold.
Value allKinds() {
    vx::Dictionary d;
    d.set("null-free", Value(true));
    d.set("false", Value(false));
    d.set("zero", Value(0));
    d.set("byte", Value(255));
    d.set("short", Value(65535));
    d.set("int", Value(4294967295LL));
    d.set("long", Value(4294967296LL));
    d.set("negative", Value(-1));
    d.set("min", Value(std::numeric_limits<long long>::min()));
    d.set("max", Value(std::numeric_limits<long long>::max()));
    d.set("unsigned63", Value(1ULL << 63));
    d.set("unsignedMax", Value(std::numeric_limits<unsigned long long>::max()));
    d.set("float", Value(0.5f));
    d.set("double", Value(0.1));
    d.set("negativeZero", Value(-0.0));
    d.set("infinity", Value(std::numeric_limits<double>::infinity()));
    d.set("empty", Value(""));
    d.set("ascii", Value("ascii text"));
    d.set("unicode", Value("Grüße 😀 ✓"));
    d.set("noData", Value(Bytes{}));
    d.set("data", Value(Bytes{0, 1, 2, 255, 128}));
    d.set("date", Value(vx::Date{700000000}));  // whole seconds: XML keeps no fraction
    d.set("uidSmall", Value(vx::Uid{0}));
    d.set("uidLarge", Value(vx::Uid{70000}));
    vx::Array nested{Value(1), Value(vx::Array{Value("a"), Value(vx::Array{})}), Value(vx::Dictionary{})};
    d.set("array", Value(nested));
    vx::Dictionary inner;
    // Set out of alphabetical order, so that a writer or reader that sorts its keys fails the
    // round trip.
    inner.set("z", Value(1));
    inner.set("a", Value(2));
    d.set("dict", Value(inner));
    return Value(d);
}

TEST(PropertyList, EveryKindRoundTripsThroughBinaryAndXml) {
    Value v = allKinds();
    auto bin = PropertyList::writeBinary(v);
    ASSERT_TRUE(bin.ok());
    PropertyList::Format format;
    auto back = PropertyList::read(*bin, &format);
    ASSERT_TRUE(back.ok()) << back.error().toString();
    EXPECT_EQ(format, PropertyList::Format::Binary);
    EXPECT_EQ(*back, v);
    // Keys come back in the stored order.
    auto it = back->dictionary()->begin();
    EXPECT_EQ(it->first, "null-free");
    EXPECT_EQ(back->get("dict")->dictionary()->begin()->first, "z");
    // -0.0 == 0.0 holds, so the comparison of whole values above cannot notice a lost sign; the
    // sign bit can.
    EXPECT_TRUE(std::signbit(back->get("negativeZero")->toDouble()));

    auto xml = PropertyList::writeXml(v);
    ASSERT_TRUE(xml.ok());
    auto fromXml = PropertyList::read(Bytes(xml->begin(), xml->end()), &format);
    ASSERT_TRUE(fromXml.ok()) << fromXml.error().toString();
    EXPECT_EQ(format, PropertyList::Format::Xml);
    // Compared key by key, so that a failure names the entry and prints the XML it was read from.
    for (const auto& [key, value] : *v.dictionary()) {
        const Value* got = fromXml->get(key);
        EXPECT_TRUE(got && *got == value) << key << "\n" << *xml;
    }
}

// The largest unsigned 64-bit value must survive our writer and libplist's
// reader (a stored preset hash may have any value).
TEST(PropertyList, LargestUnsignedValueSurvivesWriterAndReader) {
    Value v(std::numeric_limits<unsigned long long>::max());
    auto bin = PropertyList::writeBinary(v);
    ASSERT_TRUE(bin.ok());
    // A 16-byte integer record: marker 0x14, high half zero.
    const std::uint8_t record[] = {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The size is checked first because memcmp reads 17 bytes from offset 8. The value is the
    // list's sole object, so its record follows the header directly.
    ASSERT_GE(bin->size(), 8 + sizeof record);
    EXPECT_EQ(std::memcmp(bin->data() + 8, record, sizeof record), 0);
    auto back = PropertyList::read(*bin);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->type(), Value::Type::UInt);
    EXPECT_EQ(back->toUInt64(), std::numeric_limits<std::uint64_t>::max());
}

// Exact bytes of small lists pin the widths: integers by value, floats as
// 4-byte reals, doubles as 8-byte reals, non-ASCII text as UTF-16.
TEST(PropertyList, RecordWidthsFollowTheValue) {
    // In an integer's marker the low digit is the power of two of its width: 300 is 0x012C and
    // takes 0x11 with two bytes, 70000 is 0x00011170 and takes 0x12 with four. A negative number
    // takes all eight. For text the low digit counts characters, or UTF-16 units under 0x6n; a
    // UID's is its byte count less one, so 256 gives 0x81.
    struct Case {
        Value value;
        std::vector<std::uint8_t> record;
    } cases[] = {
        {Value(5), {0x10, 0x05}},
        {Value(300), {0x11, 0x01, 0x2C}},
        {Value(70000), {0x12, 0x00, 0x01, 0x11, 0x70}},
        {Value(-2), {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {Value(0.25f), {0x22, 0x3E, 0x80, 0x00, 0x00}},
        {Value(0.1), {0x23, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
        {Value("ab"), {0x52, 'a', 'b'}},
        {Value("é"), {0x61, 0x00, 0xE9}},
        {Value(vx::Uid{256}), {0x81, 0x01, 0x00}},
        {Value(true), {0x09}},
    };
    for (const auto& c : cases) {
        auto bin = PropertyList::writeBinary(c.value);
        ASSERT_TRUE(bin.ok());
        // Cuts out just the record; the offset table and trailer behind it are not compared.
        Bytes got(bin->begin() + 8, bin->begin() + 8 + std::ptrdiff_t(c.record.size()));
        EXPECT_EQ(got, c.record) << c.value.toString();
    }
}

TEST(PropertyList, ValuesAPropertyListCannotHoldAreRefused) {
    EXPECT_FALSE(PropertyList::writeBinary(Value()).ok());
    EXPECT_FALSE(PropertyList::writeBinary(Value(vx::Array{Value(1), Value()})).ok());
    // 0xC3 opens a two-byte UTF-8 sequence, but "(" cannot continue one.
    EXPECT_FALSE(PropertyList::writeBinary(Value(std::string("bad \xC3(", 6))).ok());
    EXPECT_FALSE(PropertyList::writeBinary(Value(std::string("\xED\xA0\x80", 3))).ok());  // a surrogate
    // The length is passed because a plain C string would end at the NUL and leave a valid "a".
    EXPECT_FALSE(PropertyList::writeBinary(Value(std::string("a\0b", 3))).ok());
    EXPECT_FALSE(PropertyList::writeXml(Value(std::string("a\0b", 3))).ok());
    EXPECT_FALSE(PropertyList::writeXml(Value()).ok());
}

TEST(PropertyList, PythonReadsOurBinaryOutput) {
    vx::Dictionary d;
    d.set("bool", Value(true));
    d.set("small", Value(7));
    d.set("wide", Value(70000));
    d.set("negative", Value(-5));
    d.set("unsigned", Value(std::numeric_limits<unsigned long long>::max()));
    d.set("half", Value(0.5));
    d.set("tenth", Value(0.1));
    d.set("ascii", Value("plain"));
    d.set("unicode", Value("Grüße 😀"));
    // Twenty bytes are more than the marker's low digit can count, so the length goes into an
    // integer record of its own.
    Bytes data;
    for (int i = 0; i < 20; ++i) data.push_back(std::uint8_t(i));
    d.set("data", Value(data));
    d.set("date", Value(vx::Date{86400.5}));
    d.set("list", Value(vx::Array{Value(1), Value(vx::Array{Value(2), Value("x")}), Value(vx::Dictionary{})}));
    d.set("uid", Value(vx::Uid{300}));
    auto bin = PropertyList::writeBinary(Value(d));
    ASSERT_TRUE(bin.ok());
    std::string path = plisttest::tempPath("values.bplist");
    plisttest::writeFile(path, *bin);
    EXPECT_TRUE(plisttest::runChecker("check-values", path));
}

// --- refused input -------------------------------------------------------

// A binary list assembled from raw object records, for inputs our writer
// would never produce.
Bytes assemble(const std::vector<Bytes>& objects, std::uint64_t root = 0, int refSize = 1,
               std::uint64_t countOverride = 0) {
    Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        // Noted before the record is appended, so it is the record's start: 8 for the first one.
        offsets.push_back(out.size());
        out.insert(out.end(), o.begin(), o.end());
    }
    std::uint64_t table = out.size();
    for (auto off : offsets)
        for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(off >> (8 * i)));
    Bytes trailer(32, 0);
    // Byte 6 gives the width of a table offset and must match the four bytes written per offset
    // above; byte 7 gives the width of an object reference. Object count, root index and table
    // position follow as 8-byte big-endian numbers.
    trailer[6] = 4;
    trailer[7] = std::uint8_t(refSize);
    std::uint64_t count = countOverride ? countOverride : objects.size();
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = std::uint8_t(count >> (8 * (7 - i)));
        trailer[16 + i] = std::uint8_t(root >> (8 * (7 - i)));
        trailer[24 + i] = std::uint8_t(table >> (8 * (7 - i)));
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

TEST(PropertyList, DamagedAndHostileBinaryInputIsRefused) {
    auto good = PropertyList::writeBinary(allKinds());
    ASSERT_TRUE(good.ok());

    // n nested one-element arrays.
    auto nested = [](std::size_t n) {
        std::vector<Bytes> objs;
        // Object i refers to object i + 1, and the last is an empty array. References take two
        // bytes, since 300 objects already exceed one, so callers must pass a refSize of 2.
        for (std::size_t i = 0; i + 1 < n; ++i)
            objs.push_back(Bytes{0xAF, 0x10, 0x01, std::uint8_t((i + 1) >> 8), std::uint8_t(i + 1)});
        objs.push_back(Bytes{0xA0});
        return objs;
    };
    // Each array holds its successor twice: a small file that expands to 2^40 nodes.
    std::vector<Bytes> doubling;
    // The file takes 326 bytes, has no cycle and is 41 levels deep, well under the 300 accepted
    // below. Neither a cycle check nor the depth bound can therefore stop it.
    for (int i = 0; i < 40; ++i) doubling.push_back(Bytes{0xA2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
    doubling.push_back(Bytes{0x10, 0x01});

    // The huge numbers are picked to overflow size arithmetic. 0x4000000000000000 objects at four
    // bytes per offset make 2^64, which wraps to 0 in 64 bits, and 0x7FFFFFFFFFFFFFFF UTF-16 units
    // no longer fit a signed 64-bit byte count.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", Bytes{}},
        {"truncated", Bytes(good->begin(), good->begin() + std::ptrdiff_t(good->size() / 2))},
        {"bad version", Bytes{'b', 'p', 'l', 'i', 's', 't', '1', '5'}},
        {"reference past the table", assemble({Bytes{0xA1, 0x05}})},
        {"array containing itself", assemble({Bytes{0xA1, 0x00}})},
        {"two arrays containing each other", assemble({Bytes{0xA1, 0x01}, Bytes{0xA1, 0x00}})},
        {"huge data length", assemble({Bytes{0x4F, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0}})},
        {"huge string length", assemble({Bytes{0x6F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {"huge object count", assemble({Bytes{0x10, 0x01}}, 0, 1, 0x4000000000000000ULL)},
        {"root past the table", assemble({Bytes{0x10, 0x01}}, 3)},
        {"unknown marker", assemble({Bytes{0x70}})},
        {"dictionary key that is a number", assemble({Bytes{0xD1, 0x01, 0x01}, Bytes{0x10, 0x01}})},
        {"dictionary key holding NUL", assemble({Bytes{0xD1, 0x01, 0x02}, Bytes{0x62, 0x00, 0x41, 0x00, 0x00}, Bytes{0x09}})},
        {"deep nesting", assemble(nested(2000), 0, 2)},
        {"exponential expansion", assemble(doubling)},
        {"deep XML", [] {
             std::string x = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
             for (int i = 0; i < 100000; ++i) x += "<array>";
             for (int i = 0; i < 100000; ++i) x += "</array>";
             x += "</plist>";
             return Bytes(x.begin(), x.end());
         }()},
        {"not XML either", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"dictionary over the entry limit", [] {
             vx::Dictionary d;
             // The <= makes one entry more than the limit, each under its own key. The writer has
             // to accept this dictionary, as its result is dereferenced unchecked; the refusal is
             // the reader's.
             for (int i = 0; i <= PropertyList::kMaxDictionaryEntries; ++i) d.set(std::to_string(i), Value(1));
             return *PropertyList::writeBinary(Value(std::move(d)));
         }()},
    };
    for (const auto& c : cases) {
        auto r = PropertyList::read(c.bytes);
        EXPECT_FALSE(r.ok()) << c.what;
    }
    // Nesting within the bound is fine.
    EXPECT_TRUE(PropertyList::read(assemble(nested(300), 0, 2)).ok());
}

}  // namespace
