#pragma once
// A photograph rendered full size through a layer stack of the real catalogue
// with a preset's parameters applied, as the editor renders an export: the
// stack is the standard one, or the RAW one for a camera RAW photograph.

#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXPreset.h"
#include "platform/FaceDetector.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace preset_render {

inline void registerCatalogue() {
    static const bool once = [] {
        registerEngineClasses();
        VXEffectCatalogue::registerClasses();
        return true;
    }();
    (void)once;
}

// ARGB with alpha 1 from RGB (three floats a pixel).
inline std::shared_ptr<VXImage> imageFromRGB(const std::vector<float>& rgb, int width, int height) {
    auto image = std::make_shared<VXImage>(std::uint64_t(width), std::uint64_t(height));
    float* p = image->data();
    for (std::size_t k = 0, n = std::size_t(width) * height; k < n; ++k) {
        p[4 * k] = 1.0f;
        for (int c = 0; c < 3; ++c) p[4 * k + 1 + c] = rgb[3 * k + c];
    }
    return image;
}

inline std::vector<float> rgbFromImage(const VXImage& image) {
    const std::size_t n = std::size_t(image.imageWidth()) * image.imageHeight();
    std::vector<float> rgb(3 * n);
    const float* p = image.data();
    for (std::size_t k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) rgb[3 * k + c] = p[4 * k + 1 + c];
    return rgb;
}

// The full-size output of a one-layer stack made for the photograph (RAW when
// its camera record says so) with the parameters applied (every preset-able
// parameter they do not list back at its default); null when nothing rendered.
// The face a controller looks for only places the preset previews; a render
// need not pay for the search.
class NoFaces : public vx::FaceDetector {
public:
    std::vector<vx::Rect> detectFaces(const float*, std::size_t, std::size_t) override { return {}; }
};

inline std::shared_ptr<VXImage> render(const std::shared_ptr<VXImage>& photograph,
                                       const VXPresetParameterMap& parameters) {
    registerCatalogue();
    auto controller = VXLayerController::create();
    controller->setFaceDetector(std::make_shared<NoFaces>());
    controller->setImage(photograph);
    runSynchronouslyOnImageProcessingQueue([&] { controller->layers().front()->activateParameters(&parameters); });
    vx::MainQueue::runUntilIdle();
    std::shared_ptr<VXImage> output;
    if (!controller->getFullsizeOutputImage(output, nullptr)) output.reset();
    vx::MainQueue::runUntilIdle();
    return output;
}

// The parameters as the program hands them to the photograph: a preset of the
// kind (RAW or not) VXPresetManager::isRawPhoto chooses for it carries its
// noise reduction under that kind's group. When the choice is the stack's, the
// map is unchanged; when it is not, the values move to a group the
// photograph's layer does not have and change nothing, so a fault of the
// choice shows as a setting that does not clean.
inline VXPresetParameterMap asTheProgramChooses(const VXImage& photograph, VXPresetParameterMap parameters) {
    static const std::string standard = "VXDenoiseGroup", raw = "VXRawDenoiseGroup";
    const bool chosenRaw = VXPresetManager::isRawPhoto(photograph);
    const std::string& chosen = chosenRaw ? raw : standard;
    const std::string& other = chosenRaw ? standard : raw;
    if (auto found = parameters.find(other); found != parameters.end()) {
        auto values = std::move(found->second);
        parameters.erase(found);
        parameters[chosen] = std::move(values);
    }
    return parameters;
}

// A shipped preset by name: "Group/Preset", or a bare preset name looked up in
// the built-in groups whose RAW flag is `raw` first, then in the others.
inline std::shared_ptr<VXPreset> shippedPreset(const std::string& name, bool raw) {
    registerCatalogue();
    namespace fs = std::filesystem;
    const fs::path root = VXPresetManager::pathForGroupsOfType(VXPresetManager::kBuiltInGroups);
    std::vector<std::shared_ptr<VXPresetGroup>> groups;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return nullptr;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders)
        if (auto group = VXPresetGroup::initWithPath(folder.string())) groups.push_back(group);
    const auto slash = name.find('/');
    if (slash != std::string::npos) {
        for (const auto& group : groups)
            if (group->name() == name.substr(0, slash)) return group->preseetWithName(name.substr(slash + 1));
        return nullptr;
    }
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& group : groups)
            if ((group->isRAW() == raw) == (pass == 0))
                if (auto preset = group->preseetWithName(name)) return preset;
    return nullptr;
}

}  // namespace preset_render
