// Handing the photo to other applications: the private edit copy, the
// launcher's argument lists (never a shell), desktop entries, and the Share
// menu's render-and-hand-on road on a real photograph.
#include "app/VXApplicationLauncher.h"
#include "app/VXDocument.h"
#include "app/export/VXEditCopy.h"
#include "app/share/VXShareActions.h"
#include "app/share/VXSmugMugSettings.h"
#include "support/ImageFixtures.h"
#include "support/WaitLimit.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One recorded launch. Program and arguments stay apart as the launcher passed them, so a test can
// check where each argument begins and ends, which a joined command line would hide.
struct Launch {
    std::string program;
    std::vector<std::string> arguments;
};

// Starts no process: the launcher it returns appends each call to the caller's vector and answers
// true. The vector is held by reference, so it must outlive the launcher.
VXApplicationLauncher recordingLauncher(std::vector<Launch>& launches) {
    return VXApplicationLauncher([&launches](const std::string& program, const std::vector<std::string>& arguments) {
        launches.push_back({program, arguments});
        return true;
    });
}

// Uses lstat, so a symbolic link is reported as itself and not as its target. The mask keeps the
// nine permission bits; a path that can't be read gives 0, which matches neither 0600 nor 0700.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// XDG_RUNTIME_DIR pointed at a private folder of the test.
class PrivateRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = folder_ / "runtime";
        // The mode of a new directory depends on the umask, so the chmod after it sets exactly
        // 0700.
        fs::create_directory(runtime_);
        ::chmod(runtime_.c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied before setenv, which may invalidate the pointer from getenv.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    // Also runs when an ASSERT ends a test early, so the changed variable doesn't leak into later
    // tests.
    void TearDown() override {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    fixtures::TempFolder folder_;
    std::string runtime_;
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string.
    std::optional<std::string> saved_;
};

TEST(VXEditCopy, FileNamesKeepNoPathOfTheDisplayName) {
    // The last path component counts, control characters go, and the extension gives way to the
    // suffix. In "..hidden..name.png" the leading dots are dropped and the inner pair shrinks to
    // one, giving "hidden.name". A name with nothing left, such as "..", falls back to "photo".
    const std::pair<const char*, const char*> cases[] = {
        {"Beach.jpg", "Beach_edit.tiff"},
        {"Night market.NEF", "Night market_edit.tiff"},
        {"../../etc/passwd", "passwd_edit.tiff"},
        {"..", "photo_edit.tiff"},
        {"", "photo_edit.tiff"},
        {"..hidden..name.png", "hidden.name_edit.tiff"},
        {"line\nbreak.jpg", "linebreak_edit.tiff"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(VXEditCopy::fileNameFor(in), out) << in;
    EXPECT_EQ(VXEditCopy::fileNameFor("Beach.jpg", "jpeg"), "Beach_edit.jpeg");
}

TEST_F(PrivateRuntime, TheCopyIsPrivateAndReplacedWholeEachTime) {
    vx::Bitmap bitmap;
    bitmap.width = 8;
    bitmap.height = 6;
    bitmap.bitsPerComponent = 8;
    bitmap.bitsPerPixel = 24;
    // 8 pixels of 24 bits are 192 bits, so 24 bytes hold a row without padding. The layout is
    // filled in before allocate(), which takes no arguments and has only these fields to go by.
    bitmap.bytesPerRow = 24;
    ASSERT_TRUE(bitmap.allocate());
    std::fill(bitmap.data.get(), bitmap.data.get() + bitmap.byteCount(), std::uint8_t(128));
    auto first = VXEditCopy::write(bitmap, nullptr, "Beach.jpg");
    ASSERT_TRUE(first) << first.error().localizedDescription();
    // SetUp made only the runtime folder, so the subfolder checked here was created by the write
    // itself.
    EXPECT_EQ(*first, runtime_ + "/quenara/Beach_edit.tiff");
    EXPECT_EQ(modeOf(runtime_ + "/quenara"), 0700u);
    EXPECT_EQ(modeOf(*first), 0600u);

    // A link planted under the name is replaced, never written through.
    const std::string victim = folder_ / "victim.txt";
    fixtures::writeFile(victim, "keep");
    // The first copy has to go, because create_symlink fails when the name already exists.
    fs::remove(*first);
    fs::create_symlink(victim, *first);
    auto second = VXEditCopy::write(bitmap, nullptr, "Beach.jpg");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    // This shows that the link itself was replaced; the unchanged text of its target shows that no
    // bytes went through it.
    EXPECT_FALSE(fs::is_symlink(*second));
    EXPECT_EQ(fixtures::readFile(victim), "keep");
}

TEST_F(PrivateRuntime, AFolderThatIsNotOursOrIsALinkIsRefused) {
    ::chmod(runtime_.c_str(), 0700);
    // The link leads to a real directory, so a check that followed links would find nothing wrong
    // with it.
    fs::create_directory_symlink(folder_.path, runtime_ + "/quenara");
    EXPECT_FALSE(VXEditCopy::privateFolder());
    // Removes only the link, not the folder it points to, and frees the name for a real directory.
    fs::remove(runtime_ + "/quenara");
    fs::create_directory(runtime_ + "/quenara");
    ::chmod((runtime_ + "/quenara").c_str(), 0755);
    // A real folder with too wide a mode is not refused: 0755 becomes 0700 and the path is
    // returned.
    auto folder = VXEditCopy::privateFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(modeOf(*folder), 0700u) << "tightened before use";
}

TEST(VXApplicationLauncher, TheFileIsOneArgumentOfItsOwn) {
    std::vector<Launch> launches;
    auto launcher = recordingLauncher(launches);
    // Blanks, quotes, a semicolon and $(...) would split or expand if the path were ever joined
    // into a command line. Comparing whole argument vectors catches that.
    const std::string path = "/run/user/1/quenara/a $(touch x); 'b'_edit.tiff";
    launcher.openWithDefaultApplication(path);
    launcher.composeEmailWithAttachment(path);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].program, "xdg-open");
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{path});
    EXPECT_EQ(launches[1].program, "xdg-email");
    EXPECT_EQ(launches[1].arguments, (std::vector<std::string>{"--attach", path}));
}

