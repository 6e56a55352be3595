// Progress sheets over windows: one per window, shown with the title, lists
// made on first use and dropped with the last sheet; translucent only where
// the screen composes translucent windows, opaque with a rounded shape
// elsewhere (these tests run on the offscreen platform, which composes nothing).

#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/ViewZOrder.h"
#include "ui/toolkit/progress/ScreenCompositing.h"
#include "ui/toolkit/progress/VXAnimatedIndicator.h"
#include "ui/toolkit/progress/VXProgressSheets.h"

#include <gtest/gtest.h>

#include <QLabel>

using vx::ui::ScreenCompositing;
using vx::ui::VXProgressSheets;

namespace {
// Begins and ends progress sheets over real windows and inspects the widgets that result. The
// sheets and their windows live in two process-wide lists, matched by position and present only
// while a sheet is up, so a test must end what it began or the next one starts with leftovers.
// Whether a sheet is translucent or opaque depends on the answer from ScreenCompositing, which one
// test overrides and then puts back. The two helpers here find a sheet's title and indicator among
// its children.
QLabel* titleOf(QWidget* sheet) { return sheet->findChild<QLabel*>(); }
// Tries the child widgets by dynamic_cast and returns the first match, or null when the sheet has
// no indicator.
vx::ui::VXAnimatedIndicator* indicatorOf(QWidget* sheet) {
    for (QWidget* w : sheet->findChildren<QWidget*>())
        if (auto* i = dynamic_cast<vx::ui::VXAnimatedIndicator*>(w)) return i;
    return nullptr;
}
}  // namespace

TEST(VXProgressSheets, BeginTwiceShowsOneSheetAndEndTwiceEndsIt) {
    QWidget window, other;
    window.resize(500, 300);
    other.resize(400, 300);
    window.show();
    other.show();
    EXPECT_FALSE(VXProgressSheets::hasLists());

    VXProgressSheets::beginProgressForWindow(&window, QString("Exporting"));
    // The window already has a sheet, so this call changes nothing, not even the title, which is
    // still "Exporting" below.
    VXProgressSheets::beginProgressForWindow(&window, QString("Again"));
    ASSERT_TRUE(VXProgressSheets::isProgressActive(&window));
    ASSERT_EQ(VXProgressSheets::windows().size(), 1);
    ASSERT_EQ(VXProgressSheets::sheets().size(), 1);
    QWidget* sheet = VXProgressSheets::sheets()[0];
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(titleOf(sheet)->text(), "Exporting");
    ASSERT_NE(indicatorOf(sheet), nullptr);
    EXPECT_TRUE(indicatorOf(sheet)->isAnimating());

    VXProgressSheets::beginProgressForWindow(&other);  // without a title the file's text stays
    EXPECT_EQ(VXProgressSheets::windows().size(), 2);
    // The second window's sheet is at index 1, as the lists keep the order in which sheets began.
    EXPECT_EQ(titleOf(VXProgressSheets::sheets()[1])->text(), "Processing...");

    VXProgressSheets::endProgressForWindow(&window);
    EXPECT_FALSE(VXProgressSheets::isProgressActive(&window));
    EXPECT_EQ(VXProgressSheets::windows().size(), 1);
    VXProgressSheets::endProgressForWindow(&window);  // again: nothing
    EXPECT_EQ(VXProgressSheets::windows().size(), 1);
    VXProgressSheets::endProgressForWindow(&other);
    EXPECT_FALSE(VXProgressSheets::hasLists());  // dropped with the last sheet
    // Ending with no lists left must not create them again.
    VXProgressSheets::endProgressForWindow(&other);
    EXPECT_FALSE(VXProgressSheets::hasLists());
}

TEST(VXProgressSheets, WithoutItsInterfaceFileNoSheetIsShown) {
    auto& registry = vx::ui::InterfaceRegistry::shared();
    // Loaded before the entry is removed, since this copy is what the last line uses to register
    // the interface again.
    auto saved = registry.load(VXProgressSheets::kInterfaceName);
    ASSERT_TRUE(saved);
    registry.unregisterInterface(VXProgressSheets::kInterfaceName);
    QWidget window;
    VXProgressSheets::beginProgressForWindow(&window, QString("x"));
    EXPECT_FALSE(VXProgressSheets::isProgressActive(&window));
    EXPECT_FALSE(VXProgressSheets::hasLists());
    // The registry is shared by the process, so later tests could show no sheet without this. The
    // lambda holds saved by value and so keeps it usable after the test returns.
    registry.registerInterface(VXProgressSheets::kInterfaceName, [saved](QObject* owner) { return saved->instantiate(owner); });
}

