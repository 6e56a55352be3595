// Renders of the test photographs through the whole road, compared with the
// renders recorded in render_references.txt: the standard and the RAW stack
// with shipped ISO presets, a half-opaque first layer, a look on a second
// layer, previews (first, and again after a slider moved, which runs on the
// kept outputs and recycled buffers), the full-size render and the export
// bitmaps. Work on buffers, copies and threads must leave every byte alone.
//
// A change that is meant to alter renders records the table again:
//   QUENARA_WRITE_RENDER_REFERENCES=1 build/tests/test_effects --gtest_filter='RenderIdentity*'

#include "EffectTestSupport.h"

#include "effects/presets/VXPresetGroup.h"
#include "engine/VXGroup.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/MainQueue.h"
#include "support/DngWriter.h"
#include "support/MainQueuePump.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace effect_test;

const fs::path kReferences = fs::path(QUENARA_SOURCE_DIR) / "tests" / "effects" / "render_references.txt";
const fs::path kShipped = fs::path(QUENARA_SOURCE_DIR) / "resources" / "Presets TEVO";

bool recording() { return std::getenv("QUENARA_WRITE_RENDER_REFERENCES") != nullptr; }

// FNV-1a over the colour lanes; alpha carries nothing between effects.
std::string digest(const VXImage* image) {
    if (!image || !image->data()) return "none";
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    const std::uint64_t size[2] = {image->imageWidth(), image->imageHeight()};
    add(size, sizeof size);
    const std::size_t n = std::size_t(image->imageWidth() * image->imageHeight());
    for (std::size_t i = 0; i < n; ++i) add(image->data() + 4 * i + 1, 12);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string digest(const vx::Bitmap* bitmap) {
    if (!bitmap || !bitmap->data) return "none";
    std::uint64_t h = 1469598103934665603ull;
    const std::size_t n = bitmap->bytesPerRow * bitmap->height;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ bitmap->data.get()[i]) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::map<std::string, std::string> readReferences() {
    std::map<std::string, std::string> table;
    std::ifstream in(kReferences);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.rfind(' ');
        if (space != std::string::npos) table[line.substr(0, space)] = line.substr(space + 1);
    }
    return table;
}

// The coffee cup at 300 x 200, decoded as the editor decodes it.
std::shared_ptr<VXImage> standardPhoto() {
    auto photo = VXImage::imageWithURL(QUENARA_TESTDATA "/coffee.png");
    if (!photo) return nullptr;
    return photo->VXImageFromRect(vx::Rect(0, 0, 600, 400), vx::Size(300, 200), true, true);
}

// A noisy camera file of a cut of the astronaut at ISO 3200.
std::shared_ptr<VXImage> rawPhoto() {
    auto photo = vx::test::loadLinearPhoto(QUENARA_TESTDATA "/astronaut.png");
    if (!photo.ok()) return nullptr;
    vx::test::LinearImage scene = vx::test::LinearImage::filled(160, 120, {0, 0, 0});
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            for (int c = 0; c < 3; ++c) scene.pixel(x, y)[c] = photo->pixel(x + 140, y + 60)[c];
    vx::test::DngSpec spec;
    spec.iso = 3200;
    spec.noise = vx::test::SensorNoise{2.0, 4.0, 7};
    auto bytes = vx::test::dngBytes(scene, spec);
    if (!bytes.ok()) return nullptr;
    return VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes->begin(), bytes->end()));
}

std::shared_ptr<VXPreset> shippedPreset(const std::string& group, const std::string& name) {
    auto folder = VXPresetGroup::initWithPath((kShipped / group).string());
    if (!folder) return nullptr;
    for (const auto& preset : folder->presets())
        if (preset->name() == name) return preset;
    return nullptr;
}

// The first adjustable slider of the layer's noise-reduction group.
std::shared_ptr<VXParameter> noiseSlider(const VXLayer& layer) {
    for (const auto& group : layer.groups()) {
        if (group->className().find("Denoise") == std::string::npos) continue;
        for (const auto& p : group->parameters())
            if (p->canBeAddedToPreset() && p->maxValue() > p->minValue()) return p;
    }
    return nullptr;
}

struct Stack {
    const char* name;
    bool raw;
    const char* preset;       // in "Default" or "Default RAW"
    float firstOpacity;       // of the first layer
    const char* secondLook;   // a look of "Presets" on a second layer, or none
};

class RenderIdentityTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        VXLayerCoordinator::reset();
        if (!recording()) references = readReferences();
    }
    void TearDown() override {
        VXLayerCoordinator::reset();
        if (recording()) {
            auto table = readReferences();
            for (const auto& [k, v] : recorded) table[k] = v;
            std::ofstream out(kReferences);
            for (const auto& [k, v] : table) out << k << ' ' << v << '\n';
        }
    }

    void check(const std::string& key, const std::string& value) {
        if (recording()) {
            recorded[key] = value;
            return;
        }
        auto it = references.find(key);
        ASSERT_NE(it, references.end()) << key << " has no recorded render";
        EXPECT_EQ(it->second, value) << key;
    }

    std::shared_ptr<VXImage> preview(VXLayerController& controller, vx::test::MainQueuePump& pump,
                                     std::shared_ptr<VXImage>* thumbnail) {
        bool answered = false;
        std::shared_ptr<VXImage> image;
        controller.getOutputImages([&](std::shared_ptr<VXImage> i, std::shared_ptr<VXImage> t) {
            image = std::move(i);
            if (thumbnail) *thumbnail = std::move(t);
            answered = true;
        });
        EXPECT_TRUE(pump.runUntil([&] { return answered; }, std::chrono::minutes(5)));
        return image;
    }

    void renderStack(const Stack& stack, const std::shared_ptr<VXImage>& photo) {
        vx::test::MainQueuePump pump;
        const std::string name = stack.name;
        auto controller = VXLayerController::create();
        controller->setFindsFaces(false);
        controller->setImage(photo);
        auto first = controller->layers().front();
        auto preset = shippedPreset(stack.raw ? "Default RAW" : "Default", stack.preset);
        ASSERT_TRUE(preset) << stack.preset;
        first->activateParameters(preset->parameters().get());
        if (stack.firstOpacity < 1.0f) first->setOpacity(stack.firstOpacity, false);
        auto active = first;
        if (stack.secondLook) {
            auto look = shippedPreset("Presets", stack.secondLook);
            ASSERT_TRUE(look) << stack.secondLook;
            active = controller->addLayerAboveLayer(first);
            ASSERT_TRUE(active);
            active->activateParameters(look->parameters().get());
        }
        VXLayerCoordinator::activateLayer(active);
        pump.runUntil([] { return true; });
        const vx::Size size = photo->size();
        controller->setProcessRect(vx::Rect(0, 0, size.width, size.height),
                                   vx::Size(std::floor(size.width * 0.75), std::floor(size.height * 0.75)));

        std::shared_ptr<VXImage> thumbnail;
        auto image = preview(*controller, pump, &thumbnail);
        ASSERT_TRUE(image) << name;
        check(name + " preview", digest(image.get()));
        check(name + " preview thumbnail", digest(thumbnail.get()));

        if (auto slider = noiseSlider(*active)) {
            slider->setValue(slider->minValue() + 0.3f * (slider->maxValue() - slider->minValue()));
            pump.runUntil([] { return true; });
            image = preview(*controller, pump, &thumbnail);
            check(name + " preview after a slider", digest(image.get()));
            check(name + " preview thumbnail after a slider", digest(thumbnail.get()));
        }

        std::shared_ptr<VXImage> full;
        vx::Error error;
        ASSERT_TRUE(controller->getFullsizeOutputImage(full, &error)) << error.localizedDescription();
        check(name + " full size", digest(full.get()));
        // A second full-size render of the same stack, on the source the first one left.
        std::shared_ptr<VXImage> again;
        ASSERT_TRUE(controller->getFullsizeOutputImage(again, &error));
        check(name + " full size again", digest(again.get()));
        again.reset();

        // The exports as the batch makes them: the render in display mode, cut, converted.
        full->convertToPreviewMode();
        auto cut = full->VXImageFromRect(vx::Rect(0, 0, size.width, size.height), size, true, true);
        ASSERT_TRUE(cut);
        check(name + " cut", digest(cut.get()));
        struct Export {
            std::int32_t space;
            std::int64_t depth;
        };
        for (const Export e : {Export{1, 8}, Export{2, 16}, Export{3, 8}, Export{0, 16}}) {
            cut->setColorSpaceType(VXExportColorSpace(e.space));
            cut->setExportDepth(e.depth);
            auto bitmap = cut->exportBitmap();
            check(name + " export space " + std::to_string(e.space) + " depth " + std::to_string(e.depth),
                  digest(bitmap.get()));
        }
        // The controller's preview road works on after the full-size render.
        image = preview(*controller, pump, nullptr);
        check(name + " preview after the full size", digest(image.get()));
    }

    std::map<std::string, std::string> references;
    std::map<std::string, std::string> recorded;
};

TEST_F(RenderIdentityTest, StandardStacksRenderAsRecorded) {
    const Stack stacks[] = {
        {"standard high", false, "ISO 3200", 1.0f, nullptr},
        {"standard extreme half opaque", false, "ISO 12800", 0.5f, nullptr},
        {"standard medium with landscape", false, "ISO 800", 1.0f, "Landscape"},
    };
    for (const auto& stack : stacks) {
        auto photo = standardPhoto();
        ASSERT_TRUE(photo);
        renderStack(stack, photo);
    }
}

TEST_F(RenderIdentityTest, RawStacksRenderAsRecorded) {
    const Stack stacks[] = {
        {"raw high", true, "ISO 3200", 1.0f, nullptr},
        {"raw extreme half opaque", true, "ISO 12800", 0.5f, nullptr},
        {"raw medium with portrait", true, "ISO 800", 1.0f, "Portrait"},
    };
    for (const auto& stack : stacks) {
        // Each stack on a freshly decoded file: a full-size render leaves the source it ran on.
        auto photo = rawPhoto();
        ASSERT_TRUE(photo);
        ASSERT_TRUE(photo->isRawImage());
        renderStack(stack, photo);
    }
}

}  // namespace
