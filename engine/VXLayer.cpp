#include "engine/VXLayer.h"

#include "engine/VXCustomCellParameter.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXFinalEffectInterface.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "engine/VXParameter.h"
#include "engine/VXPreprocessor.h"
#include "engine/VXWhiteBalanceEffectInterface.h"
#include "platform/DispatchQueue.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "platform/UndoManager.h"

#include <cstring>
#include <stdexcept>

const char kVXLayerDidChangeBlendModeNotification[] = "VXLayerDidChangeBlendModeNotification";
const char kVXLayerDidChangeSourceNotification[] = "VXLayerDidChangeSourceNotification";
const char kVXLayerDidChangeOpacityNotification[] = "VXLayerDidChangeOpacityNotification";
const char kVXLayerDidChangeStateNotification[] = "VXLayerDidChangeStateNotification";

namespace {

constexpr const char* kStandardStack[] = {"VXDenoiseGroup", "VXStructureAndDetailsGroup", "VXDetailsGroup",
                                          "VXHMSFilterGroup", "VXFinalGroup"};
constexpr const char* kRawStack[] = {"VXWhiteBalanceGroup", "VXRawDenoiseGroup", "VXStructureAndDetailsGroup",
                                     "VXDetailsGroup",      "VXHMSFilterGroup",  "VXFinalGroup"};

constexpr std::int32_t kMaxBlendMode = 20;

bool isClass(const VXChild* object, std::string_view name) {
    return object && VXEngineClasses::classNameOf(typeid(*object)) == name;
}

bool isFinalGroup(const VXGroup* group) { return isClass(group, "VXFinalGroup"); }

VXFinalEffectInterface* finalEffectInterface(const std::shared_ptr<VXEffect>& effect) {
    if (!isClass(effect.get(), "VXFinalEffect")) return nullptr;
    return dynamic_cast<VXFinalEffectInterface*>(effect.get());
}

template <std::size_t N>
std::shared_ptr<VXLayer> layerOfClasses(const char* const (&names)[N]) {
    VXLayer::GroupList list;
    for (const char* name : names) {
        auto group = VXEngineClasses::groupWithClassName(name);
        if (!group) throw std::logic_error(std::string("no group class registered as ") + name);
        list.push_back(std::move(group));
    }
    return VXLayer::initWithGroups(std::move(list));
}

void postOnMain(const char* name, const void* object) {
    vx::Notification n;
    n.name = name;
    n.object = object;
    vx::NotificationCenter::defaultCenter().postOnMain(std::move(n));
}

}  // namespace

// --- Construction ---

std::shared_ptr<VXLayer> VXLayer::corvaneLayer() { return layerOfClasses(kStandardStack); }
std::shared_ptr<VXLayer> VXLayer::corvaneRAWLayer() { return layerOfClasses(kRawStack); }
std::shared_ptr<VXLayer> VXLayer::corvaneLayer(const CamData& camData) {
    return VXIsRawCamData(camData) ? corvaneRAWLayer() : corvaneLayer();
}

VXLayer::VXLayer(Token)
    : imagePreprocessor_(std::make_unique<VXPreprocessor>()),
      thumbPreprocessor_(std::make_unique<VXPreprocessor>()),
      lastChangedRect_(std::make_shared<const vx::Rect>()),
      invalidatedEffects_(std::make_shared<const EffectSet>()),
      name_(std::make_shared<const std::string>()) {
    std::memset(&camData_, 0, sizeof camData_);
}

VXLayer::~VXLayer() { unsubscribeMask(); }

std::shared_ptr<VXLayer> VXLayer::initWithGroups(GroupList groups) {
    auto layer = std::make_shared<VXLayer>(Token{});
    std::erase(groups, nullptr);
    layer->groups_ = std::move(groups);
    std::shared_ptr<VXChildDelegate> parent = std::static_pointer_cast<VXGroupDelegate>(layer);
    for (const auto& g : layer->groups_) g->setParent(parent);
    return layer;
}

std::shared_ptr<VXLayer> VXLayer::self() const {
    return std::static_pointer_cast<VXLayer>(std::const_pointer_cast<VXChild>(shared_from_this()));
}

const VXLayer::GroupList& VXLayer::thumbnailGroups() const {
    std::call_once(thumbnailOnce_, [this] {
        thumbnailGroups_.reserve(groups_.size());
        for (const auto& g : groups_) thumbnailGroups_.push_back(g->copyWithZone());
    });
    return thumbnailGroups_;
}

void VXLayer::loopEffects(
    const std::function<void(const std::shared_ptr<VXEffect>&, const std::shared_ptr<VXEffect>&)>& callback) const {
    const auto& thumbs = thumbnailGroups();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const auto& effects = groups_[g]->effects();
        const auto& thumbEffects = thumbs[g]->effects();
        for (std::size_t e = 0; e < effects.size(); ++e)
            callback(effects[e], e < thumbEffects.size() ? thumbEffects[e] : nullptr);
    }
}

