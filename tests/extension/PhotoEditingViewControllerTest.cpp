// The editing extension against a harness that plays the photo library: the
// edited photo and its fixed record, the records it declines, an unreadable
// photo, and failures that must reach the host.

#include "app/AppTestSupport.h"

#include "app/VXDocumentController.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXGroup.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "extension/PhotoEditingViewController.h"
#include "extension/VXFileEditingHost.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/RawDataGuard.h"

#include "support/CutShortRawFiles.h"
#include "support/FullDisk.h"
#include "support/HelperWaitingForMemory.h"
#include "support/NamedPipe.h"
#include "support/WaitLimit.h"

#include <OpenImageIO/imageio.h>

#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using apptest::AppTest;

namespace {

vx::Bytes bytesOf(const std::string& s) { return vx::Bytes(s.begin(), s.end()); }

// The library's side: keeps a photo and the record of its last edit, and runs
// one edit through an extension as the library would.
class LibraryHarness {
public:
    std::string photo;
    std::optional<VXAdjustmentData> kept;

    struct Edit {
        std::shared_ptr<VXContentEditingOutput> output;
        bool recordHandedOver = false;
    };

    // Starts the edit and turns the main queue until the photo is in the editor.
    bool start(PhotoEditingViewController& extension, const std::string& renderedContentURL) {
        VXContentEditingInput input;
        input.fullSizeImageURL = photo;
        input.renderedContentURL = renderedContentURL;
        if (kept && extension.canHandleAdjustmentData(*kept)) input.adjustmentData = kept;
        recordHandedOver_ = input.adjustmentData.has_value();
        extension.startContentEditingWithInput(input);
        // The start continues on the main queue and the photo loads in the
        // background; an unreadable one is refused once its header is read.
        return pump_.runUntil([&] { return extension.editState() != PhotoEditingViewController::EditState::Loading; });
    }

    // Done: waits for the handler, keeps the new record like the library.
    Edit finish(PhotoEditingViewController& extension) {
        std::atomic<bool> answered = false;
        std::shared_ptr<VXContentEditingOutput> output;
        int calls = 0;
        extension.finishContentEditingWithCompletionHandler([&](std::shared_ptr<VXContentEditingOutput> o) {
            output = std::move(o);
            ++calls;
            answered = true;
        });
        EXPECT_TRUE(pump_.runUntil([&] { return answered.load(); }));
        EXPECT_EQ(calls, 1);
        if (output && output->adjustmentData && !output->error) kept = output->adjustmentData;
        return {output, recordHandedOver_};
    }

    bool recordHandedOver() const { return recordHandedOver_; }

private:
    vx::test::MainQueuePump pump_;
    bool recordHandedOver_ = false;
};

class PhotoEditingViewControllerTest : public AppTest {
protected:
    VXDocumentController documents{[] { return std::unique_ptr<VXDocumentWindowController>(); }};

    // A JPEG with camera data the edited photo must keep.
    std::string writePhoto(const std::string& name) {
        const std::string path = folder / name;
        fixtures::writeImage(path, 64, 48, 3, OIIO::TypeDesc::UINT8,
                             [&](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); },
                             [&](OIIO::ImageSpec& spec) {
                                 spec.attribute("Make", "Harness Camera");
                                 spec.attribute("Model", "HC-1");
                             });
        return path;
    }

    // An edit of the kind a user makes: a second layer, an effect group off, a preset chosen.
    static void makeEdit(PhotoEditingViewController& extension) {
        auto controller = extension.document()->layerController();
        auto bottom = controller->layers().front();
        controller->addLayerAboveLayer(bottom);
        bottom->groups().front()->setEnabled(false);
        controller->setPresetHash(0x0123456789abcdefull);
    }
};

