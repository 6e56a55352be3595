// The project document: the file round trip, projects written by another
// program, damaged and tampered projects, atomic saving, the temporary copies
// of originals and the clean-up of leftover copies.

#include "AppTestSupport.h"
#include "support/FullDisk.h"
#include "support/WaitLimit.h"

#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/DecoderProcess.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/ResourceResolver.h"
#include "platform/UserDefaults.h"

#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::flattenedArchive;

namespace {

std::shared_ptr<VXImage> loadNow(const std::shared_ptr<VXDocument>& document) {
    vx::test::MainQueuePump pump;
    bool done = false;
    std::shared_ptr<VXImage> result;
    document->load([&](std::shared_ptr<VXImage> image) {
        result = std::move(image);
        done = true;
    });
    EXPECT_TRUE(pump.runUntil([&] { return done; }));
    return result;
}

vx::Bytes bytesOf(const std::string& path) {
    auto b = vx::FileSystem::readFile(path);
    return b ? *b : vx::Bytes();
}

// The project's root dictionary with one entry changed by edit.
vx::Bytes editProject(const vx::Bytes& project, const std::function<void(vx::Dictionary&)>& edit) {
    auto root = vx::PropertyList::read(project);
    EXPECT_TRUE(root);
    edit(*root->dictionary());
    return *vx::PropertyList::writeBinary(*root);
}

// The project with the archived crop description's fields changed.
vx::Bytes editCrop(const vx::Bytes& project, const std::function<void(vx::Dictionary&)>& edit) {
    return editProject(project, [&](vx::Dictionary& root) {
        auto archive = vx::PropertyList::read(*root.find(VXDocument::kControllerKey)->data());
        for (auto& object : *archive->dictionary()->find("$objects")->array())
            if (auto* d = object.dictionary(); d && d->contains("cropRect")) edit(*d);
        root.set(VXDocument::kControllerKey, vx::Value(*vx::PropertyList::writeBinary(*archive)));
    });
}

class DocumentTest : public AppTest {
protected:
    // A loaded document of a fresh JPEG, and its project's bytes.
    std::shared_ptr<VXDocument> importedDocument(const std::string& name = "photo.jpg", int orientation = 1) {
        auto document = VXDocument::create();
        document->setURL(writeJPEG(name, 64, 48, orientation));
        EXPECT_TRUE(loadNow(document));
        return document;
    }
};

TEST_F(DocumentTest, ProjectRoundTripKeepsTheOriginalBytesAndTheLayerStack) {
    auto document = importedDocument();
    const std::string original = folder / "photo.jpg";
    auto controller = document->layerController();
    auto bottom = controller->layers().front();
    controller->addLayerAboveLayer(bottom);
    bottom->groups().front()->setEnabled(false);
    controller->setPresetHash(0xfedcba9876543210ull);

    const std::string project = folder / "edit.vxq";
    ASSERT_TRUE(document->saveToURL(project, VXDocumentSavingIdentifier));
    EXPECT_EQ(document->documentPath(), project);
    EXPECT_FALSE(document->isDocumentEdited());

    auto root = vx::PropertyList::read(bytesOf(project));
    ASSERT_TRUE(root);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *root->dictionary()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"VXArchiveControllerKey", "imageSize", "thumbnail",
                                              "VXArchiveOriginalImageKey", "VXArchiveExtentionKey"}));
    EXPECT_EQ(*root->get("VXArchiveExtentionKey")->string(), "jpg");

    auto reopened = VXDocument::create();
    ASSERT_TRUE(reopened->readFromURL(project, VXDocumentSavingIdentifier));
    EXPECT_TRUE(reopened->isProject());
    EXPECT_FALSE(reopened->filePath());
    EXPECT_EQ(reopened->documentPath(), project);
    ASSERT_TRUE(reopened->originalImageURL());
    EXPECT_TRUE(std::regex_match(fs::path(*reopened->originalImageURL()).filename().string(),
                                 std::regex(R"(\d+\.\d{6}_tmp\.jpg)")));
    EXPECT_EQ(bytesOf(*reopened->originalImageURL()), bytesOf(original));
    EXPECT_EQ(flattenedArchive(*reopened->documentData()), flattenedArchive(*document->documentData()));
    EXPECT_EQ(reopened->layerController()->layers().size(), 2u);
    EXPECT_EQ(reopened->layerController()->presetHash(), 0xfedcba9876543210ull);
    EXPECT_TRUE(loadNow(reopened));

    reopened->close();
    VXDocument::waitForLoads();
    EXPECT_FALSE(fs::exists(*reopened->originalImageURL()));
}

