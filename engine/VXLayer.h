#pragma once
// One layer of the edit: a fixed chain of effect groups that turns the layer's
// input into its output, blended over the layer below by the final group's
// opacity, the blend mode and the layer mask. A second, smaller copy of the
// chain (the thumbnail chain) renders the document's thumbnail alongside and
// follows every change of the full chain.
//
// Rendering keeps it cheap to drag a slider: every effect keeps its last
// output, a render restarts from the nearest output that is still valid, and
// each change drops exactly the outputs it makes stale.
//
// Threads. Setters, the mask and activateParameters run on the main thread.
// Inputs, rendering, resetCache, prepareForProcess and the change work run on
// the image-processing queue (VXLayerController::imageProcessingQueue()).
// Parameter changes reach the queue asynchronously, group switches
// synchronously; reports to the owner and the layer's notifications are made
// on the main thread. Values the render reads while the main thread writes
// them are atomics or immutable snapshots.
//
// A layer always lives in a std::shared_ptr (made by a factory, by
// initWithGroups or by decoding): it hands itself to its groups as their
// parent and to queued work.

#include "engine/CamData.h"
#include "engine/VXChild.h"
#include "engine/VXChildDelegate.h"
#include "engine/VXGroup.h"
#include "engine/VXGroupDelegate.h"
#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class VXCropDescription;
class VXEffect;
class VXImage;
class VXMask;
class VXParameter;
class VXPreprocessor;

namespace vx {
class ClassRegistry;
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace vx

// Posted on the main thread, object the layer, no user info.
extern const char kVXLayerDidChangeBlendModeNotification[];  // "VXLayerDidChangeBlendModeNotification"
extern const char kVXLayerDidChangeSourceNotification[];     // "VXLayerDidChangeSourceNotification"
// The final group changed: its opacity, the blend mode or the mask.
extern const char kVXLayerDidChangeOpacityNotification[];  // "VXLayerDidChangeOpacityNotification"
// Coalesced: any number of changes of the chain before the main thread runs give one.
extern const char kVXLayerDidChangeStateNotification[];  // "VXLayerDidChangeStateNotification"

// A preset's values as a layer takes them: group identifier (class name) →
// parameter identifier → preset parameter (carrying the stored value).
using VXPresetParameterMap =
    std::map<std::string, std::map<std::string, std::shared_ptr<VXParameter>, std::less<>>, std::less<>>;

// The owner of a layer (the layer-stack controller), set as the layer's
// parent with setParent(). The layer reports to it on the main thread through
//     childDidChangeState(layer, info)
// with info null (the chain changed: drop the caches above this layer and
// redisplay), {"enabled": bool} (setEnabled) or {"useOriginalSource": bool}
// (setUseOriginalSource). A layer never calls childDidToggleModifying on it.
class VXLayerOwner : public VXChildDelegate {
public:
    void childDidToggleModifying(const std::shared_ptr<VXChild>&) override {}
};

class VXLayer : public VXChild, public VXGroupDelegate, public vx::Coding, public vx::Observable {
    struct Token {};

public:
    using GroupList = std::vector<std::shared_ptr<VXGroup>>;
    using EffectSet = std::set<std::shared_ptr<VXEffect>>;

    // "None" for a position.
    static constexpr std::int64_t kNone = INT64_MAX;
    // Observable key.
    static constexpr const char* kMaskKey = "mask";

    // Standard layer: VXDenoiseGroup, VXStructureAndDetailsGroup, VXDetailsGroup,
    // VXHMSFilterGroup, VXFinalGroup. RAW layer: VXWhiteBalanceGroup,
    // VXRawDenoiseGroup, then the same four. The groups are made by class name;
    // a name nobody registered is a programming error (std::logic_error).
    static std::shared_ptr<VXLayer> corvaneLayer();
    static std::shared_ptr<VXLayer> corvaneRAWLayer();
    // The RAW layer when the record differs in any byte from the neutral one.
    static std::shared_ptr<VXLayer> corvaneLayer(const CamData& camData);
    // The layer becomes the parent of every group. Enabled, rendering through the caches,
    // positions 0, camera record all zero bytes.
    static std::shared_ptr<VXLayer> initWithGroups(GroupList groups);

