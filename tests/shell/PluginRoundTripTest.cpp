// The plug-in round trip as a host sees it, on a private session bus (ctest
// runs this file's cases under dbus-run-session): the program started with a
// host's arguments, the notifications collected by a harness host on its own
// bus connection, the result file inspected.
#include "app/plugin/VXDBusPluginNotifier.h"
#include "app/plugin/VXPluginSession.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "app/window/VXMainWindowController.h"
#include "effects/presets/VXPresetGroup.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXPreset.h"
#include "platform/RawDataGuard.h"
#include "road/RoadSupport.h"
#include "shell/PluginHostHarness.h"
#include "support/CutShortRawFiles.h"
#include "support/DngWriter.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QMainWindow>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;
const Names kOk{"app_termination_ok"};
const Names kCancelThenOk{"app_termination_cancel", "app_termination_ok"};

bool hasSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected(); }

std::string magic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[4] = {};
    in.read(bytes, 4);
    return std::string(bytes, std::size_t(in.gcount()));
}

bool isTIFF(const std::string& m) { return m == std::string("II*\0", 4) || m == std::string("MM\0*", 4); }
bool isJPEG(const std::string& m) { return m.size() >= 3 && m.compare(0, 3, "\xFF\xD8\xFF") == 0; }

class PluginRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasSessionBus()) GTEST_SKIP() << "needs a session bus (ctest runs these under dbus-run-session)";
        source_ = folder_ / "Beach.jpg";
        ASSERT_TRUE(fixtures::writeImage(source_, 64, 48, 3, OIIO::TypeDesc::UINT8,
                                         [](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); }));
    }
    QStringList hostArguments(const std::string& savePath) const { return hostArguments(source_, savePath); }
    static QStringList hostArguments(const std::string& image, const std::string& savePath) {
        return {"-VXPluginMode", "-VXImagePath", QString::fromStdString(image), "-VXSavePath",
                QString::fromStdString(savePath)};
    }
    static QStringList hiddenArguments(const std::pair<std::string, std::string>& preset) {
        return {"-VXHideWindow",
                "YES",
                "-VXProcessAutomatically",
                "YES",
                "-VXPresetName",
                QString::fromStdString(preset.first),
                "-VXPresetID",
                QString::fromStdString(preset.second)};
    }
    // A preset the program knows, by name and identifier.
    static std::pair<std::string, std::string> knownPreset() {
        for (const auto& group : VXPresetManager::sharedManager().defaultPresetGroups())
            for (const auto& preset : group->presets()) return {preset->name(), preset->presetID()};
        return {};
    }

    // The built-in preset of that name in the RAW group or in the others.
    static std::pair<std::string, std::string> builtInPreset(const std::string& name, bool raw) {
        for (const auto& group : VXPresetManager::sharedManager().defaultPresetGroups())
            if (group->isRAW() == raw)
                if (auto preset = group->preseetWithName(name)) return {preset->name(), preset->presetID()};
        return {};
    }

    fixtures::TempFolder folder_;
    std::string source_;
};

// A picture's samples (16-bit, or floats in 0..1) with the ICC profile it carries.
template <typename Sample>
struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<Sample> samples;
    std::vector<unsigned char> icc;
};
using Pixels = Picture<std::uint16_t>;
using ProfiledPixels = Picture<float>;

template <typename Sample>
Picture<Sample> readPicture(const std::string& path) {
    Picture<Sample> p;
    auto in = OIIO::ImageInput::open(path);
    if (!in) return p;
    const OIIO::ImageSpec& spec = in->spec();
    p.width = spec.width;
    p.height = spec.height;
    p.channels = spec.nchannels;
    if (const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile")) {
        const auto* bytes = static_cast<const unsigned char*>(icc->data());
        p.icc.assign(bytes, bytes + icc->type().size());
    }
    p.samples.resize(std::size_t(spec.width) * spec.height * spec.nchannels);
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::BaseTypeFromC<Sample>::value, p.samples.data()))
        p.samples.clear();
    return p;
}

