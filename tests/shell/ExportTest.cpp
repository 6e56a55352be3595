// Export and printing: the document's export image and its cache, the export
// options, the written files checked by independent tools (oiiotool and
// exiftool), the failure paths, and printing to PDF.
#include "app/VXDocument.h"
#include "app/VXProgramInfo.h"
#include "app/VXQtDialogService.h"
#include "app/export/VXExportCommands.h"
#include "app/export/VXExportImageCache.h"
#include "app/export/VXExportOptionsView.h"
#include "app/export/VXExportRenderer.h"
#include "app/export/VXPrintOperation.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/ScriptedExportDialogs.h"
#include "support/FullDisk.h"
#include "support/ImageFixtures.h"
#include "support/WaitLimit.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/windows/VXDialogService.h"
#include "ui/toolkit/windows/VXSavePanel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QPrinter>
#include <QSlider>
#include <QStackedWidget>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The condition is tested before the deadline, so one that already holds returns true without
// running an event, and one that comes true in the last round still counts. A timeout returns
// false and reports nothing, so the caller has to wrap the call in an expectation when the wait
// itself must succeed.
template <class Done>
bool pumpUntil(Done done, int milliseconds = vx::test::kWaitLimitMs) {
    // The limit is stretched by the sanitizer factor here, so callers pass plain milliseconds, as
    // the 2000 in the save panel test.
    QDeadlineTimer deadline(milliseconds * vx::test::kSanitizerSlowdown);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Answers that arrive through the main event loop are delivered inside this call. The 10
        // ms cap brings control back to the condition and the deadline even when events keep
        // coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Fresh settings and scripted panels for each test.
class ExportTest : public ::testing::Test {
protected:
    // The in-memory store starts empty, so an export type remembered by one test can't choose the
    // format in the next. The service that was shared before is kept for TearDown to put back.
    void SetUp() override {
        vx::UserDefaults::setStandard(std::make_shared<vx::InMemoryUserDefaults>());
        dialogs_ = std::make_shared<ScriptedExportDialogs>();
        previous_ = VXDialogService::setShared(dialogs_);
    }
    // The document is closed while the scripted dialogs are still the shared service. It can be
    // null here: some tests never load one, and one test resets it itself.
    void TearDown() override {
        if (document_) document_->close();
        VXDialogService::setShared(previous_);
    }

    // A small photograph with camera data, loaded into a document.
    std::shared_ptr<VXDocument> loadPhoto(int width = 48, int height = 32) {
        // The name matters to later tests: "Harbour" is what the panel derives its proposals from,
        // and the file sits in the folder the panel is expected to open in.
        const std::string photo = folder_ / "Harbour.jpg";
        // The pattern varies with x, y and channel, so shifted, turned or swapped samples give
        // different values: pixel (10, 4) in channel 1 is 50 + 12 + 60 = 122. The checks are
        // EXPECT because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(fixtures::writeImage(
            photo, width, height, 3, OIIO::TypeDesc::UINT8,
            [](int x, int y, int c) { return double((x * 5 + y * 3 + c * 60) % 256); },
            [](OIIO::ImageSpec& spec) {
                // These values come back through exiftool after an export: 1/250 s reads as 0.004
                // and the sensitivity as 800. Software is the exception: the written file must
                // name this program instead of the camera's firmware.
                spec.attribute("Make", "Quayside");
                spec.attribute("Model", "QX-100");
                spec.attribute("Software", "QX-100 Firmware 2.1");
                spec.attribute("ExposureTime", 1.0f / 250.0f);
                spec.attribute("FNumber", 2.8f);
                spec.attribute("Exif:PhotographicSensitivity", 800);
                // Degrees, minutes and seconds: 51 + 30/60 + 0/3600 is the 51.5 that the export
                // test reads back.
                const float latitude[3] = {51, 30, 0};
                spec.attribute("GPS:Latitude", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 3), latitude);
                spec.attribute("GPS:LatitudeRef", "N");
            }));
        document_ = VXDocument::create();
        document_->setURL(photo);
        // A failed load calls back with a null image and leaves this false, so failure shows as a
        // timed-out wait. The wait must stay in this function, because the callback writes to a
        // local.
        bool loaded = false;
        document_->load([&](std::shared_ptr<VXImage> image) { loaded = image != nullptr; });
        EXPECT_TRUE(pumpUntil([&] { return loaded; }));
        settle();
        return document_;
    }

    // Setting the photograph reports a change of the layers a moment later,
    // and that report drops the export image. Tests that count renders start
    // once it has arrived and no more are on their way.
    void settle() {
        // Counts reports across all rounds. A round that ends with the count it began with was
        // quiet, and that ends the loop.
        int reports = 0;
        vx::ObserverToken token(vx::NotificationCenter::defaultCenter().addObserver(
            VXLayerControllerDidChangeStateNotification, document_->layerController().get(),
            [&](const vx::Notification&) { ++reports; }));
        int seen = 0;
        // One round drains the background work, runs events for 300 ms and then waits until the
        // controller has no notification pending. Work finished in one step can cause a report in
        // the next, so a round that saw a report is followed by another; the shortest run is one
        // quiet round.
        do {
            seen = reports;
            VXLayerController::waitForBackgroundWork();
            QDeadlineTimer quiet(300);
            while (!quiet.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // A report still on its way (its timer late on a busy machine) is waited for.
            EXPECT_TRUE(pumpUntil([&] { return !document_->layerController()->notificationPending(); }));
        } while (reports != seen);
    }

    // Reads the image from the layer controller, the same object whose export depth and colour
    // space the tests set and check.
    std::shared_ptr<VXImage> sourceImage() { return document_->layerController()->image(); }

    // Asks the document for its export image and waits for the answer.
    vx::Result<VXExportImageCache::Image> exportImage(bool* synchronous = nullptr) {
        // Stays empty until the callback has run, which separates "no answer yet" from an answer
        // that holds an error.
        std::optional<vx::Result<VXExportImageCache::Image>> answer;
        document_->generateImageForExport([&](vx::Result<VXExportImageCache::Image> r) { answer = std::move(r); });
        // Must be read before any event is pumped: a value here means the callback ran inside
        // generateImageForExport, which is how the tests tell a cache hit from a render.
        if (synchronous) *synchronous = answer.has_value();
        EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        // After a timeout the caller gets a default error instead of reading an empty optional, so
        // the test fails at its own check and doesn't crash.
        return answer ? std::move(*answer) : vx::Result<VXExportImageCache::Image>(vx::Error());
    }

    // Members are destroyed in reverse order, so the document and the dialogs are released before
    // the folder that holds their files.
    fixtures::TempFolder folder_;
    std::shared_ptr<ScriptedExportDialogs> dialogs_;
    std::shared_ptr<VXDialogService> previous_;
    std::shared_ptr<VXDocument> document_;
};

