// Screens of the presets: the presets tab (shipped groups with the active
// preset's tall row, and the user's presets) and the preset grid strip with
// thumbnails rendered by the engine on the test photo.
#include "effects/VXEffectCatalogue.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXPreset.h"
#include "platform/FaceDetector.h"
#include "platform/MainQueue.h"
#include "tools/screens/ScreenImages.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/panels/presets/VXPresetCellController.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/panels/presets/VXPresetsController.h"
#include "ui/toolkit/VXCellView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

using vx::screens::ScreenRegistry;

namespace {

// Grain of about 12 grey levels, the noise of a small sensor at a high ISO
// speed, so that the grid shows what each preset makes of it.
QImage withGrain(QImage image) {
    // The fixed seed repeats the same grain on every run with the same standard library, so
    // pictures can be compared. The 12 in the next line is a separate number, the standard
    // deviation.
    std::mt19937 random(12);
    std::normal_distribution<float> grain(0.f, 12.f);
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb holds only for 32-bit formats, so the caller converts first.
        // Writing through scanLine detaches this copy from any image that shares its pixels.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Each channel draws its own number, which makes the grain coloured. The clamp keeps
            // sums in a byte: 250 plus 12 gives 262 and is stored as 255.
            auto channel = [&](int v) { return std::clamp(int(std::lround(float(v) + grain(random))), 0, 255); };
            line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
    return image;
}

// Uses the test photo when the build names a data folder and the file loads; otherwise it paints a
// simple scene of 600 by 400.
QImage presetsPhoto(bool grainy = false) {
#ifdef QUENARA_TESTDATA
    QImage photo(QStringLiteral(QUENARA_TESTDATA "/astronaut.png"));
    if (!photo.isNull()) {
        // Gives withGrain the 32-bit pixels it relies on, whatever format the file was stored in.
        photo = photo.convertToFormat(QImage::Format_RGB32);
        return grainy ? withGrain(photo) : photo;
    }
#endif
    QImage image(600, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(200, 170, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(230, 200, 170));
    p.setPen(Qt::NoPen);
    // The last two numbers are radii, so the ellipse spans x 210 to 390 and y 70 to 290.
    p.drawEllipse(QPointF(300, 180), 90, 110);
    return image;
}

// Reports no faces for any image, so the screens do not depend on a real detector or its results.
class NoFaces final : public vx::FaceDetector {
public:
    std::vector<vx::Rect> detectFaces(const float*, std::size_t, std::size_t) override { return {}; }
};

// A stand-in group header for the gallery: the group's name on the panel's grey.
class GalleryGroupHeader final : public vx::ui::VXCellView {
public:
    explicit GalleryGroupHeader(const QString& title) {
        // The height must agree with the 24 that PresetsTabScreen passes along with the header
        // factory.
        resize(260, 24);
        auto* label = new QLabel(title.toUpper(), this);
        label->setGeometry(12, 0, 240, 24);
        label->setStyleSheet("color: rgb(121, 121, 121); font-size: 10px; font-weight: bold;");
    }
};

// The shipped presets, user presets in a folder of the screen's own, and a
// document whose layer is active: what the presets panels are shown with.
class PresetsWorld {
public:
    explicit PresetsWorld(bool grainyPhoto = false) {
        // A function's static is initialized once per process, so the classes are registered a
        // single time however many worlds are built.
        static const bool once = [] {
            registerEngineClasses();
            VXEffectCatalogue::registerClasses();
            return true;
        }();
        (void)once;
        // User presets go into a temporary directory that is removed with this object, which keeps
        // the gallery's presets apart from a user's own.
        const std::filesystem::path userRoot = folder_.filePath("user").toStdString();
        manager = std::make_unique<VXPresetManager>(VXPresetManager::pathForGroupsOfType(VXPresetManager::kBuiltInGroups),
                                                    userRoot.string());
        controller = VXLayerController::create();
        // Set before the image, so that any detection the new image starts already finds this
        // detector.
        controller->setFaceDetector(std::make_shared<NoFaces>());
        controller->setImage(vx::screens::vxImageFromQImage(presetsPhoto(grainyPhoto)));
        // The coordinator is shared by the process, so a layer or preset left active by an earlier
        // screen is cleared before this one's layer goes in.
        VXLayerCoordinator::reset();
        VXLayerCoordinator::activateLayer(controller->layers().front());
        for (const auto& g : manager->customPresetGroups())
            if (g->name() == kVXUserPresetsFolderName) {
                // Despite its name this is normally filled: the loop does not stop at a match, so
                // the last shipped group that has presets supplies the parameters of its first
                // one. Empty groups are skipped because front() needs an element. Both user
                // presets below get these same values and differ only in name.
                VXPresetParameterMap none;
                for (const auto& shipped : manager->currentDefaultPresetsGroups())
                    if (!shipped->presets().empty()) none = *shipped->presets().front()->parameters();
                g->createPresetWithName("My evening look", none);
                g->createPresetWithName("Grainy street", none);
            }
        vx::MainQueue::runUntilIdle();
    }
    // Lets go of the active layer, so that the next screen does not start with one from this
    // document.
    ~PresetsWorld() { VXLayerCoordinator::reset(); }

    std::unique_ptr<VXPresetManager> manager;
    std::shared_ptr<VXLayerController> controller;

private:
    QTemporaryDir folder_;
};

class PresetsTabScreen final : public QWidget {
public:
    explicit PresetsTabScreen(int category) {
        // The factory belongs to the class and not to one panel, so it is set before the panel is
        // built.
        vx::ui::VXPresetsController::setGroupHeaderFactory(
            [](vx::ui::VXPresetsController&, const std::shared_ptr<VXPresetGroup>& g) {
                return new GalleryGroupHeader(QString::fromStdString(g->displayName()));
            },
            24);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Qt's parent owns the panel, which gets only a bare pointer to the manager held by
        // world_.
        panel_ = new vx::ui::VXPresetsController(world_.manager.get(), this);
        layout->addWidget(panel_);
        resize(260, 620);
        panel_->setCategory(category);
        // The first preset shown becomes the active one: its row is tall.
        std::shared_ptr<VXPreset> first;
        panel_->enumeratePresets([&](const std::shared_ptr<VXPreset>& p, bool& stop) {
            // In category 0 the search goes on to the first name containing "Medium"; in any other
            // category the first preset is taken whatever it is called.
            if (p->name().find("Medium") != std::string::npos || category != 0) {
                first = p;
                stop = true;
            }
        });
        // If the search finds nothing, no preset is activated and the tab shows without a tall
        // row.
        if (first) VXLayerCoordinator::activatePreset(first);
        // Delivers the updates that the activation queued, so they are in place before the screen
        // is grabbed.
        vx::MainQueue::runUntilIdle();
    }
    // Clears the shared factory, or panels made later would still get the gallery's headers.
    ~PresetsTabScreen() override { vx::ui::VXPresetsController::setGroupHeaderFactory(nullptr, 24); }

private:
    PresetsWorld world_;
    vx::ui::VXPresetsController* panel_ = nullptr;
};

class PresetGridScreen final : public QWidget {
public:
    explicit PresetGridScreen(bool grainyPhoto = false) : world_(grainyPhoto) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        grid_ = new vx::ui::VXPresetCollectionController(world_.manager.get(), this);
        layout->addWidget(grid_);
        resize(760, vx::ui::VXPresetCollectionController::kStripHeight);
        // Collects the presets of all groups that are not RAW into one flat list, in group order.
        std::vector<std::shared_ptr<VXPreset>> shown;
        for (const auto& g : world_.manager->defaultPresetGroups())
            if (!g->isRAW())
                for (const auto& p : g->presets()) shown.push_back(p);
        grid_->setVisiblePresets(shown);
        grid_->setLayerController(world_.controller);
        // Indices start at 0, so this selects the second preset of the list.
        grid_->setSelectedIndex(1);
        grid_->refreshThumbnails();
        // The thumbnails render on the engine's queue: wait for them here.
        QElapsedTimer t;
        t.start();
        // One missing thumbnail is enough to go on waiting. A grid without items counts as done at
        // once.
        auto done = [&] {
            for (auto* item : grid_->items())
                if (item->thumbnail().isNull()) return false;
            return true;
        };
        // The limit of 60 seconds keeps a render that never arrives from hanging the gallery; the
        // screen then shows the thumbnails it has.
        while (!done() && t.elapsed() < 60000) {
            // Both queues need turning: Qt's events here, for up to 10 ms, and the engine's own
            // main queue in the next line.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            vx::MainQueue::runUntilIdle();
        }
    }

private:
    PresetsWorld world_;
    vx::ui::VXPresetCollectionController* grid_ = nullptr;
};

class EmptyGridScreen final : public QWidget {
public:
    EmptyGridScreen() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Gets no layer controller, unlike PresetGridScreen, as an empty grid has no thumbnails to
        // render.
        auto* grid = new vx::ui::VXPresetCollectionController(world_.manager.get(), this);
        layout->addWidget(grid);
        grid->setPresetGroupIndex(world_.manager->favoritePresetsGroupIndex());
        // The empty list is set outright, after the favourites group is chosen, so the strip has
        // nothing to show but its empty state.
        grid->setVisiblePresets({});
        resize(760, vx::ui::VXPresetCollectionController::kStripHeight);
    }

private:
    PresetsWorld world_;
};

// The number is the panel's category: 0 for the shipped presets here, 2 for the user's in the next
// screen.
static ScreenRegistry::Add presetsDefault("presets-tab-default", [] { return std::make_unique<PresetsTabScreen>(0); });
static ScreenRegistry::Add presetsCustom("presets-tab-custom", [] { return std::make_unique<PresetsTabScreen>(2); });
static ScreenRegistry::Add presetGrid("preset-grid", [] { return std::make_unique<PresetGridScreen>(); });
static ScreenRegistry::Add presetGridGrainy("preset-grid-grainy-photo",
                                             [] { return std::make_unique<PresetGridScreen>(true); });
static ScreenRegistry::Add presetGridEmpty("preset-grid-empty-favorites", [] { return std::make_unique<EmptyGridScreen>(); });

}  // namespace
