#pragma once
// Every change to the layer stack, every render and every cut is ordered by one
// process-wide serial queue, so the engine needs no locks of its own.

#include "platform/DispatchQueue.h"

// Queue-specific key of the image-processing queue; its address is the key.
extern const char VXImageProcessingQueueKey[];

class VXLayerController {
public:
    static vx::DispatchQueuePtr imageProcessingQueue();
    static vx::DispatchQueuePtr previewGenerationQueue();

    vx::DispatchQueuePtr queue() const;
};

// Runs the block inline when the calling code already runs on the
// image-processing queue (a sync onto it would deadlock), otherwise synchronously
// on that queue. Returns once the block has run.
void runSynchronouslyOnImageProcessingQueue(const vx::Block& block);
