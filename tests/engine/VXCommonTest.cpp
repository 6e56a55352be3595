/*
 * Checks the digest, application-name and selector helpers through their return values and a
 * receiver that counts its calls; the tests share no state, so they can run in any order.
 */
#include "engine/VXCommon.h"

#include <gtest/gtest.h>

namespace {

TEST(VXCommon, DigestsAreLowerCaseHexOfTheWholeData) {
    EXPECT_EQ(*vx::MD5(vx::Bytes{}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(*vx::MD5(vx::Bytes{'a', 'b', 'c'}), "900150983cd24fb0d6963f7d28e17f72");
    // A string digest stops at the first NUL; a data digest does not.
    EXPECT_EQ(*vx::MD5(std::string_view("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_NE(*vx::MD5(vx::Bytes{'a', 'b', 'c', 0, 'd'}), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(VXCommon, CodeNameIsReplacedInAnyCase) {
    EXPECT_EQ(VXCommon::applicationName(), "Quenara");
    EXPECT_EQ(VXCommon::stringWithCorrectAppNameFromString("About QUORRAL and quorral."),
              "About Quenara and Quenara.");
    // One letter short of the code name, so there is no match and the text comes back unchanged.
    EXPECT_EQ(VXCommon::stringWithCorrectAppNameFromString("Quorra"), "Quorra");
}

struct Receiver {
    int calls = 0;
    const int* last = nullptr;
    void take(const int* value) {
        ++calls;
        last = value;
    }
    void ping() { ++calls; }
};

TEST(VXCommon, PerformSelectorNeedsTargetAndSelector) {
    Receiver r;
    int value = 3;
    VXPerformSelector<Receiver, const int>(nullptr, &Receiver::take, &value);
    VXPerformSelector<Receiver, const int>(&r, nullptr, &value);
    EXPECT_EQ(r.calls, 0);
    // A null argument is still delivered: only a null target or selector suppresses the call.
    VXPerformSelector<Receiver, const int>(&r, &Receiver::take, nullptr);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.last, nullptr);
    VXPerformSelector<Receiver, const int>(&r, &Receiver::take, &value);
    EXPECT_EQ(r.last, &value);
    VXPerformSelector(&r, &Receiver::ping);
    // Two calls of take, one of them with null, and one of ping make 3.
    EXPECT_EQ(r.calls, 3);
}

}  // namespace
