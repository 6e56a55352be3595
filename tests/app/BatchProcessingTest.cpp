// The batch mode's rules that need no image: its command line, the output
// type, the files a result may replace, and the per-image request's colour
// space, region and preset choice.

#include <gtest/gtest.h>

#include "app/batch/BatchCommand.h"
#include "app/batch/BatchOptions.h"
#include "app/batch/VXBatchImageProcessor.h"
#include "platform/FileSystem.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// One command line mixes both value forms, `--format=png` and `--depth 16`. After the bare `--` an
// argument is a file even when it starts with a dash, so `-b.jpg` ends up in `files`.
TEST(BatchOptions, ParsesEveryOptionInBothForms) {
    auto o = BatchOptions::parse({"--batch", "--preset", "Night Sky", "--format=png", "--depth", "16",
                                  "--color-space", "prophoto", "--overwrite", "-o", "out", "a.jpg", "--", "-b.jpg"});
    ASSERT_TRUE(o) << o.error().localizedDescription();
    EXPECT_EQ(o->presetName, "Night Sky");
    EXPECT_EQ(o->typeIdentifier, "public.png");
    EXPECT_EQ(o->depth, 16);
    // The same number, given as a request's colorSpaceType, yields a "ProPhoto RGB" image in the
    // thumbnail test further down.
    EXPECT_EQ(o->colorSpace, 2);
    EXPECT_TRUE(o->overwrite);
    EXPECT_EQ(o->outputFolder, "out");
    EXPECT_EQ(o->files, (std::vector<std::string>{"a.jpg", "-b.jpg"}));

    // With just a folder and a file named, the type stays unset; outputTypeFor then goes by the
    // source's extension.
    auto defaults = BatchOptions::parse({"--batch", "-o", "out", "a.jpg"});
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->presetName.empty());
    EXPECT_FALSE(defaults->typeIdentifier);
    EXPECT_EQ(defaults->depth, 0);
    EXPECT_EQ(defaults->colorSpace, 0);
    EXPECT_FALSE(defaults->overwrite);
}

// Asks refusalFor about a set of targets, each without and with `overwrite`. The flag lifts the
// refusal for an unrelated file and for a dangling link, but not for a source or an earlier result
// of the run.
TEST(BatchCommand, AResultNeverReplacesASourceOrAnEarlierResultAndAnOtherFileOnlyWhenAsked) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quenara-refusal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // Each file holds its own name as content, so none of them is empty like the claim the killed
    // run leaves below.
    for (const char* name : {"source.jpg", "other.jpg", "earlier.jpg"}) std::ofstream(dir / name) << name;
    // The link's target does not exist. A check that follows links would report nothing there, yet
    // the table expects "already exists", so the link itself has to count.
    std::filesystem::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");
    // A run killed after claiming its result's name on a volume without
    // rename flags or links: its empty claim is no result, and goes.
    if (const pid_t killed = ::fork(); killed == 0) {
        // Set after the fork, so the limits and the hook exist in the child alone and the parent's
        // FileSystem keeps its usual behaviour.
        vx::FileSystem::setLimitsForTesting(false, false);
        vx::FileSystem::setStepHookForTesting([](const std::string& step) {
            // SIGKILL cannot be caught, so no clean-up code runs and the claimed name stays behind
            // in the folder.
            if (step == "claimed") ::raise(SIGKILL);
        });
        (void)vx::FileSystem::writeFileAtomically((dir / "claimed.jpg").string(), vx::Bytes{1},
                                                  vx::FileSystem::Access::Document, vx::FileSystem::Placement::Keep);
        ::_exit(1);
    } else {
        int status = 0;
        ::waitpid(killed, &status, 0);
        // Had the hook not fired, the child would have reached `_exit(1)` and ended normally.
        // Death by a signal shows that the "claimed" step was reached.
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(std::filesystem::exists(dir / "claimed.jpg"));
    }
    const std::vector<std::string> sources = {(dir / "source.jpg").string()};
    // The set holds keys made by writtenKey, not plain paths, so a test or caller that adds a
    // result has to go through the same function.
    const std::set<std::string> written = {BatchCommand::writtenKey((dir / "earlier.jpg").string())};
    const struct {
        const char* target;
        const char* without;  // what the refusal says without --overwrite; "" none
        const char* with;     // and with it
    } cases[] = {
        {"new.jpg", "", ""},
        {"claimed.jpg", "", ""},
        {"source.jpg", "a source file of this run", "a source file of this run"},
        {"sub/../source.jpg", "a source file of this run", "a source file of this run"},
        {"earlier.jpg", "an earlier file of this run", "an earlier file of this run"},
        {"other.jpg", "already exists", ""},
        {"dangling.jpg", "already exists", ""},
    };
    // `sub/../source.jpg` is a second spelling of the source. The folder must exist for the file
    // system to follow that path.
    std::filesystem::create_directory(dir / "sub");
    for (const auto& c : cases)
        for (const bool overwrite : {false, true}) {
            const auto refusal = BatchCommand::refusalFor((dir / c.target).string(), sources, written, overwrite);
            const std::string expected = overwrite ? c.with : c.without;
            // An empty expectation means no refusal. The text streamed after EXPECT_FALSE is
            // evaluated when the check fails, and then `refusal` does hold a message to read.
            if (expected.empty()) {
                EXPECT_FALSE(refusal) << c.target << ": " << *refusal;
            } else {
                // ASSERT rather than EXPECT, because the next line dereferences `refusal`. That
                // line looks for a part of the message, which leaves the rest of the wording free.
                ASSERT_TRUE(refusal) << c.target << (overwrite ? " with" : " without") << " --overwrite";
                EXPECT_NE(refusal->find(expected), std::string::npos) << *refusal;
            }
        }
    std::filesystem::remove_all(dir);
}

