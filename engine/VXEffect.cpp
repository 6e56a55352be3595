/*
 * Supplies an effect's default hooks and the machinery that ties its parameters to the group. The
 * first call to parameters() builds the list and subscribes to each parameter; from then on a
 * value change refreshes the enabled states and, if the parameter is active, is reported to the
 * parent, while a change of the modifying flag is stored and passed on. Decoding merges archived
 * numbers into the effect's own parameters, and copying installs cloned parameters in place of the
 * default ones. Both the observers and the copy rely on the list being installed once and keeping
 * its order.
 */
#include "engine/VXEffect.h"

#include "engine/VXCustomCellParameter.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "platform/KeyedArchiver.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

VXEffect::VXEffect() = default;
VXEffect::~VXEffect() = default;

VXAlternateView VXEffect::alternateEffect() { return VXAlternateView::None; }

void VXEffect::keepAlternateImageForParameter(const std::shared_ptr<VXParameter>&) {}

void VXEffect::prepareForCamData(const CamData&) {}

VXEffect::ParameterList VXEffect::defaultParameters() { return {}; }

bool VXEffect::isParameterActive(const std::shared_ptr<VXParameter>&) { return true; }

void VXEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                            const std::shared_ptr<VXImage>&, VXPreprocessor&) {
    // With one image as input and output the pixels are already in place, so there is nothing to
    // copy.
    if (!input || !output || input == output) return;
    const std::uint64_t bytes = input->bytesPerRow() * input->imageHeight();
    if (!input->data() || !output->data() || output->bytesPerRow() * output->imageHeight() < bytes) {
        VX_LOG_ERROR("VXEffect processImage: output cannot take the input's pixels");
        return;
    }
    VXImage::copyPixelRows(output->data(), input->data(), input->bytesPerRow(), input->imageHeight());
}

std::int64_t VXEffect::estimatedWorkImage(const std::shared_ptr<VXImage>&, VXPreprocessor&) { return 0; }

bool VXEffect::bypassOnDefaultParametersForCamData(const CamData&) { return true; }

bool VXEffect::readsScratchImages() const { return false; }

// Only the call that ran the once-block has built set. updateParameterState calls parameters()
// again, and that inner call finds the block done and built false, so the recursion ends there.
const VXEffect::ParameterList& VXEffect::parameters() const {
    bool built = false;
    std::call_once(parametersOnce_, [&] {
        installParameters(const_cast<VXEffect*>(this)->defaultParameters());
        built = true;
    });
    // Outside the once-block: overrides of isParameterActive may look up
    // parameters, which must not re-enter it.
    if (built) const_cast<VXEffect*>(this)->updateParameterState();
    return parameters_;
}

void VXEffect::installParameters(ParameterList list) const {
    // Nulls go before the indices are handed out, because the observers below address parameters
    // by position. Removing or reordering entries later would make them report the wrong
    // parameter.
    std::erase(list, nullptr);
    parameters_ = std::move(list);
    auto* self = const_cast<VXEffect*>(this);
    observations_.reserve(parameters_.size() * 2);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        // The callbacks hold a plain pointer to the effect; that works because the effect owns the
        // tokens in observations_, so they end with it.
        observations_.push_back(parameters_[i]->observe(
            VXParameter::kValueKey, [self, i](std::string_view) { self->parameterValueDidChange(i); }));
        observations_.push_back(parameters_[i]->observe(
            VXParameter::kModifyingKey, [self, i](std::string_view) { self->parameterModifyingDidChange(i); }));
    }
}

// A change to an inactive parameter still refreshes the enabled states, as other parameters may
// depend on it, but the parent is not told. The refresh comes first so that the parent sees
// current states.
void VXEffect::parameterValueDidChange(std::size_t index) {
    const bool active = isParameterActive(parameters_[index]);
    updateParameterState();
    if (active) reportToParent(true);
}

void VXEffect::parameterModifyingDidChange(std::size_t index) {
    // Stored before the report, so a parent that asks isModifying() in response gets the new flag.
    isModifying_.store(parameters_[index]->modifying(), std::memory_order_relaxed);
    reportToParent(false);
}

void VXEffect::reportToParent(bool stateChanged) {
    auto parent = this->parent();
    // The lock yields null when no shared pointer owns the effect, for example during its
    // construction or destruction; the report is then dropped.
    auto self = weak_from_this().lock();
    if (!parent || !self) return;
    if (stateChanged)
        parent->childDidChangeState(self, nullptr);
    else
        parent->childDidToggleModifying(self);
}

