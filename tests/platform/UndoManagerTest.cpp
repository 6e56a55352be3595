/*
 * Drives an undo manager through a small model object whose setter records the old value as its
 * inverse. Setting a value registers with the current manager, which the fixture provides, and
 * running one pass of the main queue closes the turn's registrations into a step. Undo replays the
 * inverses through the same setter, so they register again and become the redo step. Tests
 * therefore have to end the turn after a change before they count steps.
 */
#include "platform/UndoManager.h"

#include "platform/DispatchQueue.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A model object whose setter registers its own inverse, as the engine's do.
struct Knob : std::enable_shared_from_this<Knob> {
    int value = 0;
    std::vector<int> history;
    void setValue(int v) {
        if (auto* um = vx::currentUndoManager()) {
            // Read before the assignment below and captured by value, so the inverse restores what
            // stood here at registration.
            int old = value;
            um->registerUndo<Knob>(shared_from_this(), [old](Knob& k) { k.setValue(old); });
        }
        value = v;
        history.push_back(v);
    }
};

class UndoManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The provider captures this fixture, so TearDown has to clear it before `undo` is
        // destroyed.
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
    }
    void TearDown() override {
        vx::setCurrentUndoManagerProvider(nullptr);
        // Runs what the test left queued while `undo` still exists, so that none of it runs in a
        // later test.
        vx::MainQueue::runUntilIdle();
    }
    void endTurn() { vx::MainQueue::runOnce(); }

    vx::UndoManager undo;
};

TEST_F(UndoManagerTest, RegistrationsOfOneTurnAreOneStep) {
    auto knob = std::make_shared<Knob>();
    // The inverses restore 0, 1 and 2. They have to run newest first to end at 0; in registration
    // order the knob would end at 2.
    knob->setValue(1);
    knob->setValue(2);
    knob->setValue(3);
    endTurn();
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(knob->value, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
}

TEST_F(UndoManagerTest, UndoAndRedoAlternateThroughTheSameSetter) {
    auto knob = std::make_shared<Knob>();
    knob->setValue(5);
    endTurn();
    knob->setValue(7);
    endTurn();

    undo.undo();
    EXPECT_EQ(knob->value, 5);
    undo.redo();
    EXPECT_EQ(knob->value, 7);
    undo.undo();
    undo.undo();
    EXPECT_EQ(knob->value, 0);
    undo.redo();
    undo.redo();
    EXPECT_EQ(knob->value, 7);
    // Two changes (5, 7), undo and redo (5, 7), two undos (5, 0), two redos (5, 7): every replay
    // passes through the setter.
    EXPECT_EQ(knob->history, (std::vector<int>{5, 7, 5, 7, 5, 0, 5, 7}));

    // A fresh change ends the redo history.
    undo.undo();
    knob->setValue(9);
    endTurn();
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, KeepsFiftyStepsDroppingTheOldest) {
    auto knob = std::make_shared<Knob>();
    // Change i registers an inverse to i - 1. With 51 changes the one restoring 0 is dropped, so
    // fifty undos stop at 1.
    for (int i = 1; i <= 51; ++i) {
        knob->setValue(i);
        endTurn();
    }
    int steps = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++steps;
    }
    EXPECT_EQ(steps, 50);
    EXPECT_EQ(knob->value, 1) << "the first change fell off the bottom";
}

TEST_F(UndoManagerTest, AnExpiredTargetIsSkipped) {
    auto kept = std::make_shared<Knob>();
    auto gone = std::make_shared<Knob>();
    kept->setValue(1);
    gone->setValue(1);
    endTurn();
    // Both inverses are in one step, so the lost target must not keep the other from running.
    gone.reset();
    undo.undo();
    EXPECT_EQ(kept->value, 0);
}

TEST_F(UndoManagerTest, NestedGroupsSpanTurnsAndDisabledRegistrationRecordsNothing) {
    auto knob = std::make_shared<Knob>();
    // This group stays open across the turns below, so the inverses to 0, 1 and 2 all land in one
    // step.
    undo.beginUndoGrouping();
    knob->setValue(1);
    endTurn();
    undo.beginUndoGrouping();
    knob->setValue(2);
    undo.endUndoGrouping();
    endTurn();
    knob->setValue(3);
    undo.endUndoGrouping();
    undo.setActionName("Revert");
    EXPECT_EQ(undo.undoActionName(), "Revert");

    undo.disableUndoRegistration();
    // Leaves no inverse behind: the single undo goes from 4 straight through 2 and 1 to 0. A
    // recorded change would have been a second step, leaving canUndo true.
    knob->setValue(4);
    undo.enableUndoRegistration();
    endTurn();

    undo.undo();
    EXPECT_EQ(knob->value, 0) << "the explicit group is one step";
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), "Revert");
}

TEST_F(UndoManagerTest, CheckpointsFollowTheStacks) {
    int checkpoints = 0;
    auto token = vx::NotificationCenter::defaultCenter().addObserver(
        vx::UndoManager::CheckpointNotification, &undo, [&](const vx::Notification&) { ++checkpoints; });
    auto knob = std::make_shared<Knob>();
    knob->setValue(1);
    endTurn();
    EXPECT_EQ(checkpoints, 1);
    undo.undo();
    EXPECT_EQ(checkpoints, 2);
    // The observer refers to the local counter, so it has to go before the test returns.
    vx::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(UndoManagerHook, WithoutACurrentManagerTheChangeStillHappens) {
    vx::setCurrentUndoManagerProvider(nullptr);
    auto knob = std::make_shared<Knob>();
    knob->setValue(4);
    EXPECT_EQ(knob->value, 4);
    EXPECT_EQ(vx::currentUndoManager(), nullptr);
}

}  // namespace