TEST_F(PhotoEditingViewControllerTest, DoneHandsBackTheRenderWithTheFixedRecordAndTheNextEditStartsFromThePhoto) {
    LibraryHarness library;
    library.photo = writePhoto("library-photo.jpg");
    {
        PhotoEditingViewController extension(&documents);
        ASSERT_TRUE(library.start(extension, folder / "rendered-1.tiff"));
        EXPECT_TRUE(extension.shouldShowCancelConfirmation());
        makeEdit(extension);
        auto edit = library.finish(extension);
        ASSERT_TRUE(edit.output);
        EXPECT_FALSE(edit.output->error) << edit.output->error->localizedDescription();
        ASSERT_TRUE(edit.output->adjustmentData);
        EXPECT_EQ(edit.output->adjustmentData->formatIdentifier, "com.veltrix.quenara.photoextension");
        EXPECT_EQ(edit.output->adjustmentData->formatVersion, "1.0");
        EXPECT_EQ(edit.output->adjustmentData->data, bytesOf("QuenaraExtentionAdjustData"));
    }

    // The edited photo: a one-image TIFF of the full size with the source's camera data.
    auto in = OIIO::ImageInput::open(folder / "rendered-1.tiff");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->format_name(), std::string("tiff"));
    EXPECT_EQ(in->spec().width, 64);
    EXPECT_EQ(in->spec().height, 48);
    EXPECT_FALSE(in->seek_subimage(1, 0));
    // (The TIFF encoder writes the camera's TIFF tags; it has no place for EXIF ISO speeds.)
    EXPECT_EQ(in->spec().get_string_attribute("Model"), "HC-1");
    EXPECT_EQ(in->spec().get_string_attribute("Make"), "Harness Camera");
    in->close();

    // Opened again: the record is declined, and the editor starts from the photo, not from the edit.
    ASSERT_TRUE(library.kept);
    PhotoEditingViewController again(&documents);
    ASSERT_TRUE(library.start(again, folder / "rendered-2.tiff"));
    EXPECT_FALSE(library.recordHandedOver());
    auto fresh = again.document()->layerController();
    EXPECT_EQ(fresh->layers().size(), 1u);
    EXPECT_NE(fresh->presetHash(), 0x0123456789abcdefull);
}

TEST_F(PhotoEditingViewControllerTest, EveryRecordIsDeclinedOurOwnAndEarlierArchivedEditsIncluded) {
    PhotoEditingViewController extension(&documents);
    auto editor = VXDocument::create();
    editor->setURL(writePhoto("photo.jpg"));
    const vx::Bytes edit = *editor->documentData();

    const std::string ours = PhotoEditingViewController::kFormatIdentifier;
    struct Case {
        const char* what;
        VXAdjustmentData record;
    };
    const Case cases[] = {
        {"the record Done writes", PhotoEditingViewController::adjustmentData()},
        {"an archived edit as earlier builds wrote it", {ours, "2.0", edit}},
        {"another program's record", {"com.example.other", "1.0", bytesOf("QuenaraExtentionAdjustData")}},
        {"an empty record", {}},
    };
    for (const auto& c : cases) EXPECT_FALSE(extension.canHandleAdjustmentData(c.record)) << c.what;
}

TEST_F(PhotoEditingViewControllerTest, UnreadablePhotoShowsTheAlertAndDoneHandsBackABareOutput) {
    LibraryHarness library;
    library.photo = folder / "broken.jpg";
    fixtures::writeFile(library.photo, "not a photograph");
    PhotoEditingViewController extension(&documents);
    ASSERT_TRUE(library.start(extension, folder / "rendered.tiff"));
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_NE(dialogs->alerts[0].messageText.find("broken.jpg"), std::string::npos);
    EXPECT_FALSE(extension.shouldShowCancelConfirmation());
    // Nothing was embedded.
    EXPECT_TRUE(extension.containerView()->findChildren<QWidget*>().isEmpty());

    auto edit = library.finish(extension);
    ASSERT_TRUE(edit.output);
    EXPECT_FALSE(edit.output->adjustmentData);
    EXPECT_FALSE(edit.output->error);
    EXPECT_FALSE(fs::exists(folder / "rendered.tiff"));
}

// A photo whose decoder waits for memory on a computer short of it is given
// up within the memory wait: the edit ends as not loaded, the alert (a line
// of the log with --done) says the computer's memory is why, and Done hands
// nothing back.
TEST_F(PhotoEditingViewControllerTest, APhotoWhoseDecoderWaitsForMemoryEndsTheEditWithTheReason) {
    LibraryHarness library;
    library.photo = writePhoto("photo.jpg");
    // Before the extension, so that every decode it starts (the stand-in's
    // too) meets the waiting helper and the short memory until it is gone.
    vx::test::HelperWaitingForMemory waiting;
    PhotoEditingViewController extension(&documents);
    ASSERT_TRUE(library.start(extension, folder / "rendered.tiff"));
    EXPECT_EQ(extension.editState(), PhotoEditingViewController::EditState::Failed);
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].informativeText, "The image is too large for this computer's memory.");
    auto edit = library.finish(extension);
    ASSERT_TRUE(edit.output);
    EXPECT_FALSE(edit.output->adjustmentData);
    EXPECT_FALSE(fs::exists(folder / "rendered.tiff"));
}

