#pragma once
// What the document and start-up tests share: a private caches folder and
// fresh in-memory settings per test, scripted dialogs (answers queued by the
// test, every alert recorded), a fake main window and small photographs.

#include "app/VXCachesFolder.h"
#include "app/VXDocument.h"
#include "app/window/VXDocumentWindowController.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/ImageFixtures.h"
#include "support/MainQueuePump.h"
#include "support/WaitLimit.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

class ScriptedDialogs final : public VXDialogService {
public:
    std::vector<Alert> alerts;
    std::vector<Alert> sheets;
    std::vector<vx::Error> errors;
    std::deque<int> alertAnswers;  // empty: the default button
    std::vector<std::function<void(int)>> pendingSheets;
    std::deque<std::optional<std::string>> savePanelAnswers;
    std::deque<std::optional<std::string>> openPanelAnswers;
    std::deque<OpenWindowResult> openWindowAnswers;
    int openWindowRuns = 0;
    int openPanelRuns = 0;
    std::vector<std::string> openPanelExtensions;  // what the last open panel listed
    bool modal = false;                            // a modal window of its own (an alert, a panel)
    bool modalSheet = false;  // a window-modal sheet, which the Qt service counts as a modal session
    bool openWindowShown = false;
    bool openPanelShown = false;  // an open panel up, for a hand-over to cancel
    int openPanelsCancelled = 0;
    int aborts = 0;

    int runModalAlert(const Alert& alert) override {
        alerts.push_back(alert);
        if (alertAnswers.empty()) return kDefaultReturn;
        int a = alertAnswers.front();
        alertAnswers.pop_front();
        return a;
    }
    void beginSheetAlert(const Alert& alert, std::function<void(int)> completion) override {
        sheets.push_back(alert);
        pendingSheets.push_back(std::move(completion));
    }
    // Answers the oldest sheet still up.
    void answerSheet(int code) {
        auto c = std::move(pendingSheets.front());
        pendingSheets.erase(pendingSheets.begin());
        c(code);
    }
    void presentError(const vx::Error& error) override { errors.push_back(error); }
    std::optional<std::string> runSavePanel(const std::string&, const std::string&, const std::string&) override {
        if (savePanelAnswers.empty()) return std::nullopt;
        auto a = savePanelAnswers.front();
        savePanelAnswers.pop_front();
        return a;
    }
    std::optional<std::string> runOpenPanel(const std::string&, const std::vector<std::string>& extensions) override {
        ++openPanelRuns;
        openPanelExtensions = extensions;
        if (openPanelAnswers.empty()) return std::nullopt;
        auto a = openPanelAnswers.front();
        openPanelAnswers.pop_front();
        return a;
    }
    OpenWindowResult runOpenWindow() override {
        ++openWindowRuns;
        if (openWindowAnswers.empty()) return {std::nullopt, true};
        auto a = openWindowAnswers.front();
        openWindowAnswers.pop_front();
        return a;
    }
    // The program's own sheets, left up for the test to answer.
    std::vector<QPointer<QDialog>> customSheets;
    void beginCustomSheet(QDialog* sheet) override { customSheets.emplace_back(sheet); }
    bool isOpenWindowShown() const override { return openWindowShown; }
    void closeOpenWindow() override { openWindowShown = false; }
    bool cancelOpenPanel() override {
        if (!openPanelShown) return false;
        openPanelShown = false;
        modal = false;
        ++openPanelsCancelled;
        return true;
    }
    bool isModalSessionRunning() const override { return modal || modalSheet; }
    bool isModalWindowRunning() const override { return modal; }
    void abortModal() override {
        ++aborts;
        modal = false;
    }
};

class FakeWindow final : public VXDocumentWindowController {
public:
    std::shared_ptr<VXDocument> current;
    std::vector<std::shared_ptr<VXDocument>> shown;  // every document bound, in order
    bool visible = false;
    bool sheet = false;
    bool crop = false;
    bool gradient = false;
    int fronts = 0;
    std::vector<std::string> brokenPaths;
    bool opening = false;  // between beginOpening and the binding or endOpening
    int openings = 0;

