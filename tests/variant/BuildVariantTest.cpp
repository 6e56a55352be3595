// The operations that differ between the application and the editing
// extension. This source is compiled into two executables, one linked with
// the application's libraries and one with the extension's; each test checks
// the behaviour of the program it is linked into.

#include "app/window/VXExtentionMainWindow.h"
#include "app/window/VXHelpMenu.h"
#include "app/window/VXMainWindowController.h"
#include "engine/VXImage.h"
#include "platform/BuildVariant.h"
#include "platform/BundleInfo.h"
#include "platform/qt/UrlOpener.h"
#include "support/ImageFixtures.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/buttons/VXSegmentedControl.h"
#include "ui/toolkit/windows/VXTopBarView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

#if QUENARA_EXTENSION_BUILD
#define VARIANT ExtensionBuild
#else
#define VARIANT ApplicationBuild
#endif

namespace {

constexpr bool kExtension = vx::kExtensionBuild;

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) out << action->text();
    return out;
}

TEST(VARIANT, HelpMenuKeepsTheWelcomeItemOnlyInTheExtension) {
    vx::BundleInfo::set("Quenara", "1.0");
    VXHelpMenu::setWebsite("https://help.example");
    QMenuBar bar;
    QMenu* menu = VXHelpMenu::install(&bar);
    ASSERT_EQ(VXHelpMenu::helpMenu(&bar), menu);
    const QStringList items = titles(menu);
    EXPECT_TRUE(items.contains("Quenara Help"));
    EXPECT_EQ(items.contains("Welcome to Quenara"), kExtension);
    // Titling again (as a second launch step would) changes nothing.
    VXHelpMenu::renameHelpMenuItems(&bar);
    EXPECT_EQ(titles(menu), items);
    VXHelpMenu::setWebsite("");
}

class RecordingOpener final : public vx::UrlOpener {
public:
    std::vector<QString> opened;

protected:
    bool openCheckedURL(const QUrl& url) override {
        opened.push_back(url.toString());
        return true;
    }
};

QAction* itemNamed(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

// The same in both programs: web pages only where there is a site to open, and the about box.
TEST(VARIANT, HelpMenuOpensTheMakersPagesOnlyWhenTheBuildNamesASite) {
    vx::BundleInfo::set("Quenara", "1.0");
    auto opener = std::make_shared<RecordingOpener>();
    vx::UrlOpener::setShared(opener);
    for (const std::string site : {"", "https://help.example"}) {
        VXHelpMenu::setWebsite(site);
        QMenuBar bar;
        QMenu* menu = VXHelpMenu::install(&bar);
        for (const char* title : {"Quenara Help", "Video Tutorials", "Customer Support", "Getting Started"}) {
            QAction* item = itemNamed(menu, title);
            ASSERT_TRUE(item) << title;
            EXPECT_EQ(item->isVisible(), !site.empty()) << title;
        }
        EXPECT_TRUE(itemNamed(menu, "About Quenara")->isVisible());
        if (site.empty()) continue;
        itemNamed(menu, "Video Tutorials")->trigger();
        itemNamed(menu, "Getting Started")->trigger();
        EXPECT_EQ(opener->opened, (std::vector<QString>{"https://help.example/webinar?product=Quenara",
                                                         "https://help.example/getstarted/bestphotoapps?product=Quenara"}));
    }
    VXHelpMenu::setWebsite("");
    vx::UrlOpener::setShared(nullptr);
}

// The same in both programs: the store links the build names, at most seven,
// each opening its page; the slots without an application are hidden.
TEST(VARIANT, HelpMenuStoreLinksAreTheBuildsApplications) {
    using Link = VXHelpMenu::StoreLink;
    EXPECT_TRUE(VXHelpMenu::parseStoreLinks("").empty());
    EXPECT_EQ(VXHelpMenu::parseStoreLinks(" A = https://a.example/app |=https://x.example|B=file:///etc/passwd|C|"
                                          "D=javascript:alert(1)|E=http://e.example"),
              (std::vector<Link>{{"A", "https://a.example/app"}, {"E", "http://e.example"}}));
    std::string nine;
    for (int i = 1; i <= 9; ++i) nine += "App " + std::to_string(i) + "=https://store.example/" + std::to_string(i) + "|";
    const auto seven = VXHelpMenu::parseStoreLinks(nine);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven.back().title, "App 7");

    vx::BundleInfo::set("Quenara", "1.0");
    auto opener = std::make_shared<RecordingOpener>();
    vx::UrlOpener::setShared(opener);
    for (const std::string spec : {"", "Lumen=https://store.example/lumen|Framer=https://store.example/framer"}) {
        VXHelpMenu::setStoreApplications(spec);
        QMenuBar bar;
        QMenu* menu = VXHelpMenu::install(&bar);
        int visible = 0;
        for (int i = 1; i <= VXHelpMenu::kStoreLinkCount; ++i) {
            auto* item = menu->findChild<QAction*>(QString("storeLink%1").arg(i));
            ASSERT_TRUE(item) << i;
            visible += item->isVisible();
        }
        EXPECT_EQ(visible, spec.empty() ? 0 : 2);
        if (spec.empty()) continue;
        EXPECT_EQ(menu->findChild<QAction*>("storeLink2")->text(), "Framer");
        menu->findChild<QAction*>("storeLink2")->trigger();
        menu->findChild<QAction*>("storeLink3")->trigger();  // hidden and empty: opens nothing
        EXPECT_EQ(opener->opened, std::vector<QString>{"https://store.example/framer"});
    }
    VXHelpMenu::setStoreApplications("");
    vx::UrlOpener::setShared(nullptr);
}