// The window applies the proposed preset a few main-loop turns after the
// photo decodes. A Done in between hands back no photo and says why (never
// the source's pixels as an edit); from the moment the edit is ready, Done
// hands it back.
TEST_F(PhotoEditingViewControllerTest, ADoneBeforeTheProposedPresetIsOnHandsBackNothingAndSaysWhy) {
    const std::string photo = writePhoto("photo.jpg");
    const std::string rendered = folder / "rendered.tiff";
    vx::test::MainQueuePump pump;
    PhotoEditingViewController extension(&documents);
    std::vector<PhotoEditingViewController::EditState> settled;
    extension.whenEditSettled([&](PhotoEditingViewController::EditState state) { settled.push_back(state); });
    extension.startContentEditingWithInput({photo, std::nullopt, rendered});

    // One turn at a time, until the decoded photo is in the layer stack.
    auto decoded = [&] {
        auto controller = extension.document()->layerController();
        return controller && controller->image();
    };
    const auto deadline = vx::test::waitDeadline();
    while (!decoded() && std::chrono::steady_clock::now() < deadline)
        if (!vx::MainQueue::runOnce()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(decoded());
    ASSERT_EQ(extension.editState(), PhotoEditingViewController::EditState::Loading);
    EXPECT_TRUE(settled.empty());

    auto finish = [&] {
        std::shared_ptr<VXContentEditingOutput> output;
        std::atomic<bool> answered = false;
        extension.finishContentEditingWithCompletionHandler([&](std::shared_ptr<VXContentEditingOutput> o) {
            output = std::move(o);
            answered = true;
        });
        EXPECT_TRUE(pump.runUntil([&] { return answered.load(); }));
        return output;
    };
    auto early = finish();
    ASSERT_TRUE(early && early->error);
    EXPECT_NE(early->error->localizedDescription().find("still loading"), std::string::npos);
    EXPECT_FALSE(early->adjustmentData);
    EXPECT_FALSE(fs::exists(rendered));

    ASSERT_TRUE(pump.runUntil([&] { return extension.editState() != PhotoEditingViewController::EditState::Loading; }));
    EXPECT_EQ(settled,
              std::vector<PhotoEditingViewController::EditState>{PhotoEditingViewController::EditState::Ready});
    auto ready = finish();
    ASSERT_TRUE(ready);
    EXPECT_FALSE(ready->error) << ready->error->localizedDescription();
    EXPECT_TRUE(ready->adjustmentData);
    EXPECT_TRUE(fs::exists(rendered));
    // A handler added later hears the state at once.
    bool heard = false;
    extension.whenEditSettled([&](PhotoEditingViewController::EditState state) {
        heard = state == PhotoEditingViewController::EditState::Ready;
    });
    EXPECT_TRUE(heard);
}

TEST_F(PhotoEditingViewControllerTest, AWriteThatFailsReachesTheHostWithoutANewRecord) {
    LibraryHarness library;
    library.photo = writePhoto("photo.jpg");
    PhotoEditingViewController extension(&documents);
    ASSERT_TRUE(library.start(extension, folder / "no such folder/rendered.tiff"));
    auto edit = library.finish(extension);
    ASSERT_TRUE(edit.output);
    EXPECT_TRUE(edit.output->error);
    EXPECT_FALSE(edit.output->adjustmentData);
    EXPECT_FALSE(library.kept);
}

TEST_F(PhotoEditingViewControllerTest, EditorIsEmbeddedEdgeToEdgeAndItsWindowStaysOffScreen) {
    LibraryHarness library;
    library.photo = writePhoto("photo.jpg");
    PhotoEditingViewController extension(&documents);
    ASSERT_TRUE(library.start(extension, folder / "rendered.tiff"));
    QWidget* container = extension.containerView();
    QWidget* content = container->findChild<QWidget*>("mainContent");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->parentWidget(), container);
    extension.view()->resize(900, 700);
    extension.view()->show();
    QApplication::processEvents();
    EXPECT_EQ(content->geometry(), container->rect());
    EXPECT_EQ(documents.documents().size(), 1u);
    extension.mainWindowController()->showWindow();
    EXPECT_FALSE(extension.mainWindowController()->window()->isVisible());
}

TEST_F(PhotoEditingViewControllerTest, CancelAsksFirstOnlyWhileAnEditIsUnderWay) {
    for (const bool readable : {true, false}) {
        LibraryHarness library;
        library.photo = readable ? writePhoto("photo.jpg") : std::string(folder / "broken.jpg");
        if (!readable) fixtures::writeFile(library.photo, "not a photograph");
        PhotoEditingViewController extension(&documents);
        VXFileEditingHost host(extension);
        ASSERT_TRUE(library.start(extension, folder / "rendered.tiff"));
        int asked = 0;
        EXPECT_EQ(host.cancel([&] { return ++asked, false; }), !readable);
        EXPECT_EQ(asked, readable ? 1 : 0);
        if (readable) {
            EXPECT_TRUE(host.cancel([&] { return ++asked, true; }));
        }
        EXPECT_FALSE(fs::exists(folder / "rendered.tiff"));
    }
}