TEST(ScreenCompositing, TranslucentWindowsShowOnlyWhereSomethingComposesThem) {
    struct Case {
        const char* platform;
        // Empty means the question was not asked. The answer matters on xcb, where only true
        // allows translucency; wayland composes without it, and offscreen refuses even with true.
        std::optional<bool> managerOwnsSelection;
        bool composites;
    } cases[] = {
        {"xcb", true, true},
        {"xcb", false, false},
        {"xcb", std::nullopt, false},
        {"offscreen", true, false},
        {"minimal", std::nullopt, false},
        {"vnc", std::nullopt, false},
        {"linuxfb", std::nullopt, false},
        {"wayland", std::nullopt, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenCompositing::composites(QString::fromLatin1(c.platform), c.managerOwnsSelection), c.composites)
            << c.platform << " "
            << (c.managerOwnsSelection ? (*c.managerOwnsSelection ? "owned" : "unowned") : "unasked");
}

TEST(VXProgressSheets, OnAScreenThatComposesNothingTheSheetPaintsAnOpaqueRoundedPanel) {
    // The rest holds only where nothing composes, so a platform that does stops the test here.
    ASSERT_FALSE(ScreenCompositing::currentScreenComposites());
    QWidget window;
    window.resize(600, 300);
    window.show();
    VXProgressSheets::beginProgressForWindow(&window, QString("Exporting"));
    ASSERT_TRUE(VXProgressSheets::isProgressActive(&window));
    QWidget* sheet = VXProgressSheets::sheets()[0];
    EXPECT_TRUE(VXProgressSheets::isOpaque(sheet));
    EXPECT_FALSE(sheet->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(sheet->autoFillBackground());

    // The backdrop is the panel's own colour without its translucency.
    auto* panel = dynamic_cast<vx::ui::VXView*>(sheet->findChild<QWidget*>("contentView"));
    ASSERT_NE(panel, nullptr);
    QColor expected = panel->layerStyle().backgroundColor;
    // Only the alpha is raised to 255; red, green and blue stay the panel's.
    expected.setAlpha(255);
    EXPECT_EQ(sheet->palette().color(QPalette::Window), expected);
    // Every pixel of the panel is opaque, in that colour away from the indicator and the title.
    const QImage shot = sheet->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Points near the top, left and lower right edges, far enough in to miss the rounded corners,
    // the indicator and the title.
    for (const QPoint p : {QPoint(sheet->width() / 2, 4), QPoint(8, sheet->height() / 2),
                           QPoint(sheet->width() - 8, sheet->height() - 8)})
        EXPECT_EQ(shot.pixelColor(p), expected) << p.x() << "," << p.y();
    // The window's shape is the panel's rounded rectangle: the corners are cut.
    const QRegion shape = sheet->mask();
    // An empty mask means that no shape is set, and it contains no point, so the corner checks
    // would pass for the wrong reason.
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(sheet->width() - 1, sheet->height() - 1)));
    // The middles of the edges belong to the shape, so only the corners are cut and the panel is
    // not inset.
    EXPECT_TRUE(shape.contains(QPoint(sheet->width() / 2, 0)));
    EXPECT_TRUE(shape.contains(QPoint(0, sheet->height() / 2)));
    EXPECT_TRUE(shape.contains(sheet->rect().center()));
    VXProgressSheets::endProgressForWindow(&window);
}

TEST(VXProgressSheets, OnACompositedScreenTheSheetStaysATranslucentWindow) {
    // Overrides the platform's answer for the whole process, and must stand before the sheet is
    // begun.
    ScreenCompositing::setAnswerForTests(true);
    QWidget window;
    window.resize(600, 300);
    window.show();
    VXProgressSheets::beginProgressForWindow(&window);
    ASSERT_TRUE(VXProgressSheets::isProgressActive(&window));
    QWidget* sheet = VXProgressSheets::sheets()[0];
    EXPECT_FALSE(VXProgressSheets::isOpaque(sheet));
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(sheet->autoFillBackground());
    // With translucency the corners can be left unpainted, so the window needs no cut shape.
    EXPECT_TRUE(sheet->mask().isEmpty());
    VXProgressSheets::endProgressForWindow(&window);
    // Brings back the real answer for whatever runs next; an empty value means no override.
    ScreenCompositing::setAnswerForTests(std::nullopt);
}
