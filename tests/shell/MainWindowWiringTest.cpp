// The main window around its canvas, as the program builds it (the real
// brush bar, offscreen): the remembered canvas background and its menus, the
// right-click beside and on the picture, the brush popover from the brush
// bar's drop-down, the canvas's brush cursor, the brush bar's zoom field, the
// side-panel toggle, View > Toggle Styles, Help > Tips, Help >
// Acknowledgements and the window's size on small and scaled screens.
#include "app/AppTestSupport.h"
#include "app/VXDocumentController.h"
#include "app/VXQtDialogService.h"
#include "app/window/VXAcknowledgementWindow.h"
#include "app/window/VXBrushControlBar.h"
#include "app/window/VXHelpMenu.h"
#include "app/window/VXMainWindowController.h"
#include "app/window/VXTipsWindowController.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/Localization.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/VXPreviewController.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/panels/brush/VXBrushContextController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"
#include "widgets/TestSkinProvider.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include "ui/toolkit/backdrops/VXDropView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

using vx::test::WidgetEvents;

namespace {

class MainWindowWiring : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        VXLayerCoordinator::reset();
        open();
    }
    void TearDown() override {
        close();
        VXLayerCoordinator::reset();
        AppTest::TearDown();
    }
    void open() {
        controller = std::make_unique<VXDocumentController>([this]() -> std::unique_ptr<VXDocumentWindowController> {
            return std::make_unique<VXMainWindowController>(controller.get());
        });
        controller->setNoWindowHandler([] {});
        controller->openDocumentWithContentsOfURL(writeJPEG("photo.jpg", 320, 240), true,
                                                  [&](std::shared_ptr<VXDocument> d, bool, const vx::Error*) { document = d; });
        ASSERT_TRUE(spinUntil([&] { return document && document->windowController(); }));
        window = dynamic_cast<VXMainWindowController*>(document->windowController());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(spinUntil([&] { return VXLayerCoordinator::activeLayer() && document->layerController()->image(); }));
        window->showWindow();
        settle();
    }
    void close() {
        if (controller && document) controller->closeDocument(document);
        document.reset();
        controller.reset();
        window = nullptr;
    }

    void settle() {
        VXLayerController::waitForBackgroundWork();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        VXLayerController::waitForBackgroundWork();
        QCoreApplication::processEvents();
    }
    vx::canvas::VXPreviewController& preview() { return window->previewView()->controller(); }
    vx::ui::VXBrushControlController& bar() {
        return static_cast<VXBrushControlBar*>(window->brushControlController())->controller();
    }
    // The photograph small in the middle of a single canvas: its corners lie beside it.
    QWidget* singleCanvasAtHalfSize() {
        window->setPreviewModeIndex(0);
        window->setZoomState(VXMainWindowController::kZoom50);
        settle();
        return &window->previewView()->mainCanvas();
    }
    static void rightClick(QWidget* w, QPointF modelPoint) {
        WidgetEvents::press(w, modelPoint, Qt::RightButton);
        WidgetEvents::release(w, modelPoint, Qt::RightButton);
    }
    QAction* viewItem(std::int64_t tag) {
        for (QAction* menu : window->window()->menuBar()->actions())
            if (menu->property(VXHelpMenu::kTagProperty).toLongLong() == VXMainWindowController::kViewMenuTag)
                for (QAction* item : menu->menu()->actions())
                    if (item->property(VXHelpMenu::kTagProperty).toLongLong() == tag) return item;
        return nullptr;
    }
    static QStringList titles(const QMenu* menu) {
        QStringList out;
        for (const QAction* item : menu->actions()) out << item->text();
        return out;
    }
    static QString checked(const QMenu* menu) {
        for (const QAction* item : menu->actions())
            if (item->isChecked()) return item->data().toString();
        return {};
    }

    std::unique_ptr<VXDocumentController> controller;
    std::shared_ptr<VXDocument> document;
    VXMainWindowController* window = nullptr;
};