TEST_F(PhotoEditingViewControllerTest, FileHostReadsTheKeptRecordAsOutsideInput) {
    const std::string photo = writePhoto("photo.jpg");
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"not a property list", "QuenaraExtentionAdjustData", false},
        {"a list, not a dictionary", "<plist><array/></plist>", false},
        {"data of the wrong type",
         "<plist><dict><key>formatIdentifier</key><string>x</string><key>formatVersion</key><string>2.0</string>"
         "<key>data</key><string>x</string></dict></plist>",
         false},
        {"a record of another program",
         "<plist><dict><key>formatIdentifier</key><string>x</string><key>formatVersion</key><string>2.0</string>"
         "<key>data</key><data>AA==</data></dict></plist>",
         true},
    };
    for (const auto& c : cases) {
        const std::string kept = folder / "kept.plist";
        fixtures::writeFile(kept, c.bytes);
        EXPECT_EQ(bool(VXFileEditingHost::readAdjustmentData(kept)), c.readable) << c.what;
        PhotoEditingViewController extension(&documents);
        VXFileEditingHost host(extension);
        // Whatever the record, the photo is edited afresh.
        EXPECT_FALSE(host.begin({photo, folder / "out.tiff", folder / "out.plist", kept})) << c.what;
    }
}

// A folder whose files cannot be replaced: a read-only tmpfs where the test
// may mount one (as root, whom permissions do not stop), else a folder
// without write permission. Made read-only once its earlier files are in.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        else ::chmod(folder_.c_str(), 0755);
    }
    void lock() {
        if (mounted_) ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr);
        else ::chmod(folder_.c_str(), 0555);
    }
    std::string reason() const { return mounted_ ? "the disk is read-only" : "permission denied"; }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != fixtures::FullDisk::kFillerName) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Done through the file host with the edited photo and its record in folders
// of their own; the outcome the host reports.
vx::Status doneThroughHost(VXDocumentController& documents, const VXFileEditingHost::Request& request) {
    vx::test::MainQueuePump pump;
    PhotoEditingViewController extension(&documents);
    VXFileEditingHost host(extension);
    host.begin(request);
    vx::MainQueue::runUntilIdle();
    EXPECT_TRUE(pump.runUntil([&] {
        auto controller = extension.document()->layerController();
        return !extension.shouldProcces() || (controller && controller->image() != nullptr);
    }));
    std::atomic<bool> answered = false;
    vx::Status outcome;
    host.done([&](vx::Status s) {
        outcome = std::move(s);
        answered = true;
    });
    EXPECT_TRUE(pump.runUntil([&] { return answered.load(); }));
    return outcome;
}

// The edited photo and its record change together: when either cannot be
// written, both earlier files stay as they were, no hidden file is left, and
// the message names the file that failed.
TEST_F(PhotoEditingViewControllerTest, DoneWritesThePhotoAndItsRecordTogetherOrNeither) {
    const std::string photo = writePhoto("photo.jpg");
    const std::string earlierPhoto = "earlier edited photo", earlierRecord = "earlier record";
    {
        SCOPED_TRACE("the record's folder read-only");
        ReadOnlyFolder records(folder / "records");
        fs::create_directories(folder / "photos");
        const std::string tiff = folder / "photos/edited.tiff", record = records.folder() / "edited.plist";
        fixtures::writeFile(tiff, earlierPhoto);
        fixtures::writeFile(record, earlierRecord);
        records.lock();
        const vx::Status outcome = doneThroughHost(documents, {photo, tiff, record, std::nullopt});
        ASSERT_FALSE(outcome);
        const std::string text = outcome.error().localizedDescription();
        EXPECT_EQ(text, "Cannot write " + record + ": " + records.reason());
        EXPECT_EQ(fixtures::readFile(tiff), earlierPhoto);
        EXPECT_EQ(fixtures::readFile(record), earlierRecord);
        EXPECT_EQ(namesIn(folder / "photos"), std::vector<std::string>{"edited.tiff"});
        EXPECT_EQ(namesIn(records.folder()), std::vector<std::string>{"edited.plist"});
    }
    {
        SCOPED_TRACE("the photo's folder full");
        fixtures::FullDisk photos(folder / "full");
        fs::create_directories(folder / "records2");
        const std::string tiff = photos.folder() / "edited.tiff", record = folder / "records2/edited.plist";
        fixtures::writeFile(tiff, earlierPhoto);
        fixtures::writeFile(record, earlierRecord);
        photos.fill(2048);
        const vx::Status outcome = doneThroughHost(documents, {photo, tiff, record, std::nullopt});
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().localizedDescription(), "Cannot write " + tiff + ": the disk is full");
        EXPECT_EQ(fixtures::readFile(tiff), earlierPhoto);
        EXPECT_EQ(fixtures::readFile(record), earlierRecord);
        EXPECT_EQ(photos.names(), std::vector<std::string>{"edited.tiff"});
        EXPECT_EQ(namesIn(folder / "records2"), std::vector<std::string>{"edited.plist"});
    }
    {
        SCOPED_TRACE("both written");
        const std::string tiff = folder / "photos/edited.tiff", record = folder / "records2/edited.plist";
        ASSERT_TRUE(doneThroughHost(documents, {photo, tiff, record, std::nullopt}));
        EXPECT_NE(fixtures::readFile(tiff), earlierPhoto);
        EXPECT_TRUE(VXFileEditingHost::readAdjustmentData(record));
        EXPECT_EQ(namesIn(folder / "photos"), std::vector<std::string>{"edited.tiff"});
        EXPECT_EQ(namesIn(folder / "records2"), std::vector<std::string>{"edited.plist"});
    }
}

}  // namespace