    VXLayer(Token);
    ~VXLayer() override;

    // Given at creation, never reused in the process: a key for the layer that,
    // unlike its address, cannot pass to a later layer.
    std::uint64_t serialNumber() const { return serialNumber_; }

    // --- The chain ---

    const GroupList& groups() const { return groups_; }
    // Copies of groups() made on first use (any thread); they have no parent,
    // so their own reports stop at the group.
    const GroupList& thumbnailGroups() const;
    // Every effect with its thumbnail-chain counterpart, group by group in order.
    void loopEffects(const std::function<void(const std::shared_ptr<VXEffect>&, const std::shared_ptr<VXEffect>&)>&
                         callback) const;

    // --- Properties (main thread unless stated) ---

    bool enabled() const { return enabled_.load(); }
    // When different: store, then report {"enabled": flag} to the owner. No undo.
    void setEnabled(bool enabled);
    bool useOriginalSource() const { return useOriginalSource_.load(); }
    // When different: store, resetCache on the image-processing queue, report
    // {"useOriginalSource": flag}, post kVXLayerDidChangeSourceNotification. No undo.
    void setUseOriginalSource(bool useOriginalSource);
    // The flag of a layer just made, that has rendered nothing and belongs to
    // no stack yet (a private copy): stored as it is, without waiting for the
    // queue, reporting or posting.
    void initUseOriginalSource(bool useOriginalSource) { useOriginalSource_.store(useOriginalSource); }

    std::int32_t blendMode() const { return blendMode_.load(); }
    // When different: undo step (unless undoable is false), store, give it to
    // the full chain's final effects (the final group renders again), post
    // kVXLayerDidChangeBlendModeNotification. The thumbnail chain keeps its own.
    void setBlendMode(std::int32_t blendMode, bool undoable = true);

    // The first parameter of the full chain's (last) final effect; 0 without one.
    float opacity() const;
    // When the value differs: switch the last group on, then set its first
    // parameter (undoable, or plain when undoable is false; the group switch
    // then records nothing either).
    void setOpacity(float opacity) { setOpacity(opacity, true); }
    void setOpacity(float opacity, bool undoable);
    // Renders the final group again.
    void recalculateFinalValue();

    std::string name() const;
    void setName(std::string name);
    // How getOutputImage renders. Any thread.
    enum CachePolicy : std::int32_t {
        kRenderThroughCaches = 0,      // through the effects' kept outputs, keeping those a drag wants
        kRenderWithoutCaches = 1,      // every effect that has to run, nothing read or kept
        kRenderWithoutCachesOnce = 2,  // without the caches, then the inputs are dropped
    };
    CachePolicy cachePolicy() const { return cachePolicy_.load(); }
    void setCachePolicy(CachePolicy policy) { cachePolicy_.store(policy); }

    // The record the effects were last prepared for (all zero bytes at first).
    CamData camData() const;
    // Prepares every effect of both chains for the record unless it equals the
    // stored one byte for byte. Runs on the image-processing queue (inline when
    // already there, else waiting for it).
    void prepareForCamData(const CamData& camData);

    // --- Inputs (image-processing queue) ---

    // New input for the full chain; its kept outputs are dropped.
    void setInputImage(std::shared_ptr<VXImage> input, std::shared_ptr<VXImage> blendImage, vx::Size originalSize,
                       vx::Rect cropRect);
    // New input for the thumbnail chain (either may be null); its kept outputs
    // are dropped and white-balance effects of both chains get the thumbnail as
    // their histogram image.
    void setThumbnail(std::shared_ptr<VXImage> thumbnail, std::shared_ptr<VXImage> blendThumbnail);
    std::shared_ptr<VXCropDescription> cropDescription() const;
    void setCropDescription(std::shared_ptr<VXCropDescription> cropDescription);
    VXPreprocessor& imagePreprocessor() const { return *imagePreprocessor_; }
    VXPreprocessor& thumbPreprocessor() const { return *thumbPreprocessor_; }

