#include "engine/VXLayerController.h"

#include "engine/CamData.h"
#include "engine/VXCropDescription.h"
#include "engine/VXEVWBFilter.h"
#include "engine/VXImage.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "engine/VXParameter.h"
#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cstring>

const char VXImageProcessingQueueKey[] = "VXImageProcessingQueueKey";

const char VXLayerControllerNewImageIsSetNotification[] = "VXLayerControllerNewImageIsSetNotification";
const char VXLayerControllerNewCroppedImageIsSetNotification[] = "VXLayerControllerNewCroppedImageIsSetNotification";
const char VXLayerControllerDidChangeOrientationNotification[] = "VXLayerControllerDidChangeOrientationNotification";
const char VXLayerControllerClippingModeChangedNotification[] = "VXLayerControllerClippingModeChangedNotification";
const char VXLayerControllerLayerCountDidChangeNotification[] = "VXLayerControllerLayerCountDidChangeNotification";
const char VXChangedIndexKey[] = "VXChangedIndexKey";
const char VXLayerControllerApplyingCropDescriptionDidStart[] = "VXLayerControllerApplyingCropDescriptionDidStart";
const char VXLayerControllerApplyingCropDescriptionDidFinish[] = "VXLayerControllerApplyingCropDescriptionDidFinish";
const char VXLayerControllerDidGenerateImagesNotification[] = "VXLayerControllerDidGenerateImagesNotification";
const char VXLayerControllerImageKey[] = "VXLayerControllerImageKey";
const char VXLayerControllerThumbnailKey[] = "VXLayerControllerThumbnailKey";
const char VXLayerControllerDidChangeStateNotification[] = "VXLayerControllerDidChangeStateNotification";
const char VXSliderDidChangeStateNotification[] = "VXSliderDidChangeStateNotification";

namespace {

constexpr double kThumbnailSide = 500;
constexpr double kDisplayDelay = 0.1;

// Archives (and old ones without the key) may carry values that are no EXIF
// orientation; the image only ever gets a valid one.
std::int32_t validOrientation(std::int32_t orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 1; }

CamData zeroCamData() {
    CamData data;
    std::memset(static_cast<void*>(&data), 0, sizeof data);
    return data;
}

vx::Error archiveError(const std::string& why) {
    return vx::Error("VXLayerController", int(VXLayerController::ErrorCode::UnreadableArchive),
                     "Layer stack archive cannot be read: " + why);
}

}  // namespace

// --- Queues ---

// Both queues are deliberately never destroyed: blocks still running on them
// while the process exits may ask for them again.

vx::DispatchQueuePtr VXLayerController::imageProcessingQueue() {
    static const auto* queue = [] {
        auto q = vx::DispatchQueue::serial("lcq");
        q->setSpecific(VXImageProcessingQueueKey, std::make_shared<bool>(true));
        return new vx::DispatchQueuePtr(std::move(q));
    }();
    return *queue;
}

vx::DispatchQueuePtr VXLayerController::previewGenerationQueue() {
    static const auto* queue = new vx::DispatchQueuePtr(vx::DispatchQueue::serial("pcq"));
    return *queue;
}

vx::DispatchQueuePtr VXLayerController::faceDetectionQueue() {
    static const auto* queue = new vx::DispatchQueuePtr(vx::DispatchQueue::serial("fdq"));
    return *queue;
}

namespace {

vx::DispatchQueuePtr releaseQueue() {
    static const auto* queue = new vx::DispatchQueuePtr(vx::DispatchQueue::serial("lrq"));
    return *queue;
}

}  // namespace

void VXLayerController::releaseInBackground(std::shared_ptr<VXLayerController> controller) {
    if (controller) releaseQueue()->async([controller = std::move(controller)]() mutable { controller.reset(); });
}

void VXLayerController::waitForBackgroundWork() {
    // A preview task may queue face detection and a render may queue a
    // preview, so the queues are passed more than once.
    const vx::DispatchQueuePtr queues[] = {imageProcessingQueue(), previewGenerationQueue(), faceDetectionQueue(),
                                           releaseQueue()};
    for (int round = 0; round < 3; ++round)
        for (const auto& queue : queues) queue->sync([] {});
}

vx::DispatchQueuePtr VXLayerController::queue() const { return imageProcessingQueue(); }

void runSynchronouslyOnImageProcessingQueue(const vx::Block& block) {
    if (vx::DispatchQueue::getSpecific(VXImageProcessingQueueKey))
        block();
    else
        VXLayerController::imageProcessingQueue()->sync(block);
}