// --- The export image and its cache ---

// A 16-bit picture prints at the nearest 8-bit level: its high byte alone
// would print every picture half a level dark.
TEST(PrintImage, SixteenBitSamplesPrintAtTheNearestEightBitLevel) {
    vx::Bitmap bitmap;
    bitmap.width = 6;
    bitmap.height = 1;
    bitmap.bitsPerComponent = 16;
    bitmap.bitsPerPixel = 48;
    // Three components of two bytes make 6 bytes a pixel, and six pixels make 36 bytes a row with
    // no padding. The word index x * 3 + c below relies on that.
    bitmap.bytesPerRow = 6 * 6;
    ASSERT_TRUE(bitmap.allocate());
    // 257 × k is level k exactly; + 128 is just below k + ½, + 129 just above.
    const std::uint16_t samples[6] = {0, 257 * 100 + 128, 257 * 100 + 129, 257 * 254 + 200, 65535, 257 * 7};
    // Worked through: 257 * 100 + 128 = 25828, and 25828 / 257 is 100.498, so 100. One more gives
    // 100.502, so 101, although the high byte of 25829 is still 100. 257 * 254 + 200 is 254.78
    // levels and rounds to 255.
    const int expected[6] = {0, 100, 101, 255, 255, 7};
    auto* words = reinterpret_cast<std::uint16_t*>(bitmap.data.get());
    // All three channels get the same sample, so the picture is grey and reading red alone is
    // enough below.
    for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) words[x * 3 + c] = samples[x];
    const QImage image = VXPrintOperation::imageForBitmap(bitmap);
    ASSERT_EQ(image.size(), QSize(6, 1));
    for (int x = 0; x < 6; ++x) EXPECT_EQ(qRed(image.pixel(x, 0)), expected[x]) << samples[x];
}

// The render count shows whether work was done, and the synchronous flag shows how the answer
// came. Both are checked because a cache could return the right image and still render it again.
TEST_F(ExportTest, AnUnchangedEditRendersOnceAndEveryKeyOrEditChangeRendersAgain) {
    loadPhoto();
    VXExportImageCache& cache = document_->exportImageCache();
    auto image = sourceImage();
    auto controller = document_->layerController();

    // Starts as true so that the first request, a miss, has to clear it.
    bool synchronous = true;
    auto first = exportImage(&synchronous);
    ASSERT_TRUE(first) << first.error().localizedDescription();
    EXPECT_FALSE(synchronous) << "a miss answers later, on the main queue";
    EXPECT_EQ(cache.renderCount(), 1);
    auto again = exportImage(&synchronous);
    EXPECT_TRUE(synchronous) << "a hit answers before returning";
    // Compares addresses, not pixels: a hit hands out the very same bitmap.
    EXPECT_EQ(again->get(), first->get());
    EXPECT_EQ(cache.renderCount(), 1);

    // The first two entries change what the cache is keyed on, through the image's own settings.
    // The last two leave the key alone and post the controller's notifications, so they show that
    // the cache listens for edits. The changes add up: after the second entry the image stays at
    // 16 bits and ProPhoto.
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"export depth", [&] { image->setExportDepth(16); }},
        {"colour space", [&] { image->setColorSpaceType(VXExportColorSpace::ProPhoto); }},
        {"edit", [&] { vx::NotificationCenter::defaultCenter().post(VXLayerControllerDidChangeStateNotification, controller.get()); }},
        {"crop", [&] { vx::NotificationCenter::defaultCenter().post(VXLayerControllerNewCroppedImageIsSetNotification, controller.get()); }},
    };
    // Counts the first render above. Each of the four changes adds one, so the loop ends at 5; the
    // repeated request in each round must add nothing.
    int renders = 1;
    for (const auto& c : changes) {
        c.apply();
        ASSERT_TRUE(exportImage(&synchronous)) << c.change;
        EXPECT_FALSE(synchronous) << c.change;
        EXPECT_EQ(cache.renderCount(), ++renders) << c.change;
        EXPECT_TRUE(exportImage(&synchronous)) << c.change;
        EXPECT_TRUE(synchronous) << c.change;
        EXPECT_EQ(cache.renderCount(), renders) << c.change;
    }
    EXPECT_EQ(cache.depth(), 16);
    EXPECT_EQ(cache.imageColorSpace(), VXExportColorSpace::ProPhoto);
    EXPECT_EQ(cache.exportImage()->bitsPerComponent, 16u);

    // Sharing and the plug-in result take the same image.
    std::optional<vx::Result<VXExportRenderer::ExportImage>> shared;
    // Goes through the renderer's own entry point, yet must end in the cache's bitmap: the address
    // is the same and the count doesn't move.
    VXExportRenderer::render(document_, [&](vx::Result<VXExportRenderer::ExportImage> r) { shared = std::move(r); });
    ASSERT_TRUE(pumpUntil([&] { return shared.has_value(); }));
    ASSERT_TRUE(*shared);
    EXPECT_EQ((*shared)->bitmap.get(), cache.exportImage().get());
    EXPECT_EQ(cache.renderCount(), renders);
}

// The source's transparency comes back exactly in plug-in mode.
TEST_F(ExportTest, OnlyAPluginHostGetsTheTransparencyBack) {
    const std::string photo = folder_ / "Badge.png";
    // Colour is a constant 90 and alpha rises by 10 a column, from 0 to 230, so the source has
    // real transparency for the renderer to keep or drop.
    ASSERT_TRUE(fixtures::writeImage(photo, 24, 16, 4, OIIO::TypeDesc::UINT8,
                                     [](int x, int, int c) { return c == 3 ? double(x * 10) : 90.0; }));
    auto& manager = VXSPluginModeManager::sharedManager();
    // The same file is loaded twice, and the mode is set before the document is created. The
    // ordinary run comes first and must give a bitmap without alpha.
    for (const bool plugin : {false, true}) {
        manager.setArguments(plugin ? std::vector<std::string>{"-VXPluginMode"} : std::vector<std::string>{});
        document_ = VXDocument::create();
        document_->setURL(photo);
        bool loaded = false;
        document_->load([&](std::shared_ptr<VXImage> image) { loaded = image != nullptr; });
        ASSERT_TRUE(pumpUntil([&] { return loaded; }));
        auto image = exportImage();
        ASSERT_TRUE(image) << plugin;
        // The image counts as transparent when its alpha info is none of the three "no alpha"
        // kinds, two of which still have a fourth, skipped component. That result must equal the
        // plug-in flag.
        EXPECT_EQ((*image)->alphaInfo != vx::kAlphaNone && (*image)->alphaInfo != vx::kAlphaNoneSkipFirst &&
                      (*image)->alphaInfo != vx::kAlphaNoneSkipLast,
                  plugin);
        document_->close();
    }
    // The manager is shared by the whole process, so its arguments are emptied again; otherwise
    // later tests would run in plug-in mode.
    manager.setArguments({});
}

