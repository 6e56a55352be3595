// Small helpers: Roman numerals, image rotation, text measurement, restacking,
// accent colours, key equivalents and standard folders.

#include "platform/Log.h"
#include "ui/toolkit/DirectoryLocations.h"
#include "ui/toolkit/KeyEquivalent.h"
#include "ui/toolkit/QImageRotation.h"
#include "ui/toolkit/RomanNumerals.h"
#include "ui/toolkit/VXColors.h"
#include "ui/toolkit/ViewZOrder.h"
#include "ui/toolkit/text/AttributedText.h"
#include "ui/toolkit/text/Geometrics.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWidget>

#include <string>
#include <vector>

using namespace vx::ui;

// Zero has no Roman form and comes back as the digit 0. With no symbol above M, 4000 repeats it
// four times. 1994 is taken apart from the largest value down: 1000 M, 900 CM, 90 XC, 4 IV.
TEST(SmallCategories, RomanNumerals) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"}, {1, "I"}, {4, "IV"}, {9, "IX"}, {10, "X"}, {14, "XIV"}, {1994, "MCMXCIV"}, {4000, "MMMM"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(RomanNumerals::romanNumeral(value), text) << value;
}

TEST(SmallCategories, ImageRotation) {
    // 4 × 2, a red left column on white.
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int y = 0; y < 2; ++y) image.setPixelColor(0, y, Qt::red);

    // Copies of a QImage share one cache key until one of them is changed, so equal keys show that
    // a whole turn hands back the same pixel data instead of a redrawn copy.
    for (float whole : {0.0f, 360.0f, -360.0f}) EXPECT_EQ(QImageRotation::imageRotated(image, whole).cacheKey(), image.cacheKey());

    // 450 turns like 90: counter-clockwise, so the left column ends at the bottom.
    const QImage quarter = QImageRotation::imageRotated(image, 450);
    // 450 - 360 leaves 90, so width and height swap. The source column x = 0 becomes the row y =
    // 3, red at both x = 0 and x = 1; a clockwise turn would put it at y = 0.
    ASSERT_EQ(quarter.size(), QSize(2, 4));
    EXPECT_EQ(quarter.pixelColor(0, 3), QColor(Qt::red));
    EXPECT_EQ(quarter.pixelColor(1, 3), QColor(Qt::red));
    EXPECT_EQ(quarter.pixelColor(0, 0), QColor(Qt::white));

    EXPECT_EQ(QImageRotation::imageRotated(image, 180).size(), QSize(4, 2));
    EXPECT_EQ(QImageRotation::imageRotated(image, -90).size(), QSize(2, 4));
    // An angle that is no quarter turn gets a square canvas with a margin: max(4, 2) + 20 = 24 on
    // each side. The corner lies outside the tilted picture and has to stay transparent.
    const QImage tilted = QImageRotation::imageRotated(image, 45);
    EXPECT_EQ(tilted.size(), QSize(24, 24));  // max(w, h) + 20
    EXPECT_EQ(tilted.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(tilted.pixelColor(12, 12).alpha(), 0);  // centred
}

namespace {
// captureLog has no state of its own, so its lines go to this list, which outlives each test. A
// test has to clear it before counting lines.
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}
void captureLog(vx::LogLevel, const char* line) { logLines().push_back(line); }
}  // namespace

TEST(SmallCategories, TextMeasurement) {
    AttributedText empty;
    EXPECT_EQ(empty.sizeForWidthHeight(100, 100), QSizeF(0, 0));

    AttributedText::Attributes a;
    // Glyph widths depend on the installed font, so the checks use loose lower bounds or compare
    // with the size measured here.
    a.font.setPixelSize(12);
    const AttributedText one("Noise", a);
    const QSizeF size = one.sizeForWidthHeight(1000, 1000);
    EXPECT_GT(size.width(), 10);
    EXPECT_GT(size.height(), 10);
    // A trailing line break adds no line.
    EXPECT_EQ(AttributedText("Noise\n", a).sizeForWidthHeight(1000, 1000).height(), size.height());
    // Wrapping in a narrow width adds lines.
    EXPECT_GT(AttributedText("Noise reduction of colour", a).heightForWidth(40), size.height());
    EXPECT_NEAR(one.widthForHeight(100), size.width(), 0.01);

    logLines().clear();
    vx::setLogSink(captureLog);
    EXPECT_EQ(Geometrics::sizeForWidthHeight("Noise", 100, 100, static_cast<const QFont*>(nullptr)), QSizeF(0, 0));
    // The sink is removed before the assertions, because a failing ASSERT leaves the test at once
    // and would keep captureLog installed.
    vx::setLogSink(nullptr);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_NE(logLines()[0].find("Error: cannot compute size with nil font"), std::string::npos);
}

