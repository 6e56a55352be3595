#pragma once
// "Overall Opacity": the last group of every layer. Its one effect blends the
// layer over the image below and is never skipped.

#include "effects/VXCatalogueGroup.h"
#include "engine/CamData.h"

class VXFinalGroup : public VXCatalogueGroup {
public:
    VXFinalGroup();
    bool bypassOnDefaultParametersForCamData(const CamData&) const { return false; }
};