TEST_F(ExportTest, AFailedRenderIsAnsweredWithItsReasonAndNotKept) {
    loadPhoto();
    VXExportImageCache& cache = document_->exportImageCache();
    bool fail = true;
    // Replaces the step that makes the bitmap and leaves the cache's own logic in place. The flag
    // is captured by reference, so one renderer fails first and then does the real work.
    cache.setRenderer([&](const std::shared_ptr<VXLayerController>& c, bool alpha) -> vx::Result<std::shared_ptr<vx::Bitmap>> {
        if (fail) return vx::Error("test", 9, "The disk is full.");
        return VXExportRenderer::renderBitmap(c, alpha);
    });
    auto failed = exportImage();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().localizedDescription(), "The disk is full.");
    // A kept failure would be answered again without rendering, and a passing fault such as a full
    // disk would then block every later export of the same edit.
    EXPECT_EQ(cache.exportImage(), nullptr);
    fail = false;
    EXPECT_TRUE(exportImage());
    // The failed attempt counts as a render too: one that failed and one that succeeded.
    EXPECT_EQ(cache.renderCount(), 2);
}

// An image handed out stays whole for its holder, whatever happens to the
// cache or the document meanwhile; an edit made while rendering keeps the
// stale result out of the cache.
TEST_F(ExportTest, AnExportImageBelongsToItsHolderAndAStaleRenderIsNotCached) {
    loadPhoto();
    VXExportImageCache& cache = document_->exportImageCache();
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    // Holds the render until the test lets it go, so the edit is sure to fall in the middle of it.
    // This works because the renderer runs off the main thread; on the main thread it would wait
    // for a release that could never come.
    cache.setRenderer([&](const std::shared_ptr<VXLayerController>& c, bool alpha) {
        std::unique_lock lock(mutex);
        // The predicate covers both orders: if the release is set before the render gets here, the
        // wait returns at once and no wake-up is lost.
        cv.wait(lock, [&] { return release; });
        return VXExportRenderer::renderBitmap(c, alpha);
    });
    std::optional<vx::Result<VXExportImageCache::Image>> answer;
    document_->generateImageForExport([&](vx::Result<VXExportImageCache::Image> r) { answer = std::move(r); });
    cache.invalidate();  // an edit while the render runs
    {
        // The flag is set under the mutex the renderer waits with, so the change can't slip
        // between its test of the flag and its going to sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    // The caller still gets the bitmap it asked for, but the cache stays empty, so the next
    // request renders the edit as it now is.
    EXPECT_EQ(cache.exportImage(), nullptr) << "the render shows the edit before the change";

    // Written on another thread while the main thread drops cache and document.
    VXExportImageCache::Image held = **answer;
    // Drops the answer's reference, so that of the test's own variables only the held one keeps
    // the bitmap alive.
    answer.reset();
    const std::string path = folder_ / "held.png";
    std::atomic<bool> written{false};
    std::thread writer([&] {
        written = bool(vx::ImageDestination::writeBitmap(*held, path, "public.png"));
    });
    // These three steps run while the writer may be reading the pixels. The writer depends on the
    // held reference and not on the cache or the document. Resetting the pointer also makes
    // TearDown skip its close.
    cache.invalidate();
    document_->close();
    document_.reset();
    // Joined before the flag and the file are read, and before the locals the thread refers to go
    // out of scope.
    writer.join();
    EXPECT_TRUE(written.load());
    auto source = vx::ImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->properties()->find(vx::kImagePropertyPixelWidth)->toInt64(), 48);
}

// --- The export options ---

TEST_F(ExportTest, TheFirstExportOffersJPEGAtQuality085AndRemembersIt) {
    // No metadata, no requested type and an empty settings store: the values checked below are the
    // built-in defaults.
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(nullptr, VXExportColorSpace::SRGB, std::nullopt, 8);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->type(), "public.jpeg");
    EXPECT_EQ(view->popUpButton()->currentText().toStdString(), VXExportOptionsView::displayNameForType("public.jpeg"));
    EXPECT_EQ(view->tabView()->currentIndex(), VXExportOptionsView::kQualityTab);
    EXPECT_DOUBLE_EQ(view->qualityValue(), 0.85);
    EXPECT_EQ(vx::UserDefaults::standard()->objectForKey("PreviousExportImageTypeKey").toString(), "public.jpeg");
    const vx::Dictionary& p = view->imageProperties();
    EXPECT_DOUBLE_EQ(p.find(vx::kImageDestinationLossyCompressionQuality)->toDouble(), 0.85);
    EXPECT_EQ(p.find("{TIFF}")->dictionary()->find("Compression")->toInt64(), 5) << "LZW is chosen at first";
    EXPECT_EQ(p.find("Depth")->toInt64(), 8);

    // A stored type that can no longer be written falls back to JPEG, stored again.
    vx::UserDefaults::standard()->setObjectForKey(vx::Value(std::string("com.microsoft.bmp")), "PreviousExportImageTypeKey");
    // The type is again left open, so the view has to take the stored one, find that it isn't
    // offered and fall back.
    view = VXExportOptionsView::exportOptionsViewWithMetadata(nullptr, VXExportColorSpace::SRGB, std::nullopt, 8);
    EXPECT_EQ(view->type(), "public.jpeg");
    EXPECT_EQ(vx::UserDefaults::standard()->objectForKey("PreviousExportImageTypeKey").toString(), "public.jpeg");

    // The source's metadata is carried, its quality replaced.
    vx::Dictionary exif;
    // Stored as an array of one, so the check below also shows that nested values survive the copy
    // into the image properties.
    exif.set("ISOSpeedRatings", vx::Value(vx::Array{vx::Value(std::int64_t(400))}));
    vx::Dictionary metadata;
    metadata.set("{Exif}", vx::Value(exif));
    metadata.set(vx::kImageDestinationLossyCompressionQuality, vx::Value(0.3));
    // An explicit type wins over the JPEG now in the settings. The source's 0.3 must not become
    // the quality of the new file, so the view reports 0.85 even for a format whose tab shows no
    // quality.
    view = VXExportOptionsView::exportOptionsViewWithMetadata(std::make_shared<const vx::Dictionary>(metadata), VXExportColorSpace::SRGB,
                                                              std::string("public.tiff"), 16);
    EXPECT_EQ(view->tabView()->currentIndex(), VXExportOptionsView::kTIFFTab);
    EXPECT_EQ(view->imageProperties().find("{Exif}")->dictionary()->find("ISOSpeedRatings")->array()->front().toInt64(), 400);
    EXPECT_DOUBLE_EQ(view->qualityValue(), 0.85);
}