bool VXEffect::hasChangedValues() {
    for (const auto& p : parameters()) {
        if (p->isModified() && isParameterActive(p)) return true;
    }
    return false;
}

// Without a parent, or with one that is not a VXGroup, groupEnabled stays false and the parameters
// are all disabled.
void VXEffect::updateParameterState() {
    bool groupEnabled = false;
    if (auto parent = this->parent())
        if (auto* group = dynamic_cast<VXGroup*>(parent.get())) groupEnabled = group->enabled();
    for (const auto& p : parameters()) p->setEnabled(isParameterActive(p) && groupEnabled);
}

std::shared_ptr<VXParameter> VXEffect::parameterWithIdentifier(std::string_view identifier) const {
    for (const auto& p : parameters())
        if (p->hasIdentifier() && p->identifier() == identifier) return p;
    return nullptr;
}

std::string VXEffect::className() const { return VXEngineClasses::requiredClassName(*this); }

void VXEffect::encodeWithCoder(vx::KeyedArchiver& coder) const { coder.encodeArrayOfObjects(parameters(), "_parameters"); }

void VXEffect::decodeFields(vx::KeyedUnarchiver& coder) {
    const auto stored = coder.decodeArrayOfObjectsOfClass<VXParameter>("_parameters");
    // Leaves before any own parameter is touched; initWithCoder then finds the same failure and
    // returns the error.
    if (coder.failed()) return;
    for (const auto& own : parameters()) {
        std::shared_ptr<VXParameter> match;
        // There is no break, so if several stored parameters share an identifier the last one
        // wins, whereas parameterWithIdentifier returns the first.
        for (const auto& s : stored)
            if (s->hasIdentifier() && s->identifier() == own->identifier()) match = s;
        if (!match) continue;
        // Archives come from files. A number that is not finite cannot have
        // been a setting: keep ours. A stored range may narrow the range the
        // effect built but never widen it, and the value and the default stay
        // inside the resulting range.
        const float builtMin = own->minValue(), builtMax = std::max(own->minValue(), own->maxValue());
        float lo = builtMin, hi = builtMax;
        // For a built range of 0 to 100 and a stored range of -50 to 60, lo becomes 0 and hi 60,
        // so a stored value of 80 opens at 60.
        if (std::isfinite(match->minValue())) lo = std::clamp(match->minValue(), builtMin, builtMax);
        if (std::isfinite(match->maxValue())) hi = std::clamp(match->maxValue(), builtMin, builtMax);
        // A reversed stored range, such as 80 to 20, is dropped as a whole and the built range is
        // used.
        if (lo > hi) {
            lo = builtMin;
            hi = builtMax;
        }
        if (std::isfinite(match->value())) own->setValue(std::clamp(match->value(), lo, hi));
        own->setMinValue(lo);
        own->setMaxValue(hi);
        const float storedDefault = std::isfinite(match->defaultValue()) ? match->defaultValue() : own->defaultValue();
        own->setDefaultValue(std::clamp(storedDefault, lo, hi));
        // Say so when the file's numbers could not be taken as they stand.
        if (!std::isfinite(match->value()) || !std::isfinite(match->minValue()) || !std::isfinite(match->maxValue()) ||
            !std::isfinite(match->defaultValue()) || match->value() != own->value())
            VX_LOG_WARNING("%s: stored parameter %s is damaged (value %g, range %g to %g, default %g); it opens at %g",
                           className().c_str(), own->identifier().c_str(), double(match->value()),
                           double(match->minValue()), double(match->maxValue()), double(match->defaultValue()),
                           double(own->value()));
        auto ownCell = std::dynamic_pointer_cast<VXCustomCellParameter>(own);
        auto storedCell = std::dynamic_pointer_cast<VXCustomCellParameter>(match);
        // Only the list is taken over, without an undo step; the cell class and the default list
        // stay those the effect built.
        if (ownCell && storedCell) ownCell->updateValues(storedCell->values(), false);
    }
    // Runs after the loop because whether a parameter is active may depend on the values of
    // others.
    updateParameterState();
}

std::shared_ptr<VXEffect> VXEffect::copyWithZone() const {
    auto copy = VXEngineClasses::newEffectLike(*this);
    ParameterList list;
    list.reserve(parameters().size());
    for (const auto& p : parameters()) list.push_back(p->copyWithZone());
    // Using up the copy's own once flag keeps parameters() from building the default list later.
    // It has to happen before anything asks the copy for its parameters, or this block would be
    // skipped and the cloned values lost.
    std::call_once(copy->parametersOnce_, [&] { copy->installParameters(std::move(list)); });
    return copy;
}