// A Save As killed between its write and its rename leaves the whole project
// under a hidden temporary name beside it; opening a project of that folder
// (as the launch reopens the last one) removes it, and only it.
TEST_F(DocumentTest, OpeningAProjectRemovesTheTemporaryOfAKilledSaveBesideIt) {
    auto document = importedDocument();
    const std::string project = folder / "edit.vxq";
    ASSERT_TRUE(document->saveToURL(project, VXDocumentSavingIdentifier));
    const pid_t killed = ::fork();
    if (killed == 0) {
        // Another run's Save As, killed before the rename.
        const vx::Bytes bytes = bytesOf(project);
        if (!vx::FileSystem::writeTemporaryBeside(folder / "copy.vxq", bytes.data(), bytes.size())) ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string ours = ".copy.vxq.vx" + std::to_string(::getpid()) + ".Abc123";
    fixtures::writeFile(folder / ours, "a save of this process, under way");
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path))
            if (entry.path().filename().string().rfind(".copy.vxq.vx", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    };
    ASSERT_EQ(leftovers().size(), 2u);

    auto reopened = VXDocument::create();
    ASSERT_TRUE(reopened->readFromURL(project, VXDocumentSavingIdentifier));
    EXPECT_EQ(leftovers(), std::vector<std::string>{ours});
    reopened->close();
}

TEST_F(DocumentTest, StoredThumbnailFollowsTheOrientation) {
    struct Case {
        int orientation;
        int degrees;
    };
    for (Case c : {Case{1, 0}, Case{2, 0}, Case{3, 180}, Case{4, 0}, Case{5, 0}, Case{6, 270}, Case{7, 0}, Case{8, 90}})
        EXPECT_EQ(VXDocument::thumbnailRotationForOrientation(c.orientation), c.degrees) << c.orientation;

    auto plain = importedDocument("plain.jpg");
    auto root = vx::PropertyList::read(*plain->dataOfType(VXDocumentSavingIdentifier));
    const std::string unrotated = *root->get("imageSize")->string();
    EXPECT_EQ(unrotated, "{64, 48}");
    plain->layerController()->setOrientation(6);
    root = vx::PropertyList::read(*plain->dataOfType(VXDocumentSavingIdentifier));
    EXPECT_EQ(*root->get("imageSize")->string(), "{48, 64}");
    plain->layerController()->setOrientation(2);
    root = vx::PropertyList::read(*plain->dataOfType(VXDocumentSavingIdentifier));
    EXPECT_EQ(*root->get("imageSize")->string(), "{64, 48}");
}

TEST_F(DocumentTest, ProjectWrittenByPythonPlistlibOpens) {
    const std::string photo = writeJPEG("source.jpg", 64, 48);
    const std::string project = folder / "python.vxq";
    const std::string script = folder / "make_project.py";
    fixtures::writeFile(script, R"PY(
import plistlib, sys
from plistlib import UID
project, photo = sys.argv[1], sys.argv[2]
objects = [
    "$null",
    {"$class": UID(2), "_cropDescription": UID(3), "_orientation": 1, "_presetHash": UID(5)},
    {"$classname": "VXLayerController", "$classes": ["VXLayerController", "NSObject"]},
    {"$class": UID(4), "imageSize": "{64, 48}", "aspectRatio": "{0, 0}",
     "cropRect": "{{8, 8}, {32, 24}}", "rotation": 0.0, "guidesType": 0},
    {"$classname": "VXCropDescription", "$classes": ["VXCropDescription", "NSObject"]},
    1234567,
]
archive = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID(1)}, "$objects": objects}
controller = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
with open(photo, "rb") as f:
    original = f.read()