std::int64_t VXLayer::positionOfGroup(const VXGroup* group) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].get() == group) return std::int64_t(i);
    return -1;
}

std::shared_ptr<VXGroup> VXLayer::lastGroup() const { return groups_.empty() ? nullptr : groups_.back(); }

std::shared_ptr<VXGroup> VXLayer::firstFinalGroup() const {
    for (const auto& g : groups_)
        if (isFinalGroup(g.get())) return g;
    return nullptr;
}

std::vector<std::shared_ptr<VXEffect>> VXLayer::finalEffects() const {
    std::vector<std::shared_ptr<VXEffect>> out;
    for (const auto& g : groups_)
        for (const auto& e : g->effects())
            if (finalEffectInterface(e)) out.push_back(e);
    return out;
}

// --- Properties ---

void VXLayer::setEnabled(bool enabled) {
    if (enabled_.exchange(enabled) == enabled) return;
    vx::Dictionary info;
    info.set("enabled", vx::Value(enabled));
    reportToOwner(&info);
}

void VXLayer::setUseOriginalSource(bool useOriginalSource) {
    if (useOriginalSource_.exchange(useOriginalSource) == useOriginalSource) return;
    // A render may be running: the kept outputs go away between renders.
    runSynchronouslyOnImageProcessingQueue([this] { resetCache(); });
    vx::Dictionary info;
    info.set("useOriginalSource", vx::Value(useOriginalSource));
    reportToOwner(&info);
    postOnMain(kVXLayerDidChangeSourceNotification, this);
}

void VXLayer::applyBlendModeToFinalEffects(std::int32_t blendMode) const {
    for (const auto& e : finalEffects()) finalEffectInterface(e)->setBlendMode(blendMode);
}

void VXLayer::setBlendMode(std::int32_t blendMode, bool undoable) {
    const std::int32_t old = this->blendMode();
    if (old == blendMode) return;
    if (undoable)
        if (auto* undo = vx::currentUndoManager())
            undo->registerUndo<VXLayer>(self(), [old](VXLayer& l) { l.setBlendMode(old); });
    blendMode_.store(blendMode);
    applyBlendModeToFinalEffects(blendMode);
    postOnMain(kVXLayerDidChangeBlendModeNotification, this);
}

float VXLayer::opacity() const {
    float value = 0;
    for (const auto& e : finalEffects())
        if (!e->parameters().empty()) value = e->parameters().front()->value();
    return value;
}

void VXLayer::setOpacity(float opacity, bool undoable) {
    auto group = lastGroup();
    if (!group || group->parameters().empty()) return;
    const auto& parameter = group->parameters().front();
    if (parameter->value() == opacity) return;
    group->setEnabled(true, undoable);
    if (undoable)
        parameter->setUndoableValue(opacity);
    else
        parameter->setValue(opacity);
}

void VXLayer::recalculateFinalValue() {
    if (auto group = lastGroup()) groupDidChangeEffectAtIndex(group, 0);
}

std::string VXLayer::name() const { return *name_.load(); }
void VXLayer::setName(std::string name) {
    name_.store(std::make_shared<const std::string>(std::move(name)));
    didChangeValueForKey("name");
}

CamData VXLayer::camData() const { return camData_; }

void VXLayer::prepareForCamData(const CamData& camData) {
    runSynchronouslyOnImageProcessingQueue([&] {
        if (std::memcmp(&camData, &camData_, sizeof camData) == 0) return;
        loopEffects([&](const std::shared_ptr<VXEffect>& effect, const std::shared_ptr<VXEffect>& thumb) {
            effect->prepareForCamData(camData);
            if (thumb) thumb->prepareForCamData(camData);
        });
        camData_ = camData;
    });
}

// --- Inputs ---

void VXLayer::setInputImage(std::shared_ptr<VXImage> input, std::shared_ptr<VXImage> blendImage,
                            vx::Size originalSize, vx::Rect cropRect) {
    imagePreprocessor_->setImage(std::move(input), std::move(blendImage), originalSize, cropRect, camData_);
    for (const auto& g : groups_)
        for (const auto& e : g->effects()) e->setCachedImage(nullptr);
}