// --- Life ---

VXLayerController::VXLayerController() = default;
VXLayerController::~VXLayerController() = default;

std::shared_ptr<VXLayerController> VXLayerController::create() {
    auto controller = std::make_shared<VXLayerController>();
    controller->installObservers();
    return controller;
}

void VXLayerController::installObservers() {
    auto& center = vx::NotificationCenter::defaultCenter();
    std::weak_ptr<VXLayerController> weak = shared_from_this();
    sliderObservation_ = vx::ObserverToken(
        center.addObserver(VXSliderDidChangeStateNotification, nullptr, [weak](const vx::Notification& n) {
            if (auto self = weak.lock()) self->sliderChanged(n);
        }));
    activeLayerObservation_ = vx::ObserverToken(
        center.addObserver(VXActiveLayerDidChangeNotification, nullptr, [weak](const vx::Notification&) {
            if (auto self = weak.lock()) self->setNeedsDisplay();
        }));
}

void VXLayerController::post(const char* name, vx::Dictionary userInfo) {
    if (!shouldPostNotifications()) return;
    vx::Notification n;
    n.name = name;
    n.object = this;
    n.userInfo = std::move(userInfo);
    if (vx::isMainThread()) {
        vx::NotificationCenter::defaultCenter().post(std::move(n));
        return;
    }
    // From a queue the notification arrives a main-loop turn later; the
    // controller it names stays alive until then. One that is already going
    // away has nothing left to announce.
    auto self = weak_from_this().lock();
    if (!self) return;
    vx::DispatchQueue::main()->async([self, n = std::move(n)]() mutable {
        vx::NotificationCenter::defaultCenter().post(std::move(n));
    });
}

void VXLayerController::registerUndo(std::function<void(VXLayerController&)> action) {
    if (auto* undo = vx::currentUndoManager()) undo->registerUndo<VXLayerController>(shared_from_this(), std::move(action));
}

// --- The photograph ---

void VXLayerController::setImage(std::shared_ptr<VXImage> image) {
    if (!image) return;
    auto description = std::move(unarchivedDescription_);
    unarchivedDescription_.reset();
    bool replaced = false;
    runSynchronouslyOnImageProcessingQueue([&] {
        replaced = adoptImageOnQueue(image);
        prepareImageOnQueue(image, std::move(description));
    });
    announceNewImage(replaced);
}

void VXLayerController::setImageThen(std::shared_ptr<VXImage> image, std::function<void()> done) {
    if (!image) {
        if (done) vx::DispatchQueue::main()->async(std::move(done));
        return;
    }
    auto description = std::move(unarchivedDescription_);
    unarchivedDescription_.reset();
    // A stack made before the photograph came (a project's, or one looked at
    // early) may give its bottom layer way to a RAW layer while the main
    // thread waits, as every change of a stack it reads is made. A stack not
    // made yet is made on the queue: a first look at it waits for the queue.
    // The crop, thumbnail and masks of a large photograph never hold it.
    bool replaced = false;
    ++installs_;
    const bool adopted = layersMade_.load();
    if (adopted) runSynchronouslyOnImageProcessingQueue([&] { replaced = adoptImageOnQueue(image); });
    // The queue keeps the controller alive until the photograph is announced.
    auto self = shared_from_this();
    imageProcessingQueue()->async([self, adopted, replaced, image = std::move(image),
                                   description = std::move(description), done = std::move(done)]() mutable {
        if (!adopted) replaced = self->adoptImageOnQueue(image);
        self->prepareImageOnQueue(image, std::move(description));
        vx::DispatchQueue::main()->async([self, replaced, done = std::move(done)] {
            --self->installs_;
            self->announceNewImage(replaced);
            if (done) done();
        });
    });
}

bool VXLayerController::adoptImageOnQueue(const std::shared_ptr<VXImage>& image) {
    image_.store(image);
    image->setOrientation(validOrientation(orientation()));
    // The bottom layer is made only now that the image is stored, so that a
    // RAW photograph gets a RAW layer; one made earlier gives way to it.
    const bool replaced = replaceBottomLayerMadeWithoutImage(image);
    ensureLayers();
    return replaced;
}