struct ColourDifference {
    double mean = -1, largest = -1;  // -1: not comparable
};

// How far a picture is from a reference once LittleCMS has brought it into
// the reference's colour space (relative colorimetric, unoptimised floats).
ColourDifference differenceInReferenceSpace(const ProfiledPixels& picture, const ProfiledPixels& reference) {
    ColourDifference d;
    if (picture.width != reference.width || picture.height != reference.height || picture.channels != 3 ||
        reference.channels != 3 || picture.samples.empty() || reference.samples.empty() || picture.icc.empty() ||
        reference.icc.empty())
        return d;
    cmsHPROFILE from = cmsOpenProfileFromMem(picture.icc.data(), cmsUInt32Number(picture.icc.size()));
    cmsHPROFILE to = cmsOpenProfileFromMem(reference.icc.data(), cmsUInt32Number(reference.icc.size()));
    cmsHTRANSFORM t = from && to ? cmsCreateTransform(from, TYPE_RGB_FLT, to, TYPE_RGB_FLT,
                                                      INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE)
                                 : nullptr;
    if (t) {
        std::vector<float> converted(picture.samples.size());
        cmsDoTransform(t, picture.samples.data(), converted.data(), cmsUInt32Number(picture.width * picture.height));
        double sum = 0, largest = 0;
        for (std::size_t i = 0; i < converted.size(); ++i) {
            const double e = std::abs(double(converted[i]) - double(reference.samples[i]));
            sum += e;
            largest = std::max(largest, e);
        }
        d = {sum / double(converted.size()), largest};
        cmsDeleteTransform(t);
    }
    if (from) cmsCloseProfile(from);
    if (to) cmsCloseProfile(to);
    return d;
}

// The largest difference of two samples, in 16-bit steps (-1: not the same size).
int largestDifference(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return -1;
    int largest = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        largest = std::max(largest, std::abs(int(a.samples[i]) - int(b.samples[i])));
    return largest;
}

TEST_F(PluginRoundTrip, ApplyWritesTheResultBeforeTellingTheHost) {
    struct Case {
        const char* name;
        QStringList extra;
        bool tiff;
    };
    for (const Case& c : {Case{"result.jpg", {}, false},
                          Case{"result-extras.tif", {"-VXExtrasResPath", "/nonexistent/extras"}, true}}) {
        SCOPED_TRACE(c.name);
        const std::string result = folder_ / c.name;
        PluginHostHarness host(QString::fromStdString(result));
        ASSERT_TRUE(host.isListening());
        const auto run = host.runProgram(hostArguments(result) << "-VXProcessAutomatically" << "YES" << c.extra);
        ASSERT_TRUE(run.exited) << run.errors;
        EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
        ASSERT_TRUE(host.waitFor(1));
        host.waitFor(2, 300);
        EXPECT_EQ(host.names(), kOk);
        EXPECT_TRUE(host.received().front().resultExisted) << "the host was told before the file was there";
        const std::string m = magic(result);
        EXPECT_TRUE(c.tiff ? isTIFF(m) : isJPEG(m));
    }
}

// The command the installation window offers for applications that start an
// external editor: one file, edited and written back over itself.
TEST_F(PluginRoundTrip, TheExternalEditorCommandWritesBackOverThePhoto) {
    const std::string before = fixtures::readFile(source_);
    PluginHostHarness host(QString::fromStdString(source_));
    ASSERT_TRUE(host.isListening());
    const auto run = host.runProgram({"-VXPluginMode", "-VXImagePath", QString::fromStdString(source_), "-VXSavePath",
                                      QString::fromStdString(source_), "-VXProcessAutomatically", "YES"});
    ASSERT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
    ASSERT_TRUE(host.waitFor(1));
    EXPECT_EQ(host.names(), kOk);
    const std::string after = fixtures::readFile(source_);
    EXPECT_TRUE(isJPEG(magic(source_)));
    EXPECT_NE(after, before) << "the edit was written back";
}

