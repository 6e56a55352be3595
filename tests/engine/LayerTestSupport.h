#pragma once
// A fixture for layer tests: the stub catalogue, an undo manager for the
// test's "document", an owner that records the layer's reports, counters of
// the layer notifications, and helpers for the two threads of the change road.

#include "StubCatalogue.h"

#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXSliderInterface.h"
#include "platform/DispatchQueue.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace layer_test {

// Stands in for the layer-stack controller.
class RecordingOwner : public VXLayerOwner {
public:
    struct Report {
        VXChild* child;
        bool hasInfo;
        vx::Dictionary info;
        bool onMainThread;
    };
    std::vector<Report> reports;

    void childDidChangeState(const std::shared_ptr<VXChild>& child, const vx::Dictionary* info) override {
        reports.push_back({child.get(), info != nullptr, info ? *info : vx::Dictionary(), vx::isMainThread()});
    }
};

// A slider as the toolkit makes one: it edits a parameter (or nothing).
class TestSlider final : public VXSliderInterface {
public:
    explicit TestSlider(std::shared_ptr<VXParameter> edited = nullptr) : parameter(std::move(edited)) {}
    std::shared_ptr<VXParameter> representedParameter() const override { return parameter; }
    std::shared_ptr<VXParameter> parameter;
};

class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stub_catalogue::registerStubCatalogue();
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        for (const char* name : {kVXLayerDidChangeBlendModeNotification, kVXLayerDidChangeSourceNotification,
                                 kVXLayerDidChangeOpacityNotification, kVXLayerDidChangeStateNotification})
            tokens.emplace_back(vx::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const vx::Notification& n) { ++posts[n.name]; }));
        owner = std::make_shared<RecordingOwner>();
    }
    void TearDown() override {
        // A change report travels main → queue → main → queue: let every
        // hop finish, so that no queue block outlives the test.
        for (int i = 0; i < 4; ++i) settle();
        tokens.clear();
        vx::setCurrentUndoManagerProvider(nullptr);
    }

    // Waits for the work queued on the image-processing queue.
    static void drainQueue() { VXLayerController::imageProcessingQueue()->sync([] {}); }
    // Queue work, then what it sent to the main thread; ends the main-loop turn.
    static void settle() {
        drainQueue();
        vx::MainQueue::runUntilIdle();
    }
    static void onQueue(const std::function<void()>& block) { VXLayerController::imageProcessingQueue()->sync(block); }

    std::shared_ptr<VXLayer> makeLayer(bool raw = false) {
        auto layer = raw ? VXLayer::corvaneRAWLayer() : VXLayer::corvaneLayer();
        layer->setParent(owner);
        return layer;
    }

    // w × h with distinct values in every channel.
    static std::shared_ptr<VXImage> makeImage(std::uint64_t w, std::uint64_t h, float seed) {
        auto image = std::make_shared<VXImage>(w, h);
        float* p = image->data();
        for (std::uint64_t i = 0; i < w * h * 4; ++i) p[i] = seed + 0.001f * float(i % 97) + 0.01f * float(i % 4);
        return image;
    }
    static bool samePixels(const VXImage& a, const VXImage& b) {
        return a.imageWidth() == b.imageWidth() && a.imageHeight() == b.imageHeight() &&
               std::memcmp(a.data(), b.data(), a.imageWidth() * a.imageHeight() * 16) == 0;
    }
    // Inputs of both chains, on the queue.
    static void feed(VXLayer& layer, std::uint64_t w = 6, std::uint64_t h = 4, bool withThumbnail = false) {
        onQueue([&] {
            layer.setInputImage(makeImage(w, h, 0.1f), makeImage(w, h, 0.4f), {double(w), double(h)},
                                vx::Rect(0, 0, double(w), double(h)));
            if (withThumbnail) layer.setThumbnail(makeImage(3, 2, 0.2f), makeImage(3, 2, 0.5f));
        });
    }
    // prepareForProcess and one render through the cache, on the queue.
    static std::shared_ptr<VXImage> render(VXLayer& layer, std::shared_ptr<VXImage>* thumbnail = nullptr) {
        std::shared_ptr<VXImage> out;
        onQueue([&] {
            layer.prepareForProcess();
            layer.getOutputImage(out, thumbnail);
        });
        return out;
    }
    static std::shared_ptr<VXImage> renderNoCache(VXLayer& layer) {
        std::shared_ptr<VXImage> out;
        onQueue([&] { out = layer.processImageNoCache(); });
        return out;
    }
    static void resetRuns(VXLayer& layer) {
        layer.loopEffects([](const std::shared_ptr<VXEffect>& e, const std::shared_ptr<VXEffect>& t) {
            dynamic_cast<stub_catalogue::InstrumentedEffect&>(*e).runs = 0;
            dynamic_cast<stub_catalogue::InstrumentedEffect&>(*t).runs = 0;
        });
    }
    static stub_catalogue::InstrumentedEffect& effect(const VXLayer& layer, std::size_t g, std::size_t e) {
        return stub_catalogue::effectAt(layer.groups(), g, e);
    }
    static stub_catalogue::InstrumentedEffect& thumbEffect(const VXLayer& layer, std::size_t g, std::size_t e) {
        return stub_catalogue::effectAt(layer.thumbnailGroups(), g, e);
    }
    static VXParameter& amountOf(const VXLayer& layer, std::size_t g, std::size_t e) {
        return *layer.groups().at(g)->effects().at(e)->parameters().front();
    }

    vx::UndoManager undo;
    std::shared_ptr<RecordingOwner> owner;
    std::map<std::string, int> posts;
    std::vector<vx::ObserverToken> tokens;
};

}  // namespace layer_test
