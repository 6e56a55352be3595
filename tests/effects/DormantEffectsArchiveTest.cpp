// Projects naming the dormant groups with damaged numbers: they open, the
// damaged parameters take their defaults (or the nearest end of their range)
// with a log line each, and the render finishes with finite pixels however
// large the stored radii and counts were.

#include "EffectTestSupport.h"

#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace effect_test;

// Archives dormant groups holding damaged parameter values, decodes them as a layer, and compares
// the reopened values with a freshly built group before rendering. Log lines reach the tests
// through a sink that appends to a shared vector. The vector is emptied after archiving and before
// decoding, so the lines checked come from the decode. A second test sends values inside their
// ranges down the same path and expects no line at all.
std::mutex logMutex;
std::vector<std::string> logged;
// The level is ignored, so a line of any severity counts. The text is copied into a string, so the
// pointer need not outlive the call.
void captureLog(vx::LogLevel, const char* line) {
    std::lock_guard<std::mutex> lock(logMutex);
    logged.emplace_back(line);
}

const char* const kDormantGroups[] = {"VXBasicTuneGroup",   "VXSharpenGroup",     "VXAutoCorrectGroup",
                                      "VXDenoiseRNDGroup",  "VXDenoiseColorGroup", "VXDenoiseFPDBGroup",
                                      "VXDenoiseSmoothGroup"};

bool allFinite(const VXImage& image) {
    const std::size_t n = std::size_t(image.imageWidth() * image.imageHeight() * 4);
    // Runs over all four floats of a pixel, so a NaN or an infinity in alpha fails the image too.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(image.data()[i])) return false;
    return true;
}

class DormantEffectsArchiveTest : public EffectFixture {
protected:
    void SetUp() override {
        // The base SetUp registers the catalogue that the lookups by class name depend on, so it
        // comes first.
        EffectFixture::SetUp();
        logged.clear();
        vx::setLogSink(captureLog);
    }
    void TearDown() override { vx::setLogSink(nullptr); }
};

TEST_F(DormantEffectsArchiveTest, DamagedNumbersOpenAtDefaultsOrRangeEndsWithALogLineAndRender) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Damage {
        const char* what;
        float value;
        bool defaults;  // else the nearest end of the range
    };
    // Values that are not finite belong at the default, even -inf, although it has a nearest end.
    // The two finite ones are told apart later by their sign: 1e30 expects the maximum, -1e30 the
    // minimum.
    const Damage damages[] = {
        {"not a number", nan, true},
        {"infinite", -inf, true},
        {"far beyond the range", 1e30f, false},
        {"far below the range", -1e30f, false},
    };
    const auto input = photo(40, 28);
    for (const char* name : kDormantGroups)
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(name) + ", " + d.what);
            auto group = VXEngineClasses::groupWithClassName(name);
            ASSERT_TRUE(group);
            std::vector<std::string> identifiers;
            for (const auto& e : group->effects())
                for (const auto& p : e->parameters())
                    if (p->hasIdentifier() && !p->identifier().empty() && p->maxValue() > p->minValue()) {
                        // The damage must survive setValue and archiving, because the decode is
                        // what should notice it. Parameters without an identifier or with an empty
                        // range are left out, as they could not be looked up or clamped below.
                        p->setValue(d.value);
                        identifiers.push_back(p->identifier());
                    }
            // Without this check a group that yielded no parameters would pass, since the loop
            // over identifiers would test nothing.
            ASSERT_FALSE(identifiers.empty());
            ArchivedLayer archived;
            archived.groups = {group, VXEngineClasses::groupWithClassName("VXFinalGroup")};
            auto data = vx::KeyedArchiver::archivedDataWithRootObject(&archived);
            ASSERT_TRUE(data);
            logged.clear();
            auto layer = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayer>(*data);
            ASSERT_TRUE(layer) << layer.error().localizedDescription();
            // A group that never went through an archive supplies the true defaults and range
            // ends.
            const auto fresh = VXEngineClasses::groupWithClassName(name);
            for (const std::string& id : identifiers) {
                bool said = false;
                // A substring match ties the line to the parameter while leaving its wording free.
                for (const std::string& line : logged) said |= line.find(id) != std::string::npos;
                EXPECT_TRUE(said) << id << " was damaged without a log line";
                std::shared_ptr<VXParameter> opened, built;
                for (const auto& e : (*layer)->groups()[0]->effects())
                    if (auto p = e->parameterWithIdentifier(id)) opened = p;
                for (const auto& e : fresh->effects())
                    if (auto p = e->parameterWithIdentifier(id)) built = p;
                ASSERT_TRUE(opened && built) << id;
                const float expected =
                    d.defaults ? built->defaultValue() : d.value > 0 ? built->maxValue() : built->minValue();
                EXPECT_EQ(expected, opened->value()) << id;
            }
            std::shared_ptr<VXImage> out;
            runSynchronouslyOnImageProcessingQueue([&] {
                (*layer)->setInputImage(input, photo(40, 28, 5), {40, 28}, vx::Rect(0, 0, 40, 28));
                out = (*layer)->processImageNoCache();
            });
            ASSERT_TRUE(out);
            EXPECT_TRUE(allFinite(*out));
        }
}

TEST_F(DormantEffectsArchiveTest, SoundNumbersOpenWithoutALogLine) {
    for (const char* name : kDormantGroups) {
        auto group = VXEngineClasses::groupWithClassName(name);
        // A quarter of the way up the range is inside it for any limits: for -100 to 100 it gives
        // -50.
        for (const auto& e : group->effects())
            for (const auto& p : e->parameters())
                if (p->maxValue() > p->minValue()) p->setValue(p->minValue() + 0.25f * (p->maxValue() - p->minValue()));
        ArchivedLayer archived;
        archived.groups = {group, VXEngineClasses::groupWithClassName("VXFinalGroup")};
        auto data = vx::KeyedArchiver::archivedDataWithRootObject(&archived);
        logged.clear();
        ASSERT_TRUE(vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayer>(*data)) << name;
        EXPECT_TRUE(logged.empty()) << name << ": " << (logged.empty() ? "" : logged[0]);
    }
}

}  // namespace