TEST_F(MainWindowWiring, TheCanvasBackgroundIsChosenInTheViewMenuAndRemembered) {
    // The test skins give the light pattern only; the others fall back to a plain colour.
    vx::test::WidgetTestEnvironment::skins()->setImage("back_light_grey", QSizeF(32, 32), QColor(90, 90, 90));
    // Nothing stored: the dark background, checked in View > Background.
    EXPECT_EQ(window->backgroundName(), "back_dark_grey");
    QAction* item = viewItem(VXMainWindowController::kBackgroundMenuItemTag);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->menu(), nullptr);
    EXPECT_EQ(titles(item->menu()), (QStringList{"Dark", "Dark Gray", "Gray", "Light Gray"}));
    EXPECT_EQ(checked(item->menu()), "back_dark_grey");

    item->menu()->actions()[3]->trigger();
    EXPECT_EQ(window->backgroundName(), "back_light_grey");
    EXPECT_EQ(checked(item->menu()), "back_light_grey");
    EXPECT_EQ(vx::UserDefaults::standard()->objectForKey(VXMainWindowController::kBackgroundNameKey).toString(),
              "back_light_grey");
    // The canvas around the picture is painted with that pattern.
    const QImage pattern = vx::ui::SkinProvider::shared()->image("back_light_grey");
    ASSERT_FALSE(pattern.isNull());
    const QImage painted = window->previewView()->mainCanvas().background().textureImage();
    ASSERT_FALSE(painted.isNull());
    EXPECT_EQ(painted.pixelColor(1, 1), pattern.pixelColor(1, 1));

    // The next window opens with it; a stored name that is no background gives the dark one.
    close();
    open();
    EXPECT_EQ(window->backgroundName(), "back_light_grey");
    EXPECT_EQ(checked(viewItem(VXMainWindowController::kBackgroundMenuItemTag)->menu()), "back_light_grey");
    close();
    vx::UserDefaults::standard()->setObjectForKey(vx::Value(std::string("back_plaid")),
                                                  VXMainWindowController::kBackgroundNameKey);
    open();
    EXPECT_EQ(window->backgroundName(), "back_dark_grey");
    vx::test::WidgetTestEnvironment::skins()->remove("back_light_grey");
}

TEST_F(MainWindowWiring, ARightClickBesideThePictureOffersTheBackgroundsAndOnItTheBrushPopover) {
    QWidget* canvas = singleCanvasAtHalfSize();
    const QPointF beside(4, 4), on(canvas->width() / 2.0, canvas->height() / 2.0);

    rightClick(canvas, beside);
    QMenu* menu = window->backgroundMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(titles(menu), (QStringList{"Dark", "Dark Gray", "Gray", "Light Gray"}));
    EXPECT_EQ(checked(menu), "back_dark_grey");
    menu->actions()[1]->trigger();
    EXPECT_EQ(window->backgroundName(), "back_grey");
    menu->close();

    // On the picture: the popover only while the brush bar shows outside gradient mode.
    const struct {
        std::int8_t state;
        bool popover;
    } states[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& s : states) {
        window->toggleActionState(s.state);
        settle();
        rightClick(canvas, on);
        EXPECT_EQ(window->isBrushContextControllerShown(), s.popover) << int(s.state);
        EXPECT_EQ(window->backgroundMenu(), nullptr) << int(s.state);
        window->hideBrushContextController();
    }
}

TEST_F(MainWindowWiring, TheBrushBarsDropDownOpensThePopoverInsideTheCanvasAndAClickClosesIt) {
    window->toggleActionState(1);
    settle();
    vx::ui::VXButton* dropdown = bar().dropdownButton();
    ASSERT_NE(dropdown, nullptr);
    bar().setBrushSize(120);
    WidgetEvents::click(dropdown, QPointF(dropdown->width() / 2.0, dropdown->height() / 2.0));
    ASSERT_TRUE(window->isBrushContextControllerShown());
    vx::ui::VXBrushContextController* popover = window->brushContextController();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->brushController(), &bar());
    EXPECT_EQ(popover->sizeSlider()->value(), 120);
    QWidget* view = popover->view();
    EXPECT_EQ(view->parentWidget(), window->previewView());
    EXPECT_TRUE(window->previewView()->rect().contains(view->geometry())) << "kept inside the canvas";
    // The bar sits under the canvas: the tongue points down at the button, from right above it.
    const auto tongue = popover->dropView()->tonguePositionFlag();
    EXPECT_TRUE(tongue == vx::ui::VXDropView::kTongueOnBottomLeft || tongue == vx::ui::VXDropView::kTongueOnBottomCenter ||
                tongue == vx::ui::VXDropView::kTongueOnBottomRight)
        << tongue;
    const QRect button(dropdown->mapToGlobal(QPoint(0, 0)), dropdown->size());
    const QRect shown(view->mapToGlobal(QPoint(0, 0)), view->size());
    // Centred on the button unless that would take it past the canvas's edge.
    const QRect canvas(window->previewView()->mapToGlobal(QPoint(0, 0)), window->previewView()->size());
    const bool centred = std::abs(shown.center().x() - button.center().x()) <= 20;
    EXPECT_TRUE(centred || shown.right() == canvas.right() || shown.left() == canvas.left())
        << "button " << button.x() << ", popover " << shown.x() << ", canvas " << canvas.x() << "-" << canvas.right();
    EXPECT_LE(shown.bottom(), button.top());

    // The presets reach the bar through the popover.
    popover->buttons()[10]->setPushed(true);
    popover->buttonPushed(popover->buttons()[10]);
    EXPECT_EQ(bar().brushSize(), 75);

    // A click on the button that opened it closes it without opening it again.
    WidgetEvents::click(dropdown, QPointF(dropdown->width() / 2.0, dropdown->height() / 2.0));
    EXPECT_FALSE(window->isBrushContextControllerShown());

    // A click inside keeps it; a click beside it closes it and still goes through.
    WidgetEvents::click(dropdown, QPointF(dropdown->width() / 2.0, dropdown->height() / 2.0));
    ASSERT_TRUE(window->isBrushContextControllerShown());
    WidgetEvents::click(view, QPointF(view->width() / 2.0, view->height() / 2.0));
    EXPECT_TRUE(window->isBrushContextControllerShown());
    WidgetEvents::click(window->topBar(), QPointF(5, 5));
    EXPECT_FALSE(window->isBrushContextControllerShown());
    // Leaving the brush states closes it too.
    WidgetEvents::click(dropdown, QPointF(dropdown->width() / 2.0, dropdown->height() / 2.0));
    ASSERT_TRUE(window->isBrushContextControllerShown());
    window->toggleActionState(0);
    EXPECT_FALSE(window->isBrushContextControllerShown());
}

