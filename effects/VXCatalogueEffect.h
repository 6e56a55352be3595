#pragma once
// The base of the catalogue's effects: the rules every effect of the
// catalogue follows, stated once.
//
// - Parameters are made with slider() and header(): display names are English
//   keys translated by the engine; identifiers are "<class>_<key>".
// - Values are read with valueAt() at the positions each effect names next to
//   its defaultParameters() (enum Position); positions count separators, and
//   a position that holds a separator (or none) is a programming error.
// - The copy rule: an effect leaves every output pixel defined. When it has
//   nothing to do it copies the input into the output (copyPixels), unless
//   both are one image.
// - The thumbnail pass is recognised by the input being the thumbnail argument.
// - Per-pixel work runs one row per iteration on the row loop
//   (vx::parallelRows); an iteration writes only its own row.
// - Working buffers live for one call.
// - Alpha carries no meaning between effects.

#include "engine/VXEffect.h"
#include "engine/VXImage.h"
#include "engine/VXPreprocessor.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class VXCatalogueEffect : public VXEffect {
public:
    // A value was read at a position that holds no value parameter.
    class ParameterExtractionError : public std::logic_error {
    public:
        explicit ParameterExtractionError(const std::string& reason) : std::logic_error(reason) {}
        static constexpr const char* kName = "Unsupported parameter extraction";
        static constexpr const char* kSeparatorReason = "Separator parameter may not be extracted!";
    };

    // The value at a position of the parameter list.
    float valueAt(std::size_t position) const;

    // input is the thumbnail argument: the effect runs in the thumbnail chain.
    static bool isThumbnailPass(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& thumbnail) {
        return thumbnail && input.get() == thumbnail.get();
    }
    // width × height × 16 bytes from input to output, unless they are one
    // buffer; nothing when the sizes differ.
    static void copyPixels(const VXImage& input, VXImage& output);
    // Both have pixels and the same size.
    static bool fits(const VXImage* input, const VXImage* output);
    // The preview scale: the photograph's width over the crop's width (1 when
    // the crop has no width, so sizes derived from it stay finite).
    static float previewScale(const VXPreprocessor& preprocessor);
    // A working buffer of width × height ARGB pixels, uninitialised; null when
    // memory is short.
    static VXImage::Pixels workingBuffer(std::uint64_t width, std::uint64_t height) {
        return VXImage::allocatePixels(width, height);
    }

protected:
    // A value parameter with the identifier "<className>_<key>".
    static std::shared_ptr<VXParameter> slider(const std::string& className, const char* name, const char* key,
                                               float minValue, float maxValue, float defaultValue);
    // A header row (not a tab) above the parameters that follow it.
    static std::shared_ptr<VXParameter> header(const char* name);
};
