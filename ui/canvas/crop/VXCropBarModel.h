#pragma once
// The crop bar without widgets: the crop description being edited, what the
// bar's controls show, and the one report channel to its owner.
//
// Report codes: 0 the description changed, 1 a modification begins, 2 it
// ended, 3 apply, 4 cancel. The owner reads cropDescription() when told.
//
// The description is shared with the owner (the same object goes to the
// preview controller), so edits happen in place.
//
// Typed values are outside input: text that does not start with a number
// reads as 0 (then held at the minimum size); infinities and NaN are refused
// (no change, nothing reported); a size is held between the minimum crop
// size and the longest side a crop of the image can have (the image's side,
// or its diagonal for a turned crop) before the rectangle is fitted into the
// image, so an oversized width leaves the height alone. An angle beyond the
// slider's range is held at its end.

#include "engine/VXCropDescription.h"
#include "engine/VXSliderInterface.h"
#include "ui/canvas/crop/VXCropRatioViewModel.h"

#include <QString>

#include <functional>
#include <memory>

namespace vx::ui {

class VXCropBarModel {
public:
    enum class Code { Changed = 0, Begin = 1, End = 2, Apply = 3, Cancel = 4 };
    using Callback = std::function<void(Code code)>;
    using MinimumCropSizeCallback = std::function<vx::Size()>;

    static constexpr double kMinAngle = -45;
    static constexpr double kMaxAngle = 45;
    static constexpr double kPi = 3.141592653589793;

    VXCropBarModel();

    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    const MinimumCropSizeCallback& minimumCropSizeCallback() const { return minimumCropSizeCallback_; }
    void setMinimumCropSizeCallback(MinimumCropSizeCallback callback) { minimumCropSizeCallback_ = std::move(callback); }
    // Told after the controls' values were refreshed or a title changed.
    void setValuesChangedHandler(std::function<void()> handler) { valuesChanged_ = std::move(handler); }

    const std::shared_ptr<VXCropDescription>& cropDescription() const { return cropDescription_; }
    // The same object again does nothing.
    void setCropDescription(std::shared_ptr<VXCropDescription> description);
    void readCropDescriptionValues();
    // The photograph is shown a quarter turn from its pixels (rotated left or
    // right): the size fields give and take the crop's size as it is seen.
    void setQuarterTurned(bool turned);
    bool quarterTurned() const { return quarterTurned_; }

    // What the controls show.
    const QString& widthText() const { return widthText_; }
    const QString& heightText() const { return heightText_; }
    // The angle slider's value: degrees, wrapped into [-180, 180], then held in the slider's range.
    double angle() const { return angle_; }
    const QString& guidesTitle() const { return guidesTitle_; }
    const QString& ratioTitle() const { return ratioTitle_; }

    // The popovers' states, made on first use.
    VXCropRatioViewModel& guidesModel() { return *sharedGuidesModel(); }
    VXCropRatioViewModel& ratioModel() { return *sharedRatioModel(); }
    // The same, for the popover controllers that show them.
    const std::shared_ptr<VXCropRatioViewModel>& sharedGuidesModel();
    const std::shared_ptr<VXCropRatioViewModel>& sharedRatioModel();

    // The angle slider's action, with its value and gesture state.
    void changeCropAngle(double sliderValue, VXSliderGestureState sliderState);
    // The size fields' actions, with the typed text.
    void widthChange(const QString& text);
    void heightChange(const QString& text);
    void addOffset(vx::Size offset);
    void setCropRect(const vx::Rect& rect);
    // The popovers' selection handlers.
    void guidesChosen(const VXCropRatioItem& item);
    void ratioChosen(const VXCropRatioItem& item);
    void applyCrop();
    void cancelCrop();

    // Degrees for a rotation in radians, wrapped into [-180, 180].
    static double degreesForRotation(double radians);
    // A typed number as the platform's text fields read it: the leading
    // number, else 0. False for infinities and NaN.
    static bool parseFieldValue(const QString& text, double* value);
    // "%d" of the value rounded, halves away from zero.
    static QString sizeText(double value);

private:
    void report(Code code) const;
    void reportModification() const;
    void sizeChange(const QString& text, bool width);
    void valuesChanged() const;

    Callback callback_;
    MinimumCropSizeCallback minimumCropSizeCallback_;
    std::function<void()> valuesChanged_;
    std::shared_ptr<VXCropDescription> cropDescription_;
    std::shared_ptr<VXCropRatioViewModel> guides_;
    std::shared_ptr<VXCropRatioViewModel> ratio_;
    bool quarterTurned_ = false;
    QString widthText_ = "0";
    QString heightText_ = "0";
    double angle_ = 0;
    QString guidesTitle_;
    QString ratioTitle_;
};

}  // namespace vx::ui
