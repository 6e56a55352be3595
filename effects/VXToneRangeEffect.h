#pragma once
// The frame the tone-range effects (midtones, highlights, shadows) share: a
// mask computed on a statistics image (the thumbnail when one is given,
// otherwise the input), blurred, and read back for each output pixel at the
// point of the statistics image it shows through the crop.

#include "effects/VXCatalogueEffect.h"

#include <vector>

class VXToneRangeEffect : public VXCatalogueEffect {
public:
    // Where each output column and row reads the statistics mask. Integer
    // arithmetic with truncation, as previews and full-size renders must
    // agree; an index the crop puts outside the mask is pulled back to its
    // edge, and a crop or photograph without size reads the mask as the
    // whole picture.
    struct MaskMap {
        std::vector<std::size_t> columns, rows;
    };
    static MaskMap maskMap(std::uint64_t n, std::uint64_t m, std::uint64_t W, std::uint64_t H,
                           const VXPreprocessor& preprocessor);
    static const VXImage& statisticsImage(const std::shared_ptr<VXImage>& input,
                                          const std::shared_ptr<VXImage>& thumbnail) {
        return thumbnail && thumbnail->data() ? *thumbnail : *input;
    }

protected:
    enum class Range { Midtones, Highlights };
    // The midtones and highlights algorithm for value v.
    void processRange(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                      const std::shared_ptr<VXImage>& thumbnail, const VXPreprocessor& preprocessor, float v,
                      Range range);
};