void VXLayerController::prepareImageOnQueue(const std::shared_ptr<VXImage>& image,
                                            std::shared_ptr<VXCropDescription> description) {
    // A project's crop speaks of its own image; a rectangle that does not fit
    // this one is not applied (nor allocated).
    if (description && !description->cropRectFitsSize(image->size())) {
        VX_LOG_ERROR("The project's crop does not fit the %llu x %llu image; the image is shown uncropped",
                     (unsigned long long)image->imageWidth(), (unsigned long long)image->imageHeight());
        description.reset();
    }
    if (!description)
        description = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize(image->size()));
    setCropDescriptionPostNotification(description, false);
    evFilter()->setHistogramImage(thumbnail());

    const CamData own = image->camData();
    const CamData neutral = VXNeutralCamData();
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const auto& layer = layers_[i];
        // A mask not made yet (a project's first-layer mask is all 255, an
        // unmade one empty, at any size) is made at the photograph's size
        // rather than at the size the file names.
        const bool unsized = layer->originalSize() == vx::Size(0, 0);
        if (unsized || (!layer->currentMask() && layer->originalSize() != image->size())) {
            const bool firstLayer = unsized || layer->hasPendingFirstLayerMask();
            layer->configureWithSize(image->size());
            if (firstLayer)
                if (auto mask = layer->mask()) mask->setFirstLayerMode(true);
        }
        if (auto mask = layer->mask()) mask->setOriginalImage(image);
        layer->prepareForCamData(i == 0 || layer->useOriginalSource() ? own : neutral);
    }
}

void VXLayerController::announceNewImage(bool replacedBottomLayer) {
    if (replacedBottomLayer)
        post(VXLayerControllerLayerCountDidChangeNotification, vx::Dictionary{{VXChangedIndexKey, vx::Value(0)}});
    post(VXLayerControllerNewImageIsSetNotification);
    post(VXLayerControllerNewCroppedImageIsSetNotification);
}

// --- The stack ---

void VXLayerController::ensureLayers() {
    if (layersMade_.load()) return;
    runSynchronouslyOnImageProcessingQueue([&] {
        // makingLayers_ lets the insertion below (and whoever hears of it) in.
        if (layersMade_.load() || makingLayers_) return;
        makingLayers_ = true;
        auto image = image_.load();
        auto layer = VXLayer::corvaneLayer(image ? image->camData() : VXNeutralCamData());
        insertLayer(layer, nullptr, false);
        layer->setUseOriginalSource(true);
        if (!image) bottomLayerWithoutImage_ = layer;
        makingLayers_ = false;
        // Published only now: readers that skip the queue see a complete stack.
        layersMade_.store(true);
    });
}

bool VXLayerController::replaceBottomLayerMadeWithoutImage(const std::shared_ptr<VXImage>& image) {
    bool replaced = false;
    runSynchronouslyOnImageProcessingQueue([&] {
        auto waiting = std::move(bottomLayerWithoutImage_);
        bottomLayerWithoutImage_.reset();
        // Only the layer as it was made: nothing has been edited on a stack
        // whose photograph has not arrived, and a stack decoded from a
        // project never holds it.
        if (!waiting || layers_.empty() || layers_.front() != waiting || !VXIsRawCamData(image->camData())) return;
        auto layer = VXLayer::corvaneLayer(image->camData());
        layer->setParent(shared_from_this());
        layer->setCropDescription(cropDescription_.load());
        layer->setName(waiting->name());
        layer->setUseOriginalSource(true);
        waiting->setParent(nullptr);
        layers_.front() = layer;
        for (const auto& l : layers_) l->resetCache();
        replaced = true;
    });
    return replaced;
}

const VXLayerController::LayerList& VXLayerController::layers() {
    ensureLayers();
    return layers_;
}

bool VXLayerController::canAddLayer() { return layers().size() < kMaxLayers; }

std::int64_t VXLayerController::indexOfLayer(const VXLayer* layer) const {
    for (std::size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].get() == layer) return std::int64_t(i);
    return -1;
}

std::shared_ptr<VXLayer> VXLayerController::addLayerAboveLayer(const std::shared_ptr<VXLayer>& below) {
    auto image = this->image();
    auto layer = VXLayer::corvaneLayer(image ? image->camData() : VXNeutralCamData());
    insertLayer(layer, below, true);
    return layer;
}

