/*
 * Keeps the state behind the crop bar's controls and turns their input into edits of the shared
 * crop description. A typed size passes through parsing, a limit for the longest side, the minimum
 * size and the fitting into the image before it is stored. Two notifications leave from here:
 * valuesChanged_ tells the host that texts or titles need redrawing, and callback_ tells the owner
 * what happened to the description. Edits are written to the description before they are reported,
 * because the owner reads it when told. Without a description the values fall back to defaults,
 * and edits touch nothing but the bar's own state.
 */
#include "ui/canvas/crop/VXCropBarModel.h"

#include "engine/YGRect.h"
#include "platform/qt/QtLocalization.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::ui {

VXCropBarModel::VXCropBarModel() = default;

const std::shared_ptr<VXCropRatioViewModel>& VXCropBarModel::sharedGuidesModel() {
    if (!guides_) {
        guides_ = std::make_shared<VXCropRatioViewModel>(VXCropRatioViewModel::GuidesView, 2);
        // The handler captures this, so whoever shares the model must not deliver a press after
        // this object is gone.
        guides_->setCropRatioSelectionHandler([this](const std::shared_ptr<VXCropRatioItem>& item) { guidesChosen(*item); });
    }
    return guides_;
}

const std::shared_ptr<VXCropRatioViewModel>& VXCropBarModel::sharedRatioModel() {
    if (!ratio_) {
        ratio_ = std::make_shared<VXCropRatioViewModel>(VXCropRatioViewModel::RatioView, 3);
        ratio_->setCropRatioSelectionHandler([this](const std::shared_ptr<VXCropRatioItem>& item) { ratioChosen(*item); });
    }
    return ratio_;
}

// Compares pointers, not contents: after an edit made in place from outside, call
// readCropDescriptionValues() to refresh the controls.
void VXCropBarModel::setCropDescription(std::shared_ptr<VXCropDescription> description) {
    if (description == cropDescription_) return;
    cropDescription_ = std::move(description);
    readCropDescriptionValues();
}

double VXCropBarModel::degreesForRotation(double radians) {
    double degrees = radians * 180 / kPi;
    // An infinite angle would become NaN in fmod, and NaN passes both loops and the later clamp
    // unchanged, so both read as 0 here. A finite 7 radians is about 401 degrees and wraps to
    // about 41.
    if (!std::isfinite(degrees)) return 0;
    // Whole turns first, so a huge angle does not loop for ever; the loops then finish the wrap into range.
    if (std::abs(degrees) > 720) degrees = std::fmod(degrees, 360);
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

QString VXCropBarModel::sizeText(double value) {
    const double r = std::round(value);
    // Converting a double outside the range of int is undefined, so such values show "0". The test
    // is written negated so that NaN, which fails each comparison, lands here too.
    if (!(r > double(std::numeric_limits<int>::min()) && r < double(std::numeric_limits<int>::max()))) return "0";
    return QString::asprintf("%d", int(r));
}

// Recomputes the bar's whole state from the description. Marking the popover items does not run
// their selection handlers, so a refresh cannot edit the description in turn.
void VXCropBarModel::readCropDescriptionValues() {
    const vx::Rect r = cropDescription_ ? cropDescription_->cropRect() : vx::Rect();
    // A crop of 300 by 200 pixels shows as 200 by 300 while the photograph is quarter turned.
    widthText_ = sizeText(quarterTurned_ ? r.height() : r.width());
    heightText_ = sizeText(quarterTurned_ ? r.width() : r.height());
    // Only the shown angle is held in the slider's range; the description keeps its own rotation.
    angle_ = std::clamp(degreesForRotation(cropDescription_ ? cropDescription_->rotation() : 0), kMinAngle, kMaxAngle);
    ratioModel().selectItemAccordingToCropDescription(cropDescription_.get());
    guidesModel().selectItemAccordingToCropDescription(cropDescription_.get());
    // Read after the marking above, which decides the selected item. When no item matches, the
    // title is empty.
    auto guides = guidesModel().selectedItem();
    auto ratio = ratioModel().selectedItem();
    guidesTitle_ = guides ? guides->title() : QString();
    ratioTitle_ = ratio ? ratio->title() : QString();
    valuesChanged();
}

void VXCropBarModel::valuesChanged() const {
    if (valuesChanged_) valuesChanged_();
}

void VXCropBarModel::report(Code code) const {
    if (callback_) callback_(code);
}

// For edits made in one step: the owner gets the same begin, change and end that a slider drag
// spreads over several calls.
void VXCropBarModel::reportModification() const {
    report(Code::Begin);
    report(Code::Changed);
    report(Code::End);
}

void VXCropBarModel::changeCropAngle(double sliderValue, VXSliderGestureState sliderState) {
    using State = VXSliderGestureState;
    // A mere press moves nothing yet. Without a callback the slider leaves the description alone
    // as well.
    if (sliderState == State::Pressed || !callback_) return;
    if (!std::isfinite(sliderValue)) return;
    angle_ = std::clamp(sliderValue, kMinAngle, kMaxAngle);
    // The slider works in degrees, the description in radians: 30 becomes about 0.524.
    if (cropDescription_) cropDescription_->setRotation(angle_ / 180 * kPi);
    report(sliderState == State::ChangeBegins ? Code::Begin : sliderState == State::Ended ? Code::End : Code::Changed);
}

bool VXCropBarModel::parseFieldValue(const QString& text, double* value) {
    // The leading number: optional spaces and sign, digits with one point, an exponent.
    const QString t = text.trimmed();
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    const int digitsStart = i;
    bool digits = false;
    while (i < n && t[i].isDigit()) ++i, digits = true;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i].isDigit()) ++i, digits = true;
    }
    // A lone sign or point, empty text and ordinary words count as 0.
    if (!digits) {
        // Words such as "inf" or "nan" are no size.
        const QString word = t.mid(digitsStart, 3).toLower();
        if (word == "inf" || word == "nan") return false;
        *value = 0;
        return true;
    }
    // The exponent is taken only if a digit follows it: "4e2" reads as 400, "4e+" as 4.
    int end = i;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        int j = i + 1;
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < n && t[j].isDigit()) {
            while (j < n && t[j].isDigit()) ++j;
            end = j;
        }
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    // Catches numbers too large for a double, such as "1e999".
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

