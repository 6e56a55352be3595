// The batch window and its settings panel.
#include "app/batch/VXBatchImageProcessor.h"
#include "app/batch/VXBatchSettingsController.h"
#include "app/batch/VXBatchWindow.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/UndoManager.h"
#include "support/ImageFixtures.h"
#include "support/SanitizerSlowdown.h"
#include "toolkit/LanguageTables.h"

#include <gtest/gtest.h>

#include <set>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

namespace fs = std::filesystem;

// A key is written only when its argument holds a value, so an absent entry and an entry holding
// false or "" remain different inputs.
vx::Dictionary settings(std::optional<bool> automatic, std::optional<std::string> name) {
    vx::Dictionary d;
    if (automatic) d.set(kVXBatchSettingsPathAutoNoiseReduction, vx::Value(*automatic));
    if (name) d.set(kVXBatchSettingsNoiseReductionPresetName, vx::Value(*name));
    return d;
}

// Covers both directions: settings pushed into the panel must move its widgets, and clicks on the
// widgets must show up in what batchSettings() returns.
TEST(VXBatchSettingsController, TheSwitchAndThePopUpFollowTheSettings) {
    VXBatchSettingsController panel;
    // The positions matter below: "" is row 0 and is shown as "None", "Portrait" is row 1 and
    // "Night" is row 2.
    panel.setPresetsNames({"", "Portrait", "Night"});
    int changes = 0;
    panel.setSettingsDidChange([&] { ++changes; });

    // An empty dictionary has neither key, and the panel must read that as manual with no preset.
    panel.setBatchSettings({});  // a fresh panel
    EXPECT_TRUE(panel.noiseReductionButtonManual()->isChecked());
    EXPECT_FALSE(panel.noiseReductionButtonAuto()->isChecked());
    EXPECT_EQ(panel.noiseReductionPresetPopup()->currentIndex(), 0);
    EXPECT_EQ(panel.noiseReductionPresetPopup()->currentText(), "None");
    EXPECT_FALSE(panel.noiseReductionPresetPopup()->isHidden());

    // The automatic case hides the popup but still expects row 2, so the chosen preset is not lost
    // while it is out of sight. "Gone" is not among the names set above and falls back to row 0,
    // just as the empty name does.
    const struct {
        vx::Dictionary in;
        bool hidden;
        int index;
    } cases[] = {
        {settings(true, "Night"), true, 2},
        {settings(false, "Night"), false, 2},
        {settings(false, "Gone"), false, 0},
        {settings(false, ""), false, 0},
    };
    for (const auto& c : cases) {
        panel.setBatchSettings(c.in);
        EXPECT_EQ(panel.noiseReductionPresetPopup()->isHidden(), c.hidden);
        EXPECT_EQ(panel.noisePresetLabel()->isHidden(), c.hidden);
        EXPECT_EQ(panel.noiseReductionPresetPopup()->currentIndex(), c.index);
    }
    // One call with the empty dictionary plus four cases makes 5, so each setBatchSettings()
    // reports exactly one change, even when it comes from code. The names were set before the
    // callback was installed and do not count.
    EXPECT_EQ(changes, 5);

    // Clicking the automatic half pushes it and releases the other.
    panel.setBatchSettings(settings(false, ""));
    panel.noiseReductionButtonAuto()->click();
    EXPECT_TRUE(panel.noiseReductionButtonAuto()->isChecked());
    EXPECT_FALSE(panel.noiseReductionButtonManual()->isChecked());
    EXPECT_TRUE(VXBatchImageProcessor::isAutomaticForSettings(panel.batchSettings()));
    EXPECT_TRUE(panel.noiseReductionPresetPopup()->isHidden());
    panel.noiseReductionButtonManual()->click();
    EXPECT_FALSE(VXBatchImageProcessor::isAutomaticForSettings(panel.batchSettings()));

    // The handler is called directly after the row is set, so the check does not depend on which
    // combo box signal the panel listens to. Row 1 must come back as the name "Portrait".
    panel.noiseReductionPresetPopup()->setCurrentIndex(1);
    panel.noiseReductionPresetChanged();
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(panel.batchSettings()), "Portrait");
}

