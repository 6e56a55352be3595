// Writes that fail must say so and lose nothing: image files and documents on
// a full disk, the permissions of what is written, and the words for files
// that cannot be read.

#include "platform/FileSystem.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"

#include "support/FullDisk.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace vx;

// Noise compresses badly, so every format needs far more than the disk has left.
Bitmap noiseBitmap(std::size_t width, std::size_t height) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.bitsPerComponent = 8;
    b.bitsPerPixel = 24;
    b.bytesPerRow = width * 3;
    b.alphaInfo = kAlphaNone;
    b.colorSpace = ColorSpace::sRGB();
    EXPECT_TRUE(b.allocate());
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < b.bytesPerRow * height; ++i) {
        state = state * 1664525u + 1013904223u;
        b.data.get()[i] = std::uint8_t(state >> 24);
    }
    return b;
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(FullDisk, EveryImageFormatAndDocumentFailsWithItsReasonAndKeepsTheEarlierFile) {
    fixtures::TempFolder tmp;
    fixtures::FullDisk disk(tmp.path / "disk");
    const Bitmap bitmap = noiseBitmap(256, 192);
    const Dictionary camera{{"{TIFF}", Value(Dictionary{{"Make", Value("Maker")}})}};
    const struct {
        const char* type;  // nullptr: a document of raw bytes
        const char* name;
    } cases[] = {{"public.png", "photo.png"}, {"public.jpeg", "photo.jpg"}, {"public.tiff", "photo.tif"},
                 {nullptr, "edit.vxq"}};
    for (const auto& c : cases) fixtures::writeFile((disk.folder() / c.name).string(), std::string("earlier ") + c.name);
    disk.fill();

    const Bytes document(200000, 'p');
    for (const auto& c : cases) {
        const std::string target = (disk.folder() / c.name).string();
        const Status written = c.type ? ImageDestination::writeBitmap(bitmap, target, c.type, &camera)
                                      : FileSystem::writeFileAtomically(target, document, FileSystem::Access::Document);
        ASSERT_FALSE(written) << c.name;
        const std::string text = written.error().localizedDescription();
        EXPECT_NE(text.find(target), std::string::npos) << text;
        EXPECT_NE(text.find("the disk is full"), std::string::npos) << text;
        EXPECT_EQ(fixtures::readFile(target), std::string("earlier ") + c.name) << "the earlier file is untouched";
    }
    // Nothing but the earlier files: no temporary file of any attempt is left.
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"edit.vxq", "photo.jpg", "photo.png", "photo.tif"}))
        << (disk.mounted() ? "on a small tmpfs" : "with the writer's full-disk stand-in");
}

TEST(FileSystem, ImagesAndDocumentsFollowTheUmaskWhilePrivateFilesStayTheUsers) {
    fixtures::TempFolder tmp;
    const mode_t saved = ::umask(027);
    const Bytes bytes{'d', 'a', 't', 'a'};
    const fs::path document = tmp.path / "edit.vxq", image = tmp.path / "photo.png", copy = tmp.path / "copy.jpg";
    fixtures::writeFile(document.string(), "earlier");
    ::chmod(document.c_str(), 0666);
    EXPECT_TRUE(FileSystem::writeFileAtomically(document.string(), bytes, FileSystem::Access::Document));
    EXPECT_TRUE(ImageDestination::writeBitmap(noiseBitmap(8, 8), image.string(), "public.png"));
    EXPECT_TRUE(FileSystem::writeFileAtomically(copy.string(), bytes));
    ::umask(saved);
    EXPECT_EQ(modeOf(document), 0640u) << "a replaced document takes the umask's mode, not the earlier file's";
    EXPECT_EQ(modeOf(image), 0640u);
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(*FileSystem::readFile(document.string()), bytes);
    EXPECT_TRUE(ImageSource::createWithURL(image.string()));
}

TEST(FileSystem, FilesThatCannotBeReadAreNamedForWhatTheyAre) {
    fixtures::TempFolder tmp;
    fixtures::writeFile(tmp / "good.jpg", "bytes");
    fixtures::writeFile(tmp / "locked.jpg", "bytes");
    ::chmod((tmp / "locked.jpg").c_str(), 0);
    fs::create_directory(tmp.path / "album.jpg");
    const struct {
        std::string path;
        std::optional<std::string> problem;
    } cases[] = {
        {tmp / "good.jpg", std::nullopt},
        {tmp / "missing.jpg", "there is no file of this name"},
        {tmp / "good.jpg/inside.jpg", "there is no file of this name"},
        {tmp / "album.jpg", "it is a folder, not a file"},
        {"", "no file was named (the name is empty)"},
        {"/dev/null", "it is not an ordinary file"},
        // Permissions bind everyone but root, as CI runs.
        {tmp / "locked.jpg", ::geteuid() == 0 ? std::nullopt : std::optional<std::string>("it cannot be read: permission denied")},
    };
    for (const auto& c : cases) EXPECT_EQ(FileSystem::problemReading(c.path), c.problem) << c.path;

    EXPECT_EQ(FileSystem::describeError(ENOSPC), "the disk is full");
    EXPECT_EQ(FileSystem::describeError(EACCES), "permission denied");
}

}  // namespace

namespace {

// Names up to the file system's limit are written through a temporary name
// that fits beside them, also when the cut falls inside a character.
TEST(FileSystem, NamesNearTheLimitAreWrittenThroughAShorterTemporaryName) {
    fixtures::TempFolder tmp;
    const std::string twoByte = "\xC3\xA9";  // é
    for (const std::string& name : {std::string(250, 'a') + ".tif", std::string(251, 'b') + ".tif",
                                    std::string(1, 'c') + [&] {
                                        std::string s;
                                        while (s.size() < 250) s += twoByte;
                                        return s;
                                    }() + ".ti"}) {
        SCOPED_TRACE(name.size());
        const std::string target = tmp / name;
        ASSERT_TRUE(FileSystem::writeFileAtomically(target, Bytes{1, 2, 3}));
        EXPECT_EQ(fixtures::readFile(target), std::string("\x01\x02\x03"));
        const std::string temporary = FileSystem::temporaryTemplateBeside(target);
        const std::string temporaryName = fs::path(temporary).filename().string();
        EXPECT_LE(temporaryName.size(), 255u);
        EXPECT_EQ(temporaryName.substr(temporaryName.size() - 7), ".XXXXXX");
        fs::remove(target);
        EXPECT_TRUE(fs::is_empty(tmp.path)) << "no temporary file is left";
    }
}

}  // namespace