TEST_F(MainWindowWiring, TheCanvasDrawsWithTheBrushCursorAndTheBarsZoomFollowsTheCanvas) {
    window->toggleActionState(1);
    settle();
    auto& image = preview().mainImageView();
    const auto first = preview().cursorForDrawingInImageView(&image);
    ASSERT_NE(first.drawn, nullptr) << "the brush's circle, not the arrow";
    EXPECT_EQ(preview().cursorForDrawingInImageView(&image), first) << "drawn once while nothing changes";
    bar().setBrushSize(60);
    const auto smaller = preview().cursorForDrawingInImageView(&image);
    ASSERT_NE(smaller.drawn, nullptr);
    EXPECT_NE(smaller.drawn, first.drawn);
    EXPECT_LT(smaller.drawn->pixmap().width(), first.drawn->pixmap().width());

    // The canvas's zoom, whoever set it, shows in the bar's zoom field.
    for (auto [state, percent] : {std::pair{VXMainWindowController::kZoom100, 100.0},
                                  std::pair{VXMainWindowController::kZoom200, 200.0},
                                  std::pair{VXMainWindowController::kZoom50, 50.0}}) {
        window->setZoomState(state);
        settle();
        EXPECT_DOUBLE_EQ(bar().zoom(), percent);
    }
}

TEST_F(MainWindowWiring, TheToggleButtonShowsAndHidesTheSidePanel) {
    vx::ui::VXButton* toggle = window->rightPanelToggleButton();
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(window->rightBarVisible());
    const int canvasWidth = window->canvasSlot()->width();
    WidgetEvents::click(toggle, QPointF(5, 5));
    settle();
    EXPECT_FALSE(window->rightBarVisible());
    EXPECT_FALSE(window->sidePanelSlot()->isVisible());
    EXPECT_GT(window->canvasSlot()->width(), canvasWidth);
    WidgetEvents::click(toggle, QPointF(5, 5));
    settle();
    EXPECT_TRUE(window->sidePanelSlot()->isVisible());
    EXPECT_EQ(window->canvasSlot()->width(), canvasWidth);
}

TEST_F(MainWindowWiring, ToggleStylesHidesThePresetStripAndTipsOpenTheTour) {
    QAction* styles = viewItem(VXMainWindowController::kToggleStylesMenuItemTag);
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles->shortcut(), QKeySequence(Qt::Key_Tab));
    window->validateMenuItems();
    ASSERT_TRUE(styles->isEnabled());
    styles->trigger();
    EXPECT_FALSE(window->stylesVisible());
    EXPECT_FALSE(styles->isChecked());
    styles->trigger();
    EXPECT_TRUE(window->stylesVisible());
    // Not while cropping.
    window->toggleActionState(4);
    window->validateMenuItems();
    EXPECT_FALSE(styles->isEnabled());
    window->toggleActionState(0);

    QMenu* help = VXHelpMenu::helpMenu(window->window()->menuBar());
    ASSERT_NE(help, nullptr);
    QAction* tips = nullptr;
    for (QAction* item : help->actions())
        if (item->property(VXHelpMenu::kTagProperty).toLongLong() == VXMainWindowController::kTipsMenuItemTag) tips = item;
    ASSERT_NE(tips, nullptr);
    // Debian's default locale (LANG=C.UTF-8) names no language; the program
    // shows English, and the menu and the tour agree on it.
    const QLocale locale;
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(vx::Localization::language(), "en");
    tips->trigger();
    ASSERT_NE(window->tipsWindow(), nullptr);
    EXPECT_TRUE(window->tipsWindow()->isVisible());
    EXPECT_FALSE(window->tipsWindow()->isWelcomeScreen());
    window->tipsWindow()->closeTips();
    QLocale::setDefault(locale);
}