TEST_F(ExportTest, OptionsFollowTheSourceAndTheChosenFormat) {
    // Source depth 8 preselects index 0, and the other depths tried (16, 32 and 1) preselect index
    // 1. Colour spaces 1, 2 and 3 map to indexes 0, 1 and 2; the values 0 and 7 have no entry of
    // their own and fall to index 0.
    const struct {
        std::int32_t sourceDepth, sourceSpace;
        int depthIndex, spaceIndex;
    } preselection[] = {
        {8, 1, 0, 0}, {16, 2, 1, 1}, {32, 3, 1, 2}, {1, 0, 1, 0}, {8, 7, 0, 0},
    };
    for (const auto& c : preselection) {
        auto view = VXExportOptionsView::exportOptionsViewWithMetadata(nullptr, VXExportColorSpace(c.sourceSpace), std::nullopt,
                                                                       c.sourceDepth);
        EXPECT_EQ(view->depthPopUpButton()->currentIndex(), c.depthIndex) << c.sourceDepth;
        EXPECT_EQ(view->colorSpaceIndex(), c.spaceIndex) << c.sourceSpace;
    }

    // The depth pop-up decides for TIFF alone: 8 at index 0, 16 at index 1. PNG and JPEG stay at 8
    // bits even at index 1, and JPEG 2000 is 16 even at index 0. The last number is the tab shown
    // with the format.
    const struct {
        const char* type;
        int depthIndex;
        std::int32_t depth;
        int tab;
    } formats[] = {
        {"public.tiff", 0, 8, 2}, {"public.tiff", 1, 16, 2}, {"public.png", 1, 8, 0},
        {"public.jpeg", 1, 8, 1}, {"public.jpeg-2000", 0, 16, 1},
    };
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(nullptr, VXExportColorSpace::SRGB, std::nullopt, 8);
    auto panel = std::make_shared<VXSavePanel>();
    view->addViewToSavePanel(panel);
    EXPECT_TRUE(panel->canSelectHiddenExtension());
    EXPECT_EQ(panel->accessoryView(), view.get());
    for (const auto& c : formats) {
        view->popUpButton()->setCurrentText(QString::fromStdString(VXExportOptionsView::displayNameForType(c.type)));
        view->typeDidChange();
        // No method is called after this, so the view's depth and its image properties must follow
        // the pop-up by themselves.
        view->depthPopUpButton()->setCurrentIndex(c.depthIndex);
        EXPECT_EQ(view->type(), c.type);
        EXPECT_EQ(view->depth(), c.depth) << c.type;
        EXPECT_EQ(view->imageProperties().find("Depth")->toInt64(), c.depth) << c.type;
        EXPECT_EQ(view->tabView()->currentIndex(), c.tab) << c.type;
        EXPECT_EQ(panel->allowedFileTypes(), std::vector<std::string>{c.type});
        EXPECT_EQ(vx::UserDefaults::standard()->objectForKey("PreviousExportImageTypeKey").toString(), c.type);
    }

    // The four needed formats must be offered exactly once, which catches duplicates as well as
    // gaps, and the readable names must match the types in number.
    const auto types = view->saveTypes();
    for (const auto& excluded : VXExportOptionsView::excludedTypes())
        EXPECT_EQ(std::count(types.begin(), types.end(), excluded), 0) << excluded;
    for (const char* needed : {"public.jpeg", "public.png", "public.tiff", "public.jpeg-2000"})
        EXPECT_EQ(std::count(types.begin(), types.end(), needed), 1) << needed;
    EXPECT_EQ(view->readableSaveTypes().size(), types.size());

    // The reverse of the preselection: indexes 0, 1 and 2 give types 1, 2 and 3, and an index
    // outside them, such as 3 or the -1 of an empty selection, gives 0.
    const std::pair<std::int32_t, std::int32_t> spaces[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}};
    for (const auto& [index, type] : spaces) EXPECT_EQ(int(VXExportOptionsView::colorSpaceTypeForIndex(index)), type) << index;
}

TEST_F(ExportTest, TheProposedNameAndTheChosenFileTakeTheFormatsExtension) {
    // Just the last extension goes, so "night.market.NEF" keeps its first dot. A document without
    // a title still gets a usable name.
    const std::pair<std::optional<std::string>, std::string> names[] = {
        {"Harbour.jpg", "Harbour"}, {"night.market.NEF", "night.market"}, {"Plain", "Plain"}, {std::nullopt, "Untitled"},
    };
    for (const auto& [title, name] : names) EXPECT_EQ(VXExportCommands::proposedName(title), name);

    // A typed extension is kept, with its letter case, when it belongs to the format: ".TIFF" for
    // TIFF, ".jpeg" for JPEG. Otherwise the format's own is added and nothing typed is removed, so
    // "Harbour.jpg" as PNG becomes "Harbour.jpg.png", and the ".2" of "v1.2" is treated as part of
    // the name.
    const struct {
        const char* type;
        const char* typed;
        const char* file;
    } files[] = {
        {"public.tiff", "Harbour", "Harbour.tif"},
        {"public.tiff", "Harbour.TIFF", "Harbour.TIFF"},
        {"public.jpeg", "Harbour.jpeg", "Harbour.jpeg"},
        {"public.png", "Harbour.jpg", "Harbour.jpg.png"},
        {"public.jpeg-2000", "v1.2", "v1.2.jp2"},
    };
    for (const auto& c : files) {
        VXSavePanel panel;
        panel.setAllowedFileTypes({c.type});
        panel.chooseFile("/photos", c.typed);
        EXPECT_EQ(*panel.URL(), std::string("/photos/") + c.file) << c.typed;
        EXPECT_EQ(*panel.directoryURL(), "/photos");
    }
}