// Every command line here must fail to parse and bring a non-empty description with it; the exact
// wording is not tested.
TEST(BatchOptions, RefusesWhatCannotBeRun) {
    const std::vector<std::vector<std::string>> bad = {
        {"--batch", "a.jpg"},                                           // no output folder
        {"--batch", "-o", "out"},                                       // no files
        {"-o", "out", "a.jpg"},                                         // not the batch mode
        {"--batch", "-o"},                                              // a value missing
        {"--batch", "-o", "out", "--format", "webp", "a.jpg"},          // unknown format
        {"--batch", "-o", "out", "--depth", "12", "a.jpg"},             // unknown depth
        {"--batch", "-o", "out", "--color-space", "p3", "a.jpg"},       // unknown colour space
        {"--batch", "-o", "out", "--format", "jpeg", "--depth", "16", "a.jpg"},  // JPEG holds 8 bits
        {"--batch", "-o", "out", "--preset=", "a.jpg"},                 // an empty name
        {"--batch", "-o", "out", "--sharpen", "a.jpg"},                 // unknown option
    };
    for (const auto& args : bad) {
        auto o = BatchOptions::parse(args);
        EXPECT_FALSE(o) << ::testing::PrintToString(args);
        // The error may be read only when there is no value. If parse wrongly accepts a line, the
        // check above has already recorded the failure and the loop goes on.
        if (!o) {
            EXPECT_FALSE(o.error().localizedDescription().empty());
        }
    }
}

// Without a requested type the extension decides, whatever its case: "a.JPG" stays JPEG. Raw, GIF
// and a name with no extension become TIFF. A requested type wins even over a raw source.
TEST(BatchCommand, OutputTypeKeepsWritableSourceTypesAndFallsBackToTiff) {
    BatchOptions keep;
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.JPG", keep), "public.jpeg");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.png", keep), "public.png");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.tiff", keep), "public.tiff");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.dng", keep), "public.tiff");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.gif", keep), "public.tiff");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/noextension", keep), "public.tiff");
    BatchOptions asked;
    asked.typeIdentifier = "public.png";
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.dng", asked), "public.png");
}