namespace {

// The command with the arguments.
int runCommand(const std::string& arguments) {
    const std::string command =
        std::string("QT_QPA_PLATFORM=offscreen ") + QUENARA_EXTENSION_BINARY + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The command's status and what it wrote to standard error.
std::pair<int, std::string> runCommandSaying(const std::string& arguments) {
    const std::string command =
        std::string("QT_QPA_PLATFORM=offscreen ") + QUENARA_EXTENSION_BINARY + " " + arguments + " 2>&1 >/dev/null";
    std::string said;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
        const int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
    }
    return {-1, said};
}

// A record kept from an earlier build, which held the archived edit: the
// editor starts from the photo, and the photo and the record stay as they are
// until Done, which replaces the record with the fixed one.
TEST_F(PhotoEditingViewControllerTest, AnEarlierArchivedEditIsDeclinedAndKeptUntilDone) {
    const std::string photo = writePhoto("photo.jpg");
    const std::string kept = folder / "kept.plist";
    {
        auto editor = VXDocument::create();
        editor->setURL(photo);
        const VXAdjustmentData earlier{PhotoEditingViewController::kFormatIdentifier, "2.0", *editor->documentData()};
        ASSERT_TRUE(VXFileEditingHost::writeFileAtomically(kept, *earlier.propertyListData()));
    }
    const std::string photoBefore = fixtures::readFile(photo), keptBefore = fixtures::readFile(kept);
    {
        vx::test::MainQueuePump pump;
        PhotoEditingViewController extension(&documents);
        VXFileEditingHost host(extension);
        EXPECT_FALSE(host.begin({photo, folder / "edited.tiff", kept, kept}));
        ASSERT_TRUE(pump.runUntil([&] {
            auto controller = extension.document()->layerController();
            return controller && controller->image() != nullptr;
        }));
        EXPECT_EQ(extension.document()->layerController()->layers().size(), 1u);
        makeEdit(extension);
        EXPECT_TRUE(host.cancel([] { return true; }));
    }
    EXPECT_EQ(fixtures::readFile(photo), photoBefore);
    EXPECT_EQ(fixtures::readFile(kept), keptBefore);
    EXPECT_FALSE(fs::exists(folder / "edited.tiff"));
    for (const auto& name : namesIn(folder.path)) EXPECT_NE(name[0], '.') << "no hidden file is left: " << name;

    // The command, with the kept record as the one Done replaces.
    ASSERT_EQ(runCommand(quoted(photo) + " " + quoted(folder / "edited.tiff") + " " + quoted(kept) + " --adjustment " +
                         quoted(kept) + " --done"),
              0);
    EXPECT_EQ(fixtures::readFile(photo), photoBefore);
    auto record = VXFileEditingHost::readAdjustmentData(kept);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, PhotoEditingViewController::adjustmentData());
    EXPECT_TRUE(fs::exists(folder / "edited.tiff"));
}

TEST_F(PhotoEditingViewControllerTest, CommandEditsFromFilesAndNamesAnUnreadablePhoto) {
    const std::string photo = writePhoto("photo.jpg");
    const std::string tiff = folder / "edited.tiff", record = folder / "edited.plist";
    ASSERT_EQ(runCommand(quoted(photo) + " " + quoted(tiff) + " " + quoted(record) + " --done"), 0);
    ASSERT_TRUE(fs::exists(tiff));
    auto first = VXFileEditingHost::readAdjustmentData(record);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, PhotoEditingViewController::adjustmentData());

    // An unreadable photo: nothing is written and the command says so.
    const std::string broken = folder / "broken.jpg";
    fixtures::writeFile(broken, "not a photograph");
    EXPECT_EQ(runCommand(quoted(broken) + " " + quoted(folder / "b.tiff") + " " + quoted(folder / "b.plist") + " --done"), 1);
    EXPECT_FALSE(fs::exists(folder / "b.tiff"));
    EXPECT_FALSE(fs::exists(folder / "b.plist"));
    // A camera RAW file whose picture data are cut short: Done names it and says so.
    for (const auto& cut : vx::test::cutShortRawFiles()) {
        if (cut.name != "declares-20-mb.rw2") continue;
        const std::string raw = folder / cut.name;
        ASSERT_TRUE(vx::test::writeBytes(raw, cut.bytes).ok());
        const auto [status, said] = runCommandSaying(quoted(raw) + " " + quoted(folder / "c.tiff") + " " +
                                                     quoted(folder / "c.plist") + " --done");
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(
            said.find("quenara-extension: The photo " + raw + " could not be loaded: " + vx::kRawDataCutShortText),
            std::string::npos)
            << said;
        EXPECT_FALSE(fs::exists(folder / "c.tiff"));
        EXPECT_FALSE(fs::exists(folder / "c.plist"));
    }
    EXPECT_EQ(runCommand(quoted(photo)), 2);
}