// The real launch, with an xdg-open of our own first on PATH that records
// its arguments: a file name full of shell syntax arrives unchanged and runs nothing.
TEST(VXApplicationLauncher, NoShellSeesTheFileName) {
    fixtures::TempFolder folder;
    const std::string record = folder / "record";
    const std::string fake = folder / "xdg-open";
    // The script prints one argument per line into a temporary file and then renames it. The wait
    // below looks only for the final name, so it can't read a half-written record.
    fixtures::writeFile(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".tmp'\nmv '" +
                                  record + ".tmp' '" + record + "'\n");
    ::chmod(fake.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.path.string() + ":" + oldPath).c_str(), 1);
    const std::string name = folder / "x\"; touch pwned; echo \"$(touch pwned2) `touch pwned3`.tiff";
    // A default-constructed launcher starts a real process. The call doesn't wait for it to
    // finish, hence the loop that watches for the record.
    EXPECT_TRUE(VXApplicationLauncher().openWithDefaultApplication(name));
    QDeadlineTimer deadline(vx::test::kWaitLimitMs * vx::test::kSanitizerSlowdown);
    while (!fs::exists(record) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::setenv("PATH", oldPath.c_str(), 1);
    // The script ends each argument with a newline and the name contains none, so equality proves
    // that exactly one argument arrived.
    EXPECT_EQ(fixtures::readFile(record), name + "\n");
    for (const char* p : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(fs::exists(folder / p)) << p;
}

TEST(VXApplicationLauncher, ExecLinesBecomeArgumentLists) {
    const std::string f = "/p/a b.tiff";
    const std::string u = "file:///p/a%20b.tiff";
    // %f becomes the path and %U a file URL with the blank as %20. Without an expanded file code
    // the path is appended at the end. %% yields one percent sign, %i, %c and %k vanish, and an
    // unclosed quote gives an empty command.
    const struct {
        const char* exec;
        std::vector<std::string> command;
    } cases[] = {
        {"viewer %f", {"viewer", f}},
        {"viewer --new-window %U", {"viewer", "--new-window", u}},
        {"viewer", {"viewer", f}},
        {"\"/opt/my viewer/bin/view\" --file=%f", {"/opt/my viewer/bin/view", "--file=" + f}},
        // A field code inside quotes is not expanded: the path never becomes script text.
        {"sh -c \"cat %f\"", {"sh", "-c", "cat %f", f}},
        {"viewer 100%% %i %c %k %f", {"viewer", "100%", f}},
        {"viewer \"unterminated", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(VXApplicationLauncher::commandForExec(c.exec, f), c.command) << c.exec;
}

TEST(VXApplicationLauncher, ApplicationsForATypeComeFromDesktopEntries) {
    fixtures::TempFolder data;
    fs::create_directories(data / "applications");
    auto entry = [&](const char* id, const std::string& body) {
        fixtures::writeFile(data / (std::string("applications/") + id), "[Desktop Entry]\nType=Application\n" + body);
    };
    // Only this entry can match: the second lists image/tiff but sets NoDisplay, and the third
    // lists only image/png.
    entry("org.example.Viewer.desktop", "Name=Viewer\nExec=viewer %f\nMimeType=image/png;image/tiff;\n");
    entry("org.example.Hidden.desktop", "Name=Hidden\nExec=hidden %f\nMimeType=image/tiff;\nNoDisplay=true\n");
    entry("org.example.Png.desktop", "Name=Png only\nExec=png %f\nMimeType=image/png;\n");
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);
    // Both variables point into the test's folder during this call, so applications installed on
    // the machine can't join the result.
    auto found = VXApplicationLauncher::applicationsForMimeType("image/tiff");
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    ::unsetenv("XDG_DATA_DIRS");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Viewer");

    std::vector<Launch> launches;
    recordingLauncher(launches).openWithApplication(found[0], "/p/a.tiff");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, "viewer");
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"/p/a.tiff"});
}