// A widget's own methods see Qt's tr() before any helper of the file: the
// panel's texts must still come from the program's string tables.
TEST(VXBatchSettingsController, ItsTextsComeFromTheProgramsStringTables) {
    vx::test::LanguageTables tables;
    // The table is written and the language chosen before the panel is built, so texts set during
    // construction can already come from it.
    tables.write("Localizable.xt.strings",
                 "\"Automatic\" = \"Selbst\";\n\"Preset:\" = \"Vorgabe:\";\n\"None\" = \"Keine\";\n");
    vx::Localization::setLanguage("xt");
    VXBatchSettingsController panel;
    panel.setPresetsNames({"", "Night"});
    EXPECT_EQ(panel.findChild<QPushButton*>("noiseReductionButtonAuto")->text(), "Selbst");
    EXPECT_EQ(panel.findChild<QLabel*>("noisePresetLabel")->text(), "Vorgabe:");
    auto* popup = panel.findChild<QComboBox*>("noiseReductionPresetPopup");
    // Both names get a row. The empty one is displayed through the "None" key, hence "Keine"
    // below.
    ASSERT_EQ(popup->count(), 2);
    EXPECT_EQ(popup->itemText(0), "Keine");
    EXPECT_EQ(popup->itemText(1), "Night");  // no translation: the key itself
}

// setPresetsNames() is not called here, so this checks the list the panel has on its own.
TEST(VXBatchSettingsController, PresetNamesStartWithNoneAndAreListedOnce) {
    VXBatchSettingsController panel;
    const auto& names = panel.presetsNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "");
    // A set drops repeats, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // One row per name keeps popup rows and name positions interchangeable.
    EXPECT_EQ(panel.noiseReductionPresetPopup()->count(), int(names.size()));
}

// Three files, one of them damaged: two results are written, the third is
// named with its reason, and the open document's undo stays untouched.
TEST(VXBatchWindow, WritesWhatItCanAndNamesWhatFailed) {
    fixtures::TempFolder folder;
    // The order is relied on to the end of the test: 0 is harbour, 1 is broken, 2 is market.
    std::vector<std::string> files;
    for (const char* name : {"harbour.jpg", "broken.jpg", "market.png"}) files.push_back(folder / name);
    for (const auto& f : {files[0], files[2]})
        ASSERT_TRUE(fixtures::writeImage(f, 40, 30, 3, OIIO::TypeDesc::UINT8,
                                         [](int x, int y, int c) { return double((x * 7 + y * 3 + c * 30) % 256); }));
    // The bytes open like a JPEG, but plain text follows where its segments should be. The length
    // of 30 is 4 marker bytes, 25 characters of text and the literal's closing zero.
    fixtures::writeFile(files[1], std::string("\xFF\xD8\xFF\xE0 this is not a photograph", 30));

    // Declared before the window so that it outlives it; the provider below hands out its address.
    vx::UndoManager undo;
    vx::setCurrentUndoManagerProvider([&] { return &undo; });
    VXBatchWindow window;
    window.addFiles(files);
    window.addFiles({files[0]});  // listed once
    window.setOutputFolder(folder / "out");
    window.setOutputType("public.jpeg");
    // A named preset: its activation is what would leave undo steps.
    auto names = window.settingsController()->presetsNames();
    // Entry 0 is the empty name, so a real preset needs at least two entries; without this check
    // names[1] could read past the end.
    ASSERT_GT(names.size(), 1u);
    window.settingsController()->setBatchSettings(settings(false, names[1]));
    bool completed = false;
    window.setCompletion([&] { completed = true; });
    window.start();
    // Notifications are off as soon as start() returns and must be on again after the run, which
    // is checked further down.
    EXPECT_FALSE(VXLayerCoordinator::sharedCoordinator()->shouldPostNotifications());
    // Two minutes in milliseconds, stretched for slower sanitizer builds. The loop below keeps the
    // event queue moving while the run lasts; if time runs out it simply ends, and the check on
    // completed fails.
    QDeadlineTimer deadline(120000 * vx::test::kSanitizerSlowdown);
    while (window.isRunning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The provider refers to the local undo manager, so it is removed before that goes out of
    // scope.
    vx::setCurrentUndoManagerProvider(nullptr);

    ASSERT_TRUE(completed);
    const auto& results = window.results();
    ASSERT_EQ(results.size(), 3u);
    // Results stand in the order the files were added, and a failure in the middle does not shift
    // the ones after it.
    EXPECT_EQ(results[0].state, VXBatchWindow::FileState::Written);
    EXPECT_EQ(results[2].state, VXBatchWindow::FileState::Written);
    EXPECT_EQ(results[1].state, VXBatchWindow::FileState::Failed);
    EXPECT_FALSE(results[1].reason.empty());
    EXPECT_EQ(fs::path(results[0].output).parent_path(), fs::path(folder / "out"));
    EXPECT_EQ(fs::path(results[0].output).stem(), "harbour");
    EXPECT_EQ(fs::path(results[2].output).stem(), "market");
    // The two extensions are compared with each other, so either spelling of the JPEG extension
    // passes, while a market result that kept .png would not.
    EXPECT_EQ(fs::path(results[2].output).extension(), fs::path(results[0].output).extension()) << "JPEG asked";
    EXPECT_TRUE(fs::exists(results[0].output));
    EXPECT_TRUE(fs::exists(results[2].output));
    // Counts every entry in the folder, so a partial or temporary file from the damaged source
    // would show up as a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), fs::directory_iterator()), 2) << "no leftovers";
    auto* list = window.findChild<QTreeWidget*>("batchFileList");
    // Row 1 of the list is the damaged file, and its second column must show the same reason as
    // the result.
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), results[1].reason);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(VXLayerCoordinator::sharedCoordinator()->shouldPostNotifications());

    // Opened again for a new batch: the finished run's list and counts go.
    auto* summary = window.findChild<QLabel*>("batchSummary");
    ASSERT_EQ(summary->text(), "2 of 3 written, 1 failed");
    window.beginNewBatchIfFinished();
    EXPECT_TRUE(window.results().empty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(summary->text(), "Add the photos to process.");
    // harbour.jpg was part of the finished run, yet it is accepted again and counted from zero, so
    // the duplicate check does not remember earlier batches.
    window.addFiles({files[0]});
    EXPECT_EQ(summary->text(), "0 of 1 written");
}