TEST_F(PluginRoundTrip, HiddenAutomaticModeWritesWithoutAWindow) {
    const auto [name, id] = knownPreset();
    ASSERT_FALSE(name.empty());
    const std::string result = folder_ / "hidden.jpg";
    PluginHostHarness host(QString::fromStdString(result));
    // No window: the run must end on its own, with nobody to press a button.
    const auto run = host.runProgram(hostArguments(result) << "-VXHideWindow" << "YES" << "-VXPresetName"
                                                           << QString::fromStdString(name) << "-VXPresetID"
                                                           << QString::fromStdString(id));
    ASSERT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
    ASSERT_TRUE(host.waitFor(1));
    EXPECT_EQ(host.names(), kOk);
    EXPECT_TRUE(isJPEG(magic(result)));
    // The copy of the host's photograph the run made goes with it.
    EXPECT_EQ(run.leftInCaches, std::vector<std::string>{});
}

TEST_F(PluginRoundTrip, HiddenModeWithAnUnknownPresetStaysInteractiveAndQuittingTellsTheHost) {
    const std::string result = folder_ / "unknown.jpg";
    PluginHostHarness host(QString::fromStdString(result));
    const auto run = host.runProgram(hostArguments(result) << "-VXHideWindow" << "YES" << "-VXPresetName"
                                                           << "No Such Preset" << "-VXPresetID" << "0",
                                     1000, "Could not find preset");
    ASSERT_TRUE(run.exited);
    EXPECT_NE(run.errors.find("Error: Could not find preset with name No Such Preset."), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitCancelled);
    ASSERT_TRUE(host.waitFor(2));
    EXPECT_EQ(host.names(), kCancelThenOk);
    EXPECT_FALSE(std::filesystem::exists(result));
}

// A photograph that cannot be opened: nobody is asked anything (an alert
// would hold the run until the harness gives up), the reason goes to standard
// error, and the run ends as a cancel with nothing written.
TEST_F(PluginRoundTrip, AHiddenRunWhosePhotographCannotBeOpenedEndsAsACancel) {
    const std::string damaged = folder_ / "damaged.jpg";
    fixtures::writeFile(damaged, std::string("\xFF\xD8\xFF\xE0 not a photograph at all", 28));
    const std::string pipe = folder_ / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A camera RAW file whose picture data are cut short (tiles of 22 bytes).
    const vx::test::RawFixture cut = vx::test::cutShortRawFiles().front();
    const std::string raw = folder_ / cut.name;
    ASSERT_TRUE(vx::test::writeBytes(raw, cut.bytes).ok());
    for (const std::string& image : {damaged, pipe, folder_ / "missing.jpg", raw}) {
        SCOPED_TRACE(image);
        const std::string result = folder_ / "never.jpg";
        PluginHostHarness host(QString::fromStdString(result));
        ASSERT_TRUE(host.isListening());
        const auto run = host.runProgram(hostArguments(image, result) << hiddenArguments(knownPreset()));
        ASSERT_TRUE(run.exited) << run.errors;
        EXPECT_EQ(run.exitCode, VXPluginSession::kExitCancelled) << run.errors;
        EXPECT_NE(run.errors.find("No result for the host: " + image + " cannot be opened"), std::string::npos)
            << run.errors;
        if (image == raw) {
            EXPECT_NE(run.errors.find(image + " cannot be opened: " + vx::kRawDataCutShortText), std::string::npos)
                << run.errors;
        }
        ASSERT_TRUE(host.waitFor(2));
        EXPECT_EQ(host.names(), kCancelThenOk);
        EXPECT_FALSE(std::filesystem::exists(result));
    }
}

