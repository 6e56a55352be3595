/*
 * Checks the variant value type and its dictionary: which kind each C++ type becomes, how numbers
 * convert, and what equality compares.
 */
#include "platform/Value.h"

#include <gtest/gtest.h>

namespace {

TEST(Value, KindsAndNumericConversions) {
    EXPECT_TRUE(vx::Value().isNull());
    EXPECT_EQ(vx::Value(3).type(), vx::Value::Type::Int);
    EXPECT_EQ(vx::Value(UINT64_MAX).type(), vx::Value::Type::UInt);
    EXPECT_EQ(vx::Value(2.5f).type(), vx::Value::Type::Real);
    EXPECT_EQ(vx::Value("x").type(), vx::Value::Type::String);
    EXPECT_EQ(vx::Value(vx::Uid{4}).type(), vx::Value::Type::Uid);

    EXPECT_EQ(vx::Value(2.9).toInt64(), 2);
    EXPECT_EQ(vx::Value(true).toDouble(), 1.0);
    EXPECT_EQ(vx::Value(UINT64_MAX).toUInt64(), UINT64_MAX);
    // Strings are not parsed as numbers: "7" yields the fallback passed in, -1.
    EXPECT_EQ(vx::Value("7").toInt64(-1), -1);
    // NaN has no integer value, and casting it would be undefined behaviour, so the fallback comes
    // back.
    EXPECT_EQ(vx::Value(std::numeric_limits<double>::quiet_NaN()).toInt64(5), 5);
}

TEST(Value, DictionaryKeepsOrderAndReplacesInPlace) {
    vx::Dictionary d{{"b", 1}, {"a", 2}};
    d.set("c", 3);
    // Setting an existing key changes its value but keeps its place, so b stays first.
    d.set("b", 10);
    std::vector<std::string> keys;
    for (const auto& [k, v] : d) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(d.find("b")->toInt64(), 10);
    EXPECT_TRUE(d.remove("a"));
    EXPECT_FALSE(d.contains("a"));

    // At this point d holds b then c; the reverse order still compares equal.
    vx::Dictionary reordered{{"c", 3}, {"b", 10}};
    EXPECT_EQ(d, reordered);
}

TEST(Value, NestedValuesCompareByContent) {
    vx::Value a = vx::Dictionary{{"list", vx::Array{1, "two", vx::Bytes{1, 2, 3}}}};
    vx::Value b = vx::Dictionary{{"list", vx::Array{1, "two", vx::Bytes{1, 2, 3}}}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.get("list")->array()->at(2).data()->size(), 3u);
    // Only the last byte differs, three levels down, so equality has to reach the bytes
    // themselves.
    vx::Value c = vx::Dictionary{{"list", vx::Array{1, "two", vx::Bytes{1, 2, 4}}}};
    EXPECT_FALSE(a == c);
}

}  // namespace