void VXLayerController::insertLayer(const std::shared_ptr<VXLayer>& layer, const std::shared_ptr<VXLayer>& below,
                                    bool prepareUndo) {
    if (!layer) return;
    ensureLayers();
    std::int64_t index = 0;
    runSynchronouslyOnImageProcessingQueue([&] {
        auto image = image_.load();
        layer->setParent(shared_from_this());
        layer->setCropDescription(cropDescription_.load());
        if (layer->name().empty()) {
            layer->setName(vx::VXLocalizedString("Layer") + " " + std::to_string(layers_.size()));
            if (image) {
                layer->configureWithSize(image->size());
                if (auto mask = layer->mask()) mask->setFirstLayerMode(true);
                // An upper layer works on rendered, non-RAW pixels.
                if (!layers_.empty()) layer->prepareForCamData(VXNeutralCamData());
            }
        }
        if (image && layer->hasPendingFirstLayerMask() && layer->originalSize() != image->size()) {
            layer->configureWithSize(image->size());
            if (auto mask = layer->mask()) mask->setFirstLayerMode(true);
        }
        // After configuring: a new size replaces the mask.
        if (auto mask = layer->mask()) mask->setOriginalImage(image);

        const std::int64_t belowIndex = below ? indexOfLayer(below.get()) : -1;
        index = belowIndex + 1;
        layers_.insert(layers_.begin() + index, layer);
        for (std::size_t i = std::size_t(index); i < layers_.size(); ++i) layers_[i]->resetCache();
        if (prepareUndo) registerUndo([layer](VXLayerController& c) { c.removeLayer(layer); });
    });
    post(VXLayerControllerLayerCountDidChangeNotification, vx::Dictionary{{VXChangedIndexKey, vx::Value(index)}});
}

std::shared_ptr<VXLayer> VXLayerController::insertCopiedLayer(const std::shared_ptr<VXLayer>& layer,
                                                              const std::shared_ptr<VXLayer>& below) {
    if (!layer) return nullptr;
    auto copy = layer->copyWithZone();
    if (!copy) return nullptr;
    const auto& stack = layers();
    if (!stack.empty() && stack.front() == layer) copy->setUseOriginalSource(false);
    if (copy->useOriginalSource()) {
        auto source = sourceImage();
        copy->prepareForCamData(source ? source->camData() : zeroCamData());
    } else {
        copy->prepareForCamData(VXNeutralCamData());
    }
    copy->setName(layer->name() + " copy");
    insertLayer(copy, below, true);

    // The first group's values survive the change of camera record (the
    // white-balance group converts through Kelvin).
    if (!layer->groups().empty() && !copy->groups().empty()) {
        const auto& from = layer->groups().front();
        const auto& to = copy->groups().front();
        const auto& fromParameters = from->parameters();
        const auto& toParameters = to->parameters();
        for (std::size_t i = 0; i < fromParameters.size() && i < toParameters.size(); ++i)
            if (auto stored = from->presetParameterWithParameter(fromParameters[i]))
                to->applyPresetParameter(stored, toParameters[i], false);
        copy->groupDidChangeEffectAtIndex(to, 0);
    }
    return copy;
}

void VXLayerController::moveLayer(const std::shared_ptr<VXLayer>& layer, std::int64_t aboveIndex) {
    ensureLayers();
    bool moved = false;
    runSynchronouslyOnImageProcessingQueue([&] {
        const std::int64_t from = indexOfLayer(layer.get());
        const std::int64_t to = aboveIndex + 1;
        if (!layer || from < 0 || to < 0 || to > std::int64_t(layers_.size())) {
            VX_LOG_ERROR("moveLayer: layer not in the stack or index %lld out of range", (long long)aboveIndex);
            return;
        }
        // The slot stays taken while the layer goes in, so aboveIndex counts
        // the stack as the caller saw it.
        layers_[std::size_t(from)] = nullptr;
        layers_.insert(layers_.begin() + to, layer);
        layers_.erase(std::find(layers_.begin(), layers_.end(), nullptr));
        for (const auto& l : layers_) l->resetCache();
        moved = true;
    });
    if (moved) setNeedsDisplay();
}

void VXLayerController::removeLayer(const std::shared_ptr<VXLayer>& layer) {
    ensureLayers();
    std::int64_t index = -1;
    runSynchronouslyOnImageProcessingQueue([&] {
        index = layer ? indexOfLayer(layer.get()) : -1;
        if (index <= 0) {
            VX_LOG_ERROR("removeLayer: %s", index == 0 ? "the bottom layer stays" : "layer not in the stack");
            return;
        }
        layer->setParent(nullptr);
        auto below = layers_[std::size_t(index - 1)];
        for (std::size_t i = std::size_t(index); i < layers_.size(); ++i) layers_[i]->resetCache();
        layers_.erase(layers_.begin() + index);
        registerUndo([layer, below](VXLayerController& c) { c.insertLayer(layer, below, true); });
    });
    if (index <= 0) return;
    setNeedsDisplay();
    post(VXLayerControllerLayerCountDidChangeNotification, vx::Dictionary{{VXChangedIndexKey, vx::Value(index - 1)}});
}