void VXLayer::setThumbnail(std::shared_ptr<VXImage> thumbnail, std::shared_ptr<VXImage> blendThumbnail) {
    for (const auto& g : thumbnailGroups())
        for (const auto& e : g->effects()) e->setCachedImage(nullptr);
    const vx::Size size = thumbnail ? thumbnail->size() : vx::Size{};
    thumbPreprocessor_->setImage(thumbnail, std::move(blendThumbnail), size, vx::Rect({0, 0}, size), camData_);
    loopEffects([&](const std::shared_ptr<VXEffect>& effect, const std::shared_ptr<VXEffect>& thumb) {
        if (!isClass(effect.get(), "VXWhiteBalanceEffect")) return;
        if (auto* wb = dynamic_cast<VXWhiteBalanceEffectInterface*>(effect.get())) wb->setHistogramImage(thumbnail);
        if (auto* wb = dynamic_cast<VXWhiteBalanceEffectInterface*>(thumb.get())) wb->setHistogramImage(thumbnail);
    });
}

std::shared_ptr<VXCropDescription> VXLayer::cropDescription() const { return imagePreprocessor_->cropDescription(); }

void VXLayer::setCropDescription(std::shared_ptr<VXCropDescription> cropDescription) {
    imagePreprocessor_->setCropDescription(cropDescription);
    thumbPreprocessor_->setCropDescription(std::move(cropDescription));
}

// --- Mask ---

vx::Size VXLayer::originalSize() const { return {originalWidth_.load(), originalHeight_.load()}; }

vx::Rect VXLayer::lastChangedRect() const { return *lastChangedRect_.load(); }

void VXLayer::configureWithSize(vx::Size size) {
    if (size == originalSize()) return;
    unsubscribeMask();
    mask_.store(nullptr);
    firstLayerMaskPending_.store(false);
    // The preprocessors must not go on rendering with a mask of the old size.
    giveMaskToPreprocessors(nullptr);
    originalWidth_.store(size.width);
    originalHeight_.store(size.height);
}

void VXLayer::giveMaskToPreprocessors(const std::shared_ptr<VXMask>& mask) {
    imagePreprocessor_->setMask(mask);
    thumbPreprocessor_->setMask(mask);
}

void VXLayer::observeMask(const std::shared_ptr<VXMask>& mask) {
    maskObservation_.reset();
    if (!mask) return;
    std::weak_ptr<VXLayer> weak = self();
    maskObservation_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
        VXMaskDidChangeNotification, mask.get(), [weak](const vx::Notification& n) {
            if (auto layer = weak.lock()) layer->maskChanged(n);
        }));
}

std::shared_ptr<VXMask> VXLayer::mask() {
    if (auto current = mask_.load()) return current;
    const vx::Size size = originalSize();
    if (size == vx::Size{}) return nullptr;
    auto made = VXMask::initWithSize(size);
    if (!made) return nullptr;
    const bool firstLayer = firstLayerMaskPending_.load();
    if (firstLayer) made->setFirstLayerMode(true);
    std::shared_ptr<VXMask> expected;
    // Another thread may have made one meanwhile: keep the first.
    if (!mask_.compare_exchange_strong(expected, made)) return expected;
    if (firstLayer) firstLayerMaskPending_.store(false);
    giveMaskToPreprocessors(made);
    observeMask(made);
    didChangeValueForKey(kMaskKey);
    return made;
}

void VXLayer::setMask(std::shared_ptr<VXMask> mask) {
    auto old = mask_.load();
    if (old == mask) return;
    if (old)
        if (auto* undo = vx::currentUndoManager())
            undo->registerUndo<VXLayer>(self(), [old](VXLayer& l) { l.setMask(old); });
    unsubscribeMask();
    mask_.store(mask);
    firstLayerMaskPending_.store(false);
    giveMaskToPreprocessors(mask);
    didChangeValueForKey(kMaskKey);
    observeMask(mask);
    if (auto group = lastGroup()) groupDidChangeEffectAtIndex(group, 0);
}

void VXLayer::unsubscribeMask() { maskObservation_.reset(); }

// --- Presets ---

void VXLayer::activateParameters(const VXPresetParameterMap* parameters) {
    if (!parameters) {
        recalculateFinalValue();
        return;
    }
    for (const auto& group : groups_) {
        auto entry = parameters->find(group->identifier());
        for (const auto& p : group->parameters()) {
            if (!p->canBeAddedToPreset()) continue;
            if (entry != parameters->end()) {
                auto stored = entry->second.find(p->identifier());
                if (stored != entry->second.end() && stored->second) {
                    group->applyPresetParameter(stored->second, p, true);
                    continue;
                }
            }
            p->reset();
        }
        group->setEnabled(true);
    }
}

// --- Change road ---

void VXLayer::childDidChangeState(const std::shared_ptr<VXChild>&, const vx::Dictionary*) {}
void VXLayer::childDidToggleModifying(const std::shared_ptr<VXChild>&) {}

void VXLayer::groupEffectDidChangeModifyingState(const std::shared_ptr<VXGroup>&,
                                                 const std::shared_ptr<VXEffect>& effect) {
    lastChangedEffect_.store(effect);
}

