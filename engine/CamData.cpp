/*
 * Builds the neutral camera record and recognises RAW photographs by any byte that departs from
 * it.
 */
#include "engine/CamData.h"

#include <cstring>

// The memset must come first: it gives padding and unset members fixed bytes, which the memcmp
// below relies on.
CamData VXNeutralCamData() {
    CamData c;
    std::memset(&c, 0, sizeof c);
    c.default_temperature = 6500;
    c.default_green = 1.0f;
    c.rgbMax = 0xffff;
    c.colors = 3;
    for (float& m : c.pre_mul) m = 1;
    for (int i = 0; i < 3; ++i) {
        c.cam_rgb[i][i] = 1;
        c.rgb_cam[i][i] = 1;
    }
    return c;
}

bool VXIsRawCamData(const CamData& camData) {
    static const CamData neutral = VXNeutralCamData();
    return std::memcmp(&camData, &neutral, sizeof(CamData)) != 0;
}