    // --- Mask (main thread) ---

    vx::Size originalSize() const;
    // A different size drops the mask (no undo) and stores the size.
    void configureWithSize(vx::Size size);
    // Made on first use at originalSize (null while that is the zero size),
    // given to both preprocessors and observed. A first-layer mask from an
    // archive is made only here, in first-layer mode.
    std::shared_ptr<VXMask> mask();
    // An archive gave a first-layer mask that has not been made yet.
    bool hasPendingFirstLayerMask() const { return firstLayerMaskPending_.load(); }
    // The current mask without making one (any thread).
    std::shared_ptr<VXMask> currentMask() const { return mask_.load(); }
    // Undoable; observes only the new mask; the final group renders again.
    void setMask(std::shared_ptr<VXMask> mask);
    void unsubscribeMask();
    // The rectangle of the last mask change (zero when it carried none).
    vx::Rect lastChangedRect() const;

    // Applies a preset (null: only renders the final group again). Groups the
    // map names take its values (undoable), their other preset-able parameters
    // are reset; groups it does not name are reset; every group is switched on.
    void activateParameters(const VXPresetParameterMap* parameters);

    // The effect whose modifying state changed last (any thread).
    std::shared_ptr<VXEffect> lastChangedEffect() const { return lastChangedEffect_.load(); }

    // --- Processing and cache ---

    // VXGroupDelegate: changes of the chain.
    void groupDidChangeEffectAtIndex(const std::shared_ptr<VXGroup>& group, std::int64_t index) override;
    void groupDidToggleEnabled(const std::shared_ptr<VXGroup>& group, bool enabled) override;
    void groupEffectDidChangeModifyingState(const std::shared_ptr<VXGroup>& group,
                                            const std::shared_ptr<VXEffect>& effect) override;
    // Groups report through the calls above; these do nothing.
    void childDidChangeState(const std::shared_ptr<VXChild>& child, const vx::Dictionary* info) override;
    void childDidToggleModifying(const std::shared_ptr<VXChild>& child) override;

    // The handler of the layer's mask's change notification (main thread).
    void maskChanged(const vx::Notification& notification);
    // Image-processing queue: one kVXLayerDidChangeStateNotification for every
    // burst of changes before the main thread runs.
    void scheduleDidChangeNotification();

    // Image-processing queue. Drops every kept output of both chains and the
    // full chain's inputs; the thumbnail chain keeps its inputs.
    void resetCache();
    // Image-processing queue, before every render: drops the outputs made stale
    // since the last render and sets the position whose output the render keeps.
    void prepareForProcess();
    // Image-processing queue: progress units of the effects that will run.
    std::int64_t estimatedWorkForImage(const std::shared_ptr<VXImage>& image);
    // Image-processing queue. image: the output, null when the layer has no
    // input. thumbnail (may be null): filled only by a render through the
    // caches (kRenderThroughCaches); left untouched otherwise.
    // kRenderWithoutCachesOnce may answer the input itself, run in place,
    // when nothing but this layer holds it.
    void getOutputImage(std::shared_ptr<VXImage>& image, std::shared_ptr<VXImage>* thumbnail);
    void processImageUsingCache(std::shared_ptr<VXImage>* image, std::shared_ptr<VXImage>* thumbnail);
    // A copy of the input run through every effect that has to run, in place;
    // no kept output is read or written. Null without input.
    std::shared_ptr<VXImage> processImageNoCache();

    // Cache state, read on the image-processing queue (or once it is idle).
    std::shared_ptr<const EffectSet> invalidatedEffects() const { return invalidatedEffects_.load(); }
    std::int64_t lastChangedGroupIndex() const { return lastChangedGroupIndex_; }
    std::int64_t lastChangedEffectIndex() const { return lastChangedEffectIndex_; }
    std::int64_t cacheGroupIndex() const { return cacheGroupIndex_; }
    std::int64_t cacheEffectIndex() const { return cacheEffectIndex_; }
    bool changeNotificationPending() const { return changeNotificationPending_.load(); }

    // --- Archive and copy ---