    void setDocument(std::shared_ptr<VXDocument> document) override {
        opening = false;
        current = document;
        if (document) shown.push_back(document);
    }
    std::shared_ptr<VXDocument> document() const override { return current; }
    bool isWindowVisible() const override { return visible; }
    void showWindow() override { visible = true; }
    void makeKeyAndOrderFront() override { ++fronts; }
    bool hasAttachedSheet() const override { return sheet; }
    bool isOpeningDocument() const override { return opening; }
    bool isCropMode() const override { return crop; }
    bool isGradientMode() const override { return gradient; }
    void beginOpening() override {
        opening = true;
        ++openings;
    }
    void endOpening() override { opening = false; }
    void showBrokenImageAlertWithImagePath(const std::string& path, const std::string& reason) override {
        brokenPaths.push_back(path);
        VXDocumentWindowController::showBrokenImageAlertWithImagePath(path, reason);
    }
};

// Per test: its own caches folder, settings and dialogs.
class AppTest : public ::testing::Test {
protected:
    fixtures::TempFolder folder;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<vx::UserDefaults> previousDefaults;
    std::shared_ptr<VXDialogService> previousDialogs;

    void SetUp() override {
        dialogs = std::make_shared<ScriptedDialogs>();
        VXCachesFolder::setCachesPathForTesting(folder / "caches");
        previousDefaults = vx::UserDefaults::standard();
        vx::UserDefaults::setStandard(std::make_shared<vx::InMemoryUserDefaults>());
        previousDialogs = VXDialogService::setShared(dialogs);
    }
    void TearDown() override {
        VXDialogService::setShared(previousDialogs);
        vx::UserDefaults::setStandard(previousDefaults);
        VXCachesFolder::setCachesPathForTesting({});
    }

    // Runs the event loop until done() holds or ms pass; whether it holds.
    template <typename F>
    bool spinUntil(F done, int ms = vx::test::kWaitLimitMs) {
        QDeadlineTimer deadline(ms * vx::test::kSanitizerSlowdown);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // A small JPEG with a gradient (and EXIF orientation when asked).
    std::string writeJPEG(const std::string& name, int width = 64, int height = 48, int orientation = 1) {
        const std::string path = folder / name;
        fixtures::writeImage(path, width, height, 3, OIIO::TypeDesc::UINT8,
                             [&](int x, int y, int c) { return double((x * 3 + y * 5 + c * 40) % 256); },
                             [&](OIIO::ImageSpec& spec) {
                                 if (orientation != 1) spec.attribute("Orientation", orientation);
                             });
        return path;
    }

    // Files in this process's folder of temporary copies, once closed
    // documents' copies (deleted in the background) are gone.
    std::vector<std::string> copies() {
        VXDocument::waitForLoads();
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(folder / "caches", ec))
            if (e.is_regular_file() && e.path().filename() != ".lock") out.push_back(e.path().string());
        return out;
    }
};

// The object graph of a keyed archive as one nested value: references
// resolved, classes by name. Equal graphs are equal edits, however the
// writer numbered or shared the objects.
inline vx::Value resolveArchived(const vx::Array& objects, const vx::Value& v, int depth) {
    if (depth > 64) return vx::Value("<too deep>");
    if (const vx::Uid* uid = v.uid()) return uid->index < objects.size() ? resolveArchived(objects, objects[uid->index], depth + 1) : vx::Value();
    if (const vx::Array* a = v.array()) {
        vx::Array out;
        for (const auto& e : *a) out.push_back(resolveArchived(objects, e, depth + 1));
        return vx::Value(std::move(out));
    }
    if (const vx::Dictionary* d = v.dictionary()) {
        vx::Dictionary out;
        for (const auto& [key, value] : *d) {
            if (key == "$class") {
                const vx::Value cls = resolveArchived(objects, value, depth + 1);
                out.set(key, cls.get("$classname") ? *cls.get("$classname") : vx::Value());
            } else {
                out.set(key, resolveArchived(objects, value, depth + 1));
            }
        }
        return vx::Value(std::move(out));
    }
    return v;
}

inline std::string flattenedArchive(const vx::Bytes& archive) {
    auto root = vx::PropertyList::read(archive);
    if (!root) return "unreadable";
    const vx::Array& objects = *root->get("$objects")->array();
    return *vx::PropertyList::writeXml(resolveArchived(objects, *root->get("$top")->get("root"), 0));
}

}  // namespace apptest
