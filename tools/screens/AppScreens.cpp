// Screens of the application shell: the open window with recent files.
#include "app/VXSOpenWindow.h"
#include "tools/screens/ScreenRegistry.h"

#ifdef QUENARA_SCREENS_DNG
#include "support/DngWriter.h"
#endif

using vx::screens::ScreenRegistry;

namespace {

static ScreenRegistry::Add openWindow("app-open-window", [] {
    return std::make_unique<VXSOpenWindow>(std::vector<std::string>{
        "/home/ana/Pictures/2024/Harbour at dusk.jpg", "/home/ana/Pictures/2024/Concert, ISO 6400.NEF",
        "/home/ana/Projects/Night market.vxq", "/home/ana/Pictures/scan-0042.tif"});
});

static ScreenRegistry::Add emptyOpenWindow("app-open-window-first-launch",
                                           [] { return std::make_unique<VXSOpenWindow>(std::vector<std::string>{}); });

}  // namespace

#include "app/VXDocument.h"
#include "app/window/VXMainWindowController.h"
#include "bench/NoiseModel.h"
#include "tools/screens/ScreenImages.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// The main window's shell with its empty slots (canvas, side panel, info
// bar), held inside a plain widget that owns its controller; the screens with
// a photograph open one in it.
class MainWindowShell : public QWidget {
public:
    MainWindowShell() : controller_(std::make_unique<VXMainWindowController>(nullptr)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QMainWindow* window = controller_->window();
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        resize(1100, 700);
    }
    ~MainWindowShell() override {
        if (document_) controller_->setDocument(nullptr);
    }

protected:
    // Shows the window with the photograph at path, once it has loaded.
    void openPhoto(const std::string& path) {
        document_ = VXDocument::create();
        document_->setURL(path);
        show();
        controller_->setDocument(document_);
        QDeadlineTimer deadline(30000);
        while (!controller_->zoomSegmentedControl()->canChangeIndex() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static void settle(int milliseconds) {
        QDeadlineTimer settle(milliseconds);
        while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir folder_;
    std::unique_ptr<VXMainWindowController> controller_;

private:
    std::shared_ptr<VXDocument> document_;
};

static ScreenRegistry::Add mainWindowShell("app-main-window-shell", [] { return std::make_unique<MainWindowShell>(); });

// The window with a photograph open: under the curtain at 200 %, the zoom
// selector on its segment, the info bar with the shooting data and the
// preview-mode selector, and the navigator shown.
// With raw set, the same picture as a camera RAW file (a synthetic DNG), so
// its preview can be held against an export of it; with fit set, the whole
// photograph under the curtain, so both halves can be compared.
class MainWindowWithPhoto final : public MainWindowShell {
public:
    explicit MainWindowWithPhoto(bool raw = false, bool fit = false) {
        const QImage photo = vx::screens::screenPhoto();
        QString path = folder_.filePath("coffee.jpg");
        photo.save(path, "JPEG", 92);
#ifdef QUENARA_SCREENS_DNG
        if (raw) {
            const QString png = folder_.filePath("coffee.png");
            photo.save(png, "PNG");
            auto linear = vx::test::loadLinearPhoto(png.toStdString());
            path = folder_.filePath("coffee.dng");
            if (!linear || !vx::test::writeDng(path.toStdString(), *linear, vx::test::DngSpec())) return;
        }
#else
        (void)raw;
#endif
        openPhoto(path.toStdString());
        if (fit)
            controller_->fitToScreen();
        else
            controller_->setZoomPreviewVisible(true);
        settle(fit ? 4000 : 1500);
    }
};

static ScreenRegistry::Add mainWindowPhoto("app-main-window-photo", [] { return std::make_unique<MainWindowWithPhoto>(); });
#ifdef QUENARA_SCREENS_DNG
static ScreenRegistry::Add mainWindowRaw("app-main-window-raw", [] { return std::make_unique<MainWindowWithPhoto>(true); });
static ScreenRegistry::Add mainWindowRawFit("app-main-window-raw-fit",
                                            [] { return std::make_unique<MainWindowWithPhoto>(true, true); });
#endif

#ifdef QUENARA_TESTDATA
// A grainy photograph as people bring it: the astronaut developed from a
// camera's RAW data without noise reduction, with the camera's ISO speed and
// maker in its EXIF, opened in the window with the preset proposed for it and
// shown under the curtain at 100 %: the original on one side, the proposed
// preset's result on the other.
class MainWindowWithNoisyPhoto final : public MainWindowShell {
public:
    MainWindowWithNoisyPhoto(std::size_t sensorIndex, double iso) {
        auto clean = noise_model::readRGB(QUENARA_TESTDATA "/astronaut.png");
        if (!clean) return;
        const noise_model::Sensor& sensor = noise_model::sensors()[sensorIndex];
        const std::string path = folder_.filePath("grainy.jpg").toStdString();
        if (!noise_model::writeJpeg(noise_model::developedFile(*clean, sensor, iso, 5, false), path, 95, iso,
                                    sensor.apple ? "Apple" : "Camera", "4:4:4"))
            return;
        openPhoto(path);
        // The window zooms to 200 % once the photo has loaded; 100 % after that.
        settle(2000);
        controller_->setZoomState(VXMainWindowController::kZoom100);
        // The canvas asks for its render a second after it settles; the noise
        // reduction of the whole photograph then takes a few seconds.
        settle(12000);
    }
};

static ScreenRegistry::Add noisyFullFrame("app-noisy-photo-full-frame-iso12800",
                                          [] { return std::make_unique<MainWindowWithNoisyPhoto>(0, 12800); });
static ScreenRegistry::Add noisyPhone("app-noisy-photo-phone-iso800",
                                      [] { return std::make_unique<MainWindowWithNoisyPhoto>(3, 800); });
#endif

}  // namespace