void VXLayerController::resetParameters() {
    for (const auto& layer : layers())
        for (const auto& group : layer->groups())
            for (const auto& parameter : group->parameters()) parameter->reset();
}

// --- Crop and orientation ---

void VXLayerController::setCropDescription(std::shared_ptr<VXCropDescription> description) {
    if (auto current = cropDescription_.load())
        registerUndo([current](VXLayerController& c) { c.setCropDescription(current); });
    post(VXLayerControllerApplyingCropDescriptionDidStart);
    // The start notification lets the interface show progress before the
    // main thread is busy cropping.
    auto self = shared_from_this();
    vx::DispatchQueue::main()->async([self, description] {
        self->setCropDescriptionPostNotification(description, true);
        self->post(VXLayerControllerApplyingCropDescriptionDidFinish);
    });
}

void VXLayerController::applyCropOnQueue(const std::shared_ptr<VXCropDescription>& description) {
    cropDescription_.store(description);
    for (const auto& layer : layers_) layer->setCropDescription(description);

    auto image = image_.load();
    std::shared_ptr<VXImage> source = image;
    if (image && description && !description->isIdentity()) {
        source = description->cropRectFitsSize(image->size())
                     ? image->cropByRect(description->cropRect(), description->rotation())
                     : nullptr;
        if (!source) {
            VX_LOG_ERROR("The crop cannot be applied to a %llu x %llu image; showing it uncropped",
                         (unsigned long long)image->imageWidth(), (unsigned long long)image->imageHeight());
            source = image;
        }
    }
    sourceImage_.store(source);

    std::shared_ptr<VXImage> thumbnail;
    if (source) {
        const double s = std::min(kThumbnailSide / double(source->imageWidth()),
                                  kThumbnailSide / double(source->imageHeight()));
        thumbnail = s < 1 ? source->VXImageConstrainedToSize({kThumbnailSide, kThumbnailSide})
                          : source->copyWithZone();
    }
    thumbnail_.store(thumbnail);
    findFaces();
}

void VXLayerController::setCropDescriptionPostNotification(std::shared_ptr<VXCropDescription> description,
                                                           bool postNotification) {
    if (description == cropDescription_.load()) return;
    runSynchronouslyOnImageProcessingQueue([&] { applyCropOnQueue(description); });
    if (postNotification) post(VXLayerControllerNewCroppedImageIsSetNotification);
}

void VXLayerController::resetCropDescription() {
    auto image = this->image();
    const vx::Size size = image ? image->size() : vx::Size();
    setCropDescription(std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize(size)));
}

void VXLayerController::setOrientation(std::int32_t orientation) {
    const std::int32_t old = this->orientation();
    if (old == orientation) return;
    registerUndo([old](VXLayerController& c) { c.setOrientation(old); });
    orientation_.store(orientation);
    if (auto image = this->image())
        runSynchronouslyOnImageProcessingQueue([&] { image->setOrientation(validOrientation(orientation)); });
    post(VXLayerControllerDidChangeOrientationNotification);
}

// --- Overlay switches ---

void VXLayerController::setShowShadowsClipping(bool show) {
    showShadowsClipping_.store(show);
    post(VXLayerControllerClippingModeChangedNotification);
    setNeedsDisplay();
}

void VXLayerController::setShowHighlightsClipping(bool show) {
    showHighlightsClipping_.store(show);
    post(VXLayerControllerClippingModeChangedNotification);
    setNeedsDisplay();
}

void VXLayerController::setShowAlternateMode(bool show) {
    showAlternateMode_.store(show);
    if (isModifying() && alternateEffect() != VXAlternateView::None) setNeedsDisplay();
}

void VXLayerController::setShowMask(bool show) {
    showMask_.store(show);
    didChangeValueForKey(kShowMaskKey);
}

void VXLayerController::setVisibleIntensityZones(std::vector<int> zones) {
    visibleIntensityZones_.store(std::make_shared<const std::vector<int>>(std::move(zones)));
    setNeedsDisplay();
}

void VXLayerController::setIntensityZoneColors(std::vector<VXZoneColor> colors) {
    intensityZoneColors_.store(std::make_shared<const std::vector<VXZoneColor>>(std::move(colors)));
}

