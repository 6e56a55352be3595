// The texture model and the catalogue: the scan, the duplicate warning, the
// defaults list, equality and stored values, rebinding by id, and the
// thumbnail cache (names from the file's digest, never from its path).
#include "panels/textures/TextureTestSupport.h"

#include "platform/DispatchQueue.h"

using namespace texturestest;
using vx::ui::VXTexture;
using vx::ui::VXTexturesManager;

namespace {

// Follows a texture from the folder scan to its thumbnail. A manager reads the catalogue and the
// defaults list, and once it is installed as the shared one, textures made by id or decoded from
// stored values consult it for a blend mode or a lost file. This is why the tests write their
// files first, install a manager next and create textures last. The later tests cover the
// thumbnails: their pixels, the cache files they leave behind and their delivery on the main
// queue. The last test uses the generated resources in place of a temporary folder.
class TextureModel : public TextureFixture {};

// Keeps the order of the list. A texture without an id gets a visible placeholder, so a failed
// comparison stays readable instead of throwing.
std::vector<std::string> idsOf(const std::vector<std::shared_ptr<VXTexture>>& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t->textureID().value_or("<none>"));
    return out;
}

}  // namespace

TEST_F(TextureModel, ScanKeysEveryPathAndTakesImagesByExactExtension) {
    writeImage(catalogue / "Paper" / "Paper 1.png", 8, 8, Qt::white);
    writeImage(catalogue / "Paper" / "Paper 2.jpg", 8, 8, Qt::gray);
    writeImage(catalogue / "Paper" / "Odd.Png", 8, 8, Qt::gray);  // not a listed spelling
    writeText(catalogue / "Metal" / "notes.txt", "not an image");
    // The upper-case spelling is accepted while the mixed one above is not, so the match goes by
    // listed spellings and does not simply ignore case.
    writeImage(catalogue / "Metal" / "Metal 1.PNG", 8, 8, Qt::darkGray);
    auto manager = install();

    const auto& textures = manager->textures();
    std::vector<std::string> keys;
    for (const auto& [key, list] : textures) keys.push_back(key);
    // Files have keys too, even those that are no images. Upper-case letters sort before
    // lower-case ones, so "Metal 1.PNG" comes ahead of "notes.txt".
    EXPECT_EQ(keys, (std::vector<std::string>{"Metal", "Metal/Metal 1.PNG", "Metal/notes.txt", "Paper", "Paper/Odd.Png",
                                              "Paper/Paper 1.png", "Paper/Paper 2.jpg"}));
    EXPECT_EQ(idsOf(textures.at("Paper")), (std::vector<std::string>{"Paper 1", "Paper 2"}));
    EXPECT_EQ(idsOf(textures.at("Metal")), (std::vector<std::string>{"Metal 1"}));
    // The key of a file holds an empty list; the texture itself is found under its folder.
    EXPECT_TRUE(textures.at("Paper/Paper 1.png").empty());
    EXPECT_EQ(*textures.at("Paper")[0]->texturePath(), (catalogue / "Paper" / "Paper 1.png").string());
    // The second catalogue has objects of its own.
    EXPECT_NE(manager->allTextures().at("Paper")[0], textures.at("Paper")[0]);
    // Equal by value although the pointers differ, so a change to an object of one catalogue does
    // not show in the other.
    EXPECT_EQ(*manager->allTextures().at("Paper")[0], *textures.at("Paper")[0]);
    EXPECT_EQ(manager->pathForTextureWithID("Metal 1"), (catalogue / "Metal" / "Metal 1.PNG").string());
    // The file has a key in the scan but never became a texture, so its id leads nowhere.
    EXPECT_EQ(manager->pathForTextureWithID("Odd"), std::nullopt);
    EXPECT_TRUE(manager->defaultTexture()->isEmpty());
}