// A noisy photo with a high ISO speed, which its proposed preset visibly changes.
std::string writeNoisyPhoto(const fs::path& path, int width, int height) {
    fixtures::writeImage(
        path, width, height, 3, OIIO::TypeDesc::UINT8,
        [](int x, int y, int c) {
            const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(c + 1) * 83492791u;
            const int base = 60 + (x * 120 / 800) + ((x / 40 + y / 40) % 2) * 50;
            return double(std::clamp(base + int(h % 61) - 30, 0, 255));
        },
        [](OIIO::ImageSpec& spec) { spec.attribute("Exif:ISOSpeedRatings", 3200); });
    return path;
}

// Every channel of every pixel, as read.
std::vector<float> pixelsOf(const fs::path& path) {
    auto in = OIIO::ImageInput::open(path.string());
    if (!in) return {};
    const OIIO::ImageSpec spec = in->spec();
    std::vector<float> pixels(std::size_t(spec.width) * spec.height * spec.nchannels);
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, pixels.data())) return {};
    return pixels;
}

// --done on a machine whose every core is busy hands back what a quiet run
// does: the photo with its proposed preset, never the source's pixels or a
// preset half applied.
// The test loads every core on purpose, so ctest runs it alone; its photo is
// small and its runs go in one round.
TEST_F(PhotoEditingViewControllerTest, DoneAtOnceBesideBusyLoopsHandsBackTheQuietRunsEdit) {
    const std::string photo = writeNoisyPhoto(folder / "noisy.jpg", 480, 360);
    // The runs and the busy loops beside them at the test's own priority:
    // they crowd each other as equals. At the lowest priority a machine busy
    // with other work (another suite) would starve them for many minutes.
    auto command = [&](const std::string& name) {
        return runCommand(quoted(photo) + " " + quoted(folder / (name + ".tiff")) + " " +
                          quoted(folder / (name + ".plist")) + " --done");
    };
    ASSERT_EQ(command("quiet"), 0);
    const std::vector<float> quiet = pixelsOf(folder / "quiet.tiff"), source = pixelsOf(photo);
    ASSERT_EQ(quiet.size(), source.size());
    // The edit shows: the quiet run is not the source.
    double difference = 0;
    for (std::size_t i = 0; i < quiet.size(); ++i) difference += std::abs(quiet[i] - source[i]);
    EXPECT_GT(difference / double(quiet.size()), 1.0 / 255);

    std::atomic<bool> stop = false;
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {}
        });
    constexpr int kRuns = 4, kAtOnce = 4;
    std::vector<int> statuses(kRuns, -1);
    for (int first = 0; first < kRuns; first += kAtOnce) {
        std::vector<std::thread> runs;
        for (int i = first; i < first + kAtOnce; ++i)
            runs.emplace_back([&, i] { statuses[i] = command("busy-" + std::to_string(i)); });
        for (auto& run : runs) run.join();
    }
    stop = true;
    for (auto& thread : busy) thread.join();
    for (int i = 0; i < kRuns; ++i) {
        EXPECT_EQ(statuses[i], 0) << "run " << i;
        EXPECT_TRUE(pixelsOf(folder / ("busy-" + std::to_string(i) + ".tiff")) == quiet) << "run " << i;
    }
}