void VXCropBarModel::setQuarterTurned(bool turned) {
    if (turned == quarterTurned_) return;
    quarterTurned_ = turned;
    readCropDescriptionValues();
}

void VXCropBarModel::widthChange(const QString& text) { sizeChange(text, true); }
void VXCropBarModel::heightChange(const QString& text) { sizeChange(text, false); }

// Maps the shown side to the pixel side, then passes on only the difference. With a quarter turn,
// text typed in the width field changes the rectangle's height.
void VXCropBarModel::sizeChange(const QString& text, bool shownWidth) {
    // The crop rectangle is in the photograph's pixels, which a quarter turn
    // shows with their width upright.
    const bool width = shownWidth != quarterTurned_;
    double v = 0;
    if (!parseFieldValue(text, &v)) {
        readCropDescriptionValues();  // the field shows the crop again
        return;
    }
    const vx::Rect r = cropDescription_ ? cropDescription_->cropRect() : vx::Rect();
    if (cropDescription_) {
        // The longest side a crop of the image can have: the image's own side,
        // or its diagonal once the crop is turned. A longer typed size would
        // make the fitting shrink the other side as well.
        const vx::Size image = cropDescription_->imageSize();
        // For an image of 4000 by 3000 an unturned crop may be 4000 wide or 3000 high; a turned
        // one may reach 5000 on either side.
        const double limit = cropDescription_->rotation() == 0 ? (width ? image.width : image.height)
                                                               : std::hypot(image.width, image.height);
        if (v > limit) v = limit;
    }
    if (width)
        addOffset({v - r.width(), 0});
    else
        addOffset({0, v - r.height()});
}

void VXCropBarModel::addOffset(vx::Size offset) {
    const vx::Size m = minimumCropSizeCallback_ ? minimumCropSizeCallback_() : vx::Size();
    const vx::Rect r = cropDescription_ ? cropDescription_->cropRect() : vx::Rect();
    double dx = offset.width, dy = offset.height;
    // Shrinking stops at the minimum: a width of 100 with an offset of -80 and a minimum of 50
    // gets -50 instead. The other side is checked too, even when its offset is 0.
    if (m.width > r.width() + dx) dx = m.width - r.width();
    if (m.height > r.height() + dy) dy = m.height - r.height();
    vx::Rect result = r;
    if (cropDescription_) {
        // The resizing and fitting happen on a separate rectangle that carries the crop's
        // rotation; the description changes only in setCropRect.
        YGRect rect(r, VXAspectRatioFreeform);
        rect.setRotation(cropDescription_->rotation());
        rect.setAnchorPoint(8);
        rect.addOffset({dx, dy});
        const vx::Size image = cropDescription_->imageSize();
        rect.constrainByRect(vx::Rect(0, 0, image.width, image.height));
        rect.getCGRect(&result, nullptr);
    }
    setCropRect(result);
}

// A size set this way frees the crop from any fixed ratio. The values are read again before the
// report, so the owner finds the bar up to date.
void VXCropBarModel::setCropRect(const vx::Rect& rect) {
    if (cropDescription_) {
        cropDescription_->setCropRect(rect);
        cropDescription_->setAspectRatio(VXAspectRatioFreeform);
    }
    readCropDescriptionValues();
    reportModification();
}

// Reports a plain change, without the begin and end that a ratio choice sends.
void VXCropBarModel::guidesChosen(const VXCropRatioItem& item) {
    guidesTitle_ = vx::localized(item.title());
    if (cropDescription_) cropDescription_->setGuidesType(item.cropDescription()->guidesType());
    valuesChanged();
    report(Code::Changed);
}

void VXCropBarModel::ratioChosen(const VXCropRatioItem& item) {
    ratioTitle_ = vx::localized(item.title());
    const vx::Size ratio = item.cropDescription()->aspectRatio();
    if (cropDescription_) {
        cropDescription_->setAspectRatio(ratio);
        // Any choice but the free one discards the current rectangle and starts from the whole
        // image.
        if (!(ratio == VXAspectRatioFreeform)) {
            const vx::Size image = cropDescription_->imageSize();
            cropDescription_->setCropRect(vx::Rect(0, 0, image.width, image.height));
        }
    }
    valuesChanged();
    reportModification();
}

// Apply and cancel leave the description as it is; acting on them is up to the owner.
void VXCropBarModel::applyCrop() { report(Code::Apply); }
void VXCropBarModel::cancelCrop() { report(Code::Cancel); }

}  // namespace vx::ui