root = {"VXArchiveControllerKey": controller, "imageSize": "{64, 48}",
        "VXArchiveOriginalImageKey": original, "VXArchiveExtentionKey": "JPG"}
with open(project, "wb") as f:
    plistlib.dump(root, f, fmt=plistlib.FMT_BINARY, sort_keys=False)
)PY");
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + project + "' '" + photo + "'").c_str()), 0);

    auto document = VXDocument::create();
    ASSERT_TRUE(document->readFromURL(project, VXDocumentSavingIdentifier));
    EXPECT_EQ(document->layerController()->presetHash(), 1234567u);
    EXPECT_EQ(fs::path(*document->originalImageURL()).extension(), ".JPG");
    auto image = loadNow(document);
    ASSERT_TRUE(image);
    auto source = document->layerController()->sourceImage();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->imageWidth(), 32u);
    EXPECT_EQ(source->imageHeight(), 24u);
    EXPECT_EQ(document->layerController()->layers().size(), 1u);
}

TEST_F(DocumentTest, DamagedProjectsFailWithAMessageAndWriteNothing) {
    auto source = importedDocument();
    const vx::Bytes good = *source->dataOfType(VXDocumentSavingIdentifier);
    source->close();
    ASSERT_TRUE(copies().empty());

    const std::vector<std::pair<std::string, vx::Bytes>> cases = {
        {"truncated", vx::Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
        {"not a property list", vx::Bytes{'J', 'u', 'n', 'k', 0, 1, 2, 3}},
        {"empty", vx::Bytes{}},
        {"root is a list", *vx::PropertyList::writeBinary(vx::Value(vx::Array{vx::Value(1)}))},
        {"no edit", editProject(good, [](vx::Dictionary& r) { r.remove(VXDocument::kControllerKey); })},
        {"edit is not an archive",
         editProject(good, [](vx::Dictionary& r) { r.set(VXDocument::kControllerKey, vx::Value(vx::Bytes{1, 2, 3})); })},
        {"edit is a string",
         editProject(good, [](vx::Dictionary& r) { r.set(VXDocument::kControllerKey, vx::Value("x")); })},
        {"no photograph", editProject(good, [](vx::Dictionary& r) { r.remove(VXDocument::kOriginalImageKey); })},
        {"unknown class", editProject(good,
                                      [](vx::Dictionary& r) {
                                          auto a = vx::PropertyList::read(*r.find(VXDocument::kControllerKey)->data());
                                          for (auto& o : *a->dictionary()->find("$objects")->array())
                                              if (auto* d = o.dictionary(); d && d->contains("$classname"))
                                                  d->set("$classname", vx::Value("NSTask"));
                                          r.set(VXDocument::kControllerKey, vx::Value(*vx::PropertyList::writeBinary(*a)));
                                      })},
        {"crop size not finite", editCrop(good, [](vx::Dictionary& c) { c.set("imageSize", vx::Value("{nan, inf}")); })},
        {"crop of an enormous image",
         editCrop(good, [](vx::Dictionary& c) {
             c.set("imageSize", vx::Value("{1000000, 1000000}"));
             c.set("cropRect", vx::Value("{{0, 0}, {1000000, 1000000}}"));
         })},
        {"crop outside its image",
         editCrop(good, [](vx::Dictionary& c) { c.set("cropRect", vx::Value("{{0, 0}, {900000, 900000}}")); })},
    };
    for (const auto& [name, bytes] : cases) {
        auto document = VXDocument::create();
        vx::Status read = document->readFromData(bytes, VXDocumentSavingIdentifier);
        EXPECT_FALSE(read) << name;
        if (!read) {
            EXPECT_NE(read.error().localizedDescription().find("damaged"), std::string::npos)
                << name << ": " << read.error().localizedDescription();
        }
        EXPECT_TRUE(document->isProject()) << name;
        EXPECT_TRUE(copies().empty()) << name;
        EXPECT_TRUE(dialogs->errors.empty()) << name;
    }
}

TEST_F(DocumentTest, TamperedProjectsAreClampedBeforeAnythingIsAllocated) {
    auto source = importedDocument();
    const vx::Bytes good = *source->dataOfType(VXDocumentSavingIdentifier);
    source->close();

    // A crop of its own (large) image that does not fit the photograph: shown uncropped.
    auto big = VXDocument::create();
    ASSERT_TRUE(big->readFromData(editCrop(good,
                                           [](vx::Dictionary& c) {
                                               c.set("imageSize", vx::Value("{40000, 40000}"));
                                               c.set("cropRect", vx::Value("{{0, 0}, {40000, 40000}}"));
                                           }),
                                  VXDocumentSavingIdentifier));
    ASSERT_TRUE(loadNow(big));
    EXPECT_EQ(big->layerController()->cropDescription()->imageSize(), (vx::Size{64, 48}));
    EXPECT_EQ(big->layerController()->sourceImage()->imageWidth(), 64u);
    big->close();

    // A stored extension is a name part, never a path.
    for (const std::string extension : {"../../../../tmp/evil", "jpg/../../x", "a b", "verylongextension", ""}) {
        auto document = VXDocument::create();
        ASSERT_TRUE(document->readFromData(
            editProject(good, [&](vx::Dictionary& r) { r.set(VXDocument::kExtensionKey, vx::Value(extension)); }),
            VXDocumentSavingIdentifier))
            << extension;
        const fs::path copy = *document->originalImageURL();
        EXPECT_EQ(copy.parent_path().string(), VXCachesFolder::processFolder()) << extension;
        EXPECT_TRUE(copy.filename().string().ends_with("_tmp.")) << extension;
        EXPECT_TRUE(loadNow(document)) << extension;  // decoded by its content
        document->close();
    }
    EXPECT_EQ(VXDocument::sanitizedExtension("NEF"), "NEF");
}

TEST_F(DocumentTest, SavingNeverDropsTheOriginalAndAFailedSaveKeepsThePreviousFile) {
    auto document = importedDocument();
    const std::string project = folder / "keep.vxq";
    ASSERT_TRUE(document->saveToURL(project, VXDocumentSavingIdentifier));
    const vx::Bytes before = bytesOf(project);
    document->updateChangeCount(VXDocument::Change::Done);

    // The copy is gone: no project without its photograph.
    const std::string copy = *document->originalImageURL();
    const vx::Bytes original = bytesOf(copy);
    fs::rename(copy, copy + ".away");
    vx::Status saved = document->saveToURL(project, VXDocumentSavingIdentifier);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().localizedDescription().find("original image cannot be read"), std::string::npos);
    EXPECT_EQ(bytesOf(project), before);
    EXPECT_TRUE(document->isDocumentEdited());
    fs::rename(copy + ".away", copy);

    // The disk refuses the write half way: the previous file stays whole, no
    // temporary file is left beside it.
    struct rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    saved = document->saveToURL(project, VXDocumentSavingIdentifier);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().localizedDescription().find("could not be saved as \"keep.vxq\""), std::string::npos)
        << saved.error().localizedDescription();
    EXPECT_EQ(bytesOf(project), before);
    int beside = 0;
    for (auto& e : fs::directory_iterator(folder.path))
        if (e.path().filename().string().starts_with("keep.vxq") || e.path().filename().string().starts_with(".keep.vxq"))
            ++beside;
    EXPECT_EQ(beside, 1);
    EXPECT_EQ(bytesOf(copy), original);
    EXPECT_TRUE(document->isDocumentEdited());
}