// A host that hands over a camera RAW file whose picture data are cut short
// and asks for the edit back over it (the 20 MB an RW2 declares are not in
// its 12 KB): the run ends as a cancel and the host's photo stays as it was.
TEST_F(PluginRoundTrip, AHiddenRunOverACutShortRawFileLeavesTheHostsPhotoAsItWas) {
    for (const auto& cut : vx::test::cutShortRawFiles()) {
        if (cut.name != "declares-20-mb.rw2" && cut.name != "18-bytes.nef") continue;
        SCOPED_TRACE(cut.name);
        const std::string photo = folder_ / cut.name;
        ASSERT_TRUE(vx::test::writeBytes(photo, cut.bytes).ok());
        PluginHostHarness host(QString::fromStdString(photo));
        ASSERT_TRUE(host.isListening());
        const auto run = host.runProgram(hostArguments(photo, photo) << hiddenArguments(knownPreset()));
        ASSERT_TRUE(run.exited) << run.errors;
        EXPECT_EQ(run.exitCode, VXPluginSession::kExitCancelled) << run.errors;
        EXPECT_NE(run.errors.find(photo + " cannot be opened: " + vx::kRawDataCutShortText), std::string::npos)
            << run.errors;
        ASSERT_TRUE(host.waitFor(2));
        EXPECT_EQ(host.names(), kCancelThenOk);
        EXPECT_EQ(fixtures::readFile(photo), std::string(cut.bytes.begin(), cut.bytes.end()));
    }
}

// The copy of the host's photograph cannot be made (a file where the caches
// folder goes): the hidden run waits on no alert, says why on standard error,
// tells the host it cancelled and ends with a failing status.
TEST_F(PluginRoundTrip, AHiddenRunWhoseCopyCannotBeMadeEndsAsACancel) {
    const std::string result = folder_ / "never.jpg";
    PluginHostHarness host(QString::fromStdString(result));
    ASSERT_TRUE(host.isListening());
    host.setHomePreparation([](const std::string& home) {
        std::filesystem::create_directories(home + "/cache");
        fixtures::writeFile(home + "/cache/com.veltrix.quenara", "not a folder");
    });
    const auto run = host.runProgram(hostArguments(result) << hiddenArguments(knownPreset()));
    ASSERT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitCancelled) << run.errors;
    EXPECT_NE(run.errors.find("No result for the host: " + source_ + " cannot be opened: The folder"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("cannot be used for temporary copies"), std::string::npos) << run.errors;
    ASSERT_TRUE(host.waitFor(2));
    EXPECT_EQ(host.names(), kCancelThenOk);
    EXPECT_FALSE(std::filesystem::exists(result));
}