TEST(VXBatchWindow, NoSourceOfTheRunAndNoFileItDidNotWriteIsReplaced) {
    fixtures::TempFolder folder;
    // a.png and a.jpg side by side, output JPEG into their own folder: a.png's
    // result would land on a.jpg, another source of the run.
    const std::vector<std::string> files = {folder / "a.png", folder / "a.jpg", folder / "b.png"};
    for (const auto& f : files)
        ASSERT_TRUE(fixtures::writeImage(f, 40, 30, 3, OIIO::TypeDesc::UINT8,
                                         [](int x, int y, int c) { return double((x * 7 + y * 3 + c * 30) % 256); }));
    // b.jpg is there already and not of this run.
    fixtures::writeFile(folder / "b.jpg", "an earlier picture");
    // Read before the run so the bytes can be compared afterwards; an overwritten file would still
    // exist, so checking existence alone would prove nothing.
    const std::string aJpeg = fixtures::readFile(folder / "a.jpg");

    VXBatchWindow window;
    window.addFiles(files);
    // The output goes into the sources' own folder, which is what makes all three results collide
    // with a file.
    window.setOutputFolder(folder.path.string());
    window.setOutputType("public.jpeg");
    window.start();
    QDeadlineTimer deadline(120000 * vx::test::kSanitizerSlowdown);
    while (window.isRunning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const auto& results = window.results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].state, VXBatchWindow::FileState::Failed);
    // The reason text tells the two refusals apart: a.png collides with a source of the run, b.png
    // with a file that was merely there.
    EXPECT_NE(results[0].reason.find("a source file of this run"), std::string::npos) << results[0].reason;
    EXPECT_EQ(results[1].state, VXBatchWindow::FileState::Failed) << "a.jpg's result is itself";
    EXPECT_EQ(results[2].state, VXBatchWindow::FileState::Failed);
    EXPECT_NE(results[2].reason.find("already exists"), std::string::npos) << results[2].reason;
    EXPECT_EQ(fixtures::readFile(folder / "a.jpg"), aJpeg);
    EXPECT_EQ(fixtures::readFile(folder / "b.jpg"), "an earlier picture");
}

TEST(VXBatchWindow, AnOutputFolderThatCannotBeMadeStopsBeforeAnyFile) {
    fixtures::TempFolder folder;
    // "file" is a regular file, so no folder can be created beneath it.
    fixtures::writeFile(folder / "file", "x");
    VXBatchWindow window;
    // This photo is never created on disk. That does not matter, because the run must stop before
    // it reaches any source.
    window.addFiles({folder / "a.jpg"});
    window.setOutputFolder(folder / "file/sub");
    window.start();
    // No events are processed here: start() must already have given up when it returns, leaving
    // the entry in its Waiting state.
    EXPECT_FALSE(window.isRunning());
    EXPECT_EQ(window.results()[0].state, VXBatchWindow::FileState::Waiting);
}

}  // namespace