void VXLayer::reportToOwner(const vx::Dictionary* info) {
    auto owner = parent();
    if (!owner) return;
    owner->childDidChangeState(self(), info);
}

void VXLayer::groupDidChangeEffectAtIndex(const std::shared_ptr<VXGroup>& group, std::int64_t index) {
    if (!group) return;
    auto layer = self();
    VXLayerController::imageProcessingQueue()->async(
        [layer, group, index] { layer->effectDidChangeOnQueue(group, index); });
}

void VXLayer::invalidate(const std::vector<std::shared_ptr<VXEffect>>& effects) {
    if (effects.empty()) return;
    auto next = std::make_shared<EffectSet>(*invalidatedEffects_.load());
    next->insert(effects.begin(), effects.end());
    invalidatedEffects_.store(std::move(next));
}

void VXLayer::invalidateGroupsAfter(std::int64_t groupIndex, std::vector<std::shared_ptr<VXEffect>>& into) const {
    for (std::size_t i = std::size_t(groupIndex) + 1; i < groups_.size(); ++i)
        for (const auto& e : groups_[i]->effects()) into.push_back(e);
}

void VXLayer::effectDidChangeOnQueue(const std::shared_ptr<VXGroup>& group, std::int64_t index) {
    const std::int64_t g = positionOfGroup(group.get());
    if (g < 0) return;  // not one of ours (any more)
    const auto& thumb = thumbnailGroups()[std::size_t(g)];

    const auto& params = group->parameters();
    const auto& thumbParams = thumb->parameters();
    for (std::size_t k = 0; k < params.size() && k < thumbParams.size(); ++k) {
        if (thumbParams[k]->value() != params[k]->value()) thumbParams[k]->setValue(params[k]->value());
        if (auto cell = std::dynamic_pointer_cast<VXCustomCellParameter>(params[k]))
            if (auto thumbCell = std::dynamic_pointer_cast<VXCustomCellParameter>(thumbParams[k]))
                thumbCell->updateValues(cell->values(), false);
    }

    std::vector<std::shared_ptr<VXEffect>> stale;
    const auto& effects = group->effects();
    for (std::size_t e = index < 0 ? 0 : std::size_t(index); e < effects.size(); ++e) stale.push_back(effects[e]);
    invalidateGroupsAfter(g, stale);
    invalidate(stale);

    lastChangedGroupIndex_ = g;
    lastChangedEffectIndex_ = index;

    const bool report = group->enabled();
    const bool final = isFinalGroup(group.get());
    auto layer = self();
    vx::DispatchQueue::main()->async([layer, report, final] {
        if (report) layer->reportToOwner(nullptr);
        if (final) vx::NotificationCenter::defaultCenter().post(kVXLayerDidChangeOpacityNotification, layer.get());
    });
    scheduleDidChangeNotification();
}

void VXLayer::groupDidToggleEnabled(const std::shared_ptr<VXGroup>& group, bool enabled) {
    if (!group) return;
    runSynchronouslyOnImageProcessingQueue([&] { groupDidToggleOnQueue(group, enabled); });
}

void VXLayer::groupDidToggleOnQueue(const std::shared_ptr<VXGroup>& group, bool enabled) {
    const std::int64_t g = positionOfGroup(group.get());
    if (g < 0) return;
    std::vector<std::shared_ptr<VXEffect>> stale;
    if (isClass(group.get(), "VXWhiteBalanceGroup")) {
        if (g > 0)
            for (const auto& e : groups_[std::size_t(g) - 1]->effects()) stale.push_back(e);
        for (const auto& e : group->effects()) stale.push_back(e);
    }

    const auto& thumb = thumbnailGroups()[std::size_t(g)];
    thumb->setEnabled(enabled, false);

    lastChangedGroupIndex_ = g;
    lastChangedEffectIndex_ = kNone;

    bool changed = false;
    for (const auto& e : group->effects()) {
        if (!e->hasChangedValues()) continue;
        changed = true;
        if (!e->bypassOnDefaultParametersForCamData(camData_)) stale.push_back(e);
    }
    if (changed) invalidateGroupsAfter(g, stale);
    invalidate(stale);
    if (changed) {
        // A sync from the main thread runs this block there; from elsewhere
        // the owner still hears on the main thread.
        if (vx::isMainThread()) {
            reportToOwner(nullptr);
        } else {
            auto layer = self();
            vx::DispatchQueue::main()->async([layer] { layer->reportToOwner(nullptr); });
        }
    }
    scheduleDidChangeNotification();
}

void VXLayer::maskChanged(const vx::Notification& notification) {
    vx::Rect rect;
    if (const vx::Value* value = notification.userInfo.find("rect"); value && value->string())
        rect = vx::rectFromString(*value->string());
    lastChangedRect_.store(std::make_shared<const vx::Rect>(rect));
    if (auto group = firstFinalGroup()) groupDidChangeEffectAtIndex(group, 0);
}

