// The artwork: every manifest name is drawn at 1x and 2x at its size in points,
// and a missing name is a null image that drawing accepts.

#include "platform/ResourceResolver.h"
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

// Read ahead on a thread of its own while the main thread asks for the same
// images: each image comes out whole, once, as the file holds it, whichever
// thread read it; a name the manifest lacks stays null.
TEST(Artwork, ImagesReadAheadAreTheFilesImages) {
    ArtworkSkinProvider::readAhead(2.0);
    ArtworkSkinProvider::readAhead(2.0);  // the first call counts
    ArtworkSkinProvider artwork;
    const auto& entries = SkinManifest::standard().entries();
    // From the end of the manifest, where the thread comes last, so that both threads read some.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const QImage img = artwork.image(e->name, 2.0);
        const auto path = vx::ResourceResolver::pathForResource("skins/" + e->name + "@2x", "png");
        ASSERT_TRUE(path) << e->name;
        const QImage file(QString::fromStdString(*path));
        ASSERT_EQ(img.size(), file.size()) << e->name;
        EXPECT_EQ(img.devicePixelRatio(), 2.0) << e->name;
        EXPECT_EQ(img.convertToFormat(file.format()), file) << e->name;
        EXPECT_EQ(artwork.image(e->name + ".png", 2.0).cacheKey(), img.cacheKey()) << e->name;
    }
    EXPECT_TRUE(artwork.image("no_such_image", 2.0).isNull());
    // A second provider of the same artwork reads what the first one took.
    ArtworkSkinProvider other;
    EXPECT_FALSE(other.image(entries.front().name, 2.0).isNull());
}