TEST_F(TextureModel, DuplicateIdsAreLoggedAndTheLaterWins) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int warnings;
        std::string winner;
    };
    // Paths are enumerated in name order, so "Paper" comes after "Film" and its file wins.
    const Case cases[] = {
        {"distinct names", {"Paper/A.png", "Film/B.png"}, 0, "Paper/A.png"},
        {"one name in two groups", {"Paper/A.png", "Film/A.png"}, 1, "Paper/A.png"},
        // A nested folder puts its files into the arrays of every enclosing path.
        {"nested folder", {"Paper/Sub/A.png"}, 1, "Paper/Sub/A.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The error code overload does not throw, so a folder that cannot be removed does not end
        // the test here.
        fs::remove_all(catalogue, ec);
        for (const auto& f : c.files) writeImage(catalogue / f, 4, 4, Qt::white);
        logLines().clear();
        // A new manager for each row, because the id map is kept after its first use and would
        // still describe the previous files.
        auto manager = install();
        const auto& map = manager->textureIDtoTextureMap();
        EXPECT_EQ(countLines("Warning: Duplicate textures"), c.warnings);
        // Checked before at(), which would throw on a missing id. The map has one entry even where
        // the id was met twice.
        ASSERT_EQ(map.count("A"), 1u);
        EXPECT_EQ(map.at("A")->texturePath(), (catalogue / c.winner).string());
        // A second read does not scan again.
        (void)manager->textureIDtoTextureMap();
        EXPECT_EQ(countLines("Warning: Duplicate textures"), c.warnings);
    }
}

TEST_F(TextureModel, MissingFolderGivesEmptyCataloguesAndEmptiesLostTextures) {
    auto manager = std::make_shared<VXTexturesManager>(std::nullopt, std::nullopt);
    // Installed as the shared manager because textureWithID takes no manager argument and has to
    // find one by itself.
    VXTexturesManager::setDefaultManager(manager);
    EXPECT_TRUE(manager->textures().empty());
    EXPECT_TRUE(manager->textureIDtoTextureMap().empty());
    EXPECT_FALSE(manager->defaultTexturesParams().has_value());
    auto t = VXTexture::textureWithID(std::string("Paper 1"), (root / "gone.png").string());
    EXPECT_EQ(t->blendMode(), 0);
    // The path does not exist and an empty catalogue cannot supply another file for the id, so the
    // texture loses its contents.
    EXPECT_TRUE(t->isEmpty());
}