TEST(SmallCategories, ZPositionsNumberTheTreeDepthFirst) {
    EXPECT_EQ(ViewZOrder::fixZPositionsForViews({}, 5), 6u);

    QWidget root;
    auto* a = new QWidget(&root);
    auto* a1 = new QWidget(a);
    auto* a2 = new QWidget(a);
    auto* b = new QWidget(&root);
    ViewZOrder::fixSublayersPositions(&root);
    // A widget that was never numbered has no such property and reads as 0, which matches none of
    // the expected values 1 to 5.
    auto z = [](QWidget* w) { return w->property(ViewZOrder::kZPositionProperty).toUInt(); };
    EXPECT_EQ(z(&root), 1u);
    EXPECT_EQ(z(a), 2u);
    EXPECT_EQ(z(a1), 3u);
    EXPECT_EQ(z(a2), 4u);
    EXPECT_EQ(z(b), 5u);

    // Restacking takes the order from the subview list again.
    b->stackUnder(a);
    // Taken after the restacking, with b below a. Ordering by the old numbers, a = 2 and b = 5,
    // would put b back on top and fail the comparison.
    const QList<QWidget*> before = ViewZOrder::subviews(&root);
    ViewZOrder::fixZPosition(&root);
    EXPECT_EQ(ViewZOrder::subviews(&root), before);
    QWidget lone;
    ViewZOrder::fixZPosition(&lone);
    EXPECT_TRUE(ViewZOrder::subviews(&lone).isEmpty());
}

TEST(SmallCategories, AccentColoursAndKeyEquivalents) {
    // QColor::rgb() reports full opacity whatever the colour's alpha, so only red, green and blue
    // are compared.
    EXPECT_EQ(VXColors::VXOrangeColor().rgb(), qRgb(255, 197, 73));
    EXPECT_EQ(VXColors::VXDarkGrayColor().rgb(), qRgb(37, 37, 37));

    EXPECT_EQ(KeyEquivalent::keyEquivalent(Qt::Key_A, "a"), QString("a"));
    EXPECT_EQ(KeyEquivalent::keyEquivalent(Qt::Key_A, "A"), QString("a"));
    // A Cyrillic layout's text is not ASCII: the Latin key counts.
    EXPECT_EQ(KeyEquivalent::keyEquivalent(Qt::Key_F, QString::fromUtf8("а")), QString("f"));
    EXPECT_EQ(KeyEquivalent::keyEquivalent(Qt::Key_Plus, "+"), QString("+"));
    EXPECT_FALSE(KeyEquivalent::keyEquivalent(Qt::Key_Shift, QString()).has_value());
}

TEST(SmallCategories, StandardFoldersAreMadeAndAFileInTheWayIsCodeOne) {
    auto made = DirectoryLocations::findOrCreateDirectory(QStandardPaths::GenericDataLocation, "Quenara/Cache");
    ASSERT_TRUE(made) << made.error().toString();
    EXPECT_TRUE(QDir(QString::fromStdString(*made)).exists());

    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The temporary QFile creates an empty file and closes it at the end of the statement. Opening
    // a file makes no folders, so this relies on the call above having created the data folder.
    QFile(data + "/blocked").open(QIODevice::WriteOnly);
    auto blocked = DirectoryLocations::findOrCreateDirectory(QStandardPaths::GenericDataLocation, "blocked");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().domain(), "DirectoryLocationDomain");
    EXPECT_EQ(blocked.error().code(), 1);
    EXPECT_EQ(blocked.error().localizedDescription(), "File exists at requested directory location.");

    // A relative path that climbs out of the standard folder is refused.
    EXPECT_FALSE(DirectoryLocations::findOrCreateDirectory(QStandardPaths::GenericDataLocation, "../escape"));
}
