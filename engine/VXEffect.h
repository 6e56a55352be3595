#pragma once
// One image operation of a group, with its parameters, its cached output and
// its hooks into rendering.
//
// A concrete effect derives from VXEffect, overrides defaultParameters() and
// processImage() (and the other hooks where it needs them), and is registered
// once with VXEngineClasses::registerEffectClass<T>("ClassName"); the
// registered name is its class name in archives, copies and identifiers.
// Effects live in std::shared_ptr and are made by plain construction; the
// parameter list is built on first use, once, whichever thread asks first.
// defaultParameters() must not call parameters().

#include "engine/CamData.h"
#include "engine/VXChild.h"
#include "engine/VXParameter.h"
#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Observable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class VXImage;
class VXPreprocessor;

// What the preview shows instead of the picture while one of an effect's
// sliders is dragged with the alternate view on.
enum class VXAlternateView : std::int32_t {
    None = 0,
    ShadowClipping = 1,     // a clipping map at 0.01
    HighlightClipping = 2,  // a clipping map at 0.99
    EffectImage = 3,        // the effect's alternateImage()
};

class VXEffect : public VXChild, public vx::Coding {
public:
    using ParameterList = std::vector<std::shared_ptr<VXParameter>>;

    VXEffect();
    ~VXEffect() override;

    // --- Hooks, with the base behaviour ---

    // The alternate view while a parameter is dragged.
    virtual VXAlternateView alternateEffect();
    // The parameter being dragged, so the effect can keep or drop its alternate image.
    virtual void keepAlternateImageForParameter(const std::shared_ptr<VXParameter>& parameter);
    // Adapt ranges and defaults to the camera record of the layer's input.
    virtual void prepareForCamData(const CamData& camData);
    // The effect's parameters, newly made, in display order (base: none).
    virtual ParameterList defaultParameters();
    // Whether the parameter takes part in the effect at the present settings.
    // An active parameter is enabled (while its group is), a change of its
    // value is reported to the group, and its differing from its default
    // counts as a changed value. Base: always.
    virtual bool isParameterActive(const std::shared_ptr<VXParameter>& parameter);
    // Reads input and writes the whole output; the two may be one image
    // (in-place). thumbnail: the image flowing through the thumbnail chain, or
    // null; an effect of the thumbnail chain gets its own input here.
    // Base: copies the pixels when input and output differ.
    virtual void processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                              const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor);
    // Progress units the effect reports while processing this image (base 0).
    virtual std::int64_t estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor& preprocessor);
    // YES: the effect may be skipped while no parameter is modified (base YES).
    virtual bool bypassOnDefaultParametersForCamData(const CamData& camData);
    // Whether processImage reads the scratch images that effects before it in
    // the layer leave in the preprocessor (base NO). A full-size render makes
    // none when no effect that runs reads them.
    virtual bool readsScratchImages() const;

    // --- The fixed part ---

    const ParameterList& parameters() const;
    bool hasChangedValues();
    void updateParameterState();
    // The first parameter with this identifier, or null.
    std::shared_ptr<VXParameter> parameterWithIdentifier(std::string_view identifier) const;

    // The layer's cache keeps the effect's output here (image-processing queue only).
    const std::shared_ptr<VXImage>& cachedImage() const { return cachedImage_; }
    void setCachedImage(std::shared_ptr<VXImage> image) { cachedImage_ = std::move(image); }
    const std::shared_ptr<VXImage>& alternateImage() const { return alternateImage_; }
    // The modifying flag of the parameter that last reported one.
    bool isModifying() const { return isModifying_.load(std::memory_order_relaxed); }

    // The name the class was registered under.
    std::string className() const override;
    std::vector<std::string> classHierarchy() const override { return {className(), "VXEffect", "VXChild"}; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    // Builds the effect's own parameters and takes the archived values into
    // them by identifier: missing ones keep their defaults, unknown ones are
    // dropped, non-finite numbers are ignored.
    template <class T>
    static vx::Result<std::shared_ptr<T>> initWithCoder(vx::KeyedUnarchiver& coder) {
        auto effect = std::make_shared<T>();
        static_cast<VXEffect&>(*effect).decodeFields(coder);
        if (coder.failed()) return *coder.error();
        return effect;
    }
    // A new effect of the same class holding copies of the parameters (states
    // not refreshed, no parent, no images). Fields of subclasses are not carried.
    std::shared_ptr<VXEffect> copyWithZone() const;

protected:
    void setAlternateImage(std::shared_ptr<VXImage> image) { alternateImage_ = std::move(image); }
    virtual void decodeFields(vx::KeyedUnarchiver& coder);

private:
    void installParameters(ParameterList list) const;
    void parameterValueDidChange(std::size_t index);
    void parameterModifyingDidChange(std::size_t index);
    void reportToParent(bool stateChanged);

    mutable std::once_flag parametersOnce_;
    mutable ParameterList parameters_;
    // Declared after the list: the observations end before the parameters go.
    mutable std::vector<vx::ObservationToken> observations_;
    std::shared_ptr<VXImage> cachedImage_;
    std::shared_ptr<VXImage> alternateImage_;
    std::atomic<bool> isModifying_{false};
};
