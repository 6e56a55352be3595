// The interface sets values on the main thread while renders read them on the
// image-processing queue; lists are built on first use by whichever thread
// comes first. Run under ThreadSanitizer, these must be clean.

#include "engine/VXGroup.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace objmodel_test;

TEST(ObjectModelConcurrency, ValuesSetOnOneThreadWhileAnotherRenders) {
    registerTestClasses();
    vx::setCurrentUndoManagerProvider(nullptr);
    for (int round = 0; round < 20; ++round) {
        auto layer = std::make_shared<RecordingLayer>();
        auto group = std::make_shared<TestGroup>();
        group->setParent(layer);
        std::atomic<bool> go{false};
        std::atomic<bool> done{false};
        const CamData neutral = VXNeutralCamData();

        // Both threads reach the lazily built lists first at the same moment.
        std::thread render([&] {
            while (!go.load()) {
            }
            std::uint64_t sink = 0;
            while (!done.load()) {
                sink += group->needsProcessingForData(neutral);
                for (const auto& p : group->parameters()) sink += std::uint64_t(p->value()) + p->enabled();
                sink ^= group->hash();
            }
            EXPECT_NE(sink, 1u);  // keeps the reads
        });
        go.store(true);
        for (int i = 0; i < 200; ++i) {
            const auto& params = group->parameters();
            params[0]->setValue(float(i % 7));
            params[3]->setValue(float(i % 3));
            params[4]->setModifying(i % 2 == 0);
            if (i % 50 == 0) group->setEnabled(!group->enabled(), false);
        }
        done.store(true);
        render.join();
        EXPECT_GT(layer->changedIndexes.size(), 0u);
    }
}

}  // namespace