TEST(VARIANT, EditingWindowIsNeverPutOnScreenInTheExtension) {
    VXExtentionMainWindow window;
    window.orderFront();
    EXPECT_EQ(window.isVisible(), !kExtension);
    window.hide();
    window.show();
    EXPECT_EQ(window.isVisible(), !kExtension);
    window.hide();

    VXMainWindowController controller(nullptr);
    controller.showWindow();
    EXPECT_EQ(controller.window()->isVisible(), !kExtension);
    controller.makeKeyAndOrderFront();
    EXPECT_EQ(controller.window()->isVisible(), !kExtension);
}

// The window's top bar is the one the program's own interface file builds,
// with the window's buttons in it: the application's shows the document's
// name over the window's pattern, the extension's fills itself and leaves the
// name to the photo library.
TEST(VARIANT, TopBarComesFromTheProgramsOwnInterface) {
    using vx::ui::InterfaceRegistry;
    using vx::ui::VXTopBarView;
    auto& registry = InterfaceRegistry::shared();
    const char* own = kExtension ? VXTopBarView::kExtensionInterfaceName : VXTopBarView::kInterfaceName;
    const char* other = kExtension ? VXTopBarView::kInterfaceName : VXTopBarView::kExtensionInterfaceName;
    const int ownLoads = registry.loadCount(own), otherLoads = registry.loadCount(other);

    VXMainWindowController controller(nullptr);
    EXPECT_EQ(registry.loadCount(own), ownLoads + 1);
    EXPECT_EQ(registry.loadCount(other), otherLoads);
    VXTopBarView* bar = controller.topBarView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->objectName().toStdString(), own);
    EXPECT_EQ(bar->parentWidget(), controller.topBar());
    for (QWidget* button : {static_cast<QWidget*>(controller.undoButton()), static_cast<QWidget*>(controller.cropButton()),
                            static_cast<QWidget*>(controller.zoomSegmentedControl()),
                            static_cast<QWidget*>(controller.rightPanelToggleButton())}) {
        ASSERT_TRUE(button);
        EXPECT_EQ(button->parentWidget(), bar) << button->objectName().toStdString();
    }
    auto* title = bar->findChild<QLabel*>("documentTitle");
    EXPECT_EQ(title != nullptr, !kExtension);
    EXPECT_EQ(bar->backgroundFill().isValid(), kExtension);

    // Laid out, the bar fills its slot edge to edge.
    controller.window()->resize(1200, 800);
    controller.topBar()->layout()->activate();
    EXPECT_EQ(bar->geometry(), controller.topBar()->rect());
}

TEST(VARIANT, CameraDataBarShowsNoValuesAndNoZoomAttentionInTheExtension) {
    fixtures::TempFolder folder;
    const std::string photo = folder / "iso.jpg";
    ASSERT_TRUE(fixtures::writeImage(photo, 64, 48, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x + y + c) % 256); },
                                     [](OIIO::ImageSpec& spec) { spec.attribute("Exif:PhotographicSensitivity", 800); }));
    auto image = VXImage::imageWithURL(photo);
    ASSERT_TRUE(image);
    vx::ui::VXExifInfoBarController bar;
    bar.view();
    bar.presentImageData(image.get());
    EXPECT_EQ(bar.label(vx::ui::VXExifInfoBarModel::Resolution)->text().isEmpty(), kExtension);
    EXPECT_EQ(bar.label(vx::ui::VXExifInfoBarModel::ISO)->text().isEmpty(), kExtension);
    EXPECT_EQ(bar.zoomAttentionViewController() == nullptr, kExtension);
    // Far below 100 % with changed settings: only the application gives the values' place to the attention.
    bar.setChangedSettingsProvider([] { return true; });
    bar.setZoom(50);
    bar.handleLayerChanges();
    if (kExtension) {
        EXPECT_FALSE(bar.label(vx::ui::VXExifInfoBarModel::ISO)->isHidden());
    }
}

}  // namespace