// The source claims 160 × 120 while the result is 120 × 160, so entries merely copied from the
// source would be noticed. The exposure time and the {TIFF} dictionary have to come through.
TEST(BatchCommand, OutputMetadataNamesTheResultsSizeAndColourSpace) {
    vx::Dictionary exif;
    exif.set("PixelXDimension", vx::Value(160));
    exif.set("PixelYDimension", vx::Value(120));
    exif.set("ColorSpace", vx::Value(1));
    exif.set("ExposureTime", vx::Value(0.01));
    vx::Dictionary source;
    source.set("{Exif}", vx::Value(exif));
    source.set("{TIFF}", vx::Value(vx::Dictionary{{"Make", vx::Value("Quenara Labs")}}));

    // Pairs of export colour space and expected Exif ColorSpace tag. In Exif, 1 stands for sRGB
    // and 65535 for uncalibrated, so the three other spaces share 65535.
    for (auto [type, tag] : {std::pair{1, 1}, std::pair{2, 65535}, std::pair{3, 65535}, std::pair{0, 65535}}) {
        const vx::Dictionary out = BatchCommand::outputProperties(source, 120, 160, VXExportColorSpace(type));
        const vx::Dictionary& e = *out.find("{Exif}")->dictionary();
        EXPECT_EQ(e.find("PixelXDimension")->toInt64(), 120);
        EXPECT_EQ(e.find("PixelYDimension")->toInt64(), 160);
        EXPECT_EQ(e.find("ColorSpace")->toInt64(), tag) << type;
        EXPECT_EQ(e.find("ExposureTime")->toDouble(), 0.01);
        EXPECT_TRUE(out.contains("{TIFF}"));
    }
    // A source without EXIF gets the entries all the same.
    const vx::Dictionary bare = BatchCommand::outputProperties({}, 10, 20, VXExportColorSpace::SRGB);
    EXPECT_EQ(bare.find("{Exif}")->dictionary()->find("ColorSpace")->toInt64(), 1);
}

// Requests 0, 1 and 2 become types 1, 2 and 3. Request 3 and numbers outside the range, such as 7
// and -1, fall to type 0.
TEST(VXBatchImageProcessor, RequestedColourSpaceMapsToTheImagesType) {
    const std::pair<std::int64_t, std::int32_t> table[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 0}, {-1, 0}};
    for (auto [requested, type] : table)
        EXPECT_EQ(int(VXBatchImageProcessor::colorSpaceTypeForRequest(requested)), type) << requested;
}

// The arguments are the picture's size, the requested size in pixels and the thumbnail flag.
// Without the flag the requested 100 × 100 has no effect. With it the box is cut to the picture
// and centred: (600 - 200) / 2 = 200 across and (400 - 200) / 2 = 100 down. A picture 150 wide
// gives a box 150 wide starting at 0.
TEST(VXBatchImageProcessor, RegionIsTheWholeImageOrACentredThumbnail) {
    EXPECT_EQ(VXBatchImageProcessor::regionForRequest({600, 400}, {100, 100}, false), vx::Rect(0, 0, 600, 400));
    // A 100 × 100-point thumbnail at backing scale 2 asks for 200 × 200 pixels.
    EXPECT_EQ(VXBatchImageProcessor::regionForRequest({600, 400}, {200, 200}, true), vx::Rect(200, 100, 200, 200));
    // Smaller when the picture is smaller.
    EXPECT_EQ(VXBatchImageProcessor::regionForRequest({150, 400}, {200, 200}, true), vx::Rect(0, 100, 150, 200));
}