// Export opens beside the photograph (or where the last export went) and
// proposes a name that replaces neither the photograph nor an earlier export.
TEST_F(ExportTest, ThePanelOpensBesideTheSourceAndProposesAFreeName) {
    loadPhoto();
    QWidget window;
    // The commands get a function and not a document, so they see whatever the fixture holds at
    // the time of the call.
    VXExportCommands commands(&window, [this] { return document_; }, nullptr);
    std::optional<std::string> directory;
    std::string name, extension;
    // Records what the panel was given and then answers as Cancel, so the command can run
    // repeatedly without writing a file.
    dialogs_->savePanelScript = [&](VXSavePanel& panel) {
        directory = panel.directoryURL();
        name = panel.nameFieldStringValue();
        extension = panel.requiredExtension();
        return false;
    };
    auto proposed = [&] {
        const int panels = dialogs_->savePanels;
        commands.export_();
        // The panel count shows that a new panel came up, and the null accessory shows that the
        // command has finished with it. Without the second condition the next call could start
        // while the first is still ending.
        EXPECT_TRUE(pumpUntil([&] { return dialogs_->savePanels == panels + 1 && commands.accessory() == nullptr; }));
        return std::make_pair(directory.value_or(""), name);
    };
    // The source is a JPEG and JPEG is offered first.
    const std::string folder = folder_.path.string();
    // With both spellings of the extension present, the plain name is taken whichever of them the
    // panel asks for.
    fs::copy_file(folder + "/Harbour.jpg", folder + "/Harbour.jpeg");
    EXPECT_EQ(proposed(), std::make_pair(folder, std::string("Harbour-edited")));
    ASSERT_FALSE(extension.empty());
    // Uses the extension recorded by the first call, so the file stands exactly where the next
    // proposal would go and forces the "-2".
    fixtures::writeFile(folder + "/Harbour-edited." + extension, "an earlier export");
    EXPECT_EQ(proposed(), std::make_pair(folder, std::string("Harbour-edited-2")));

    // Another folder without that name gets the photograph's own name.
    const std::string elsewhere = folder + "/exports";
    fs::create_directory(elsewhere);
    EXPECT_EQ(VXExportCommands::proposedExportName(std::string("Harbour.jpg"), elsewhere, extension), "Harbour");
    // The last export folder is used while it exists. If it is gone, the photograph's folder takes
    // its place, and with neither known there is no proposal.
    EXPECT_EQ(VXExportCommands::proposedExportDirectory(elsewhere, folder + "/Harbour.jpg"), elsewhere);
    EXPECT_EQ(VXExportCommands::proposedExportDirectory(folder + "/gone", folder + "/Harbour.jpg"), folder);
    EXPECT_EQ(VXExportCommands::proposedExportDirectory(std::nullopt, std::nullopt), std::nullopt);
}

// The application's save panel: the accessory sits in the dialog, the
// filter follows the chosen format, and the accessory outlives the dialog.
TEST_F(ExportTest, TheSavePanelCarriesTheOptionsAndFollowsTheFormat) {
    QWidget window;
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(nullptr, VXExportColorSpace::SRGB, std::string("public.png"), 8);
    auto panel = std::make_shared<VXSavePanel>();
    panel->setDirectoryURL(folder_.path.string());
    panel->setNameFieldStringValue("Harbour");
    view->addViewToSavePanel(panel);
    std::optional<bool> answer;
    // The real Qt service is used here directly, in place of the scripted one the fixture
    // installed. The sheet opens without blocking, so the test can find the dialog among the
    // window's children and work it.
    VXQtDialogService service;
    service.beginSavePanelSheet(panel, &window, [&](bool ok) { answer = ok; });
    QFileDialog* dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isAncestorOf(view.get()));
    EXPECT_EQ(dialog->defaultSuffix(), "png");
    view->popUpButton()->setCurrentText(QString::fromStdString(VXExportOptionsView::displayNameForType("public.tiff")));
    view->typeDidChange();
    EXPECT_EQ(dialog->defaultSuffix(), "tif");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.tif"});
    // Selected without an extension: the final "Harbour.tif" must come from the suffix set by the
    // format change.
    dialog->selectFile(QString::fromStdString(folder_ / "Harbour"));
    // Invoked by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(*panel->URL(), folder_ / "Harbour.tif");
    // A Qt parent deletes its children. If the view still had one, both the dialog and the test's
    // own pointer would delete it.
    EXPECT_EQ(view->parent(), nullptr) << "the accessory is handed back, not deleted with the dialog";
    // Lets the dialog go first, so that the view is released after it. The result isn't checked;
    // the wait just gives the deletion time to happen.
    pumpUntil([&] { return window.findChild<QFileDialog*>() == nullptr; }, 2000);
    view.reset();
}

// --- The Export command, end to end ---

struct FormatCase {
    const char* type;
    // What is chosen in the pop-up, which is not always what gets written: PNG is asked for 16
    // bits at index 1 and still has 8 in its file.
    int depthIndex;
    int colorSpaceIndex;
    const char* name;  // typed in the panel
    const char* file;  // written
    int bits;
    const char* exifColorSpace;  // the EXIF tag: 1 sRGB, 65535 uncalibrated
    // The description of the embedded colour profile, as exiftool prints it.
    const char* profile;
};

// Runs Export with the panel answered for the case; true once the command is done.
bool runExport(VXExportCommands& commands, ScriptedExportDialogs& dialogs, const FormatCase& c,
               const std::string& folder, QWidget& window) {
    dialogs.savePanelScript = [&, c](VXSavePanel& panel) {
        // The options view is reachable through the commands while the panel is up. Choices are
        // made in a user's order: the format, then depth and colour space, then the file name.
        VXExportOptionsView* view = commands.accessory();
        view->popUpButton()->setCurrentText(QString::fromStdString(VXExportOptionsView::displayNameForType(c.type)));
        view->typeDidChange();
        view->depthPopUpButton()->setCurrentIndex(c.depthIndex);
        view->colorSpacePopUpButton()->setCurrentIndex(c.colorSpaceIndex);
        panel.chooseFile(folder, c.name);
        return true;
    };
    commands.export_();
    // All three are needed: the options view is dropped, the progress sheet is down and the file
    // is in place. The file check means something only if the file wasn't there before, so each
    // case needs a file name of its own.
    return pumpUntil([&] {
        return commands.accessory() == nullptr && !vx::ui::VXProgressSheets::isProgressActive(&window) &&
               fs::exists(fs::path(folder) / c.file);
    });
}