// Help > Acknowledgements shows the libraries over the dimmed window until
// the overlay is closed, by its button or by a quit aborting the modal session
// (which closes the active modal window, as the program's dialog service does).
TEST_F(MainWindowWiring, AcknowledgementsShowTheLibrariesOverTheWindowUntilClosed) {
    QMenu* help = VXHelpMenu::helpMenu(window->window()->menuBar());
    ASSERT_NE(help, nullptr);
    QAction* item = window->menuItemWithAction("showAcknowledgments:");
    ASSERT_NE(item, nullptr);
    const QList<QAction*> items = help->actions();
    ASSERT_TRUE(items.contains(item));
    EXPECT_EQ(item->text(), "Acknowledgements");
    EXPECT_EQ(items.at(items.indexOf(item) + 1)->objectName(), "about");
    window->validateMenuItems();
    EXPECT_TRUE(item->isEnabled());

    QMainWindow* main = window->window();
    main->setGeometry(100, 100, 1100, 700);
    enum class Close { Button, AbortModal };
    for (Close how : {Close::Button, Close::AbortModal}) {
        SCOPED_TRACE(how == Close::Button ? "close button" : "quit aborting the modal session");
        struct Seen {
            bool shown = false, dimmed = false, centred = false;
            QString title, text;
        } seen;
        int ticks = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            VXAcknowledgementWindow* overlay = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* a = dynamic_cast<VXAcknowledgementWindow*>(w); a && a->isRunning()) overlay = a;
            if (!overlay) return;
            if (ticks++ == 0) {
                seen.shown = overlay->isVisible() && QApplication::activeModalWidget() == overlay;
                seen.dimmed = vx::ui::VXTopBarLessWindow::isDimmed(main);
                seen.centred = overlay->pos() == VXAcknowledgementWindow::centredOrigin(main->frameGeometry(), overlay->size());
                seen.title = overlay->findChild<QLabel*>("programTitle")->text();
                seen.text = overlay->textView()->toPlainText();
                if (how == Close::Button) overlay->closeButton()->click();
                else VXQtDialogService().abortModal();
            } else {
                // Still running after the close: end it, so that the failure shows instead of a hang.
                overlay->closeButton()->click();
            }
        });
        poll.start();
        item->trigger();
        poll.stop();

        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.dimmed);
        EXPECT_TRUE(seen.centred);
        EXPECT_TRUE(seen.title.startsWith("Quenara")) << seen.title.toStdString();
        for (const char* library : {"Qt 6", "LibRaw", "OpenImageIO", "Little CMS 2", "oneTBB", "libjpeg-turbo"})
            EXPECT_TRUE(seen.text.contains(library)) << library;
        for (const auto& library : VXAcknowledgementWindow::libraries()) {
            EXPECT_TRUE(seen.text.contains(library.name)) << library.name;
            EXPECT_TRUE(seen.text.contains(library.licence)) << library.name;
        }
        EXPECT_EQ(ticks, 1) << "the overlay kept running after it was closed";
        EXPECT_FALSE(vx::ui::VXTopBarLessWindow::isDimmed(main));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The window fits the screen it opens on, frame and all, and its content
// never needs more room than the smallest supported screens give it: the
// bottom bar is never cut off.
TEST_F(MainWindowWiring, TheWindowFitsSmallAndScaledScreens) {
    const struct {
        QSize available;
        QSize expected;
    } screens[] = {
        {{1920, 1040}, {1280, 800}},   // plenty of room: the preferred size
        {{1366, 740}, {1280, 700}},    // 1366 x 768 less a panel
        {{1280, 692}, {1240, 652}},    // 2560 x 1440 at scale 2, less a panel
        {{800, 600}, {760, 560}},
    };
    for (const auto& s : screens) {
        const QSize size = VXMainWindowController::initialWindowSize(s.available);
        EXPECT_EQ(size, s.expected) << s.available.width() << "x" << s.available.height();
        EXPECT_TRUE(size.width() <= s.available.width() && size.height() <= s.available.height());
    }
    // What the content needs at least fits the smallest of those screens.
    const QSize needed = window->window()->minimumSizeHint().expandedTo(window->window()->minimumSize());
    EXPECT_LE(needed.width(), 1240);
    EXPECT_LE(needed.height(), 652);
}

}  // namespace
