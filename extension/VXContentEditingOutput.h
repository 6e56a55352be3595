#pragma once
// What the extension hands back when the user is done: the edited photo at the
// input's rendered-content location and the new adjustment data. A bare output
// (no adjustment data) means nothing was edited; the host keeps its photo.
// error says why an edit that was under way could not be handed back (the
// render or the write failed), so the host never takes a missing file for an
// edited photo.

#include "extension/VXAdjustmentData.h"
#include "extension/VXContentEditingInput.h"
#include "platform/Error.h"

#include <optional>
#include <string>

struct VXContentEditingOutput {
    explicit VXContentEditingOutput(const VXContentEditingInput& input) : renderedContentURL(input.renderedContentURL) {}

    std::string renderedContentURL;
    std::optional<VXAdjustmentData> adjustmentData;
    std::optional<vx::Error> error;
};