// The quality a JPEG was encoded with: the one whose scaling of the standard
// luminance table (200 - 2q percent) gives the file's first table.
int jpegQuality(const std::string& path) {
    // In row order, while the file stores its table in zigzag order; the second array translates.
    // The third value in the file, for instance, is entry 8 here, which is 12.
    static const int kLuminance[64] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
        69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const std::string bytes = fixtures::readFile(path);
    // The marker that starts a quantisation table. Two marker bytes, two length bytes and one byte
    // for precision and table number come before the 64 values, hence the offset of 5.
    const std::size_t dqt = bytes.find("\xFF\xDB");
    if (dqt == std::string::npos || dqt + 5 + 64 > bytes.size()) return -1;
    // Starts at 50 because the 200 - 2q scaling holds from there up; lower qualities scale
    // differently and end in the -1 below, as does a table that isn't a scaled standard one.
    for (int q = 50; q <= 100; ++q) {
        bool all = true;
        for (int i = 0; i < 64 && all; ++i) {
            // At quality 85 the scale is 30 percent, so the first entry is (16 * 30 + 50) / 100 =
            // 5. The 50 rounds to nearest. At quality 100 the scale is 0 and the lower clamp turns
            // the entries into 1, since a divisor can't be 0.
            const int expected = std::clamp((kLuminance[kZigzag[i]] * (200 - 2 * q) + 50) / 100, 1, 255);
            all = static_cast<unsigned char>(bytes[dqt + 5 + std::size_t(i)]) == expected;
        }
        if (all) return q;
    }
    return -1;
}

std::string exifField(const std::string& path, const char* tag) {
    // The options make exiftool print the bare value, as a number where it would otherwise write
    // words, so the results compare as plain strings. The quotes let a path with a space through,
    // as in "Harbour wide.tif". A missing tag gives an empty string.
    std::string out = fixtures::run("exiftool -s3 -n -" + std::string(tag) + " '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST_F(ExportTest, EachFormatIsWrittenWithTheSourcesCameraDataAndReusesTheRender) {
    loadPhoto(64, 40);
    QWidget window;
    VXExportCommands commands(&window, [this] { return document_; }, nullptr);
    const std::string out = folder_ / "out";
    fs::create_directory(out);

    const FormatCase cases[] = {
        {"public.tiff", 1, 0, "Harbour", "Harbour.tif", 16, "1", "sRGB IEC61966-2.1"},
        {"public.jpeg", 0, 0, "Harbour", "Harbour.jpg", 8, "1", "sRGB IEC61966-2.1"},
        {"public.png", 1, 0, "Harbour", "Harbour.png", 8, "1", "sRGB IEC61966-2.1"},
        {"public.jpeg-2000", 0, 0, "Harbour", "Harbour.jp2", 16, "1", "sRGB IEC61966-2.1"},
        {"public.tiff", 0, 1, "Harbour wide", "Harbour wide.tif", 8, "65535", "Adobe RGB (1998)"},
    };
    // PNG after JPEG (8 bits, sRGB, no edit between) takes the image already
    // rendered; every change of depth or colour space renders anew.
    const int rendersAfter[] = {1, 2, 2, 3, 4};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FormatCase& c = cases[i];
        ASSERT_TRUE(runExport(commands, *dialogs_, c, out, window)) << c.file;
        const std::string path = out + "/" + c.file;
        EXPECT_EQ(document_->exportImageCache().renderCount(), rendersAfter[i]) << c.file;
        const std::string info = fixtures::run("oiiotool --info -v '" + path + "'");
        // Cuts the output at the end of the line with the first " : ", which carries the size and
        // sample type, so that metadata further down can't satisfy the check.
        const std::string header = info.substr(0, info.find('\n', info.find(" : ")));
        EXPECT_NE(header.find(" 64 x   40, 3 channel, " + std::string(c.bits == 16 ? "uint16" : "uint8")),
                  std::string::npos) << header;
        if (std::string(c.type) == "public.tiff") EXPECT_NE(info.find("compression: \"lzw\""), std::string::npos) << info;
        if (std::string(c.type) == "public.jpeg") EXPECT_EQ(jpegQuality(path), 85);
        EXPECT_EQ(exifField(path, "ProfileDescription"), c.profile) << c.file;
        EXPECT_EQ(exifField(path, "ISO"), "800") << c.file;
        EXPECT_EQ(exifField(path, "ExposureTime"), "0.004") << c.file;
        EXPECT_EQ(exifField(path, "Model"), "QX-100") << c.file;
        // The source says "QX-100 Firmware 2.1", so this fails if the camera's tags are copied
        // over without replacing that one.
        EXPECT_EQ(exifField(path, "Software"), VXProgramInfo::softwareName()) << c.file << ": this program made it";
        EXPECT_EQ(exifField(path, "GPSLatitude"), "51.5") << c.file;
        EXPECT_EQ(exifField(path, "ColorSpace"), c.exifColorSpace) << c.file;
        EXPECT_TRUE(dialogs_->alerts.empty());
        // Nothing but the finished files in the folder.
        for (const auto& entry : fs::directory_iterator(out))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    // The last case chose depth index 0 and colour space index 1, so 8 bits and Adobe RGB are what
    // a confirmed export must leave behind on the image.
    EXPECT_EQ(sourceImage()->exportDepth(), 8) << "the settings stay on the photograph";
    EXPECT_EQ(sourceImage()->colorSpaceType(), VXExportColorSpace::AdobeRGB);
}

TEST_F(ExportTest, AFailedWriteOrRenderSaysWhyAndLeavesNoFileAndNoSheet) {
    loadPhoto();
    QWidget window;
    VXExportCommands commands(&window, [this] { return document_; }, nullptr);
    const std::string out = folder_ / "out";
    fs::create_directory(out);
    const std::string earlier = out + "/Harbour.tif";
    // Its exact text is compared near the end, after a failed export aimed at this same path.
    fixtures::writeFile(earlier, "an earlier export");

    // The folder is gone; the target is a folder: each ends in the alert.
    const struct {
        const char* name;
        std::string folder;
    } failures[] = {{"missing folder", out + "/gone"}, {"target is a folder", out + "/blocked"}};
    // Makes a directory with the very name the export will resolve to, so the folder itself is
    // usable but the file can't be put in place.
    fs::create_directories(out + "/blocked/Harbour.tif");
    for (const auto& f : failures) {
        // Emptied for each case, or the wait below would be met by the previous case's alert.
        dialogs_->alerts.clear();
        dialogs_->savePanelScript = [&](VXSavePanel& panel) {
            commands.accessory()->popUpButton()->setCurrentText(
                QString::fromStdString(VXExportOptionsView::displayNameForType("public.tiff")));
            commands.accessory()->typeDidChange();
            panel.chooseFile(f.folder, "Harbour");
            return true;
        };
        commands.export_();
        ASSERT_TRUE(pumpUntil([&] { return !dialogs_->alerts.empty(); })) << f.name;
        EXPECT_FALSE(vx::ui::VXProgressSheets::isProgressActive(&window)) << f.name;
        EXPECT_EQ(dialogs_->alerts[0].messageText, "Image cannot be saved") << f.name;
        EXPECT_FALSE(dialogs_->alerts[0].informativeText.empty()) << f.name << ": the reason is given";
        // The missing folder is skipped here when it doesn't exist. In the blocked one the single
        // permitted entry is the directory made above.
        if (fs::exists(f.folder))
            for (const auto& entry : fs::directory_iterator(f.folder))
                EXPECT_EQ(entry.path().filename(), "Harbour.tif") << "no temporary file is left";
    }

    // A failed render: its reason, the sheet down, the earlier file untouched.
    document_->exportImageCache().setRenderer(
        [](const std::shared_ptr<VXLayerController>&, bool) -> vx::Result<std::shared_ptr<vx::Bitmap>> {
            return vx::Error("test", 2, "The full-size render produced no image");
        });
    // The failed writes came after good renders, so the cache may still hold an image. Without
    // this the export could take that image and never call the failing renderer.
    document_->exportImageCache().invalidate();
    dialogs_->savePanelScript = [&](VXSavePanel& panel) {
        panel.chooseFile(out, "Harbour.tif");
        return true;
    };
    commands.export_();
    // A render failure arrives as an error object with its own text, while the write failures
    // above arrive as alerts under a fixed heading. The sheet is waited for separately because the
    // error may be shown before it is gone.
    ASSERT_TRUE(pumpUntil([&] { return !dialogs_->errors.empty(); }));
    EXPECT_EQ(dialogs_->errors[0].localizedDescription(), "The full-size render produced no image");
    EXPECT_TRUE(pumpUntil([&] { return !vx::ui::VXProgressSheets::isProgressActive(&window); }));
    EXPECT_EQ(fixtures::readFile(earlier), "an earlier export");

    // Cancelling keeps the photograph's settings and makes no file.
    auto image = sourceImage();
    const auto depth = image->exportDepth();
    dialogs_->savePanelScript = [&](VXSavePanel&) {
        // Changes the depth in the panel and then cancels: the choice must stay in the options
        // view and not reach the photograph.
        commands.accessory()->depthPopUpButton()->setCurrentIndex(1);
        return false;
    };
    const int panels = dialogs_->savePanels;
    commands.export_();
    ASSERT_TRUE(pumpUntil([&] { return dialogs_->savePanels == panels + 1 && commands.accessory() == nullptr; }));
    EXPECT_EQ(image->exportDepth(), depth);
    EXPECT_TRUE(commands.validate());
}

TEST_F(ExportTest, OnAFullDiskEachFormatSaysWhyAndKeepsTheEarlierFileAndTheEditor) {
    loadPhoto(160, 120);
    QWidget window;
    VXExportCommands commands(&window, [this] { return document_; }, nullptr);
    fixtures::FullDisk disk(folder_.path / "disk");
    const char* const cases[][2] = {{"public.jpeg", "Harbour.jpg"}, {"public.png", "Harbour.png"},
                                    {"public.tiff", "Harbour.tif"}};
    // Written before the disk is filled, while there is still room. Each text differs, so a file
    // swapped with another would show up too.
    for (const auto& c : cases) fixtures::writeFile((disk.folder() / c[1]).string(), std::string("earlier ") + c[1]);
    disk.fill(1024);

    for (const auto& c : cases) {
        dialogs_->alerts.clear();
        dialogs_->savePanelScript = [&](VXSavePanel& panel) {
            commands.accessory()->popUpButton()->setCurrentText(
                QString::fromStdString(VXExportOptionsView::displayNameForType(c[0])));
            commands.accessory()->typeDidChange();
            panel.chooseFile(disk.folder().string(), "Harbour");
            return true;
        };
        commands.export_();
        ASSERT_TRUE(pumpUntil([&] { return !dialogs_->alerts.empty(); })) << c[1];
        EXPECT_FALSE(vx::ui::VXProgressSheets::isProgressActive(&window)) << c[1];
        EXPECT_EQ(dialogs_->alerts[0].messageText, "Image cannot be saved") << c[1];
        const std::string& reason = dialogs_->alerts[0].informativeText;
        // The reason must name the target file by its full path, and not a temporary one, besides
        // giving the cause.
        EXPECT_NE(reason.find((disk.folder() / c[1]).string()), std::string::npos) << reason;
        EXPECT_NE(reason.find("the disk is full"), std::string::npos) << reason;
        // The old content must be complete, which rules out an export that truncates the target
        // before the new data is known to fit.
        EXPECT_EQ(fixtures::readFile((disk.folder() / c[1]).string()), std::string("earlier ") + c[1]);
    }
    // The exact list of names shows both that the three files are still there and that nothing was
    // added beside them.
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"Harbour.jpg", "Harbour.png", "Harbour.tif"}))
        << "no temporary file is left";
    // The editor is still there with its photograph and can export again.
    ASSERT_TRUE(sourceImage());
    EXPECT_TRUE(commands.validate());
}

