// The widget tests' entry: one QApplication on the offscreen platform with
// the main queue driven by its event loop, started as the program starts
// (VXStartup: font, classes, interface files, cells) and a test skin provider; every test gets settings of its
// own in a fresh folder (XDG_CONFIG_HOME), installed as the standard store.
#include "app/VXStartup.h"
#include "engine/VXLayerController.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsUserDefaults.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "support/TestMemoryBudget.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "widgets/TestSkinProvider.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

class SettingsFolderPerTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        folder_ = std::make_unique<QTemporaryDir>();
        ::setenv("XDG_CONFIG_HOME", qPrintable(folder_->filePath("config")), 1);
        ::setenv("XDG_DATA_HOME", qPrintable(folder_->filePath("data")), 1);
        vx::UserDefaults::setStandard(
            std::make_shared<vx::QSettingsUserDefaults>(vx::QSettingsUserDefaults::standardFilePath()));
        vx::test::WidgetTestEnvironment::skins()->clear();
        vx::ui::SkinProvider::setShared(vx::test::WidgetTestEnvironment::skins());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        vx::UserDefaults::setStandard(nullptr);
        folder_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

}  // namespace

int main(int argc, char** argv) {
    vx::test::giveTestsAMemoryBudget();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    QApplication app(argc, argv);
    vx::QtMainQueueDriver driver;
    // The program's own start-up; the settings are the per-test stores below.
    VXStartup::startInterface(VXStartup::Settings::CallerInstalls);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettingsFolderPerTest);
    const int status = RUN_ALL_TESTS();
    // Renders and face detection started by a test may still run; static
    // objects must not be destroyed under them.
    VXLayerController::waitForBackgroundWork();
    return status;
}