// A preset name counts unless automatic noise reduction is on. A missing switch works like one
// that is off, and a missing name gives an empty string.
TEST(VXBatchImageProcessor, PresetNameAndRawTest) {
    // A null argument leaves its key out of the dictionary, so null here means a missing entry and
    // not a stored null.
    auto settings = [](vx::Value automatic, vx::Value name) {
        vx::Dictionary d;
        if (!automatic.isNull()) d.set(kVXBatchSettingsPathAutoNoiseReduction, automatic);
        if (!name.isNull()) d.set(kVXBatchSettingsNoiseReductionPresetName, name);
        return d;
    };
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(true, "Night")), "");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(false, "Night")), "Night");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(nullptr, "Night")), "Night");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(false, nullptr)), "");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(vx::Dictionary()), "");

    EXPECT_TRUE(VXBatchImageProcessor::isRawTypeIdentifier("com.adobe.raw-image"));
    EXPECT_TRUE(VXBatchImageProcessor::isRawTypeIdentifier("public.camera-raw-image"));
    EXPECT_FALSE(VXBatchImageProcessor::isRawTypeIdentifier("public.jpeg"));
    EXPECT_FALSE(VXBatchImageProcessor::isRawTypeIdentifier("com.example.RAW"));  // case-sensitive
}

}  // namespace

// --- One request through the processor, in this process ---

#include "effects/presets/VXPresetManager.h"
#include "engine/VXParameter.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives its tests one temporary folder with a saved preset, "Batch Test", and a 96 × 64 PNG.
// GoogleTest runs SetUpTestSuite once before the first of these tests, so they share the files and
// must leave them unchanged.
class BatchRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/quenara-batch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root() = pattern;
        // The shared preset manager reads the user's presets from here on first use.
        setenv("XDG_DATA_HOME", (root() / "xdg").c_str(), 1);
        // Must match the place where the shared preset manager looks beneath XDG_DATA_HOME. With
        // any other path the preset would not be found, and requests naming it would come back
        // with an empty presetName.
        const fs::path userRoot = root() / "xdg" / "Veltrix Software" / "Quenara" / kVXPresetsFolderName;
        // A separate manager writes the preset to disk; the shared one then picks it up from the
        // folder like a preset the user had saved.
        VXPresetManager writer((root() / "builtin").string(), userRoot.string());
        auto amount = VXParameter::parameterWithName("Amount", 0, 100, 0, "VXDenoiseEffect_Amount");
        amount->setValue(40);
        VXPresetParameterMap values;
        // Keyed by group first and then by the same identifier that the parameter was made with.
        values["VXDenoiseGroup"]["VXDenoiseEffect_Amount"] = amount;
        ASSERT_TRUE(writer.createPresetWithName("Batch Test", values));

        OIIO::ImageSpec spec(96, 64, 3, OIIO::TypeDesc::UINT8);
        std::vector<unsigned char> pixels(96 * 64 * 3);
        // Values climb by 7 and wrap at 251: index 36 gives 252 % 251 = 1. A row is 288 bytes, and
        // 288 * 7 % 251 = 8, so each row is shifted against the one before and the picture is flat
        // in neither direction.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(i * 7 % 251);
        auto out = OIIO::ImageOutput::create(photo().string());
        // `&&` stops at the first failure, so a null output is not dereferenced and nothing is
        // written to a file that did not open.
        ASSERT_TRUE(out && out->open(photo().string(), spec) && out->write_image(OIIO::TypeDesc::UINT8, pixels.data()));
        out->close();
    }
    static void TearDownTestSuite() {
        // With an error code remove_all reports a failure instead of throwing, so leftovers cannot
        // turn into an exception during tear-down.
        std::error_code ec;
        fs::remove_all(root(), ec);
    }
    // The suite's set-up and tear-down are static and have no fixture object, so the path lives in
    // a function-local static that they share with the tests.
    static fs::path& root() {
        static fs::path path;
        return path;
    }
    static fs::path photo() { return root() / "photo.png"; }
};