void VXLayer::scheduleDidChangeNotification() {
    if (changeNotificationPending_.exchange(true)) return;
    auto layer = self();
    vx::DispatchQueue::main()->async([layer] {
        layer->changeNotificationPending_.store(false);
        vx::NotificationCenter::defaultCenter().post(kVXLayerDidChangeStateNotification, layer.get());
    });
}

// --- Cache and rendering ---

void VXLayer::resetCache() {
    for (const auto& g : groups_)
        for (const auto& e : g->effects()) e->setCachedImage(nullptr);
    for (const auto& g : thumbnailGroups())
        for (const auto& e : g->effects()) e->setCachedImage(nullptr);
    imagePreprocessor_->resetCache();
}

namespace {

// A buffer goes back to the pool only when this is its last holder: an effect
// may still show it as its alternate image, or a caller may hold it, and the
// next makeDummyImage would hand it to another effect to overwrite.
void recycle(VXPreprocessor& preprocessor, std::shared_ptr<VXImage>&& image) {
    if (image && image.use_count() == 1) preprocessor.freeDummyImage(std::move(image));
    image.reset();
}

// An output buffer starts as its effect's input, so an effect that leaves
// (part of) its output alone passes those pixels on, as it does in place,
// rather than whatever an earlier user of the buffer left there.
void primeOutput(VXImage& output, const VXImage& input) {
    if (&output == &input || !output.data() || !input.data()) return;
    if (output.imageWidth() != input.imageWidth() || output.imageHeight() != input.imageHeight()) return;
    VXImage::copyPixelRows(output.data(), input.data(), input.imageWidth() * 16, input.imageHeight());
}

}  // namespace

void VXLayer::giveBack(std::shared_ptr<VXEffect> effect, std::shared_ptr<VXEffect> thumbEffect) {
    if (effect && effect->cachedImage()) {
        auto image = effect->cachedImage();
        effect->setCachedImage(nullptr);
        recycle(*imagePreprocessor_, std::move(image));
    }
    if (thumbEffect && thumbEffect->cachedImage()) {
        auto image = thumbEffect->cachedImage();
        thumbEffect->setCachedImage(nullptr);
        recycle(*thumbPreprocessor_, std::move(image));
    }
}

void VXLayer::prepareForProcess() {
    cacheGroupIndex_ = lastChangedGroupIndex_;
    cacheEffectIndex_ = lastChangedEffectIndex_;

    auto snapshot = invalidatedEffects_.exchange(std::make_shared<const EffectSet>());
    if (!snapshot->empty()) {
        loopEffects([&](const std::shared_ptr<VXEffect>& effect, const std::shared_ptr<VXEffect>& thumb) {
            if (snapshot->count(effect)) giveBack(effect, thumb);
        });
    }

    if (lastChangedGroupIndex_ == cacheGroupIndex_ && lastChangedEffectIndex_ == cacheEffectIndex_) {
        lastChangedGroupIndex_ = kNone;
        lastChangedEffectIndex_ = kNone;
    }

    if (cacheEffectIndex_ == kNone) return;
    if (cacheEffectIndex_ == 0) {
        cacheGroupIndex_ = kNone;
        cacheEffectIndex_ = kNone;
    } else {
        --cacheEffectIndex_;
    }
}

std::int64_t VXLayer::estimatedWorkForImage(const std::shared_ptr<VXImage>& image) {
    CamData record{};
    std::memset(&record, 0, sizeof record);
    if (image) record = image->camData();
    std::int64_t sum = 0;
    for (const auto& g : groups_) {
        if (!g->enabled() || !g->needsProcessingForData(record)) continue;
        for (const auto& e : g->effects())
            if (e->hasChangedValues() && !e->cachedImage()) sum += e->estimatedWorkImage(image, *imagePreprocessor_);
    }
    return sum;
}

void VXLayer::getOutputImage(std::shared_ptr<VXImage>& image, std::shared_ptr<VXImage>* thumbnail) {
    if (!imagePreprocessor_->image()) {
        image = nullptr;
        return;
    }
    const CachePolicy policy = cachePolicy();
    if (policy == kRenderThroughCaches) {
        processImageUsingCache(&image, thumbnail);
        return;
    }
    image = renderWithoutCache(policy == kRenderWithoutCachesOnce);
    if (policy == kRenderWithoutCachesOnce) imagePreprocessor_->resetCache();
}

// --- Rendering through the caches ---
//
// Two chains run side by side: the picture chain on the full chain's input,
// and the thumbnail chain on the thumbnail. Their effects pair up by
// position, so a pair runs, keeps its outputs and drops them together. For
// each group that needs processing the render
//   1. finds where to restart: the nearest effect holding a kept output, and
//      the tail, the last changed effect after it (restartOf);
//   2. settles the keep position when it lies in this group (settledKeepIndex);
//   3. walks the effects from the restart: a kept output becomes the running
//      image of both chains, an effect that must run runs in both (runPair);
// then it drops the kept outputs below the keep position and hands the
// running images to the caller.