// The host's preset reaches the RAW layer that develops the photograph, and
// a RAW photograph gets the RAW group's preset of the name, as a batch run
// gives it: before, every preset gave the same undeveloped-preset pixels.
TEST_F(PluginRoundTrip, AHiddenRunGivesARawPhotographTheNamedPreset) {
    auto scene = vx::test::LinearImage::filled(96, 64, {0.2f, 0.2f, 0.2f});
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) scene.pixel(x, y)[x * 3 / scene.width] = 0.05f + 0.6f * float(y) / 64;
    vx::test::DngSpec spec;
    spec.iso = 3200;
    spec.noise = vx::test::SensorNoise{4.0, 8.0, 7};
    const std::string dng = folder_ / "noisy.dng";
    ASSERT_TRUE(vx::test::writeDng(dng, scene, spec));

    auto hiddenRun = [&](const std::pair<std::string, std::string>& preset, const std::string& name) {
        EXPECT_FALSE(preset.first.empty()) << name;
        const std::string result = folder_ / (name + ".tif");
        PluginHostHarness host(QString::fromStdString(result));
        const auto run = host.runProgram(hostArguments(dng, result) << hiddenArguments(preset));
        EXPECT_TRUE(run.exited) << run.errors;
        EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
        return readPicture<std::uint16_t>(result);
    };
    const Pixels raw3200 = hiddenRun(builtInPreset("ISO 3200", true), "raw 3200");
    const Pixels named3200 = hiddenRun(builtInPreset("ISO 3200", false), "3200");
    const Pixels night = hiddenRun(builtInPreset("Night", false), "night");
    const Pixels raw51200 = hiddenRun(builtInPreset("ISO 51200", true), "raw 51200");
    ASSERT_FALSE(raw3200.samples.empty());
    EXPECT_EQ(largestDifference(named3200, raw3200), 0) << "the RAW group's preset of the name was not taken";
    EXPECT_GT(largestDifference(night, raw3200), 0) << "the preset named made no difference";
    EXPECT_GT(largestDifference(raw51200, raw3200), 0) << "the preset named made no difference";

    // Each is what the batch writes for the same file and preset name. The
    // hidden run keeps the RAW layer's wide-gamut space and the batch writes
    // ProPhoto, so the hidden result is brought into the batch's space first:
    // what is left is the conversion's and 16-bit rounding, far below the gap
    // between two presets.
    std::map<std::string, road::Outcome> batches;
    for (const std::string name : {"ISO 3200", "Night"}) {
        batches[name] = road::runProcess({QUENARA_BINARY, "--batch", "--preset", name, "--format", "tiff", "--depth",
                                          "16", "--color-space", "prophoto", "-o", folder_ / ("batch " + name), dng},
                                         {{"QT_QPA_PLATFORM", "offscreen"}}, folder_.path);
        ASSERT_EQ(batches[name].status, 0) << batches[name].err;
    }
    const auto batchResult = [&](const std::string& name) {
        return readPicture<float>(folder_ / ("batch " + name) + "/noisy.tif");
    };
    struct Case {
        std::string hidden, batch;
    };
    for (const Case& c : {Case{"raw 3200", "ISO 3200"}, Case{"night", "Night"}}) {
        SCOPED_TRACE(c.hidden);
        const ColourDifference same =
            differenceInReferenceSpace(readPicture<float>(folder_ / (c.hidden + ".tif")), batchResult(c.batch));
        const ColourDifference other = differenceInReferenceSpace(
            readPicture<float>(folder_ / (c.hidden + ".tif")), batchResult(c.batch == "Night" ? "ISO 3200" : "Night"));
        std::printf(
            "[ figures  ] hidden \"%s\" against the batch's --preset: mean %.2g, largest %.2g "
            "(against the other preset: mean %.2g)\n",
            c.hidden.c_str(), same.mean, same.largest, other.mean);
        ASSERT_GE(same.mean, 0) << "not comparable";
        EXPECT_LT(same.largest, 1.0 / 1024);
        EXPECT_LT(same.mean, 1.0 / 16384);
        EXPECT_GT(other.mean, 20 * same.mean) << "the two presets were not told apart";
    }
}

