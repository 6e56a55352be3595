#pragma once
// Small instrumented effects and groups, a layer stand-in that records what
// its groups report, and an undo manager for the test's "document".

#include "engine/VXEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXGroupDelegate.h"
#include "engine/VXSepparatorParameter.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace objmodel_test {

// Two sliders around a separator; whether it may be skipped is up to the test.
class PlainEffect : public VXEffect {
public:
    std::atomic<bool> bypass{true};
    std::atomic<int> bypassQuestions{0};
    std::atomic<int> changedQuestions{0};
    bool tabbed = false;  // read when the list is built

    ParameterList defaultParameters() override {
        return {VXParameter::parameterWithName("Amount", 0, 100, 0, "PlainEffect_amount"),
                VXSepparatorParameter::parameterWithNameIsTab("Details", tabbed),
                VXParameter::parameterWithName("Radius", -1, 1, 0, "PlainEffect_radius")};
    }
    bool bypassOnDefaultParametersForCamData(const CamData&) override {
        ++bypassQuestions;
        return bypass;
    }
    bool isParameterActive(const std::shared_ptr<VXParameter>& p) override {
        ++changedQuestions;
        return VXEffect::isParameterActive(p);
    }
};

// "Softness" only matters while "Strength" is not 0, as the catalogue's
// dependent sliders do; it looks its partner up from inside the hook.
class GatedEffect : public VXEffect {
public:
    ParameterList defaultParameters() override {
        return {VXParameter::parameterWithName("Strength", 0, 100, 0, "GatedEffect_strength"),
                VXParameter::parameterWithName("Softness", 0, 100, 50, "GatedEffect_softness")};
    }
    bool isParameterActive(const std::shared_ptr<VXParameter>& p) override {
        if (p->identifier() == "GatedEffect_softness")
            return parameterWithIdentifier("GatedEffect_strength")->value() != 0;
        return true;
    }
};

class TestGroup : public VXGroup {
public:
    std::string nameKey() const override { return "Test Group"; }
    EffectList defaultEffects() override { return {std::make_shared<PlainEffect>(), std::make_shared<GatedEffect>()}; }
};

// A second group class (archives tell groups apart by class name): two
// effects of one class, the second opening a tab.
class OtherGroup : public VXGroup {
public:
    std::string nameKey() const override { return "Other Group"; }
    EffectList defaultEffects() override {
        auto second = std::make_shared<PlainEffect>();
        second->tabbed = true;
        return {std::make_shared<PlainEffect>(), second};
    }
};

inline void registerTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerEngineClasses();
        VXEngineClasses::registerEffectClass<PlainEffect>("PlainEffect");
        VXEngineClasses::registerEffectClass<GatedEffect>("GatedEffect");
        VXEngineClasses::registerGroupClass<TestGroup>("TestGroup");
        VXEngineClasses::registerGroupClass<OtherGroup>("OtherGroup");
    });
}

// Stands in for the layer: records every report of its groups.
class RecordingLayer : public VXGroupDelegate {
public:
    struct Toggle {
        VXGroup* group;
        bool enabled;
    };
    std::vector<Toggle> toggles;
    std::vector<std::int64_t> changedIndexes;
    std::vector<VXEffect*> modifyingEffects;
    int childChanges = 0;

    void childDidChangeState(const std::shared_ptr<VXChild>&, const vx::Dictionary*) override { ++childChanges; }
    void childDidToggleModifying(const std::shared_ptr<VXChild>&) override {}
    void groupDidToggleEnabled(const std::shared_ptr<VXGroup>& g, bool enabled) override {
        toggles.push_back({g.get(), enabled});
    }
    void groupDidChangeEffectAtIndex(const std::shared_ptr<VXGroup>&, std::int64_t index) override {
        changedIndexes.push_back(index);
    }
    void groupEffectDidChangeModifyingState(const std::shared_ptr<VXGroup>&,
                                            const std::shared_ptr<VXEffect>& effect) override {
        modifyingEffects.push_back(effect.get());
    }
};

// A test with a current document whose undo manager records the changes.
class WithUndo : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
    }
    void TearDown() override {
        vx::setCurrentUndoManagerProvider(nullptr);
        vx::MainQueue::runUntilIdle();
    }
    // Ends the main-loop turn: what was registered so far becomes one undo step.
    static void endTurn() { vx::MainQueue::runOnce(); }

    vx::UndoManager undo;
};

}  // namespace objmodel_test