// Turns mode names into numbers: Normal 0, Soft Light 1, Overlay 3, Multiply 4 and Screen 5. "Hard
// Light" is not recognised and falls back to 0.
TEST_F(TextureModel, DefaultsListNamesTheBlendMode) {
    const std::string plist = writeDefaults({{"Paper 1", "Screen"}, {"Paper 2", "Hard Light"}, {"Metal 1", "Soft Light"},
                                             {"Film 1", "Overlay"}, {"Film 2", "Multiply"}, {"Film 3", "Normal"}});
    auto manager = install(plist);
    struct Case {
        const char* id;
        int mode;
        // Tells a recognised "Normal" from an unknown name. Both give mode 0, but the unknown one
        // leaves no blend mode key in the parameters.
        bool hasKey;
    };
    const Case cases[] = {{"Paper 1", 5, true}, {"Paper 2", 0, false}, {"Metal 1", 1, true}, {"Film 1", 3, true},
                          {"Film 2", 4, true},  {"Film 3", 0, true},   {"Unlisted", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto t = VXTexture::textureWithID(std::string(c.id), (root / "x.png").string());
        EXPECT_EQ(t->blendMode(), c.mode);
        auto params = manager->defaultParamsForTexture(*t);
        // An id without an entry has no parameters at all, which differs from an entry whose mode
        // is unknown. The row stops here because there is nothing to dereference.
        if (std::string(c.id) == "Unlisted") {
            EXPECT_FALSE(params.has_value());
            continue;
        }
        ASSERT_TRUE(params.has_value());
        EXPECT_EQ(params->contains(vx::ui::kTextureDefaultParamKeyBlendMode), c.hasKey);
        EXPECT_EQ(params->find("Note")->toString(), "kept");  // other keys pass through
    }
    // A file made into a texture keeps its extension in the id, which has no entry.
    auto custom = VXTexture::textureWithPath((root / "Paper 1.png").string());
    EXPECT_EQ(custom->textureID(), "Paper 1.png");
    EXPECT_EQ(custom->blendMode(), 0);

    // Renaming the list drops the loaded one; replacing it takes effect at once.
    manager->setPlistFileName("Elsewhere");
    vx::Dictionary replaced;
    vx::Dictionary entry;
    // "Paper 2" had mode 0 under the old list, so a 4 below can come from the replacement alone.
    entry.set("DefaultBlendMode", vx::Value("Multiply"));
    replaced.set("Paper 2", vx::Value(entry));
    manager->setDefaultTexturesParams(replaced);
    EXPECT_EQ(VXTexture::textureWithID(std::string("Paper 2"), std::nullopt)->blendMode(), 4);
}

TEST_F(TextureModel, EqualityCopiesAndStoredValues) {
    auto t = VXTexture::textureWithID(std::string("Film 1"), std::string("/a/Film 1.jpg"));
    t->setBlendMode(3);
    auto c = t->copy();
    EXPECT_EQ(c->blendMode(), 3);
    EXPECT_EQ(*c, *t);
    // Compares the pointers, while the line above compares the contents: the copy is equal but is
    // a separate object.
    EXPECT_NE(c, t);
    c->setBlendMode(4);
    EXPECT_FALSE(*c == *t);
    EXPECT_EQ(*VXTexture::emptyTexture(), *VXTexture::emptyTexture());
    EXPECT_EQ(VXTexture::emptyTexture()->hash(), 0u);
    // The blend modes are now 3 and 4, so the textures are unequal and still hash alike: the mode
    // is left out of the hash. That is allowed, since a hash must agree for equal objects and may
    // agree for others.
    EXPECT_EQ(t->hash(), c->hash());

    // Stored values: the three keys, the mode as an unsigned 32-bit number.
    t->setBlendMode(-1);
    const vx::Value v = t->toValue();
    EXPECT_EQ(v.get("textureId")->toString(), "Film 1");
    EXPECT_EQ(v.get("texturePath")->toString(), "/a/Film 1.jpg");
    EXPECT_EQ(v.get("blendMode")->toUInt64(), 4294967295u);
    auto back = VXTexture::fromValue(v);
    EXPECT_EQ(back->blendMode(), -1);
    EXPECT_EQ(*back, *t);
    // Decoding takes the stored mode, not the defaults list's.
    writeDefaults({{"Film 1", "Screen"}});
    install((root / "DefaultTextureParameters.plist").string());
    vx::Dictionary stored;
    stored.set("textureId", vx::Value("Film 1"));
    stored.set("blendMode", vx::Value(1));
    EXPECT_EQ(VXTexture::fromValue(vx::Value(stored))->blendMode(), 1);
    // A missing path key decodes to no path, not to an empty string.
    EXPECT_TRUE(VXTexture::fromValue(vx::Value(stored))->texturePath() == std::nullopt);
    EXPECT_EQ(*VXTexture::fromValue(vx::Value("junk")), *VXTexture::emptyTexture());
}

TEST_F(TextureModel, LostFileIsFoundAgainByIdOrBecomesEmpty) {
    const std::string shipped = writeImage(catalogue / "Paper" / "Paper 1.png", 8, 8, Qt::white);
    install();
    vx::Dictionary stored;
    stored.set("textureId", vx::Value("Paper 1"));
    // The stored path no longer exists, but the id is still in the catalogue. Decoding swaps in
    // the catalogue's path and keeps the stored mode 4.
    stored.set("texturePath", vx::Value("/old/place/Paper 1.png"));
    stored.set("blendMode", vx::Value(4));
    auto moved = VXTexture::fromValue(vx::Value(stored));
    EXPECT_FALSE(moved->isEmpty());
    EXPECT_EQ(moved->texturePath(), shipped);
    EXPECT_EQ(moved->blendMode(), 4);

    // With neither the file nor the id to be found, the result equals the empty texture, so the
    // old id and path are dropped as well.
    stored.set("textureId", vx::Value("Retired 9"));
    auto lost = VXTexture::fromValue(vx::Value(stored));
    EXPECT_TRUE(lost->isEmpty());
    EXPECT_EQ(*lost, *VXTexture::emptyTexture());
}

TEST_F(TextureModel, ThumbnailsAreCachedUnderTheFileDigest) {
    // Left half green, right half red: the square is the thumbnail's bottom-left region.
    const std::string path = writeImage(root / "secret-name.png", 200, 100, QColor(0, 200, 0), QColor(200, 0, 0));
    install();
    auto t = VXTexture::textureWithPath(path);
    auto digest = VXTexture::fileDigest(path);
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(digest->size(), 32u);

    const QImage plain = t->squareThumbnailWithSide(70, false);
    ASSERT_EQ(plain.size(), QSize(70, 70));
    // Column 68 is close to the right edge, where red would appear first. The margin of 4 leaves
    // room for scaling and compression.
    EXPECT_NEAR(QColor(plain.pixel(68, 35)).green(), 200, 4);
    EXPECT_NEAR(QColor(plain.pixel(68, 35)).red(), 0, 4);
    const QImage bordered = t->squareThumbnailWithSide(70, true);
    const QRgb accent = VXTexture::borderColor().rgb();
    EXPECT_EQ(bordered.pixel(0, 35), accent);
    EXPECT_EQ(bordered.pixel(1, 35), accent);
    // Column 3 lies inside the two-pixel border, so the picture is still there and has not been
    // painted over.
    EXPECT_NEAR(QColor(bordered.pixel(3, 35)).green(), 200, 4);

    const auto files = previewFiles();
    // The plain and the bordered form need separate names, or one would be served for the other.
    EXPECT_EQ(files, (std::vector<std::string>{*digest + "_70.jpeg", *digest + "_70_bordered.jpeg"}));
    for (const auto& f : files) EXPECT_EQ(f.find("secret"), std::string::npos);
    // 69.6 prints as 70: the same files serve it, read back from the cache.
    const QImage again = t->squareThumbnailWithSide(69.6, false);
    EXPECT_EQ(again.size(), QSize(70, 70));
    EXPECT_NEAR(QColor(again.pixel(35, 35)).green(), 200, 6);
    EXPECT_EQ(previewFiles().size(), 2u);
    EXPECT_EQ(VXTexture::cacheFileName(*digest, 69.6, false), *digest + "_70.jpeg");
}

TEST_F(TextureModel, EmptyAndUndecodableTexturesGiveBlankSquaresAndNoCache) {
    install();
    const std::string bad = (root / "broken.png").string();
    // The file begins like a PNG and breaks off, so a look at the first bytes would accept it and
    // only real decoding refuses it.
    writeText(bad, "\x89PNG\r\n\x1a\nthis is not the rest of a png");
    struct Case {
        const char* name;
        std::shared_ptr<VXTexture> texture;
    };
    const Case cases[] = {{"empty", VXTexture::emptyTexture()}, {"undecodable", VXTexture::textureWithPath(bad)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A border is asked for, yet even the corner stays transparent: a texture without a
        // picture gets no outline either. The square keeps its size, so a button laid out for it
        // does not change.
        const QImage image = c.texture->squareThumbnailWithSide(70, true);
        ASSERT_EQ(image.size(), QSize(70, 70));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(35, 35)), 0);
        EXPECT_TRUE(previewFiles().empty());
    }
    EXPECT_FALSE(VXTexture::validateTextureFile(bad).ok());
    EXPECT_FALSE(VXTexture::validateTextureFile((root / "missing.png").string()).ok());
    EXPECT_TRUE(VXTexture::validateTextureFile(writeImage(root / "good.png", 16, 16, Qt::blue)).ok());
}