namespace {

using Effects = VXGroup::EffectList;

// The running image of one chain. A scratch image is a buffer of this render
// that no effect keeps: it goes back to the chain's pool once the next effect
// has read it, so a drag does not allocate.
class RunningImage {
public:
    RunningImage(std::shared_ptr<VXImage> image, VXPreprocessor& preprocessor)
        : image_(std::move(image)), preprocessor_(preprocessor) {}

    const std::shared_ptr<VXImage>& image() const { return image_; }
    VXPreprocessor& preprocessor() const { return preprocessor_; }

    // A buffer from the chain's pool holding the running image's pixels; null when memory is short.
    std::shared_ptr<VXImage> primedOutput() const {
        auto output = preprocessor_.makeDummyImage();
        if (output && image_) primeOutput(*output, *image_);
        return output;
    }

    // `next` becomes the running image; a scratch one before it goes back to the pool.
    void moveOn(std::shared_ptr<VXImage> next, bool nextIsScratch) {
        if (scratch_) recycle(preprocessor_, std::move(image_));
        image_ = std::move(next);
        scratch_ = nextIsScratch;
    }

    // The answer is the caller's to draw on: a scratch buffer nothing else
    // holds is handed over, anything kept or shared is copied.
    std::shared_ptr<VXImage> handOver() {
        if (!image_) return nullptr;
        if (scratch_ && image_.use_count() == 1) {
            scratch_ = false;
            return std::move(image_);
        }
        return image_->copyWithZone();
    }

    // At the end of the render: a scratch image not handed over goes back.
    void finish() {
        if (scratch_) recycle(preprocessor_, std::move(image_));
        scratch_ = false;
    }

private:
    std::shared_ptr<VXImage> image_;
    VXPreprocessor& preprocessor_;
    bool scratch_ = false;
};

// Where a group's render restarts: the nearest effect from the end holding a
// kept output (0 when none does). The tail is the last changed effect among
// those passed over (the last effect when none changed): its output is the
// one the next drag of it will want.
struct Restart {
    std::int64_t start = 0;
    std::int64_t tail = 0;
};

Restart restartOf(const Effects& effects) {
    const std::int64_t last = std::int64_t(effects.size()) - 1;
    Restart restart;
    std::int64_t tail = -1;
    for (std::int64_t k = last; k >= 0; --k) {
        if (effects[std::size_t(k)]->cachedImage()) {
            restart.start = k;
            break;
        }
        if (tail < 0 && effects[std::size_t(k)]->hasChangedValues()) tail = k;
    }
    restart.tail = tail < 0 ? last : tail;
    return restart;
}

// Whether an effect holding no kept output runs: it has changed values or
// refuses to be skipped at its defaults for this camera.
bool mustRun(VXEffect& effect, const CamData& camData) {
    return !(effect.bypassOnDefaultParametersForCamData(camData) && !effect.hasChangedValues());
}

// The keep position names the effect before the edited one; one that does
// not run has no output to keep, so the position moves down to the nearest
// effect that runs (and stays when none does).
std::int64_t settledKeepIndex(const Effects& effects, std::int64_t keepIndex, const CamData& camData) {
    const std::int64_t last = std::int64_t(effects.size()) - 1;
    for (std::int64_t k = std::min(keepIndex, last); k >= 0; --k) {
        VXEffect& effect = *effects[std::size_t(k)];
        if (effect.hasChangedValues() || !effect.bypassOnDefaultParametersForCamData(camData)) return k;
    }
    return keepIndex;
}

// Runs one pair: the picture effect on the running picture (it sees the
// running thumbnail as its thumbnail), and the thumbnail effect on the
// running thumbnail when there is one. With `keep` both outputs stay as the
// effects' kept outputs; either way they become the running images.
void runPair(VXEffect& effect, VXEffect* thumbEffect, RunningImage& picture, RunningImage& thumb, bool keep) {
    auto output = picture.primedOutput();
    effect.processImage(picture.image(), output, thumb.image(), picture.preprocessor());
    // No thumbnail: the thumbnail pass has nothing to work on.
    std::shared_ptr<VXImage> thumbOutput;
    if (thumb.image() && thumbEffect) {
        thumbOutput = thumb.primedOutput();
        if (thumbOutput) thumbEffect->processImage(thumb.image(), thumbOutput, thumb.image(), thumb.preprocessor());
    }
    if (keep) {
        effect.setCachedImage(output);
        if (thumbEffect) thumbEffect->setCachedImage(thumbOutput);
    }
    const bool outputIsScratch = !keep && output;
    const bool thumbOutputIsScratch = !keep && thumbOutput;
    picture.moveOn(std::move(output), outputIsScratch);
    thumb.moveOn(std::move(thumbOutput), thumbOutputIsScratch);
}

// One group's effects from the restart to the last. keepIndex is the keep
// effect index, which keeps an output at its position in whichever group.
void renderGroup(const Effects& effects, const Effects& thumbEffects, std::int64_t keepIndex, const CamData& camData,
                 RunningImage& picture, RunningImage& thumb) {
    const Restart restart = restartOf(effects);
    const std::int64_t last = std::int64_t(effects.size()) - 1;
    for (std::int64_t j = restart.start; j <= last; ++j) {
        VXEffect& effect = *effects[std::size_t(j)];
        VXEffect* thumbEffect = std::size_t(j) < thumbEffects.size() ? thumbEffects[std::size_t(j)].get() : nullptr;
        if (effect.cachedImage()) {
            picture.moveOn(effect.cachedImage(), false);
            thumb.moveOn(thumbEffect ? thumbEffect->cachedImage() : nullptr, false);
        } else if (mustRun(effect, camData)) {
            runPair(effect, thumbEffect, picture, thumb, j == restart.tail || j == keepIndex);
        }
    }
}

}  // namespace