// --- Plain state ---

std::shared_ptr<VXEVWBFilter> VXLayerController::evFilter() {
    auto filter = evFilter_.load();
    if (filter) return filter;
    auto made = std::make_shared<VXEVWBFilter>();
    // Two first uses at once keep the one stored first.
    if (evFilter_.compare_exchange_strong(filter, made)) return made;
    return filter;
}

void VXLayerController::setEvFilter(std::shared_ptr<VXEVWBFilter> filter) { evFilter_.store(std::move(filter)); }

vx::Size VXLayerController::presetPreviewSize() const { return *presetPreviewSize_.load(); }

void VXLayerController::setPresetPreviewSize(vx::Size size) {
    if (presetPreviewSize() == size) return;
    presetPreviewSize_.store(std::make_shared<const vx::Size>(size));
    dropPresetPreviewLayer();
}

vx::Point VXLayerController::preferedFacePoint() const { return *preferedFacePoint_.load(); }

// --- Render scheduling ---

void VXLayerController::setNeedsDisplay() {
    if (notificationPending_.exchange(true)) return;
    // Held weakly: a controller dropped meanwhile (a batch file's) needs no
    // redisplay, and must not stay in memory waiting for one.
    std::weak_ptr<VXLayerController> weak = weak_from_this();
    vx::DispatchQueue::main()->after(kDisplayDelay, [weak] {
        auto self = weak.lock();
        if (!self || !self->notificationPending_.load()) return;
        self->post(VXLayerControllerDidChangeStateNotification);
        self->notificationPending_.store(false);
    });
}

// --- Archive ---

void VXLayerController::encodeWithCoder(vx::KeyedArchiver& coder) const {
    auto crop = cropDescription_.load();
    // Decoded but not yet applied (no image yet): keep it.
    if (!crop) crop = unarchivedDescription_;
    coder.encodeObject(crop, "_cropDescription");
    // A stack never asked for is made on first use after decoding too.
    if (!layers_.empty()) coder.encodeArrayOfObjects(layers_, "_layers");
    coder.encodeInt32(orientation(), "_orientation");
    coder.encodeValue(vx::Value(presetHash()), "_presetHash");
}

vx::Result<std::shared_ptr<VXLayerController>> VXLayerController::initWithCoder(vx::KeyedUnarchiver& coder) {
    // Decoding layers runs setters that register undo; opening a document
    // must not add a step to the history of the one being edited.
    auto* undo = vx::currentUndoManager();
    if (undo) undo->disableUndoRegistration();
    struct Enable {
        vx::UndoManager* undo;
        ~Enable() {
            if (undo) undo->enableUndoRegistration();
        }
    } enable{undo};

    auto controller = create();
    controller->orientation_.store(coder.decodeInt32("_orientation"));

    LayerList layers;
    if (coder.containsValueForKey("_layers")) {
        layers = coder.decodeArrayOfObjectsOfClass<VXLayer>("_layers");
    } else {
        // Older archives wrote the list unkeyed.
        vx::ArchiveObject list = coder.decodeObject();
        if (!list.isNull()) {
            const auto* items = list.array();
            if (!items) return archiveError("the layer list is not a list");
            for (const auto& item : *items) {
                auto layer = item.objectAs<VXLayer>();
                if (!layer) return archiveError("the layer list holds something other than layers");
                layers.push_back(std::move(layer));
            }
        }
    }
    if (coder.failed()) return *coder.error();
    if (layers.size() > kMaxLayers) return archiveError("more than 8 layers");

    controller->unarchivedDescription_ = coder.decodeObjectOfClass<VXCropDescription>("_cropDescription");
    const vx::Value hash = coder.decodeValue("_presetHash");
    if (hash.type() == vx::Value::Type::UInt)
        controller->presetHash_.store(hash.toUInt64());
    else if (hash.type() == vx::Value::Type::Int)
        // A writer that knows only signed numbers stores the same 64 bits.
        controller->presetHash_.store(std::uint64_t(hash.toInt64()));
    if (coder.failed()) return *coder.error();

    controller->shouldPostNotifications_.store(true);
    for (const auto& layer : layers) layer->setParent(controller);
    // An archive without layers gets its bottom layer on first use.
    if (!layers.empty()) {
        controller->layers_ = std::move(layers);
        controller->layersMade_.store(true);
    }
    return controller;
}

void VXLayerController::registerArchiveClasses(vx::ClassRegistry& registry) {
    registry.registerClass<VXLayerController>("VXLayerController");
}