// The whole road: a photo rendered, copied and handed to the default application.
TEST_F(PrivateRuntime, ShareMenuRendersWritesAndHandsOn) {
    const std::string photo = folder_ / "Beach.jpg";
    // The modulo keeps samples within 0 to 255: the last pixel's third channel is 235 + 93 + 100 =
    // 428, which wraps to 172.
    ASSERT_TRUE(fixtures::writeImage(photo, 48, 32, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 5 + y * 3 + c * 50) % 256); }));
    auto document = VXDocument::create();
    document->setURL(photo);
    bool loaded = false;
    // A failed load passes a null image and leaves the flag false, so the wait runs to its
    // deadline before the assertion fails.
    document->load([&](std::shared_ptr<VXImage> image) { loaded = image != nullptr; });
    // Both waits share this deadline, so time spent loading is taken from the time left for the
    // render.
    QDeadlineTimer deadline(vx::test::kWaitLimitMs * vx::test::kSanitizerSlowdown);
    while (!loaded && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(loaded);

    QWidget window;
    std::vector<Launch> launches;
    VXShareActions share(&window, [&] { return document; }, recordingLauncher(launches));
    EXPECT_TRUE(share.validate());
    vx::ui::VXProgressSheets::beginProgressForWindow(&window, QString("Processing..."));
    EXPECT_FALSE(share.validate()) << "no second render while a sheet is up";
    vx::ui::VXProgressSheets::endProgressForWindow(&window);
    EXPECT_TRUE(share.validate());

    // Stays empty until the completion callback runs, so it serves as both the finished flag and
    // the result.
    std::optional<std::string> copy;
    share.share(VXShareActions::Target::DefaultApplication, {}, [&](const std::string& path) { copy = path; });
    while (!copy && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, runtime_ + "/quenara/Beach_edit.tiff");
    EXPECT_EQ(modeOf(*copy), 0600u);
    const std::string bytes = fixtures::readFile(*copy);
    // A TIFF starts with "II*\0" in little-endian or "MM\0*" in big-endian order. The explicit
    // length of 4 matters, as a plain C string would stop at the zero byte.
    EXPECT_TRUE(bytes.compare(0, 4, std::string("II*\0", 4)) == 0 || bytes.compare(0, 4, std::string("MM\0*", 4)) == 0);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{*copy});
    document->close();
}


// The menu's entries as the window sees them: "Export..." only once the window
// handed in its command, the upload only with a key and a secret; every item
// waits for a photo and for no sheet.
TEST(VXShareActions, ExportAndUploadEntriesFollowWhatIsSetUp) {
    QWidget window;
    std::shared_ptr<VXDocument> document;
    // The lambda captures the variable, not its present null value, so the document assigned
    // further down is seen without building a new VXShareActions.
    VXShareActions share(&window, [&] { return document; });
    share.setSmugMugSettings(VXSmugMugSettings());
    QMenuBar bar;
    QMenu* menu = share.buildMenu(&bar);
    // Looks the entry up by name each time instead of keeping a pointer, since entries can appear
    // when the menu is refilled.
    auto item = [&](const char* name) { return menu->findChild<QAction*>(name); };
    // Emits what Qt sends just before a menu opens, so the entries are brought up to date without
    // showing it.
    auto refill = [&] { emit menu->aboutToShow(); };
    EXPECT_EQ(item("shareExport"), nullptr) << "no export command handed in";
    EXPECT_EQ(item("shareSmugMug"), nullptr) << "no upload without a key and a secret";

    int exports = 0;
    share.setExportHandler([&] { ++exports; });
    VXSmugMugSettings keyed;
    keyed.apiKey = "k";
    keyed.apiSecret = "s";
    share.setSmugMugSettings(keyed);
    refill();
    ASSERT_NE(item("shareExport"), nullptr);
    ASSERT_NE(item("shareSmugMug"), nullptr);
    EXPECT_EQ(menu->actions().front(), item("shareExport"));
    EXPECT_FALSE(item("shareExport")->isEnabled()) << "no photo open";
    // Calls the command directly, past the disabled entry, to show that it checks for a photo
    // itself.
    share.exportImage();
    EXPECT_EQ(exports, 0);

    document = VXDocument::create();
    refill();
    EXPECT_TRUE(item("shareExport")->isEnabled());
    EXPECT_TRUE(item("shareSmugMug")->isEnabled());
    // Qt ignores trigger() on a disabled action, so the count also confirms that the entry was
    // enabled.
    item("shareExport")->trigger();
    EXPECT_EQ(exports, 1);
    vx::ui::VXProgressSheets::beginProgressForWindow(&window, QString("Processing..."));
    share.exportImage();
    EXPECT_EQ(exports, 1) << "not on top of a running render";
    vx::ui::VXProgressSheets::endProgressForWindow(&window);
}

}  // namespace