void VXLayer::processImageUsingCache(std::shared_ptr<VXImage>* image, std::shared_ptr<VXImage>* thumbnail) {
    RunningImage picture(imagePreprocessor_->image(), *imagePreprocessor_);
    RunningImage thumb(thumbPreprocessor_->image(), *thumbPreprocessor_);
    const auto& thumbs = thumbnailGroups();

    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const auto& group = groups_[i];
        if (!group->needsProcessingForData(camData_)) continue;
        const Effects& effects = group->effects();
        if (effects.empty()) continue;
        if (cacheGroupIndex_ == std::int64_t(i) && cacheEffectIndex_ != kNone)
            cacheEffectIndex_ = settledKeepIndex(effects, cacheEffectIndex_, camData_);
        renderGroup(effects, thumbs[i]->effects(), cacheEffectIndex_, camData_, picture, thumb);
    }

    dropOutputsBelowKeepPosition();
    if (image) *image = picture.handOver();
    if (thumbnail) *thumbnail = thumb.handOver();
    picture.finish();
    thumb.finish();
    cacheGroupIndex_ = kNone;
    cacheEffectIndex_ = kNone;
}

// Only the output just before the edited effect and those after it stay in
// the keep position's group: the next render of a drag restarts from there.
void VXLayer::dropOutputsBelowKeepPosition() {
    if (cacheEffectIndex_ == kNone || cacheGroupIndex_ < 0 || cacheGroupIndex_ >= std::int64_t(groups_.size())) return;
    const auto& effects = groups_[std::size_t(cacheGroupIndex_)]->effects();
    const auto& thumbEffects = thumbnailGroups()[std::size_t(cacheGroupIndex_)]->effects();
    for (std::int64_t k = 0; k < cacheEffectIndex_ && k < std::int64_t(effects.size()); ++k)
        giveBack(effects[std::size_t(k)], std::size_t(k) < thumbEffects.size() ? thumbEffects[std::size_t(k)] : nullptr);
}

std::shared_ptr<VXImage> VXLayer::processImageNoCache() { return renderWithoutCache(false); }

std::shared_ptr<VXImage> VXLayer::renderWithoutCache(bool once) {
    const auto& input = imagePreprocessor_->image();
    if (!input) return nullptr;
    std::vector<VXEffect*> running;
    bool scratchRead = false;
    for (const auto& group : groups_) {
        if (!group->needsProcessingForData(camData_)) continue;
        for (const auto& e : group->effects())
            if (e->hasChangedValues() || !e->bypassOnDefaultParametersForCamData(camData_)) {
                running.push_back(e.get());
                scratchRead = scratchRead || e->readsScratchImages();
            }
    }
    // No effect reads the preprocessor's input, so an input nobody else will
    // see again gives the same pixels in place as its copy would.
    auto image = once && input.use_count() == 1 ? input : input->copyWithZone();
    if (!image) return nullptr;
    // The scratch images outlive this render only for the renders through
    // the caches that may follow; a render that drops its inputs makes them
    // only for an effect that reads them.
    const bool keptScratch = imagePreprocessor_->keepsScratchImages();
    if (once && !scratchRead) imagePreprocessor_->setKeepsScratchImages(false);
    for (VXEffect* e : running) e->processImage(image, image, nullptr, *imagePreprocessor_);
    imagePreprocessor_->setKeepsScratchImages(keptScratch);
    return image;
}

// --- Archive and copy ---

