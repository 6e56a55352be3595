#pragma once
// The contract between a photo-library host and an editing extension, as the
// host drives it (main thread):
//
//   1. canHandleAdjustmentData(record) for the record the host keeps, if any:
//      YES and the host hands the original photo with the record; NO and it
//      hands the photo as last rendered, without a record.
//   2. startContentEditingWithInput(input): the user edits.
//   3. Done: finishContentEditingWithCompletionHandler(handler); the handler
//      gets the output once, on any thread. Cancel: if
//      shouldShowCancelConfirmation() the host asks the user first, then
//      cancelContentEditing().

#include "extension/VXAdjustmentData.h"
#include "extension/VXContentEditingInput.h"
#include "extension/VXContentEditingOutput.h"

#include <functional>
#include <memory>

class VXContentEditingController {
public:
    using CompletionHandler = std::function<void(std::shared_ptr<VXContentEditingOutput>)>;

    virtual ~VXContentEditingController() = default;
    virtual bool canHandleAdjustmentData(const VXAdjustmentData& adjustmentData) = 0;
    virtual void startContentEditingWithInput(const VXContentEditingInput& input) = 0;
    virtual void finishContentEditingWithCompletionHandler(CompletionHandler completionHandler) = 0;
    virtual bool shouldShowCancelConfirmation() const = 0;
    virtual void cancelContentEditing() = 0;
};