// Puts an undo manager in the place of the open document's and renders with a preset. Setting the
// preset's values must register nothing there, so canUndo() has to stay false.
TEST_F(BatchRequestTest, ANamedPresetIsAppliedWithoutUndoStepsInTheOpenDocument) {
    vx::UndoManager undo;
    vx::setCurrentUndoManagerProvider([&] { return &undo; });
    VXBatchImageProcessor processor;
    VXBatchImageProcessor::Request request;
    request.imageUrl = photo().string();
    // The switch has to be off, since presetNameForSettings ignores the name while automatic noise
    // reduction is on.
    request.imageProcessingSettings.set(kVXBatchSettingsPathAutoNoiseReduction, vx::Value(false));
    request.imageProcessingSettings.set(kVXBatchSettingsNoiseReductionPresetName, vx::Value("Batch Test"));
    auto result = processor.process(request);
    // Runs the blocks still waiting on the main queue while the provider is installed, so an undo
    // step registered late would be caught as well.
    vx::MainQueue::runUntilIdle();
    // Done before the ASSERT below, which can leave the test early: the provider refers to the
    // local `undo` and must not outlive it.
    vx::setCurrentUndoManagerProvider(nullptr);
    ASSERT_TRUE(result) << result.error().localizedDescription();
    EXPECT_EQ(result->presetName, "Batch Test");
    EXPECT_EQ(result->image->width, 96u);
    EXPECT_EQ(result->image->height, 64u);
    EXPECT_TRUE(result->properties);
    EXPECT_FALSE(undo.canUndo());

    // A name that no longer exists renders with the defaults of a new layer.
    request.imageProcessingSettings.set(kVXBatchSettingsNoiseReductionPresetName, vx::Value("Gone"));
    // The same request with another name. It still succeeds, and the empty presetName is how a
    // caller learns that the preset was not applied.
    auto fallback = processor.process(request);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->presetName, "");
}

// 20 × 20 points at scale 2 make 40 × 40 pixels. That fits inside the 96 × 64 photo, so the box is
// not cut.
TEST_F(BatchRequestTest, AThumbnailIsTheCentredBoxAtTheBackingScale) {
    VXBatchImageProcessor processor;
    processor.setBackingScaleFactor(2);
    VXBatchImageProcessor::Request request;
    request.imageUrl = photo().string();
    request.isThumbnail = true;
    request.imageSize = vx::Size(20, 20);
    request.colorSpaceType = 2;
    auto result = processor.process(request);
    ASSERT_TRUE(result) << result.error().localizedDescription();
    EXPECT_EQ(result->image->width, 40u);
    EXPECT_EQ(result->image->height, 40u);
    ASSERT_TRUE(result->image->colorSpace);
    EXPECT_EQ(result->image->colorSpace->description(), "ProPhoto RGB");
}

// No test creates missing.jpg. The failure has to come back as an error with a text in the result.
TEST_F(BatchRequestTest, AnUnreadableFileGivesAnErrorAndNoImage) {
    VXBatchImageProcessor processor;
    VXBatchImageProcessor::Request request;
    request.imageUrl = (root() / "missing.jpg").string();
    auto result = processor.process(request);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().localizedDescription().empty());
}

}  // namespace

// --- The program itself ---

#include "platform/MemoryBudget.h"
#include "support/ImageFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {

// What one run leaves behind. `status` is the exit status, or -1 when the program could not be
// started or did not exit normally; `err` is all it wrote to stderr.
struct ProgramRun {
    int status = -1;
    std::string err;
    std::uint64_t peakBytes = 0;  // of the program and the helpers it ended
};

