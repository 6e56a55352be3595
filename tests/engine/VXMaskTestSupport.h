#pragma once
// A fixture for mask tests: an undo manager installed as the current one,
// the mask notifications collected, and helpers for strokes and planes.

#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

class MaskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        token = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
            VXMaskDidChangeNotification, nullptr, [this](const vx::Notification& n) { posts.push_back(n); }));
    }
    void TearDown() override {
        drainQueue();
        vx::MainQueue::runUntilIdle();
        token.reset();
        vx::setCurrentUndoManagerProvider(nullptr);
    }

    // Waits for the brush events queued on the image-processing queue.
    static void drainQueue() { runSynchronouslyOnImageProcessingQueue([] {}); }
    // Delivers the posts and closes the undo step of this turn.
    void endTurn() {
        drainQueue();
        vx::MainQueue::runUntilIdle();
    }

    static std::shared_ptr<VXMask> makeMask(double w, double h) {
        auto mask = VXMask::initWithSize({w, h});
        EXPECT_TRUE(mask);
        return mask;
    }

    // One stroke through the points (relative), brush scale 1, full pressure.
    void stroke(VXMask& mask, std::initializer_list<vx::Point> points) {
        mask.beginGrouping();
        for (auto p : points) mask.updateAtRelativePointBrushScalePressure(p, 1, 1);
        drainQueue();
        mask.endGrouping();
        endTurn();
    }

    static std::vector<std::uint8_t> plane(const std::uint8_t* p, const VXMask& mask) {
        return std::vector<std::uint8_t>(p, p + mask.width() * mask.height());
    }
    static std::vector<std::uint8_t> committed(const VXMask& mask) { return plane(mask.committedData(), mask); }
    static std::uint8_t at(const std::uint8_t* p, const VXMask& mask, std::size_t x, std::size_t y) {
        return p[y * mask.width() + x];
    }

    // Writes the bytes of a w × h block at (x, y) as one change.
    static void write(VXMask& mask, VXMaskRect rect, std::uint8_t value) {
        const std::size_t n = std::size_t(rect.maxX - rect.minX) * std::size_t(rect.maxY - rect.minY);
        mask.setUndoData(std::make_shared<const vx::Bytes>(n, value), rect);
    }

    std::vector<vx::Notification> postsOf(const VXMask& mask) const {
        std::vector<vx::Notification> out;
        for (const auto& n : posts)
            if (n.object == &mask) out.push_back(n);
        return out;
    }

    vx::UndoManager undo;
    vx::ObserverToken token;
    std::vector<vx::Notification> posts;
};