// --- Printing ---

TEST(VXPrintOperation, TheMarginIsTheLargestOfTheFourAndTheImageFitsCentred) {
    // 18 from the left, 12 from the bottom, 20 from the right, 30 from the top.
    const QSizeF letter(612, 792);
    // The rectangle counts from the bottom left corner, so its y of 12 is the bottom margin. It is
    // 574 by 750, and the top margin is what remains: 792 - 12 - 750 = 30.
    const auto m = VXPrintOperation::marginsOfImageableArea(letter, QRectF(18, 12, 612 - 18 - 20, 792 - 12 - 30));
    EXPECT_EQ(m.left, 18);
    EXPECT_EQ(m.bottom, 12);
    EXPECT_EQ(m.right, 20);
    EXPECT_EQ(m.top, 30);
    EXPECT_EQ(m.largest(), 30);

    // The printable area is a Letter page less 30 on each side: 612 - 60 = 552 and 792 - 60 = 732.
    // The small image is centred at (552 - 100) / 2 = 226 and (732 - 50) / 2 = 341. The wide one
    // is halved to 552 x 366 and starts at (732 - 366) / 2 = 183; the tall one is halved to 276 x
    // 732 and starts at 138.
    const struct {
        QSizeF image, printable;
        QRectF expected;
    } fits[] = {
        {{100, 50}, {552, 732}, {226, 341, 100, 50}},           // smaller: natural size, centred
        {{1104, 732}, {552, 732}, {0, 183, 552, 366}},         // wider: fits the width
        {{552, 1464}, {552, 732}, {138, 0, 276, 732}},         // taller: fits the height
    };
    for (const auto& f : fits) EXPECT_EQ(VXPrintOperation::fittedRect(f.image, f.printable, 1.0), f.expected);
}

