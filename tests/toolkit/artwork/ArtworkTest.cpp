// The artwork: every manifest name is drawn at 1x and 2x at its size in points,
// and a missing name is a null image that drawing accepts.

#include "ui/toolkit/artwork/ArtworkSkinProvider.h"
#include "ui/toolkit/artwork/SkinManifest.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace vx::ui;

TEST(Artwork, EveryManifestNameExistsAtBothScalesWithItsSize) {
    const SkinManifest& manifest = SkinManifest::standard();
    ASSERT_GT(manifest.entries().size(), 100u);
    ArtworkSkinProvider artwork;
    for (const auto& e : manifest.entries()) {
        const QImage one = artwork.image(e.name, 1.0);
        const QImage two = artwork.image(e.name + ".png", 2.0);
        ASSERT_FALSE(one.isNull()) << e.name;
        ASSERT_FALSE(two.isNull()) << e.name;
        EXPECT_EQ(one.deviceIndependentSize(), e.size) << e.name;
        EXPECT_EQ(two.deviceIndependentSize(), e.size) << e.name;
        EXPECT_EQ(two.size(), (e.size * 2).toSize()) << e.name;
    }
}

TEST(Artwork, TheSizesLayoutsDependOn) {
    const SkinManifest& m = SkinManifest::standard();
    EXPECT_EQ(m.sizeOf("paging"), QSizeF(7, 7));
    EXPECT_EQ(m.sizeOf("paging_active"), QSizeF(7, 7));
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(m.sizeOf(QString("spinner%1").arg(i, 2, 10, QChar('0')).toStdString()).isValid());
    for (const char* name : {"slider_thumb", "slider_left", "slider_center", "slider_right", "slider_notch",
                             "scroller_back", "scroller_center", "dropdown_arrow", "param_drop_down_back",
                             "button_left_on", "button_default_on_left", "tab_default_on_center", "leftright_cursor"})
        EXPECT_TRUE(m.sizeOf(name).isValid()) << name;
    EXPECT_FALSE(m.sizeOf("no_such_image").isValid());
}

TEST(Artwork, AMissingImageIsNullAndDrawsNothing) {
    ArtworkSkinProvider artwork;
    EXPECT_TRUE(artwork.image("no_such_image").isNull());
    EXPECT_FALSE(artwork.sizeOf("no_such_image").isValid());
    EXPECT_EQ(artwork.sizeOf("paging.png"), QSizeF(7, 7));
    QImage canvas(40, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    ThreePartDrawing::draw(p, QRectF(0, 0, 40, 10), QImage(), QImage(), QImage());
    p.end();
    EXPECT_EQ(canvas.pixelColor(20, 5).alpha(), 0);
}
