#pragma once
// Textures and frames under test: a temporary folder holding a texture
// catalogue of small generated images, the user's data folder (where
// thumbnails are cached) and a manager installed over them; log lines are
// captured; alerts and the open panel are scripted.

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "support/WaitLimit.h"
#include "ui/panels/textures/VXTexture.h"
#include "ui/panels/textures/VXTexturesManager.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace texturestest {

namespace fs = std::filesystem;

// The log sink is a plain function with no context to carry, so the lines need a home reachable
// without the fixture.
inline std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void captureLog(vx::LogLevel, const char* line) { logLines().emplace_back(line); }

// Counts lines, not occurrences: a line holding the text twice adds one. An empty text matches
// every line.
inline int countLines(const std::string& text) {
    int n = 0;
    for (const auto& line : logLines()) n += line.find(text) != std::string::npos;
    return n;
}

class ScriptedDialogs final : public VXDialogService {
public:
    std::vector<Alert> alerts;
    // Used front to back, one per open panel. An entry may itself be nullopt, which gives the same
    // result as running out of answers.
    std::deque<std::optional<std::string>> openAnswers;
    int openPanels = 0;
    std::vector<std::string> openPanelExtensions;  // what the last open panel listed
    // Runs inside runOpenPanel after the count and extensions are stored but before an answer is
    // taken, so it can still queue the answer for this very call.
    std::function<void()> onOpenPanel;

    int runModalAlert(const Alert& alert) override {
        alerts.push_back(alert);
        return kDefaultReturn;
    }
    // The completion runs before this returns, so a caller sees the answer handled before its next
    // statement.
    void beginSheetAlert(const Alert& alert, std::function<void(int)> completion) override {
        alerts.push_back(alert);
        if (completion) completion(kDefaultReturn);
    }
    void presentError(const vx::Error&) override {}
    std::optional<std::string> runSavePanel(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> runOpenPanel(const std::string&, const std::vector<std::string>& extensions) override {
        ++openPanels;
        openPanelExtensions = extensions;
        if (onOpenPanel) onOpenPanel();
        if (openAnswers.empty()) return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    OpenWindowResult runOpenWindow() override { return {std::nullopt, true}; }
    bool isOpenWindowShown() const override { return false; }
    void closeOpenWindow() override {}
    bool isModalSessionRunning() const override { return false; }
    void abortModal() override {}
};

class TextureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/quenara-textures-XXXXXX";
        root = mkdtemp(tmpl);
        // Only the path is set here; the folder appears once a write helper creates a file below
        // it.
        catalogue = root / "QuenaraTextures";
        data = root / "data";
        fs::create_directories(data);
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied before setenv, which may invalidate the pointer from getenv. Nullopt records that
        // the variable was unset, so TearDown removes it instead of leaving it empty.
        oldDataHome = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        logLines().clear();
        vx::setLogSink(captureLog);
        vx::ui::VXTexture::setBackingScaleFactor(1.0);
        dialogs = std::make_shared<ScriptedDialogs>();
        previousDialogs = VXDialogService::setShared(dialogs);
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        vx::MainQueue::setVirtualClock(true);
    }
    void TearDown() override {
        // Background work ends first, then its hand-overs run while the dialogs, undo manager and
        // folder they may touch still exist.
        vx::ui::VXTexture::waitForBackgroundWork();
        vx::MainQueue::runUntilIdle();
        vx::MainQueue::setVirtualClock(false);
        // The provider captured this fixture, so it must be gone before the object is destroyed.
        vx::setCurrentUndoManagerProvider(nullptr);
        VXDialogService::setShared(previousDialogs);
        vx::ui::VXTexturesManager::setDefaultManager(nullptr);
        vx::setLogSink(nullptr);
        if (oldDataHome)
            ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // An image file of w × h pixels, the left half `left`, the right half `right`.
    static std::string writeImage(const fs::path& path, int w, int h, QColor left, QColor right = QColor()) {
        fs::create_directories(path.parent_path());
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixel(x, y, (x < w / 2 || !right.isValid() ? left : right).rgb());
        // Only the exact extension .jpg selects JPEG; .jpeg or .JPG would get PNG data.
        const std::string ext = path.extension().string();
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), ext == ".jpg" ? "JPEG" : "PNG"));
        return path.string();
    }
    static void writeText(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A defaults list mapping ids to blend-mode names.
    std::string writeDefaults(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const auto& [id, mode] : entries)
            text += "<key>" + id + "</key><dict><key>DefaultBlendMode</key><string>" + mode +
                    "</string><key>Note</key><string>kept</string></dict>\n";
        text += "</dict>\n</plist>\n";
        const fs::path path = root / "DefaultTextureParameters.plist";
        writeText(path, text);
        return path.string();
    }
    // Installs a manager over the fixture catalogue (and defaults list, when given).
    std::shared_ptr<vx::ui::VXTexturesManager> install(std::optional<std::string> plist = std::nullopt) {
        auto manager = std::make_shared<vx::ui::VXTexturesManager>(catalogue.string(), plist);
        vx::ui::VXTexturesManager::setDefaultManager(manager);
        return manager;
    }
    fs::path previews() const { return data / "Veltrix Software" / "Quenara" / "Textures" / "Previews"; }
    std::vector<std::string> previewFiles() const {
        std::vector<std::string> out;
        std::error_code ec;
        // A missing folder sets ec and ends the loop at once, giving an empty list.
        for (fs::directory_iterator it(previews(), ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
        // Directory order is unspecified, so sorting lets tests compare whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Thumbnail tasks finish on their queue, then hand over on the main queue.
    static bool settleUntil(const std::function<bool()>& done, int timeoutMs = vx::test::kWaitLimitMs) {
        const auto end = vx::test::waitDeadline(std::chrono::milliseconds(timeoutMs));
        while (true) {
            // Draining comes before the check so that done() sees results just handed over, and
            // the check comes before the deadline, so even a timeout of 0 gets one try.
            vx::MainQueue::runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    fs::path root, catalogue, data;
    std::optional<std::string> oldDataHome;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<VXDialogService> previousDialogs;
    vx::UndoManager undo;
};

}  // namespace texturestest
