// The progress sheet on a real X display without a window manager or a
// compositing manager (xvfb-run, as CI, virtual machines and remote displays
// have): the display says it composes nothing, and the sheet is seen in a
// grab of the screen, opaque over its window, also after the window was
// raised over it, with the window showing at its cut corners.
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/ToolkitInterfaces.h"
#include "ui/toolkit/progress/ScreenCompositing.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/windows/VXSheetPlacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

using vx::ui::ScreenCompositing;
using vx::ui::VXProgressSheets;

const QColor kWindowColour(230, 40, 60);

// What the screen shows at a point, in global coordinates.
QColor onScreen(QPoint at) {
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

TEST(ProgressSheetOnX, IsSeenOpaqueOverItsWindowAlsoAfterTheWindowWasRaised) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const char* required = std::getenv("REQUIRE_GL");
        if (required && std::strcmp(required, "1") == 0) FAIL() << "no X display";
        GTEST_SKIP() << "no X display";
    }
    vx::ui::ToolkitInterfaces::registerInterfaces(vx::ui::InterfaceRegistry::shared());
    EXPECT_FALSE(ScreenCompositing::currentScreenComposites());

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kWindowColour);
    window.setPalette(palette);
    window.setGeometry(0, 0, 640, 320);
    vx::ui::VXSheetPlacement::setSheetEdge(&window, [] { return 40; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(onScreen(window.mapToGlobal(QPoint(320, 200))), kWindowColour); }));

    VXProgressSheets::beginProgressForWindow(&window, QString("Processing..."));
    ASSERT_TRUE(VXProgressSheets::isProgressActive(&window));
    QWidget* sheet = VXProgressSheets::sheets()[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(VXProgressSheets::isOpaque(sheet));
    const QColor panel = sheet->palette().color(QPalette::Window);
    // A point of the panel's own colour: its top edge's middle, off the indicator and the title.
    const QPoint middle = sheet->mapToGlobal(QPoint(sheet->width() / 2, 3));
    const QPoint corner = sheet->mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(onScreen(middle), panel); })) << "the sheet is not seen";

    // The window comes forward, as a photo handed over brings it: the sheet is put over it again.
    window.raise();
    VXProgressSheets::orderSheetFront(&window);
    QTest::qWait(200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(onScreen(middle), panel); })) << "the sheet is behind its window";
    // The rounded corner is cut from the sheet's shape: the window shows there.
    EXPECT_TRUE(near(onScreen(corner), kWindowColour));
    VXProgressSheets::endProgressForWindow(&window);
}

}  // namespace
