#pragma once
// A scripted layer stack for the preview road: the engine's request list (at
// most two waiting, a newer one drops the oldest waiting unanswered, one
// render at a time, answers on the main queue in order after the result
// notification, (null, null) at once without a source image), with renders
// held until the test releases them. Each rendered image remembers the
// process rectangle it was rendered for.

#include "engine/PreviewEngine.h"
#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx::canvas::test {

class FakePreviewEngine : public PreviewEngine {
public:
    struct Request {
        int id = 0;
        PreviewCallback callback;
    };

    explicit FakePreviewEngine(Size imageSize = {2000, 1500}) {
        if (imageSize.width > 0) {
            image_ = std::make_shared<VXImage>(8, 6);
            imageSize_ = imageSize;
            crop_ = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize(imageSize));
        }
    }

    // --- What the test scripts ---
    bool holdRenders = true;
    std::int32_t orientation_ = 1;
    std::shared_ptr<VXCropDescription> crop_;
    // Calls in order: "setProcessRect", "setProcessRect(zero)", "getOutputImages", "originalCut", "tile".
    std::vector<std::string> calls;
    // Request ids whose callbacks ran, in order.
    std::vector<int> answered;
    std::map<const VXImage*, Rect> renderedRect;
    Rect rect;
    Size fitSize;

    int lastRequestId() const { return nextId_ - 1; }
    bool rendering() const { return executing_.id != 0; }
    std::size_t waiting() const { return waiting_.size(); }

    // The running render answers on the next main-queue turn.
    void release() {
        if (!executing_.id) return;
        auto result = renderResult_;
        postAnswer(result);
    }
    // Drops the photograph (no source: requests are answered at once with nothing).
    void removeImage() {
        image_.reset();
        imageSize_ = {};
    }
    void post(const char* name, std::shared_ptr<VXImage> thumbnail = nullptr) {
        Notification n;
        n.name = name;
        n.object = previewNotificationSender();
        if (thumbnail) n.objects[VXLayerControllerThumbnailKey] = thumbnail;
        NotificationCenter::defaultCenter().post(n);
    }

    // --- PreviewEngine ---
    const void* previewNotificationSender() const override { return this; }
    std::shared_ptr<VXImage> image() const override { return image_ ? sized() : nullptr; }
    std::shared_ptr<VXImage> sourceImage() const override { return image_ ? sized() : nullptr; }
    std::shared_ptr<VXCropDescription> cropDescription() const override { return crop_; }
    std::int32_t orientation() const override { return orientation_; }

    void setProcessRect(Rect r, Size fit) override {
        calls.push_back(r == Rect() && fit == Size() ? "setProcessRect(zero)" : "setProcessRect");
        rect = r;
        fitSize = fit;
    }
    void getOutputImages(PreviewCallback callback) override {
        calls.push_back("getOutputImages");
        if (waiting_.size() >= 2) waiting_.pop_front();
        waiting_.push_back({nextId_++, std::move(callback)});
        executeNext();
    }
    std::shared_ptr<VXImage> originalCutImageGrayscaled(bool) override {
        calls.push_back("originalCut");
        if (!image_ || rect == Rect()) return nullptr;
        auto cut = std::make_shared<VXImage>(4, 4);
        renderedRect[cut.get()] = rect;
        return cut;
    }
    std::shared_ptr<VXImage> previewTileForRect(Rect, Size, bool) override {
        calls.push_back("tile");
        return image_ ? std::make_shared<VXImage>(8, 6) : nullptr;
    }

private:
    // An image object whose size is the photograph's (no pixels are needed).
    std::shared_ptr<VXImage> sized() const {
        if (!sized_ || sized_->size() != imageSize_)
            sized_ = std::make_shared<VXImage>(std::uint64_t(imageSize_.width), std::uint64_t(imageSize_.height));
        return sized_;
    }
    void executeNext() {
        if (executing_.id || waiting_.empty()) return;
        executing_ = std::move(waiting_.front());
        waiting_.pop_front();
        if (!image_) {
            Request r = std::exchange(executing_, {});
            answered.push_back(r.id);
            if (r.callback) r.callback(nullptr, nullptr);
            executeNext();
            return;
        }
        // The render reads the rectangle when it starts; a zero one yields nothing.
        renderResult_.reset();
        if (!(rect == Rect())) {
            renderResult_ = std::make_shared<VXImage>(4, 4);
            renderedRect[renderResult_.get()] = rect;
        }
        if (!holdRenders) postAnswer(renderResult_);
    }
    void postAnswer(std::shared_ptr<VXImage> result) {
        const int id = executing_.id;
        DispatchQueue::main()->async([this, id, result] {
            if (executing_.id != id) return;
            Request r = std::exchange(executing_, {});
            Notification n;
            n.name = VXLayerControllerDidGenerateImagesNotification;
            n.object = previewNotificationSender();
            if (result) n.objects[VXLayerControllerImageKey] = result;
            NotificationCenter::defaultCenter().post(n);
            answered.push_back(r.id);
            if (r.callback) r.callback(result, nullptr);
            executeNext();
        });
    }

    std::shared_ptr<VXImage> image_;
    Size imageSize_;
    mutable std::shared_ptr<VXImage> sized_;
    std::deque<Request> waiting_;
    Request executing_;
    std::shared_ptr<VXImage> renderResult_;
    int nextId_ = 1;
};

}  // namespace vx::canvas::test