// The edited state counts steps as the undo history holds them: done and
// redone count one, undone takes one back, a save is the new zero, and a step
// done after undoing past the save leaves no way back to it.
TEST_F(DocumentTest, TheEditedStateFollowsUndoRedoAndTheLastSave) {
    struct Knob {
        vx::UndoManager* undo;
        int value = 0;
        void set(int v) {
            const int old = value;
            undo->registerUndo(this, [this, old] { set(old); });
            value = v;
        }
    };
    const struct {
        const char* steps;  // d: an edit, u: undo, r: redo, s: save
        bool edited;
    } cases[] = {
        {"d", true},    {"du", false},   {"dur", true},     {"ddu", true},  {"dduu", false},
        {"dud", true},  {"dudu", false}, {"ds", false},     {"dsu", true},  {"dsur", false},
        {"dsud", true}, {"dsudu", true}, {"dsudus", false}, {"dsuu", true},
    };
    for (const auto& c : cases) {
        auto document = VXDocument::create();
        Knob knob{&document->undoManager()};
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 'd': knob.set(knob.value + 1); break;
            case 'u': document->undoManager().undo(); break;
            case 'r': document->undoManager().redo(); break;
            case 's': document->updateChangeCount(VXDocument::Change::Cleared); break;
            }
            vx::MainQueue::runOnce();  // one step per turn
        }
        EXPECT_EQ(document->isDocumentEdited(), c.edited) << c.steps;
        document->undoManager().removeAllActionsWithTarget(&knob);
    }
}

