// The programs under a person's hands on an X display: a photo dragged from
// another program onto the open window and onto the editing window, and the
// extension's Done clicked the moment it is offered. The programs, the drag
// source and the pointer (xdotool, through the X test extension) are
// processes of their own, so every event comes the way a desktop sends it.
// Run under xvfb-run (label gl), with Mesa's software GL.

#include "desktop/TiedSpawn.h"
#include "desktop/XDisplay.h"
#include "road/RoadSupport.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A child process with its output in files of the scratch folder.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const fs::path& scratch,
          const std::string& name)
        : out_(scratch / (name + ".out")), err_(scratch / (name + ".err")) {
        // Tied to this process: a test killed mid-way leaves none of its children behind.
        pid_ = desktop::spawnTied(argv, road::environmentWith(env), out_.string(), err_.string());
    }
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait(10s);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running() { return started() && !status_ && !poll(); }
    // The raw wait status once the child ended within the time.
    std::optional<int> wait(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout * vx::test::kSanitizerSlowdown;
        while (!status_ && !poll() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        return status_;
    }
    void signal(int number) {
        if (running()) ::kill(pid_, number);
    }
    std::string out() const { return road::readText(out_); }
    std::string err() const { return road::readText(err_); }

private:
    bool poll() {
        if (!started()) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        status_ = status;
        return true;
    }

    fs::path out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// Whether the program still runs, else how it ended, with what it said.
std::string stateOf(Child& program) {
    const auto status = program.running() ? std::nullopt : program.wait(0s);
    return (status ? "the program ended: " + describe(*status) : std::string("the program runs")) + "\n" +
           program.err();
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class DesktopEvents : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE(desktop::xDisplayAnswers()) << "the X server never answered";
        std::string pattern = "/tmp/quenara-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* sub : {"home", "home/config", "home/data", "home/cache", "home/run"})
            fs::create_directories(root / sub);
        ::chmod((root / "home/run").c_str(), 0700);
    }
    void TearDown() override {
        sources_.clear();
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    // The user's own folders, fresh: no photo to reopen, no other instance to hand files to.
    std::map<std::string, std::string> userEnvironment() const {
        const std::string home = (root / "home").string();
        return {{"HOME", home},
                {"XDG_CONFIG_HOME", home + "/config"},
                {"XDG_DATA_HOME", home + "/data"},
                {"XDG_CACHE_HOME", home + "/cache"},
                {"XDG_RUNTIME_DIR", home + "/run"},
                {"QT_QPA_PLATFORM", "xcb"},
                {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    }

    fs::path photo(const std::string& name, int width = 800, int height = 600) {
        const fs::path path = root / name;
        road::writeScene(road::Scene::make(width, height).noisy(0.06f, 7), path, 8, {{"Make", "Desktop Camera"}},
                         {{"Exif:ISOSpeedRatings", 3200}});
        return path;
    }

    road::Outcome xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return road::runProcess(arguments, {}, root);
    }

    // The first visible window whose whole name matches, waited for.
    std::optional<std::string> visibleWindow(const std::string& pattern, Child& owner,
                                             Clock::duration timeout = vx::test::kWaitLimit) {
        const auto deadline = Clock::now() + timeout * vx::test::kSanitizerSlowdown;
        while (Clock::now() < deadline && owner.running()) {
            auto found = xdotool({"search", "--onlyvisible", "--name", "^" + pattern + "$"});
            if (auto ids = road::lines(found.out); !ids.empty()) return ids.front();
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // Whether no visible window's whole name matches any more, waited for.
    bool noVisibleWindow(const std::string& pattern) {
        const auto deadline = vx::test::waitDeadline();
        while (Clock::now() < deadline) {
            if (road::lines(xdotool({"search", "--onlyvisible", "--name", "^" + pattern + "$"}).out).empty())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The names of the visible windows, for a failure's message.
    std::string visibleWindowNames() {
        std::string names;
        for (const auto& id : road::lines(xdotool({"search", "--onlyvisible", "--name", "."}).out))
            names += "[" + road::lines(xdotool({"getwindowname", id}).out + "\n").front() + "] ";
        return names;
    }

    Geometry geometry(const std::string& window) {
        Geometry g;
        for (const auto& line : road::lines(xdotool({"getwindowgeometry", "--shell", window}).out)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                g.x = value;
            else if (key == "Y")
                g.y = value;
            else if (key == "WIDTH")
                g.width = value;
            else if (key == "HEIGHT")
                g.height = value;
        }
        return g;
    }

    // A person's drag: press on the source, move off it in steps, over the
    // target, rest there, release.
    // A window still busy with what it opened last (under its "Processing..."
    // sheet, which a loaded machine keeps up longer) takes no drop yet: as a
    // person would, the drag is made again until the window offers to take it.
    ::testing::AssertionResult drag(const fs::path& file, int toX, int toY) {
        const auto deadline = vx::test::waitDeadline();
        for (;;) {
            bool refused = false;
            auto result = dragOnce(file, toX, toY, refused);
            if (!refused || Clock::now() >= deadline) return result;
        }
    }

    // One drag; `refused` when the target never offered to copy and took nothing.
    ::testing::AssertionResult dragOnce(const fs::path& file, int toX, int toY, bool& refused) {
        constexpr int kSourceX = 1700, kSourceY = 40;
        // It stays until the test ends: the target fetches the data from it after the drop.
        sources_.push_back(std::make_unique<Child>(
            std::vector<std::string>{DRAG_SOURCE_BINARY, file.string(), std::to_string(kSourceX),
                                     std::to_string(kSourceY)},
            std::map<std::string, std::string>{}, root, "drag-source-" + std::to_string(sources_.size())));
        Child& source = *sources_.back();
        const auto deadline = vx::test::waitDeadline();
        while (source.running() && source.out().find("ready") == std::string::npos && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (source.out().find("ready") == std::string::npos)
            return ::testing::AssertionFailure() << "the drag source did not come up: " << source.err();
        const int sx = kSourceX + 60, sy = kSourceY + 60;
        auto at = [](int x, int y) {
            return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)};
        };
        // The source says what it sees; each phase waits for it, as a person
        // waits for the drag to follow the pointer, however slow the machine.
        auto said = [&](const std::string& words, std::size_t from) {
            const auto deadline = vx::test::waitDeadline();
            while (source.running() && source.out().find(words, from) == std::string::npos && Clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
            return source.out().find(words, from) != std::string::npos;
        };
        // Pressed on the source and moved off it in steps: the drag begins.
        std::vector<std::string> steps = at(sx, sy);
        for (const std::string& s : {"sleep", "0.2", "mousedown", "1", "sleep", "0.2"}) steps.push_back(s);
        const int firstX = sx + (toX - sx) / 8, firstY = sy + (toY - sy) / 8;
        for (int i = 1; i <= 4; ++i) {
            auto step = at(sx + (firstX - sx) * i / 4, sy + (firstY - sy) * i / 4);
            steps.insert(steps.end(), step.begin(), step.end());
            steps.insert(steps.end(), {"sleep", "0.05"});
        }
        if (const auto pressed = xdotool(steps); pressed.status != 0)
            return ::testing::AssertionFailure() << "xdotool: " << pressed.err;
        if (!said("dragging", 0)) return ::testing::AssertionFailure() << "the drag did not begin: " << source.out();
        const std::size_t begun = source.out().size();
        // Over the target in steps, and there until the target would take it.
        steps.clear();
        for (int i = 2; i <= 8; ++i) {
            auto step = at(sx + (toX - sx) * i / 8, sy + (toY - sy) * i / 8);
            steps.insert(steps.end(), step.begin(), step.end());
            steps.insert(steps.end(), {"sleep", "0.1"});
        }
        auto rest = at(toX + 4, toY + 4);
        steps.insert(steps.end(), rest.begin(), rest.end());
        steps.insert(steps.end(), {"sleep", "0.4"});
        if (const auto moved = xdotool(steps); moved.status != 0)
            return ::testing::AssertionFailure() << "xdotool: " << moved.err;
        // The last word of the target under the pointer is an offer to copy.
        auto offersCopy = [&] {
            const std::string out = source.out();
            const std::size_t last = out.rfind("action ");
            return last != std::string::npos && last >= begun && out.compare(last, 9, "action 1\n") == 0;
        };
        const auto offerDeadline = Clock::now() + 10s;  // then a drag again
        while (source.running() && !offersCopy() && Clock::now() < offerDeadline) std::this_thread::sleep_for(20ms);
        const bool offered = offersCopy();
        const auto released = xdotool({"mouseup", "1"});
        if (released.status != 0) return ::testing::AssertionFailure() << "xdotool: " << released.err;
        const auto ended = vx::test::waitDeadline();
        while (source.running() && source.out().find("dropped") == std::string::npos && Clock::now() < ended)
            std::this_thread::sleep_for(20ms);
        if (!offered) {
            refused = source.out().find("dropped 0") != std::string::npos;
            return ::testing::AssertionFailure() << "the target never offered to copy: " << source.out();
        }
        if (source.out().find("dropped 1") == std::string::npos)
            return ::testing::AssertionFailure() << "the target did not take the drop: " << source.out();
        return ::testing::AssertionSuccess();
    }

    // A later `quenara FILE` of the same user, as a person types it beside
    // the running window: its exit status and what it said.
    struct LaterStart {
        int status = -1;
        std::string err;
    };
    LaterStart laterStart(const fs::path& file, const std::string& name) {
        Child start({QUENARA_BINARY, file.string()}, userEnvironment(), root, name);
        const auto status = start.wait(vx::test::kWaitLimit);
        if (!status) return {-1, "it did not end: " + start.err()};
        return {WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status), start.err()};
    }
    // The later start made again, as a person would, while the window says
    // it is busy with something that ends by itself (a photo opening, its
    // load completing) or with a dialog or sheet of its own (the first run's
    // notice, then its plug-in installation sheet), which is answered first;
    // each refusal must say why. The last start.
    LaterStart laterStartOnceIdle(const fs::path& file, const std::string& name, Child& program) {
        const auto deadline = vx::test::waitDeadline();
        for (int n = 0;; ++n) {
            LaterStart start = laterStart(file, name + "-" + std::to_string(n));
            const bool opening = start.err.find("the window is busy: a photo is opening") != std::string::npos;
            const bool dialog = start.err.find("the window is busy: a dialog is open") != std::string::npos ||
                                start.err.find("the window is busy: a sheet is open on it") != std::string::npos;
            if (start.status != 1 || !(opening || dialog) || Clock::now() >= deadline) return start;
            if (dialog)
                if (auto up = visibleWindow("Quenara", program, 2s)) {
                    focus(*up);
                    xdotool({"key", "Return"});
                }
            std::this_thread::sleep_for(200ms);
        }
    }
    void focus(const std::string& window) { xdotool({"windowfocus", "--sync", window}); }

    fs::path root;

private:
    std::vector<std::unique_ptr<Child>> sources_;
};

// Whether the process has ended (gone, or a zombie nobody reaped yet).
bool processGone(pid_t pid) {
    const std::string stat = road::readText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// The open window (shown at a first launch) takes a photo dragged from
// another program and the photo opens; a second photo dropped on the editing
// window replaces it. Neither drop ends the program.
TEST_F(DesktopEvents, APhotoDroppedOnTheOpenWindowAndOnTheEditingWindowOpens) {
    const fs::path first = photo("first photo.jpg"), second = photo("second.jpg", 640, 480);
    Child program({QUENARA_BINARY}, userEnvironment(), root, "quenara");
    ASSERT_TRUE(program.started());
    auto openWindow = visibleWindow("Quenara", program);
    ASSERT_TRUE(openWindow) << program.err();
    const Geometry open = geometry(*openWindow);
    // Into the drop area, the window's left part.
    ASSERT_TRUE(drag(first, open.x + open.width / 4, open.y + open.height / 2));
    auto editing = visibleWindow("first photo\\.jpg - Quenara", program);
    ASSERT_TRUE(editing) << visibleWindowNames() << stateOf(program);
    EXPECT_TRUE(noVisibleWindow("Quenara")) << "the open window goes once the photo opens";

    const Geometry window = geometry(*editing);
    ASSERT_TRUE(drag(second, window.x + window.width / 3, window.y + window.height / 2));
    EXPECT_TRUE(visibleWindow("second\\.jpg - Quenara", program)) << visibleWindowNames() << stateOf(program);
    ASSERT_TRUE(program.running()) << stateOf(program);

    program.signal(SIGTERM);
    const auto status = program.wait(vx::test::kWaitLimit);
    ASSERT_TRUE(status);
    EXPECT_FALSE(WIFSIGNALED(*status)) << describe(*status) << "\n" << program.err();
}

// Every channel of every pixel, as read.
std::vector<float> pixelsOf(const fs::path& path) { return road::readPicture(path).pixels; }

// The host's window offers Done once the photo is in the editor with its
// proposed preset applied. Clicked as soon as it answers (a click every few
// milliseconds from the moment the window shows), Done hands back the same
// photo as an unattended run, and says it succeeded.
TEST_F(DesktopEvents, DoneClickedTheMomentItIsOfferedHandsBackTheEdit) {
    const fs::path source = photo("photo.jpg", 1600, 1200);
    auto env = userEnvironment();
    env["QT_QPA_PLATFORM"] = "offscreen";
    Child quiet({QUENARA_EXTENSION_BINARY, source.string(), (root / "quiet.tiff").string(),
                 (root / "quiet.plist").string(), "--done"},
                env, root, "quiet");
    const auto quietStatus = quiet.wait(vx::test::kWaitLimit);
    ASSERT_TRUE(quietStatus && WIFEXITED(*quietStatus) && WEXITSTATUS(*quietStatus) == 0) << quiet.err();
    const std::vector<float> reference = pixelsOf(root / "quiet.tiff");
    ASSERT_FALSE(reference.empty());
    ASSERT_NE(reference, pixelsOf(source));

    Child extension({QUENARA_EXTENSION_BINARY, source.string(), (root / "clicked.tiff").string(),
                     (root / "clicked.plist").string()},
                    userEnvironment(), root, "extension");
    auto window = visibleWindow("photo\\.jpg - Quenara", extension);
    ASSERT_TRUE(window) << extension.err();
    const Geometry g = geometry(*window);
    // Done: the bar's right-most button, its right edge 14 pixels in from the window's.
    const int x = g.x + g.width - 30, y = g.y + g.height - 22;
    ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y)}).status, 0);
    int clicks = 0;
    const auto deadline = vx::test::waitDeadline();
    while (extension.running() && Clock::now() < deadline) {
        xdotool({"click", "1"});
        ++clicks;
        std::this_thread::sleep_for(5ms);
    }
    const auto status = extension.wait(0s);
    ASSERT_TRUE(status) << "Done did not end the run after " << clicks << " clicks";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status) << "\n" << extension.err();
    EXPECT_GT(clicks, 1);  // Done was clicked before it was offered, too
    EXPECT_TRUE(fs::exists(root / "clicked.plist"));
    EXPECT_TRUE(pixelsOf(root / "clicked.tiff") == reference);
}

// A photo handed to the window by a later start while another one opens
// (decoding under the window's sheet) is not opened then: the later start
// says why and fails, rather than say nothing and exit well. Once the window
// is idle the same start opens the photo.
TEST_F(DesktopEvents, AFileHandedOverWhileAPhotoOpensIsRefusedOutLoud) {
    const fs::path shown = photo("shown.jpg", 640, 480), large = photo("large.jpg", 4000, 3000),
                   next = photo("next.jpg", 640, 480);
    Child program({QUENARA_BINARY, shown.string()}, userEnvironment(), root, "quenara");
    ASSERT_TRUE(visibleWindow("shown\\.jpg - Quenara", program)) << visibleWindowNames() << stateOf(program);

    const LaterStart first = laterStartOnceIdle(large, "large", program);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // At once, while the large photo opens.
    const LaterStart during = laterStart(next, "next-during");
    EXPECT_EQ(during.status, 1) << during.err;
    // Refused out loud, for the photo opening: the Processing sheet over it
    // is no dialog.
    EXPECT_NE(during.err.find("quenara: cannot open " + next.string() +
                              ": the running window did not open it: the window is busy: a photo is opening"),
              std::string::npos)
        << during.err;
    EXPECT_TRUE(visibleWindow("large\\.jpg - Quenara", program)) << visibleWindowNames() << stateOf(program);

    const LaterStart after = laterStartOnceIdle(next, "next-after", program);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(visibleWindow("next\\.jpg - Quenara", program)) << visibleWindowNames() << stateOf(program);
    ASSERT_TRUE(program.running()) << stateOf(program);
}

// The "Processing..." sheet over a large photo as it opens is on the screen,
// on an X display with neither a window manager nor a compositing manager:
// the sheet's own grey panel with its light words, not an unpainted hole nor
// what lies under it. The screen is read back as a person sees it.
TEST_F(DesktopEvents, TheProcessingSheetOverAnOpeningPhotoIsOnTheScreen) {
    const fs::path large = photo("large.jpg", 6000, 4000);
    Child program({QUENARA_BINARY, large.string()}, userEnvironment(), root, "quenara");
    const auto window = visibleWindow("large\\.jpg - Quenara", program);
    ASSERT_TRUE(window) << visibleWindowNames() << stateOf(program);

    // The sheet: the program's other visible window (its title, the
    // program's name, is only in the newer of X's name properties). A look
    // counts when the sheet was up, at the same place, before and after it.
    auto sheetUp = [&]() -> std::optional<std::string> {
        for (const auto& id : road::lines(xdotool({"search", "--onlyvisible", "--class", "^Quenara$"}).out))
            if (id != *window) return id;
        return std::nullopt;
    };
    struct Look {
        Geometry at;
        road::Picture picture;
    };
    std::optional<Look> look;
    const auto deadline = vx::test::waitDeadline();
    while (!look && Clock::now() < deadline && program.running()) {
        const auto sheet = sheetUp();
        if (!sheet) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        const Geometry at = geometry(*sheet);
        const fs::path file = root / "sheet.png";
        const auto grabbed =
            road::runProcess({SCREEN_GRAB_BINARY, file.string(), std::to_string(at.x), std::to_string(at.y),
                              std::to_string(at.width), std::to_string(at.height)},
                             {{"QT_QPA_PLATFORM", "xcb"}}, root);
        if (grabbed.status != 0 || sheetUp() != sheet) continue;
        const Geometry after = geometry(*sheet);
        if (after.x != at.x || after.y != at.y || after.width != at.width || after.height != at.height) continue;
        look = Look{at, road::readPicture(file)};
        if (const char* keep = std::getenv("QUENARA_TEST_SHOTS")) {
            std::error_code ec;
            fs::create_directories(keep, ec);
            fs::copy_file(file, fs::path(keep) / "processing sheet.png", fs::copy_options::overwrite_existing, ec);
        }
    }
    ASSERT_TRUE(look) << "the sheet was never seen up: " << visibleWindowNames() << stateOf(program);
    const road::Picture& p = look->picture;
    ASSERT_EQ(p.width, look->at.width);
    ASSERT_EQ(p.height, look->at.height);

    // The panel is the sheet's lower part (its window's top is cut away by
    // its shape); its rounded corners are left out.
    std::map<std::array<int, 3>, std::size_t> colours;
    std::size_t light = 0, counted = 0;
    for (int y = p.height / 2; y < p.height - 6; ++y)
        for (int x = 12; x < p.width - 12; ++x) {
            const float* px = &p.pixels[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3];
            ++colours[{int(px[0] * 255 + 0.5f), int(px[1] * 255 + 0.5f), int(px[2] * 255 + 0.5f)}];
            light += px[0] + px[1] + px[2] > 1.8f;
            ++counted;
        }
    ASSERT_GT(counted, 0u);
    const auto panel = std::max_element(colours.begin(), colours.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto [r, g, b] = panel->first;
    const std::string seen =
        "see " + (root / "sheet.png").string() + " at " + std::to_string(look->at.x) + "," + std::to_string(look->at.y);
    // One flat colour fills most of the panel: a grey, not black.
    EXPECT_GT(panel->second * 2, counted) << seen;
    EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 8) << seen;
    EXPECT_GT(r + g + b, 3 * 16) << "the panel is black: " << seen;
    // Its words stand out in light strokes.
    EXPECT_GT(light, 20u) << "no words on the panel: " << seen;
}

// The open panel up, from the open window's Open Image... and from Ctrl+O
// in the editing window: a photo handed over by a later start cancels the
// panel and opens, and the later start ends well.
TEST_F(DesktopEvents, AFileHandedOverWhileTheOpenPanelIsUpCancelsItAndOpens) {
    const fs::path first = photo("first.jpg", 640, 480), second = photo("second.jpg", 640, 480);
    Child program({QUENARA_BINARY}, userEnvironment(), root, "quenara");
    auto openWindow = visibleWindow("Quenara", program);
    ASSERT_TRUE(openWindow) << program.err();
    focus(*openWindow);
    ASSERT_EQ(xdotool({"key", "Return"}).status, 0);
    ASSERT_TRUE(visibleWindow("Open", program)) << visibleWindowNames() << stateOf(program);

    const LaterStart fromOpenWindow = laterStart(first, "first");
    EXPECT_EQ(fromOpenWindow.status, 0) << fromOpenWindow.err;
    auto editing = visibleWindow("first\\.jpg - Quenara", program);
    ASSERT_TRUE(editing) << visibleWindowNames() << stateOf(program);
    EXPECT_TRUE(noVisibleWindow("Open")) << visibleWindowNames();
    EXPECT_TRUE(noVisibleWindow("Quenara")) << "the open window came back: " << visibleWindowNames();

    // Ctrl+O is taken once the photo's load has completed (the sheet is down).
    std::optional<std::string> panel;
    const auto deadline = vx::test::waitDeadline();
    while (!panel && Clock::now() < deadline && program.running()) {
        focus(*editing);
        xdotool({"key", "ctrl+o"});
        panel = visibleWindow("Open", program, 2s);
    }
    ASSERT_TRUE(panel) << visibleWindowNames() << stateOf(program);
    const LaterStart fromCtrlO = laterStart(second, "second");
    EXPECT_EQ(fromCtrlO.status, 0) << fromCtrlO.err;
    EXPECT_TRUE(visibleWindow("second\\.jpg - Quenara", program)) << visibleWindowNames() << stateOf(program);
    EXPECT_TRUE(noVisibleWindow("Open")) << visibleWindowNames();
    ASSERT_TRUE(program.running()) << stateOf(program);
}

// The broken-photo alert up: a photo handed over by a later start is not
// opened behind it, the alert stays, and the later start says why and
// fails. Once the alert is answered the same start opens the photo.
TEST_F(DesktopEvents, AFileHandedOverWhileAnAlertIsUpIsRefusedOutLoud) {
    const fs::path shown = photo("shown.jpg", 640, 480), next = photo("next.jpg", 640, 480);
    const fs::path broken = root / "broken.jpg";
    std::ofstream(broken) << "\xFF\xD8\xFF\xE0 not a photograph at all";
    // The open window first, then the photo handed over to it.
    Child program({QUENARA_BINARY}, userEnvironment(), root, "quenara");
    ASSERT_TRUE(visibleWindow("Quenara", program)) << program.err();
    ASSERT_EQ(laterStart(shown, "shown").status, 0);
    ASSERT_TRUE(visibleWindow("shown\\.jpg - Quenara", program)) << visibleWindowNames() << stateOf(program);
    EXPECT_TRUE(noVisibleWindow("Quenara")) << visibleWindowNames();

    const LaterStart brokenStart = laterStartOnceIdle(broken, "broken", program);
    ASSERT_EQ(brokenStart.status, 0) << brokenStart.err;
    // The broken-photo alert comes up a moment later; from then on a photo
    // handed over is refused with the reason.
    const std::string refusal = ": the running window did not open it: the window is busy: a dialog is open";
    LaterStart during;
    const auto deadline = vx::test::waitDeadline();
    for (int n = 0; Clock::now() < deadline; ++n) {
        during = laterStart(next, "next-during-" + std::to_string(n));
        // While the broken photo still opens, the window is busy for that reason; the alert comes after.
        if (during.status != 0 && during.err.find("the window is busy: a photo is opening") == std::string::npos) break;
        ASSERT_FALSE(visibleWindow("next\\.jpg - Quenara", program, 1s)) << "opened before the alert came up";
    }
    EXPECT_EQ(during.status, 1) << during.err;
    EXPECT_NE(during.err.find("quenara: cannot open " + next.string() + refusal), std::string::npos) << during.err;
    // The alert stays up for the refused photo; the window keeps its photo.
    std::this_thread::sleep_for(1s);
    const LaterStart again = laterStart(next, "next-again");
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_NE(again.err.find(refusal), std::string::npos) << "the alert went: " << again.err;
    EXPECT_TRUE(visibleWindow("shown\\.jpg - Quenara", program, 1s)) << visibleWindowNames();

    // The alert, which has the keyboard, answered with Return: the photo opens.
    ASSERT_EQ(xdotool({"key", "Return"}).status, 0);
    const LaterStart after = laterStartOnceIdle(next, "next-after", program);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(visibleWindow("next\\.jpg - Quenara", program)) << visibleWindowNames() << stateOf(program);
    ASSERT_TRUE(program.running()) << stateOf(program);
}

// A test that dies without ending its children (killed at a time limit, a
// crash) takes them with it: here a test process that started a drag source
// is killed, and the drag source ends too.
TEST_F(DesktopEvents, AChildOfATestThatIsKilledEndsWithIt) {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(channel[0]);
        Child source({DRAG_SOURCE_BINARY, (root / "any.jpg").string(), "1700", "40"}, {}, root, "orphan");
        const auto deadline = Clock::now() + vx::test::kWaitLimit;
        while (source.running() && source.out().find("ready") == std::string::npos && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        const pid_t pid = source.running() ? source.pid() : -1;
        (void)!::write(channel[1], &pid, sizeof pid);
        ::raise(SIGKILL);
    }
    ::close(channel[1]);
    pid_t source = -1;
    const bool heard = ::read(channel[0], &source, sizeof source) == sizeof source;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(test, &status, 0);
    ASSERT_TRUE(heard && source > 0) << "the drag source did not come up";
    const bool gone = vx::test::waitUntil([&] { return processGone(source); }, 10s, 20ms);
    if (!gone) ::kill(source, SIGKILL);
    EXPECT_TRUE(gone) << "the drag source outlived the test that started it";
}

}  // namespace