void VXLayer::encodeWithCoder(vx::KeyedArchiver& coder) const {
    coder.encodeArrayOfObjects(groups_, "_groups");
    if (auto m = mask_.load())
        coder.encodeObject(m, "_mask");
    else if (hasPendingFirstLayerMask())
        coder.encodeObject(VXMask::planelessFirstLayerMask(originalSize()), "_mask");
    coder.encodeSize(originalSize(), "_originalSize");
    coder.encodeString(name(), "_name");
    coder.encodeValue(vx::Value(enabled()), "_enabled");
    coder.encodeValue(vx::Value(useOriginalSource()), "_useOriginalSource");
    coder.encodeValue(vx::Value(static_cast<unsigned long long>(blendMode())), "_blendMode");
}

vx::Result<std::shared_ptr<VXLayer>> VXLayer::initWithCoder(vx::KeyedUnarchiver& coder) {
    auto groups = coder.decodeArrayOfObjectsOfClass<VXGroup>("_groups");
    const vx::Size size = coder.decodeSize("_originalSize");
    // The mask is made at the layer's size; one of another size is refused
    // before its planes are allocated.
    // A first-layer mask stores no pixels, so its planes are made only when
    // the mask is first used: a small file cannot make every layer claim
    // planes of whatever size it names.
    const auto outerExpectation = VXMask::exchangeExpectedDecodeSize(size);
    const bool outerDefer = VXMask::exchangeDeferFirstLayerPlanes(true);
    auto mask = coder.decodeObjectOfClass<VXMask>("_mask");
    VXMask::exchangeDeferFirstLayerPlanes(outerDefer);
    VXMask::exchangeExpectedDecodeSize(outerExpectation);
    const bool firstLayerMaskPending = mask && mask->isPlaneless();
    if (firstLayerMaskPending) mask.reset();
    std::string name = coder.decodeString("_name");
    const bool useOriginalSource = coder.decodeBool("_useOriginalSource");
    const std::int64_t blendMode = coder.decodeInt64("_blendMode");
    const bool enabled = coder.containsValueForKey("_enabled") ? coder.decodeBool("_enabled") : true;
    if (coder.failed()) return *coder.error();

    auto refuse = [](const char* why) {
        return vx::Error("VXLayer", 1, std::string("Layer archive cannot be read: ") + why);
    };
    if (groups.empty() || !isFinalGroup(groups.back().get())) return refuse("the chain does not end in a final group");
    bool hasFinalEffect = false;
    for (const auto& e : groups.back()->effects())
        if (finalEffectInterface(e) && !e->parameters().empty()) hasFinalEffect = true;
    if (!hasFinalEffect) return refuse("the final group has no final effect");
    if (blendMode < 0 || blendMode > kMaxBlendMode) return refuse("blend mode out of range");
    if (!(size.width >= 0 && size.height >= 0)) return refuse("invalid original size");

    auto layer = initWithGroups(std::move(groups));
    layer->originalWidth_.store(size.width);
    layer->originalHeight_.store(size.height);
    layer->setName(std::move(name));
    layer->useOriginalSource_.store(useOriginalSource);
    layer->enabled_.store(enabled);
    layer->firstLayerMaskPending_.store(firstLayerMaskPending);
    // Straight into the field and the final effects: decoding is not an edit,
    // so it records no undo step and posts nothing.
    layer->blendMode_.store(std::int32_t(blendMode));
    if (blendMode != 0) {
        for (const auto& e : layer->finalEffects()) {
            // The group is detached for the moment, so the final effect's
            // report stops there: a fresh layer has no outputs to invalidate.
            auto group = std::dynamic_pointer_cast<VXGroup>(e->parent());
            if (group) group->setParent(nullptr);
            finalEffectInterface(e)->setBlendMode(std::int32_t(blendMode));
            if (group) group->setParent(std::static_pointer_cast<VXGroupDelegate>(layer));
        }
    }
    if (mask) {
        layer->mask_.store(mask);
        layer->giveMaskToPreprocessors(mask);
        layer->observeMask(mask);
    }
    return layer;
}

std::shared_ptr<VXLayer> VXLayer::copyWithZone() const {
    auto data = vx::KeyedArchiver::archivedDataWithRootObject(this);
    if (!data) {
        VX_LOG_ERROR("VXLayer copy: %s", data.error().localizedDescription().c_str());
        return nullptr;
    }
    auto copy = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayer>(*data);
    if (!copy) {
        VX_LOG_ERROR("VXLayer copy: %s", copy.error().localizedDescription().c_str());
        return nullptr;
    }
    return *copy;
}

void VXLayer::registerArchiveClasses(vx::ClassRegistry& registry) { registry.registerClass<VXLayer>("VXLayer"); }

std::uint64_t VXLayer::nextSerialNumber() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
