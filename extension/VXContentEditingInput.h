#pragma once
// What a host hands the extension for one edit: the photo as a file, the
// adjustment data the host keeps for it (only when the extension said it can
// handle them; otherwise the host hands the rendered photo and none), and
// where the host wants the edited photo written.

#include "extension/VXAdjustmentData.h"

#include <optional>
#include <string>

struct VXContentEditingInput {
    std::string fullSizeImageURL;
    std::optional<VXAdjustmentData> adjustmentData;
    std::string renderedContentURL;
};
