// The open panel under a person's keys on an X display (xdotool, through the
// X test extension): each navigation must leave on screen exactly the
// listing of the folder gone to. What the screen shows is compared with the
// panel shown fresh on that folder by another run of the program (its home
// folder), which paints every row at once. Run under xvfb-run (label gl).

#include "desktop/TiedSpawn.h"
#include "desktop/XDisplay.h"
#include "road/RoadSupport.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One run of the program, ended (SIGKILL) when the test is done with it.
class Program {
public:
    Program(const std::map<std::string, std::string>& env, const fs::path& log) {
        // Tied to this process: a test killed mid-way leaves no program behind.
        pid_ = desktop::spawnTied({QUENARA_BINARY}, road::environmentWith(env), "/dev/null", log.string());
    }
    ~Program() {
        if (pid_ > 0 && running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        ended_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
        return !ended_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class OpenPanelEvents : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE(desktop::xDisplayAnswers()) << "the X server never answered";
        std::string pattern = "/tmp/quenara-panel-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* sub : {"config", "data", "cache", "run"}) fs::create_directories(root / sub);
        ::chmod((root / "run").c_str(), 0700);
        // Seven rows, two and one: a listing left over from another folder shows.
        for (const char* name : {"A/Bfolder/b1.jpg", "A/Bfolder/b2.png", "A/Cfolder/c1.jpg", "A/a1.jpg", "A/a2.jpg",
                                 "A/a3.jpg", "A/a4.jpg", "A/a5.jpg"}) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name) << "not a photo";
        }
        // Every row shows the same time, whichever run lists it.
        for (const auto& entry : fs::recursive_directory_iterator(root / "A"))
            fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - 24h);
        fs::last_write_time(root / "A", fs::file_time_type::clock::now() - 24h);
        if (const char* keep = std::getenv("QUENARA_TEST_SHOTS")) shots = keep;
    }
    void TearDown() override {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    // The program on its first launch (the open window) with `home` as the home folder.
    std::unique_ptr<Program> launch(const fs::path& home, const std::string& name) {
        return std::make_unique<Program>(
            std::map<std::string, std::string>{{"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (root / "config" / name).string()},
                                               {"XDG_DATA_HOME", (root / "data" / name).string()},
                                               {"XDG_CACHE_HOME", (root / "cache" / name).string()},
                                               {"XDG_RUNTIME_DIR", (root / "run").string()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"LIBGL_ALWAYS_SOFTWARE", "1"}},
            root / (name + ".err"));
    }

    road::Outcome xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return road::runProcess(arguments, {}, root);
    }

    std::optional<std::string> visibleWindow(const std::string& pattern, Program& owner) {
        const auto deadline = vx::test::waitDeadline();
        while (Clock::now() < deadline && owner.running()) {
            auto found = xdotool({"search", "--onlyvisible", "--name", "^" + pattern + "$"});
            if (auto ids = road::lines(found.out); !ids.empty()) return ids.front();
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    Rect geometry(const std::string& window) {
        Rect g;
        for (const auto& line : road::lines(xdotool({"getwindowgeometry", "--shell", window}).out)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }

    // The listing's rows as the screen shows them: the panel inside its
    // folder field and its name field, inside the listing's frame.
    static Rect rowsOf(const Rect& panel) {
        return {panel.x + 20, panel.y + 50, panel.width - 40, panel.height - 130};
    }
    std::vector<float> grab(const Rect& r, const std::string& name) {
        const fs::path file = root / (name + ".png");
        const auto done = road::runProcess({SCREEN_GRAB_BINARY, file.string(), std::to_string(r.x), std::to_string(r.y),
                                            std::to_string(r.width), std::to_string(r.height)},
                                           {{"QT_QPA_PLATFORM", "xcb"}}, root);
        if (done.status != 0) return {};
        if (!shots.empty()) {
            std::error_code ec;
            fs::create_directories(shots, ec);
            fs::copy_file(file, shots / (name + ".png"), fs::copy_options::overwrite_existing, ec);
        }
        return road::readPicture(file).pixels;
    }

    // The fresh panel of a folder: the open window's Open Image... (its
    // default button) shows the panel on the home folder.
    std::vector<float> freshListing(const std::string& folder) {
        auto program = launch(root / "A" / folder, "fresh-" + folder);
        auto openWindow = visibleWindow("Quenara", *program);
        if (!openWindow) return {};
        focus(*openWindow);
        keys({"Return"});
        auto panel = visibleWindow("Open", *program);
        if (!panel) return {};
        // Shown at once and whole; two equal looks in a row say the painting is done.
        std::vector<float> last;
        const auto deadline = vx::test::waitDeadline();
        while (Clock::now() < deadline) {
            auto now = grab(rowsOf(geometry(*panel)), "fresh " + folder);
            if (!now.empty() && now == last) return now;
            last = std::move(now);
            std::this_thread::sleep_for(200ms);
        }
        return {};
    }

    // Pixels that differ between two looks of the same size.
    static std::size_t differing(const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size(); i += 3) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return n;
    }

    // Waits until the screen shows `expected` (the event waited for), and
    // says how far from it the last look was when it never does.
    ::testing::AssertionResult shows(const std::string& panel, const std::vector<float>& expected,
                                     const std::string& step) {
        std::size_t off = 0;
        const auto deadline = vx::test::waitDeadline();
        do {
            off = differing(grab(rowsOf(geometry(panel)), step), expected);
            if (off == 0) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(100ms);
        } while (Clock::now() < deadline);
        return ::testing::AssertionFailure() << step << ": " << off << " pixels of the listing differ from the folder's "
                                             << "fresh listing (see " << (root / (step + ".png")).string() << ")";
    }

    // The lines of text in the listing, top first, as centres in screen
    // coordinates: the header, then one per row. A line is a run of pixel
    // rows whose name column holds a pixel unlike the row's far right end.
    std::vector<int> textLines(const std::string& panel) {
        const Rect r = rowsOf(geometry(panel));
        const fs::path file = root / "lines.png";
        if (road::runProcess({SCREEN_GRAB_BINARY, file.string(), std::to_string(r.x), std::to_string(r.y),
                              std::to_string(r.width), std::to_string(r.height)},
                             {{"QT_QPA_PLATFORM", "xcb"}}, root)
                .status != 0)
            return {};
        const road::Picture picture = road::readPicture(file);
        auto at = [&](int x, int y, int c) {
            return picture.pixels[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3 + std::size_t(c)];
        };
        std::vector<int> centres;
        int start = -1;
        for (int y = 0; y <= picture.height; ++y) {
            bool ink = false;
            for (int x = 8; y < picture.height && x < picture.width * 2 / 5 && !ink; ++x)
                for (int c = 0; c < 3; ++c)
                    ink = ink || std::abs(at(x, y, c) - at(picture.width - 3, y, c)) > 0.25f;
            if (ink && start < 0) start = y;
            if (!ink && start >= 0) {
                centres.push_back(r.y + (start + y - 1) / 2);
                start = -1;
            }
        }
        return centres;
    }
    road::Outcome clickAt(int x, int y) {
        // A pause first, as a person takes, so that two clicks are never one double-click.
        std::this_thread::sleep_for(700ms);
        return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Keys go where the X input focus is, as a keyboard's do.
    void focus(const std::string& window) { xdotool({"windowfocus", "--sync", window}); }
    void keys(std::vector<std::string> sequence) {
        std::vector<std::string> args{"key", "--delay", "60"};
        args.insert(args.end(), sequence.begin(), sequence.end());
        ASSERT_EQ(xdotool(args).status, 0);
    }
    void type(const std::string& text) { ASSERT_EQ(xdotool({"type", "--delay", "20", text}).status, 0); }
    // Chooses a row by typing the start of its name, as a person does after a
    // pause: the listing adds keys typed within the desktop's type-ahead
    // interval (0.4 s) to the name typed before them, whichever folder that was in.
    void choose(const std::string& name) {
        std::this_thread::sleep_for(1s);
        type(name);
    }

    fs::path root, shots;
};

// Enter on a folder, Backspace and Alt+Up with a file selected, a folder
// typed in the folder field with a file named below, and the Up button with
// a file selected: after each, the screen shows the listing of the folder
// gone to and nothing else, and no key opened a file.
TEST_F(OpenPanelEvents, EveryNavigationShowsExactlyTheFolderGoneTo) {
    const auto folderA = freshListing(""), folderB = freshListing("Bfolder"), folderC = freshListing("Cfolder");
    ASSERT_FALSE(folderA.empty());
    ASSERT_FALSE(folderB.empty());
    ASSERT_FALSE(folderC.empty());
    ASSERT_NE(folderA, folderB);

    auto program = launch(root / "A", "navigating");
    auto openWindow = visibleWindow("Quenara", *program);
    ASSERT_TRUE(openWindow);
    focus(*openWindow);
    keys({"Return"});
    auto found = visibleWindow("Open", *program);
    ASSERT_TRUE(found);
    const std::string panel = *found;
    ASSERT_TRUE(shows(panel, folderA, "0 shown"));

    // A click on the listing below its rows gives it the keys; a row is
    // chosen by typing the start of its name.
    const Rect g = geometry(panel);
    ASSERT_EQ(xdotool({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height * 6 / 10), "click",
                       "1"})
                  .status,
              0);
    choose("Bfolder");
    keys({"Return"});
    EXPECT_TRUE(shows(panel, folderB, "1 Enter on a folder"));

    choose("b2");
    keys({"BackSpace"});
    EXPECT_TRUE(shows(panel, folderA, "2 Backspace with a file selected"));

    choose("Cfolder");
    keys({"Return"});
    EXPECT_TRUE(shows(panel, folderC, "3 Enter on another folder"));
    choose("c1");
    keys({"alt+Up"});
    EXPECT_TRUE(shows(panel, folderA, "4 Alt+Up with a file selected"));

    // a1.jpg is named in the name field; Return in the folder field goes to
    // the folder typed and opens nothing.
    choose("a1");
    keys({"shift+Tab", "ctrl+a"});
    type((root / "A" / "Bfolder").string());
    keys({"Return"});
    EXPECT_TRUE(shows(panel, folderB, "5 Return in the folder field"));

    // The Up button, reached by the keyboard, with a file selected.
    keys({"Tab"});
    choose("b1");
    keys({"shift+Tab", "shift+Tab", "space"});
    EXPECT_TRUE(shows(panel, folderA, "6 Up with a file selected"));

    ASSERT_TRUE(program->running());
    EXPECT_TRUE(visibleWindow("Open", *program)) << "a key closed the panel";
}

// Clicks as a person makes them: a file (a3.jpg), then a folder row
// (Bfolder), then Open. Open enters the folder, whose listing is then all
// the screen shows, and opens no file.
TEST_F(OpenPanelEvents, OpenAfterAFileAndThenAFolderEntersTheFolder) {
    const auto folderA = freshListing(""), folderB = freshListing("Bfolder");
    ASSERT_FALSE(folderA.empty());
    ASSERT_FALSE(folderB.empty());

    auto program = launch(root / "A", "clicking");
    auto openWindow = visibleWindow("Quenara", *program);
    ASSERT_TRUE(openWindow);
    focus(*openWindow);
    keys({"Return"});
    auto found = visibleWindow("Open", *program);
    ASSERT_TRUE(found);
    const std::string panel = *found;
    ASSERT_TRUE(shows(panel, folderA, "clicks 0 shown"));

    // The header, Bfolder, Cfolder, a1.jpg to a5.jpg.
    const std::vector<int> lines = textLines(panel);
    ASSERT_EQ(lines.size(), 8u) << "lines of text in the listing (see " << (root / "lines.png").string() << ")";
    const Rect g = geometry(panel);
    const int nameColumn = g.x + 80;
    ASSERT_EQ(clickAt(nameColumn, lines[5]).status, 0);
    ASSERT_EQ(clickAt(nameColumn, lines[1]).status, 0);
    // Open, the last button of the bottom row.
    ASSERT_EQ(clickAt(g.x + g.width - 45, g.y + g.height - 24).status, 0);
    EXPECT_TRUE(shows(panel, folderB, "clicks 1 Open on the folder row chosen after a file"));
    ASSERT_TRUE(program->running());
    EXPECT_TRUE(visibleWindow("Open", *program)) << "Open closed the panel: it opened the file chosen before";
}

}  // namespace