// A host names a preset by its identifier, which belongs to one group; the
// photograph gets the preset of that name for its kind, as a batch run given
// the name does. A RAW group's identifier named for a JPEG gave the JPEG the
// RAW preset as it is.
TEST_F(PluginRoundTrip, AHostsPresetIdentifierGivesWhatTheBatchGivesForItsNameAndThePhotosKind) {
    const std::string jpeg = folder_ / "noisy.jpg";
    ASSERT_TRUE(fixtures::writeImage(jpeg, 96, 64, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) {
        const unsigned h = unsigned(x * 73856093) ^ unsigned(y * 19349663) ^ unsigned(c * 83492791);
        return double(60 + x + c * 30) + double(h % 41) - 20;
    }));
    const std::string name = "ISO 3200";
    const auto raw = builtInPreset(name, true), standard = builtInPreset(name, false);
    ASSERT_FALSE(raw.first.empty() || standard.first.empty());
    ASSERT_NE(raw.second, standard.second);
    auto hiddenRun = [&](const std::pair<std::string, std::string>& preset, const std::string& result) {
        PluginHostHarness host(QString::fromStdString(result));
        const auto run = host.runProgram(hostArguments(jpeg, result) << hiddenArguments(preset));
        EXPECT_TRUE(run.exited) << run.errors;
        EXPECT_EQ(run.exitCode, VXPluginSession::kExitOk) << run.errors;
        return readPicture<std::uint16_t>(result);
    };
    const Pixels byRawID = hiddenRun(raw, folder_ / "raw id.jpg");
    const Pixels byStandardID = hiddenRun(standard, folder_ / "standard id.jpg");
    const auto batch = road::runProcess({QUENARA_BINARY, "--batch", "--preset", name, "-o", folder_ / "batch", jpeg},
                                        {{"QT_QPA_PLATFORM", "offscreen"}}, folder_.path);
    ASSERT_EQ(batch.status, 0) << batch.err;
    const Pixels byName = readPicture<std::uint16_t>(folder_ / "batch/noisy.jpg");
    ASSERT_FALSE(byRawID.samples.empty());
    EXPECT_EQ(largestDifference(byRawID, byStandardID), 0) << "the RAW group's preset was given to a JPEG";
    EXPECT_EQ(largestDifference(byRawID, byName), 0) << "the batch gives the name another preset";
}

TEST_F(PluginRoundTrip, AFailedWritePostsCancelNeverOk) {
    const auto [name, id] = knownPreset();
    const std::string result = folder_ / "missing-folder/result.jpg";
    PluginHostHarness host(QString::fromStdString(result));
    const auto run = host.runProgram(hostArguments(result) << "-VXHideWindow" << "YES" << "-VXPresetName"
                                                           << QString::fromStdString(name) << "-VXPresetID"
                                                           << QString::fromStdString(id));
    ASSERT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.exitCode, VXPluginSession::kExitFailed);
    ASSERT_TRUE(host.waitFor(2));
    EXPECT_EQ(host.names(), kCancelThenOk);
}

// Cancel pressed in the window: the notifications come from this very
// process, which the host checks by the sender's process id.
TEST_F(PluginRoundTrip, CancelButtonPostsCancelThenOkFromThisProcess) {
    auto& manager = VXSPluginModeManager::sharedManager();
    manager.setArguments({"-VXPluginMode", "-VXImagePath", source_, "-VXSavePath", folder_ / "never.jpg"});
    VXPluginSession session(manager, std::make_shared<VXDBusPluginNotifier>());
    int status = -1;
    session.setTerminateHandler([&](int s) { status = s; });
    PluginHostHarness host;
    session.cancelPlugin();
    session.endIfNeeded();  // a later quit must not tell the host twice
    ASSERT_TRUE(host.waitFor(2));
    host.waitFor(3, 300);
    EXPECT_EQ(host.names(), kCancelThenOk);
    for (const auto& r : host.received())
        EXPECT_EQ(QDBusConnection::sessionBus().interface()->servicePid(r.sender).value(), uint(::getpid()));
    EXPECT_EQ(status, VXPluginSession::kExitCancelled);
    manager.setArguments({});
}

TEST_F(PluginRoundTrip, TheWindowShowsApplyAndCancelOnlyForAHost) {
    auto& manager = VXSPluginModeManager::sharedManager();
    for (bool plugin : {false, true}) {
        manager.setArguments(plugin ? std::vector<std::string>{"-VXPluginMode"} : std::vector<std::string>{});
        VXMainWindowController window(nullptr);
        EXPECT_EQ(window.window()->findChild<QAbstractButton*>("applyPluginButton") != nullptr, plugin);
        EXPECT_EQ(window.window()->findChild<QAbstractButton*>("cancelPluginButton") != nullptr, plugin);
    }
    manager.setArguments({});
}

}  // namespace