TEST_F(PhotoEditingViewControllerTest, PathsThatNameOneFileAreRefusedBeforeAnythingIsWritten) {
    const std::string photo = writePhoto("photo.jpg");
    const std::string tiff = folder / "edited.tiff", record = folder / "edited.plist";
    fs::create_symlink(photo, folder / "link.jpg");
    fs::create_hard_link(photo, folder / "hard.plist");
    fs::create_directory(folder / "sub");
    const struct {
        const char* what;
        VXFileEditingHost::Request request;
        bool refused;
    } cases[] = {
        {"all apart", {photo, tiff, record, std::nullopt}, false},
        {"the kept record updated in place", {photo, tiff, record, record}, false},
        {"the photo as the edited photo", {photo, photo, record, std::nullopt}, true},
        {"the photo as the adjustment data", {photo, tiff, photo, std::nullopt}, true},
        {"one output for both", {photo, tiff, tiff, std::nullopt}, true},
        {"a symbolic link to the photo", {photo, folder / "link.jpg", record, std::nullopt}, true},
        {"a hard link to the photo", {photo, tiff, folder / "hard.plist", std::nullopt}, true},
        {"a path through another folder", {photo, folder / "sub/../edited.tiff", tiff, std::nullopt}, true},
        {"the kept record as the edited photo", {photo, tiff, record, tiff}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(VXFileEditingHost::pathClash(c.request).has_value(), c.refused) << c.what;

    // The command: status 2, and the photo is as it was.
    const std::string before = fixtures::readFile(photo);
    EXPECT_EQ(runCommand(quoted(photo) + " " + quoted(tiff) + " " + quoted(photo) + " --done"), 2);
    EXPECT_EQ(runCommand(quoted(photo) + " " + quoted(folder / "link.jpg") + " " + quoted(record) + " --done"), 2);
    EXPECT_EQ(runCommand("'' " + quoted(tiff) + " " + quoted(record) + " --done"), 2);
    EXPECT_EQ(fixtures::readFile(photo), before);
    EXPECT_FALSE(fs::exists(tiff));
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace

namespace {

// On a volume without links or a rename-exchange (an SD card or a USB stick
// in FAT or exFAT, whose limits the file system stands in for here), a rename
// that fails on the way keeps the earlier edited photo and its record: the
// record goes in place first, and comes back from a copy when the photo
// cannot follow it; the earlier photo is never moved.
TEST_F(PhotoEditingViewControllerTest, DoneOnAVolumeWithoutLinksKeepsTheEarlierPhotoAndRecordWhateverFails) {
    const std::string photo = writePhoto("photo.jpg");
    const std::string earlierPhoto = "earlier edited photo", earlierRecord = "earlier record";
    vx::FileSystem::setLimitsForTesting(false, false);
    const struct {
        const char* what;
        bool hadRecord;
        const char* failing;  // the file whose rename fails: "record", "photo", or "folder" (one in the record's way)
        int error;
        const char* says;
    } cases[] = {
        {"the record's rename refused, as in a shared sticky folder", true, "record", EPERM, "permission denied"},
        {"a folder in the record's way", false, "folder", 0, "a folder of that name is in the way"},
        {"the photo's rename fails after the record's", true, "photo", EIO, "the disk reported an input/output error"},
        {"the same without an earlier record", false, "photo", EACCES, "permission denied"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path sub = folder / ("volume" + std::to_string(n++));
        fs::create_directories(sub);
        const std::string tiff = sub / "edited.tiff", record = sub / "edited.plist";
        fixtures::writeFile(tiff, earlierPhoto);
        if (c.hadRecord) fixtures::writeFile(record, earlierRecord);
        if (std::string(c.failing) == "folder") fs::create_directory(record);
        const std::string failing = std::string(c.failing) == "photo" ? tiff : record;
        vx::FileSystem::setRenameFailureForTesting(failing, c.error);
        const vx::Status outcome = doneThroughHost(documents, {photo, tiff, record, std::nullopt});
        vx::FileSystem::setRenameFailureForTesting(failing, 0);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().localizedDescription(), "Cannot write " + failing + ": " + c.says);
        EXPECT_EQ(fixtures::readFile(tiff), earlierPhoto);
        if (c.hadRecord)
            EXPECT_EQ(fixtures::readFile(record), earlierRecord);
        else if (std::string(c.failing) == "folder")
            EXPECT_TRUE(fs::is_directory(record));
        else
            EXPECT_FALSE(fs::exists(record));
        std::vector<std::string> names = {"edited.tiff"};
        if (c.hadRecord || std::string(c.failing) == "folder") names.push_back("edited.plist");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(namesIn(sub), names) << "no hidden file is left";
    }
    {
        SCOPED_TRACE("both written");
        const std::string tiff = folder / "volume0/edited.tiff", record = folder / "volume0/edited.plist";
        ASSERT_TRUE(doneThroughHost(documents, {photo, tiff, record, std::nullopt}));
        EXPECT_NE(fixtures::readFile(tiff), earlierPhoto);
        EXPECT_TRUE(VXFileEditingHost::readAdjustmentData(record));
        EXPECT_EQ(namesIn(folder / "volume0"), (std::vector<std::string>{"edited.plist", "edited.tiff"}));
    }
    vx::FileSystem::setLimitsForTesting(true, true);
}

// A pipe named as the photo (an image or a project) or as the kept record is
// refused at once on the extension's roads, never opened (opening waits for
// a writer), with the words the batch uses.
TEST_F(PhotoEditingViewControllerTest, APipeAsPhotoOrKeptRecordIsRefusedWithoutWaiting) {
    fixtures::NamedPipe image(folder / "pipe.jpg"), project(folder / "pipe.vxq"), record(folder / "pipe.plist");
    ASSERT_TRUE(image.made() && project.made() && record.made());
    for (const fixtures::NamedPipe* pipe : {&image, &project}) {
        SCOPED_TRACE(pipe->path());
        dialogs->alerts.clear();
        LibraryHarness library;
        library.photo = pipe->path();
        PhotoEditingViewController extension(&documents);
        ASSERT_TRUE(library.start(extension, folder / "rendered.tiff"));
        EXPECT_FALSE(extension.shouldProcces());
        ASSERT_EQ(dialogs->alerts.size(), 1u);
        EXPECT_NE(dialogs->alerts[0].informativeText.find("It is not an ordinary file."), std::string::npos)
            << dialogs->alerts[0].informativeText;
        auto edit = library.finish(extension);
        ASSERT_TRUE(edit.output);
        EXPECT_FALSE(edit.output->adjustmentData);
    }
    auto read = VXFileEditingHost::readAdjustmentData(record);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().localizedDescription(), "The adjustment data cannot be read: it is not an ordinary file");
    {
        PhotoEditingViewController extension(&documents);
        VXFileEditingHost host(extension);
        EXPECT_FALSE(host.begin({writePhoto("photo.jpg"), folder / "out.tiff", folder / "out.plist", record.path()}));
    }

    // The command: refused before its window, nothing written.
    const std::string tiff = folder / "edited.tiff", plist = folder / "edited.plist";
    EXPECT_EQ(runCommand(quoted(image.path()) + " " + quoted(tiff) + " " + quoted(plist) + " --done"), 1);
    EXPECT_EQ(runCommand(quoted(folder / "photo.jpg") + " " + quoted(tiff) + " " + quoted(plist) + " --adjustment " +
                         quoted(record.path()) + " --done"),
              1);
    EXPECT_FALSE(fs::exists(tiff));
    EXPECT_FALSE(fs::exists(plist));
    for (const fixtures::NamedPipe* pipe : {&image, &project, &record})
        EXPECT_FALSE(pipe->waited()) << pipe->path() << " was opened and waited on";
}

}  // namespace

namespace {

// Done killed between its steps: after the record's rename the new record
// stands beside the earlier photo, and the copy of the earlier record is what
// can put the pair back. The next write into the record's folder does so
// while the photo was not replaced (also when the photo's folder was cleaned
// first and its staged file is gone), and keeps the new pair once the photo
// was replaced; no hidden file is left either way.
TEST_F(PhotoEditingViewControllerTest, ADoneKilledBetweenItsRenamesHasThePairPutBackByTheNextWrite) {
    const struct {
        const char* what;
        const char* killedAt;
        bool hadRecord;
        bool apart;  // the photo and its record in folders of their own, the photo's cleaned first
        bool newPair;
    } cases[] = {
        {"between the renames", "record placed", true, false, false},
        {"between the renames, no earlier record", "record placed", false, false, false},
        {"between the renames, folders apart", "record placed", true, true, false},
        {"after both renames", "photo placed", true, false, true},
        {"after both renames, folders apart", "photo placed", true, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path photos = folder / ("killed" + std::to_string(n++)),
                       records = c.apart ? photos / "records" : photos;
        fs::create_directories(records);
        const std::string tiff = photos / "edited.tiff", record = records / "edited.plist";
        fixtures::writeFile(tiff, "earlier photo");
        if (c.hadRecord) fixtures::writeFile(record, "earlier record");
        const pid_t done = ::fork();
        if (done == 0) {
            vx::FileSystem::setStepHookForTesting([&](const std::string& step) {
                if (step == c.killedAt) ::raise(SIGKILL);
            });
            auto staged = vx::FileSystem::writeTemporaryBeside(tiff, "new photo", 9);
            if (staged) (void)VXFileEditingHost::commitBoth(*staged, tiff, record, bytesOf("new record"));
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(done, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "Done never reached " << c.killedAt;
        EXPECT_EQ(fixtures::readFile(record), "new record");

        if (c.apart) ASSERT_TRUE(vx::FileSystem::writeFileAtomically(photos / "other.tiff", bytesOf("x")));
        ASSERT_TRUE(vx::FileSystem::writeFileAtomically(records / "other.plist", bytesOf("x")));
        EXPECT_EQ(fixtures::readFile(tiff), c.newPair ? "new photo" : "earlier photo");
        if (c.newPair)
            EXPECT_EQ(fixtures::readFile(record), "new record");
        else if (c.hadRecord)
            EXPECT_EQ(fixtures::readFile(record), "earlier record");
        else
            EXPECT_FALSE(fs::exists(record));
        for (const fs::path& f : {photos, records})
            for (const auto& name : namesIn(f)) EXPECT_NE(name[0], '.') << "no hidden file is left: " << name;
    }
}

}  // namespace