    std::string className() const override { return "VXLayer"; }
    std::vector<std::string> classHierarchy() const override { return {"VXLayer", "VXChild"}; }
    // "_groups", "_mask" (when there is one), "_originalSize", "_name",
    // "_enabled", "_useOriginalSource", "_blendMode".
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    // Missing "_enabled" reads YES, "_useOriginalSource" NO, "_blendMode" 0.
    // The blend mode is set without undo or notification. Refuses a chain that
    // does not end in a VXFinalGroup holding a VXFinalEffect, and a blend mode
    // outside 0 to 20.
    static vx::Result<std::shared_ptr<VXLayer>> initWithCoder(vx::KeyedUnarchiver& coder);
    // Encode and decode: fresh caches, no parent, values merged into fresh
    // defaults. Null (logged) when the layer cannot be archived.
    std::shared_ptr<VXLayer> copyWithZone() const;

    static void registerArchiveClasses(vx::ClassRegistry& registry);

private:
    // processImageNoCache; with once (the full-size render, which drops its
    // inputs afterwards), an input that only the preprocessor holds is worked
    // on in place instead of copied, and scratch images are made only when an
    // effect that runs reads them.
    std::shared_ptr<VXImage> renderWithoutCache(bool once);

    std::shared_ptr<VXLayer> self() const;
    std::int64_t positionOfGroup(const VXGroup* group) const;
    std::shared_ptr<VXGroup> lastGroup() const;
    std::shared_ptr<VXGroup> firstFinalGroup() const;
    std::vector<std::shared_ptr<VXEffect>> finalEffects() const;
    void applyBlendModeToFinalEffects(std::int32_t blendMode) const;
    void observeMask(const std::shared_ptr<VXMask>& mask);
    void giveMaskToPreprocessors(const std::shared_ptr<VXMask>& mask);

    // Queue-side bodies of the change road.
    void effectDidChangeOnQueue(const std::shared_ptr<VXGroup>& group, std::int64_t index);
    void groupDidToggleOnQueue(const std::shared_ptr<VXGroup>& group, bool enabled);
    void invalidate(const std::vector<std::shared_ptr<VXEffect>>& effects);
    void invalidateGroupsAfter(std::int64_t groupIndex, std::vector<std::shared_ptr<VXEffect>>& into) const;
    void reportToOwner(const vx::Dictionary* info);
    void giveBack(std::shared_ptr<VXEffect> effect, std::shared_ptr<VXEffect> thumbEffect);
    // The end of a render through the caches: the kept outputs below the keep position go back.
    void dropOutputsBelowKeepPosition();

    static std::uint64_t nextSerialNumber();
    const std::uint64_t serialNumber_ = nextSerialNumber();

    GroupList groups_;
    mutable std::once_flag thumbnailOnce_;
    mutable GroupList thumbnailGroups_;
    std::unique_ptr<VXPreprocessor> imagePreprocessor_;
    std::unique_ptr<VXPreprocessor> thumbPreprocessor_;

    std::atomic<double> originalWidth_{0};
    std::atomic<double> originalHeight_{0};
    std::atomic<std::shared_ptr<const vx::Rect>> lastChangedRect_;
    std::atomic<std::shared_ptr<VXMask>> mask_;
    std::atomic<bool> firstLayerMaskPending_{false};
    vx::ObserverToken maskObservation_;

    // Image-processing queue only.
    std::int64_t lastChangedEffectIndex_ = 0;
    std::int64_t lastChangedGroupIndex_ = 0;
    std::int64_t cacheEffectIndex_ = 0;
    std::int64_t cacheGroupIndex_ = 0;
    CamData camData_{};

    // Replaced whole on the image-processing queue.
    std::atomic<std::shared_ptr<const EffectSet>> invalidatedEffects_;
    std::atomic<std::shared_ptr<VXEffect>> lastChangedEffect_;
    std::atomic<bool> changeNotificationPending_{false};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> useOriginalSource_{false};
    std::atomic<CachePolicy> cachePolicy_{kRenderThroughCaches};
    std::atomic<std::int32_t> blendMode_{0};
    std::atomic<std::shared_ptr<const std::string>> name_;
};
