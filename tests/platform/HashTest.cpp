/*
 * Checks the MD5 digests, given as lowercase hex in a result that can fail, and the 64-bit stable
 * hash against fixed values, so a change in either output shows at once.
 */
#include "platform/Hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Hash, Md5KnownVectors) {
    struct Case { std::string input, digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& c : cases) EXPECT_EQ(*vx::md5Hex(c.input), c.digest) << c.input;
}

TEST(Hash, Md5KeepsLeadingZeroAndHashesEmbeddedNul) {
    // "jk8ssl" is a known input whose digest begins with a zero byte.
    EXPECT_EQ(*vx::md5Hex("jk8ssl"), "0000000018e6137ac2caab16074784a6");
    const std::vector<unsigned char> withNul = {'a', 0, 'b'};
    // A digest that stopped at the NUL would cover just "a" and make the two equal.
    EXPECT_NE(*vx::md5Hex(withNul.data(), withNul.size()), *vx::md5Hex("a"));
    EXPECT_EQ(*vx::md5Hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Hash, Md5WithoutBytesBehindALengthIsAnError) {
    // Digesting would read memory that is not there.
    const auto digest = vx::md5Hex(nullptr, 16);
    // ASSERT ends the test here, since error() is read next and needs a failed result.
    ASSERT_FALSE(digest.ok());
    EXPECT_FALSE(digest.error().localizedDescription().empty());
}

TEST(Hash, StableHashIsFnv1a64) {
    // Empty input leaves FNV-1a's 64-bit offset basis unchanged.
    EXPECT_EQ(vx::stableHash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(vx::stableHash("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(vx::stableHash("foobar"), 0x85944171f73967e8ull);
}

}  // namespace