// Runs the program with `arguments` and `QUENARA_AVAILABLE_MEMORY_MB=mb`.
ProgramRun runQuenara(const std::vector<std::string>& arguments, const std::string& mb, const std::string& folder) {
    // The child gets this process's environment minus the display variables, so the batch has to
    // work without a display server, plus the settings the test chooses.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // rfind with position 0 can match only at the start, which makes it a prefix test. An
        // inherited memory setting is dropped so that the value added below is the one in force.
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0 && v.rfind("QUENARA_AVAILABLE_MEMORY_MB=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("QUENARA_AVAILABLE_MEMORY_MB=" + mb);
    env.push_back(std::string("QUENARA_RESOURCES=") + QUENARA_SOURCE_DIR + "/resources");
    env.push_back("XDG_DATA_HOME=" + folder + "/xdg");
    env.push_back("XDG_CACHE_HOME=" + folder + "/cache");
    std::vector<std::string> args{QUENARA_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // posix_spawn wants arrays of char* ended by a null pointer. The vector is taken by reference
    // because the pointers lead into its strings: `args` and `env` must not change or go away
    // before the spawn.
    auto pointers = [](std::vector<std::string>& v) {
        std::vector<char*> p;
        for (auto& s : v) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    auto argv = pointers(args), envp = pointers(env);
    const std::string errPath = folder + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // A file and not a pipe: nobody reads while the program runs, and a full pipe would block the
    // program while this function waits for it.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun run;
    pid_t pid = -1;
    // The result is the error number itself, 0 for success. The file actions are released on both
    // paths before it is looked at.
    const int rc = posix_spawn(&pid, QUENARA_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait, which is then simply repeated. wait4 is used because it
    // also hands back the resource usage of this one child.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Exit statuses lie between 0 and 255, so -1 cannot be mistaken for one when a signal ended
    // the program.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux reports ru_maxrss in kilobytes, and the shift makes bytes of it: 204800 becomes
    // 209715200.
    run.peakBytes = std::uint64_t(usage.ru_maxrss) << 10;
    run.err = fixtures::readFile(errPath);
    return run;
}

// A PNG of a few hundred bytes declaring 20000 x 20000 pixels would take
// 1.2 GB to decode and many times that to render: on a computer with 4 GB to
// spare the batch refuses it on its header, says what it needs and what there
// is, and goes on with the next file.
TEST(BatchMemoryBudget, APhotoLargerThanTheMemoryIsRefusedAndTheRunGoesOn) {
    fixtures::TempFolder tmp;
    const std::string huge = tmp / "huge.png", small = tmp / "small.png";
    ASSERT_TRUE(fixtures::writePNGDeclaring(huge, 20000, 20000));
    ASSERT_TRUE(fixtures::writeImage(small, 32, 24, 3, OIIO::TypeDesc::UINT8, [](int x, int y, int c) { return (x + y + c) % 256; }));
    // The huge photo comes first on purpose: a result for small.png then proves that the run went
    // on after the refusal.
    const ProgramRun run = runQuenara({"--batch", "-o", tmp / "out", huge, small}, "4096", tmp.path.string());
    // One refused photo is enough for exit status 1, although the other one is written.
    EXPECT_EQ(run.status, 1) << run.err;
    // Rounds to the nearest megabyte by adding half of one (1 << 19) before the shift: 1.5 MB
    // gives 2, 1.4 MB gives 1. It has to agree with the rounding in the program's message, which
    // is compared as text.
    const std::uint64_t neededMB = (vx::MemoryBudget::bytesNeeded(20000, 20000) + (1u << 19)) >> 20;
    EXPECT_NE(run.err.find("quenara: " + huge + ": the image is too large for this computer's memory (" +
                           std::to_string(neededMB) + " MB needed, 4096 MB available)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(tmp / "out/small.png")) << run.err;
    // The program's own start-up takes a couple of hundred megabytes; the
    // decoded image alone would be 1200.
    EXPECT_LT(run.peakBytes, std::uint64_t(600) << 20);
}

// The edit carries no transparency: 8- and 16-bit PNGs with alpha are written
// opaque alike, each with a note that says so, and the run succeeds.
TEST(BatchMemoryBudget, TransparentPNGsAreWrittenOpaqueWithANote) {
    fixtures::TempFolder tmp;
    std::vector<std::string> files;
    for (const OIIO::TypeDesc& type : {OIIO::TypeDesc(OIIO::TypeDesc::UINT8), OIIO::TypeDesc(OIIO::TypeDesc::UINT16)}) {
        // The type's name goes into the file name, so the two photos, and their results in the
        // shared output folder, do not collide.
        files.push_back(tmp / (std::string("alpha-") + type.c_str() + ".png"));
        // Full scale differs with the depth: 255 for 8 bits, 65535 for 16.
        const double top = type == OIIO::TypeDesc::UINT8 ? 255 : 65535;
        // Alpha rises from 0 in the left column to full scale at x = 15; at x = 5 it is 85 in the
        // 8-bit file. The colour channels stay at half scale.
        ASSERT_TRUE(fixtures::writeImage(files.back(), 16, 16, 4, type, [&](int x, int, int c) { return c == 3 ? top * x / 15 : top / 2; },
                                         [](OIIO::ImageSpec& s) { s.alpha_channel = 3; }));
    }
    const ProgramRun run = runQuenara({"--batch", "-o", tmp / "out", files[0], files[1]}, "4096", tmp.path.string());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& file : files) {
        EXPECT_NE(run.err.find("quenara: " + file + ": note: the image's transparency is not kept; the result is opaque"),
                  std::string::npos)
            << run.err;
        auto written = OIIO::ImageInput::open((tmp.path / "out" / fs::path(file).filename()).string());
        ASSERT_TRUE(written) << file;
        // OpenImageIO uses -1 for an image that has no alpha channel, so the channel must be gone
        // and not merely filled with full opacity.
        EXPECT_EQ(written->spec().alpha_channel, -1) << file;
    }
}

}  // namespace

// --- A file name that is not UTF-8 ---

#include "AppTestSupport.h"
#include "app/VXDocument.h"
#include "engine/VXImage.h"
#include "support/MainQueuePump.h"

namespace {

// Adds nothing to AppTest; it gives the test a suite name of its own along with the private caches
// folder, settings and dialogs.
class NonUTF8NameTest : public apptest::AppTest {};

// A Linux file name is bytes: a photo named in Latin-1 ("café" with the byte
// E9) is rendered by the batch to a result of the same bytes, exit status 0,
// and that result opens and loads through the window's document road. Before,
// the name could not travel to the decoder and the photo was called damaged.
TEST_F(NonUTF8NameTest, ThePhotoIsRenderedByTheBatchAndOpenedByTheWindow) {
    fixtures::TempFolder tmp;
    // Neither byte is valid here: E9 opens a three-byte UTF-8 sequence but a space follows, and FF
    // does not occur in UTF-8 at all. The space and the dot also end the two hex escapes, which
    // would otherwise swallow further hex digits.
    const std::string name = "caf\xE9 \xFF.png";
    const std::string photo = tmp / name;
    ASSERT_TRUE(fixtures::writeImage(photo, 48, 32, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return (x * 5 + y * 3 + c * 60) % 256; }));
    const ProgramRun run = runQuenara({"--batch", "-o", tmp / "out", photo}, "4096", tmp.path.string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
    // The source is a PNG and no format was asked for, so the result keeps the extension and the
    // whole name can be compared byte for byte.
    const std::string result = tmp / ("out/" + name);
    ASSERT_TRUE(fs::exists(result)) << run.err;

    auto document = VXDocument::create();
    document->setURL(result);
    // The window asks whether the photo is readable before it loads it.
    vx::Error unreadable;
    EXPECT_TRUE(document->canReadOriginalImage(&unreadable)) << unreadable.localizedDescription();
    vx::test::MainQueuePump pump;
    bool done = false;
    std::shared_ptr<VXImage> image;
    // `image` is filled before `done` is set, so once the pump stops the result is in place. A
    // load that fails with a null image also ends the wait and is then caught by
    // ASSERT_TRUE(image).
    document->load([&](std::shared_ptr<VXImage> loaded) {
        image = std::move(loaded);
        done = true;
    });
    ASSERT_TRUE(pump.runUntil([&] { return done; }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageWidth(), 48u);
    EXPECT_EQ(image->imageHeight(), 32u);
}

}  // namespace