TEST_F(TextureModel, AsynchronousThumbnailArrivesOnTheMainQueue) {
    const std::string path = writeImage(root / "t.png", 90, 90, QColor(10, 20, 200));
    install();
    auto t = VXTexture::textureWithPath(path);
    QImage got;
    bool called = false;
    // The lambda holds references to the two locals above, so the test waits for the call before
    // it reads them.
    t->squareThumbnailWithSide(70, false, [&](const QImage& image) {
        EXPECT_TRUE(vx::isMainThread());
        got = image;
        called = true;
    });
    // The call comes through the main queue, which has to be run for it to arrive; checking the
    // flag straight away would be too early.
    ASSERT_TRUE(settleUntil([&] { return called; }));
    EXPECT_EQ(got.size(), QSize(70, 70));
    EXPECT_EQ(QColor(got.pixel(35, 35)).blue(), 200);
}

TEST(TextureCatalogue, GeneratedResourcesHoldTheThreeGroupsAndTheirDefaults) {
    // Drops the manager an earlier test may have left, so that the next call provides one for the
    // generated resources.
    VXTexturesManager::setDefaultManager(nullptr);
    auto& manager = VXTexturesManager::defaultManager();
    ASSERT_TRUE(manager.texturesRoot().has_value());
    const auto& textures = manager.textures();
    for (const char* group : {"Paper", "Metal", "Film"}) {
        SCOPED_TRACE(group);
        // Has to hold before at(), which throws for a missing group.
        ASSERT_TRUE(textures.count(group));
        EXPECT_GE(textures.at(group).size(), 3u);
        // rfind with position 0 can match at the start alone, so a result of 0 means that the id
        // begins with the group's name.
        for (const auto& t : textures.at(group)) EXPECT_EQ(t->textureID()->rfind(group, 0), 0u);
    }
    // No path is given, so these modes come from the defaults list by id: Screen is 5 and Multiply
    // is 4.
    EXPECT_EQ(VXTexture::textureWithID(std::string("Film 1"), std::nullopt)->blendMode(), 5);
    EXPECT_EQ(VXTexture::textureWithID(std::string("Paper 1"), std::nullopt)->blendMode(), 4);
}