TEST_F(DocumentTest, AProjectFollowsTheUmaskAndOnAFullDiskTheSaveSaysSoAndKeepsThePreviousFile) {
    auto document = importedDocument();
    fixtures::FullDisk disk(folder.path / "disk");
    const std::string project = (disk.folder() / "edit.vxq").string();
    const mode_t savedMask = ::umask(027);
    ASSERT_TRUE(document->saveToURL(project, VXDocumentSavingIdentifier));
    ::umask(savedMask);
    struct stat st {};
    ASSERT_EQ(stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a project is a document of the user's, not a private copy";
    EXPECT_EQ(st.st_uid, geteuid());
    const vx::Bytes before = bytesOf(project);

    document->updateChangeCount(VXDocument::Change::Done);
    disk.fill(1024);
    vx::Status saved = document->saveToURL(project, VXDocumentSavingIdentifier);
    ASSERT_FALSE(saved);
    const std::string text = saved.error().localizedDescription();
    EXPECT_NE(text.find("could not be saved as \"edit.vxq\""), std::string::npos) << text;
    EXPECT_NE(text.find("the disk is full"), std::string::npos) << text;
    EXPECT_EQ(bytesOf(project), before);
    EXPECT_EQ(disk.names(), std::vector<std::string>{"edit.vxq"}) << "no temporary file is left";
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentTest, TemporaryCopiesArePrivate) {
    auto document = importedDocument();
    const std::string copy = *document->originalImageURL();
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(stat(fs::path(copy).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(VXCachesFolder::cachesPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // "%f_tmp.%@": seconds with six decimals, the extension as it was.
    EXPECT_TRUE(std::regex_match(fs::path(copy).filename().string(), std::regex(R"(\d+\.\d{6}_tmp\.jpg)")));
}

TEST_F(DocumentTest, ClearCachesKeepsTheCopiesOfARunningInstance) {
    const fs::path caches = VXCachesFolder::cachesPath();
    fs::create_directories(caches);
    // Another instance: its own folder, its lock held while it runs.
    int ready[2], stop[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    const fs::path other = caches / "process-999999-other";
    const pid_t child = fork();
    if (child == 0) {
        mkdir(other.c_str(), 0700);
        int lock = open((other / ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        flock(lock, LOCK_EX);
        int f = open((other / "1.000000_tmp.jpg").c_str(), O_WRONLY | O_CREAT, 0600);
        close(f);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(stop[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    // Leftovers of a finished one, and things that are not copies.
    const fs::path dead = caches / "process-1-dead";
    fs::create_directories(dead / "sub");
    fixtures::writeFile((dead / "2.000000_tmp.jpg").string(), "x");
    fixtures::writeFile((dead / "sub" / "3.000000_tmp.JPG").string(), "x");
    fixtures::writeFile((dead / "x_tmp.").string(), "x");
    fixtures::writeFile((caches / "4.000000_tmp.png").string(), "x");
    fixtures::writeFile((caches / "notes.txt").string(), "x");
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    fixtures::writeFile((outside / "keep.jpg").string(), "x");
    fs::create_directory_symlink(outside, caches / "link");

    auto mine = importedDocument();
    VXCachesFolder::clearCaches();

    EXPECT_TRUE(fs::exists(other / "1.000000_tmp.jpg"));
    EXPECT_TRUE(fs::exists(*mine->originalImageURL()));
    EXPECT_FALSE(fs::exists(dead / "2.000000_tmp.jpg"));
    EXPECT_FALSE(fs::exists(dead / "sub" / "3.000000_tmp.JPG"));
    EXPECT_TRUE(fs::exists(dead / "x_tmp."));
    EXPECT_FALSE(fs::exists(caches / "4.000000_tmp.png"));
    EXPECT_TRUE(fs::exists(caches / "notes.txt"));
    EXPECT_TRUE(fs::exists(outside / "keep.jpg"));

    // Once the other instance has ended, its copies are leftovers too.
    (void)!write(stop[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    VXCachesFolder::clearCaches();
    EXPECT_FALSE(fs::exists(other / "1.000000_tmp.jpg"));
    EXPECT_TRUE(fs::exists(*mine->originalImageURL()));
}

TEST_F(DocumentTest, SaveNoticeIsShownOnceAndCancelAlsoCountsAsShown) {
    dialogs->alertAnswers = {VXDialogService::kAlternateReturn};
    EXPECT_FALSE(VXDocument::showAlertBeforeSaving());
    EXPECT_TRUE(VXDocument::showAlertBeforeSaving());
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "Important notice!");
    EXPECT_EQ(dialogs->alerts[0].defaultButton, "Continue");
    EXPECT_TRUE(vx::UserDefaults::standard()->boolForKey(VXDocument::kSaveWarningWasShowKey));

    // Save on an imported image asks where (the panel proposes the name without extension).
    auto document = importedDocument("Beach Day.jpg");
    EXPECT_EQ(document->proposedSaveName(), "Beach Day");
    dialogs->savePanelAnswers = {folder / "Beach Day"};
    EXPECT_TRUE(document->saveDocument());
    EXPECT_TRUE(fs::exists(folder / "Beach Day.vxq"));
    EXPECT_EQ(document->displayName(), "Beach Day.vxq");
}

}  // namespace

// The window shows an opened photo half a second after it is opened; its
// decode begins at once. What that decode read serves the later load and the
// readability check without the file, and a load after it decodes afresh.
TEST_F(DocumentTest, TheDecodeBegunAtOpeningServesTheLaterLoad) {
    auto document = VXDocument::create();
    const std::string photo = writeJPEG("early.jpg", 64, 48, 1);
    const vx::Bytes original = bytesOf(photo);
    document->setURL(photo);
    document->beginLoading();
    document->beginLoading();  // once is enough
    // Saved at once, while the bytes are on their way to the temporary copy,
    // the project still holds the original.
    auto project = document->dataOfType(VXDocumentSavingIdentifier);
    ASSERT_TRUE(project);
    EXPECT_EQ(*vx::PropertyList::read(*project)->dictionary()->find(VXDocument::kOriginalImageKey)->data(), original);
    vx::test::MainQueuePump pump;
    fs::remove(photo);
    // Without the file only what the early decode read makes it readable.
    ASSERT_TRUE(pump.runUntil([&] { return document->canReadOriginalImage(); }));
    int calls = 0;
    std::shared_ptr<VXImage> image;
    document->load([&](std::shared_ptr<VXImage> i) {
        image = std::move(i);
        ++calls;
    });
    ASSERT_TRUE(pump.runUntil([&] { return calls > 0; }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageWidth(), 64u);
    EXPECT_EQ(document->layerController()->image(), image);
    // Loaded again, the document decodes its temporary copy again.
    auto again = loadNow(document);
    ASSERT_TRUE(again);
    EXPECT_NE(again, image);
    EXPECT_EQ(calls, 1);
}

namespace {
std::vector<std::string>& closingLog() {
    static std::vector<std::string> lines;
    return lines;
}
std::mutex& closingLogMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

// A document closed while its decodes still read the temporary copy (as the
// extension's Done closes it right after a quick edit) lets them finish
// before the copy goes, and no decode reports a vanished file. The
// decoder helpers start slowly here, so that both decodes are under way.
TEST_F(DocumentTest, ClosingWhileTheCopyIsReadLeavesNoFailedDecode) {
    const auto real = vx::ResourceResolver::pathForHelper("quenara-decoder");
    ASSERT_TRUE(real);
    const std::string started = folder / "started";
    const std::string slow = folder / "slow-decoder";
    fixtures::writeFile(slow, "#!/bin/sh\necho >> '" + started + "'\nsleep 1\nexec '" + *real + "' \"$@\"\n");
    ::chmod(slow.c_str(), 0755);
    VXDocument::waitForLoads();  // nothing of an earlier test is decoded meanwhile
    vx::DecoderProcess::setSpareKept(false);
    vx::DecoderProcess::setHelperPath(slow);
    closingLog().clear();
    vx::setLogSink([](vx::LogLevel, const char* line) {
        std::lock_guard lock(closingLogMutex());
        closingLog().push_back(line);
    });

    auto document = VXDocument::create();
    document->setURL(writeJPEG("quick.jpg", 64, 48, 1));
    document->beginLoading();
    const std::string copy = *document->originalImageURL();
    auto startedHelpers = [&] {
        const std::string s = fixtures::readFile(started);
        return std::count(s.begin(), s.end(), '\n');
    };
    vx::test::waitUntil([&] { return startedHelpers() >= 2; }, vx::test::kWaitLimit, std::chrono::milliseconds(10));
    EXPECT_EQ(startedHelpers(), 2);
    document->close();
    VXDocument::waitForLoads();
    EXPECT_FALSE(fs::exists(copy));
    vx::MainQueue::runUntilIdle();

    vx::setLogSink(nullptr);
    vx::DecoderProcess::setHelperPath(std::nullopt);
    vx::DecoderProcess::setSpareKept(true);
    std::lock_guard lock(closingLogMutex());
    for (const std::string& line : closingLog()) {
        EXPECT_EQ(line.find("No decoder reads"), std::string::npos) << line;
        EXPECT_EQ(line.find("Cannot open the image"), std::string::npos) << line;
        EXPECT_EQ(line.find("cannot be decoded"), std::string::npos) << line;
    }
}

// A quit closes the document at any moment of its load: before the copy of
// the photograph is begun, while it is written and flushed to the disk (the
// writer then finishes after the close), and once it is there. No copy, whole
// or in part, is left in the caches in any case.
TEST_F(DocumentTest, ClosingAtAnyMomentOfTheLoadLeavesNoCopy) {
    // Large, so that writing and flushing its copy takes a while; the close
    // comes before anything is decoded, so what the bytes are does not matter.
    const std::string photo = folder / "large.jpg";
    fixtures::writeFile(photo, std::string(std::size_t(48) << 20, 'x'));
    enum class Moment { BeforeTheCopy, WhileTheCopyIsWritten, OnceTheCopyIsThere };
    for (Moment moment : {Moment::BeforeTheCopy, Moment::WhileTheCopyIsWritten, Moment::WhileTheCopyIsWritten,
                          Moment::OnceTheCopyIsThere}) {
        SCOPED_TRACE(int(moment));
        VXDocument::waitForLoads();
        auto document = VXDocument::create();
        document->setURL(photo);
        ASSERT_TRUE(document->originalImageURL());
        const fs::path copy = *document->originalImageURL();
        // What the process folder holds besides its lock: the copy, or the
        // writer's temporary on its way to becoming it.
        auto held = [folder = copy.parent_path()] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename() != ".lock") names.push_back(entry.path().filename().string());
            return names;
        };
        document->beginLoading();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        if (moment == Moment::WhileTheCopyIsWritten)
            while (held().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (moment == Moment::OnceTheCopyIsThere)
            while (!fs::exists(copy) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        document->close();
        VXDocument::waitForLoads();
        EXPECT_EQ(held(), std::vector<std::string>{});
        vx::MainQueue::runUntilIdle();
    }
}
