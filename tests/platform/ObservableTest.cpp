/*
 * Checks that an observer is called for its own key alone and only while its token lasts, whether
 * the token is reset, moved, ended by another observer or left behind by its object.
 */
#include "platform/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Thing : public vx::Observable {
public:
    void setValue(int v) {
        // Stored before the observers are told, so a callback that reads the value sees the new
        // one.
        value = v;
        didChangeValueForKey("value");
    }
    void setMask() { didChangeValueForKey("mask"); }
    int value = 0;
};

TEST(Observable, ObserversOfAKeyAreCalledUntilTheirTokenEnds) {
    Thing thing;
    std::vector<std::string> seen;
    auto token = thing.observe("value", [&](std::string_view key) { seen.emplace_back(key); });
    thing.setValue(1);
    thing.setMask();
    EXPECT_EQ(seen, std::vector<std::string>{"value"});

    vx::ObservationToken moved = std::move(token);
    thing.setValue(2);
    EXPECT_EQ(seen.size(), 2u) << "moving the token keeps the observation";
    moved.reset();
    thing.setValue(3);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Observable, AnObserverMayEndAnotherDuringDelivery) {
    Thing thing;
    int secondCalls = 0;
    // Declared ahead of the first observer, whose callback resets it by reference; it is filled in
    // before the value is set.
    vx::ObservationToken second;
    auto first = thing.observe("value", [&](std::string_view) { second.reset(); });
    second = thing.observe("value", [&](std::string_view) { ++secondCalls; });
    thing.setValue(1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(Observable, TokensOutliveTheirObject) {
    vx::ObservationToken token;
    {
        auto thing = std::make_unique<Thing>();
        token = thing->observe("value", [](std::string_view) {});
        EXPECT_TRUE(token.isActive());
    }
    // Destroying the object makes the token inactive, and the reset after it must do no harm.
    EXPECT_FALSE(token.isActive());
    token.reset();
}

}  // namespace
