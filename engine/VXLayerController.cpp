#include "engine/VXLayerController.h"

const char VXImageProcessingQueueKey[] = "VXImageProcessingQueueKey";

// Both queues are deliberately never destroyed: blocks still running on them
// while the process exits may ask for them again.

vx::DispatchQueuePtr VXLayerController::imageProcessingQueue() {
    static const auto* queue = [] {
        auto q = vx::DispatchQueue::serial("lcq");
        q->setSpecific(VXImageProcessingQueueKey, std::make_shared<bool>(true));
        return new vx::DispatchQueuePtr(std::move(q));
    }();
    return *queue;
}

vx::DispatchQueuePtr VXLayerController::previewGenerationQueue() {
    static const auto* queue = new vx::DispatchQueuePtr(vx::DispatchQueue::serial("pcq"));
    return *queue;
}

vx::DispatchQueuePtr VXLayerController::queue() const { return imageProcessingQueue(); }

void runSynchronouslyOnImageProcessingQueue(const vx::Block& block) {
    if (vx::DispatchQueue::getSpecific(VXImageProcessingQueueKey))
        block();
    else
        VXLayerController::imageProcessingQueue()->sync(block);
}