TEST_F(ExportTest, PrintingToPDFUsesEqualMarginsAndNeedsTheExportImage) {
    loadPhoto();
    QPrinter printer(QPrinter::HighResolution);
    vx::Error error;
    // Nothing has been exported yet, so there is no image to print. The operation doesn't start a
    // render itself; the print command has to get the image first.
    EXPECT_EQ(document_->printOperationWithSettings(printer, &error), nullptr);
    EXPECT_EQ(error.domain(), "com.veltrix.corvane");
    EXPECT_EQ(error.code(), -1);
    EXPECT_EQ(error.localizedDescription(), "Print error");
    EXPECT_TRUE(document_->shouldChangePrintInfo());

    const std::string pdf = folder_ / "print.pdf";
    QRectF paintRect;
    int printed = 0;
    dialogs_->printScript = [&](QPrinter& p) {
        ++printed;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        p.setPageSize(QPageSize(QPageSize::Letter));
        // The printable area the page setup reports: 18 left, 30 top, 20 right, 12 bottom.
        p.setPageMargins(QMarginsF(18, 30, 20, 12), QPageLayout::Point);
        return true;
    };
    QWidget window;
    VXExportCommands commands(&window, [this] { return document_; }, nullptr);
    commands.printDocument();
    // Printing goes on after the command returns because the image is rendered first. The size is
    // checked as well, since the file can exist before anything has been written to it.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }))
        << dialogs_->errors.size() << " errors, panels " << printed;
    const QMarginsF margins = document_->printInfo().pageLayout().margins(QPageLayout::Point);
    EXPECT_EQ(margins, QMarginsF(30, 30, 30, 30));
    EXPECT_EQ(fixtures::readFile(pdf).substr(0, 5), "%PDF-");
    EXPECT_TRUE(dialogs_->errors.empty());

    // Cancelling the panels prints nothing.
    fs::remove(pdf);
    dialogs_->printScript = [](QPrinter&) { return false; };
    commands.printDocument();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(pdf));
}


// Every EXIF orientation turns (and mirrors) the page's picture as a viewer
// would: a 3 x 2 picture whose pixels are all different.
TEST(VXPrintOperation, EachOrientationTurnsThePictureAsItShows) {
    // Red tells the columns apart (0, 80, 160) and green the rows (0, 200), so each of the six
    // pixels can be recognised wherever it lands.
    QImage picture(3, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) picture.setPixel(x, y, qRgb(x * 80, y * 200, 7));
    // Where the source pixel (x, y) of a w x h picture lands.
    const int w = 3, h = 2;
    // Orientations 5 to 8 exchange width and height. For 6, a quarter turn clockwise, the top left
    // pixel (0, 0) goes to (h - 1 - 0, 0) = (1, 0), the top right; for 8 it goes to (0, 2), the
    // bottom left. The value 0 is no EXIF orientation and leaves the picture as it is.
    const struct {
        int orientation;
        QSize size;
        std::function<QPoint(int, int)> to;
    } cases[] = {
        {1, {3, 2}, [](int x, int y) { return QPoint(x, y); }},
        {2, {3, 2}, [&](int x, int y) { return QPoint(w - 1 - x, y); }},
        {3, {3, 2}, [&](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); }},
        {4, {3, 2}, [&](int x, int y) { return QPoint(x, h - 1 - y); }},
        {5, {2, 3}, [](int x, int y) { return QPoint(y, x); }},
        {6, {2, 3}, [&](int x, int y) { return QPoint(h - 1 - y, x); }},
        {7, {2, 3}, [&](int x, int y) { return QPoint(h - 1 - y, w - 1 - x); }},
        {8, {2, 3}, [&](int x, int y) { return QPoint(y, w - 1 - x); }},
        {0, {3, 2}, [](int x, int y) { return QPoint(x, y); }},
    };
    for (const auto& c : cases) {
        const QImage turned = VXPrintOperation::orientedImage(picture, c.orientation);
        ASSERT_EQ(turned.size(), c.size) << c.orientation;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(turned.pixel(c.to(x, y)), picture.pixel(x, y)) << c.orientation << " at " << x << ", " << y;
    }
}

// The canvas shows the edit cropped and turned; so does the printed page,
// while the exported file keeps its pixels as stored with the orientation tag.
TEST_F(ExportTest, PrintingShowsThePhotographCroppedAndTurnedAsTheCanvasDoes) {
    loadPhoto(48, 32);
    auto controller = document_->layerController();
    // The crop is changed on a copy and handed back through the setter, which also announces it.
    auto crop = controller->cropDescription()->copy();
    // Left 8, top offset 4, width 30 and height 20, well inside the 48 x 32 photograph. Unequal
    // sides make a missing turn visible in the size alone.
    crop->setCropRect({8, 4, 30, 20});
    controller->setCropDescriptionPostNotification(crop, true);
    controller->setOrientation(6);  // a quarter clockwise, as Rotate Right turns it
    // Both edits are reported a moment later, and a late report would drop the export image that
    // the rest of the test depends on.
    settle();
    auto image = exportImage();
    ASSERT_TRUE(image) << image.error().localizedDescription();
    // The pixels as stored, cropped but not turned: the reference for the printed page below.
    const QImage stored = VXPrintOperation::imageForBitmap(**image);
    ASSERT_EQ(stored.size(), QSize(30, 20)) << "the export image is the crop";

    const std::string pdf = folder_ / "turned.pdf";
    dialogs_->printScript = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        p.setPageSize(QPageSize(QPageSize::Letter));
        return true;
    };
    QWidget window;
    VXExportCommands commands(&window, [this] { return document_; }, nullptr);
    commands.printDocument();
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }));
    vx::Error error;
    // This succeeds without another request because the export image is in the cache by now,
    // unlike the same call in the test before any export.
    auto operation = document_->printOperationWithSettings(document_->printInfo(), &error);
    ASSERT_TRUE(operation) << error.localizedDescription();
    const QImage page = operation->image();
    ASSERT_EQ(page.size(), QSize(20, 30)) << "upright on the page as on the canvas";
    // The orientation 6 mapping with a height of 20: stored pixel (x, y) lands at (19 - y, x), so
    // (4, 3) is found at (16, 4). A sample of every fourth column and third row is enough to catch
    // a wrong turn or a mirror.
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 30; x += 4) EXPECT_EQ(page.pixel(19 - y, x), stored.pixel(x, y)) << x << ", " << y;
    // The page's one picture is the turned one: 20 wide, 30 high.
    const std::string bytes = fixtures::readFile(pdf);
    // The image's size stands as plain text in the PDF, which shows that the picture was turned
    // before it was embedded and not by a rotation of the page.
    EXPECT_NE(bytes.find("/Width 20"), std::string::npos);
    EXPECT_NE(bytes.find("/Height 30"), std::string::npos);
}

}  // namespace
