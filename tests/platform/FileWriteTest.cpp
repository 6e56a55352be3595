// Writes that fail must say so and lose nothing: image files and documents on
// a full disk, the permissions of what is written, and the words for files
// that cannot be read.

#include "platform/FileSystem.h"
#include "platform/ImageDestination.h"
#include "platform/ImageSource.h"

#include "support/FullDisk.h"
#include "support/ImageFixtures.h"
#include "support/NamedPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

// A pipe given as a file is refused without being opened, by the reads of
// documents and settings and by the image reader alike (opening it would wait
// for a writer), with the words the batch uses.
TEST(FileSystem, APipeIsRefusedWithoutWaitingForAWriter) {
    fixtures::TempFolder tmp;
    fixtures::NamedPipe pipe(tmp / "photo.jpg");
    ASSERT_TRUE(pipe.made());
    auto read = FileSystem::readFile(pipe);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().localizedDescription(), "Cannot open " + pipe.path() + ": it is not an ordinary file");
    Error error;
    EXPECT_FALSE(ImageSource::createWithURL(pipe, &error));
    EXPECT_EQ(error.localizedDescription(), "it is not an ordinary file");
    EXPECT_EQ(FileSystem::problemReading(pipe), "it is not an ordinary file");
    auto opened = FileSystem::openForReading(pipe);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().localizedDescription(), "Cannot open " + pipe.path() + ": it is not an ordinary file");
    EXPECT_FALSE(pipe.waited()) << "something opened the pipe and waited for a writer";
}

// A file opened now and read later (a photograph opened in the window is read
// on the load queue) reads what it held when opened, whatever happened to its
// name in between; several threads read it whole at once.
TEST(FileSystem, AFileOpenedForReadingKeepsItsBytesWhateverHappensToItsName) {
    fixtures::TempFolder tmp;
    const std::string bytes(100000, 'p');
    const std::vector<std::function<void(const fs::path&)>> meanwhile = {
        [](const fs::path&) {},
        [](const fs::path& p) { fs::remove(p); },
        [&](const fs::path& p) { fs::rename(p, tmp / "moved.jpg"); },
        [](const fs::path& p) {
            fixtures::writeFile(p.string() + ".new", "other");
            fs::rename(p.string() + ".new", p);
        },
    };
    for (std::size_t i = 0; i < meanwhile.size(); ++i) {
        const fs::path photo = tmp / ("photo" + std::to_string(i) + ".jpg");
        fixtures::writeFile(photo, bytes);
        auto opened = FileSystem::openForReading(photo);
        ASSERT_TRUE(opened) << i;
        meanwhile[i](photo);
        std::vector<std::thread> readers;
        std::atomic<int> whole{0};
        for (int r = 0; r < 4; ++r)
            readers.emplace_back([&] {
                auto read = (*opened)->readAll();
                if (read && std::string(read->begin(), read->end()) == bytes) ++whole;
            });
        for (auto& t : readers) t.join();
        EXPECT_EQ(whole.load(), 4) << "case " << i;
    }
    EXPECT_FALSE(FileSystem::openForReading(tmp / "missing.jpg"));
    EXPECT_FALSE(FileSystem::openForReading(tmp.path));
}

// With Placement::Keep, of several writers racing for the same names each
// name is written by exactly one, whole, and the others hear that it exists;
// also where the file system cannot refuse in its rename (the link road) and
// where it has no links either (the exclusive claim).
TEST(FileSystem, KeptNamesAreWrittenOnceAmongRacingWriters) {
    const struct {
        const char* what;
        bool renameFlags, hardLinks;
    } systems[] = {
        {"refusing rename", true, true}, {"link then unlink", false, true}, {"exclusive claim", false, false}};
    constexpr int kWriters = 6, kNames = 40;
    for (const auto& system : systems) {
        SCOPED_TRACE(system.what);
        fixtures::TempFolder tmp;
        FileSystem::setLimitsForTesting(system.renameFlags, system.hardLinks);
        std::atomic<int> ready = 0;
        std::vector<std::vector<int>> outcome(kWriters, std::vector<int>(kNames, -1));
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                ++ready;
                while (ready < kWriters) std::this_thread::yield();
                for (int n = 0; n < kNames; ++n) {
                    const std::string content(4096 + w, char('a' + w));
                    const Status written = FileSystem::writeFileAtomically(
                        tmp / ("r" + std::to_string(n) + ".tif"), content.data(), content.size(),
                        FileSystem::Access::Document, FileSystem::Placement::Keep);
                    outcome[w][n] = written ? 1 : written.error().code() == kErrorFileExists ? 0 : 2;
                }
            });
        for (auto& t : writers) t.join();
        FileSystem::setLimitsForTesting(true, true);
        for (int n = 0; n < kNames; ++n) {
            int winners = 0, winner = -1;
            for (int w = 0; w < kWriters; ++w) {
                EXPECT_NE(outcome[w][n], 2) << "a failure other than the name being taken";
                if (outcome[w][n] == 1) ++winners, winner = w;
            }
            ASSERT_EQ(winners, 1) << "name " << n;
            EXPECT_EQ(fixtures::readFile(tmp / ("r" + std::to_string(n) + ".tif")),
                      std::string(4096 + winner, char('a' + winner)));
        }
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tmp.path)) ++files;
        EXPECT_EQ(files, std::size_t(kNames)) << "no temporary file or claim is left";
    }

    // Whatever holds the name is kept: a link that leads nowhere, a folder.
    fixtures::TempFolder tmp;
    fs::create_symlink(tmp / "nowhere", tmp / "dangling.tif");
    fs::create_directory(tmp.path / "album.tif");
    for (const char* name : {"dangling.tif", "album.tif"}) {
        const Status written = FileSystem::writeFileAtomically(tmp / name, Bytes{1, 2}, FileSystem::Access::Document,
                                                               FileSystem::Placement::Keep);
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error().code(), kErrorFileExists) << name;
    }
    EXPECT_TRUE(fs::is_symlink(tmp / "dangling.tif"));
    EXPECT_TRUE(fs::is_directory(tmp / "album.tif"));
}

// On a volume without rename flags or links, a run killed between claiming a
// kept name (an empty file under it) and the rename leaves the claim under
// the real name; the next write into that folder knows it for the killed
// run's and removes it, so the name can be written again. An empty file that
// no run claimed stays.
TEST(FileSystem, AClaimOfARunKilledBeforeItsRenameGoesWithTheLeftovers) {
    fixtures::TempFolder tmp;
    fixtures::writeFile(tmp / "empty.tif", "");
    const pid_t writer = ::fork();
    if (writer == 0) {
        FileSystem::setLimitsForTesting(false, false);
        FileSystem::setStepHookForTesting([](const std::string& step) {
            if (step == "claimed") ::raise(SIGKILL);
        });
        (void)FileSystem::writeFileAtomically(tmp / "result.tif", "complete", 8, FileSystem::Access::Document,
                                              FileSystem::Placement::Keep);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer never reached its claim";
    ASSERT_TRUE(fs::exists(tmp / "result.tif"));
    EXPECT_EQ(fs::file_size(tmp / "result.tif"), 0u) << "the killed run's claim";

    FileSystem::setLimitsForTesting(false, false);
    const Status written = FileSystem::writeFileAtomically(tmp / "result.tif", "again", 5, FileSystem::Access::Document,
                                                           FileSystem::Placement::Keep);
    FileSystem::setLimitsForTesting(true, true);
    ASSERT_TRUE(written) << written.error().localizedDescription();
    EXPECT_EQ(fixtures::readFile(tmp / "result.tif"), "again");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty.tif", "result.tif"})) << "no claim, note or temporary is left";
}

// A process id no process has: a child that has ended and been waited for.
long endedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return long(child);
}

TEST(FileSystem, TemporaryNamesCarryTheirProcessAndOnlyOursAreKnownAsSuch) {
    const std::string made = fs::path(FileSystem::temporaryTemplateBeside("/photos/IMG 1.tif")).filename().string();
    EXPECT_EQ(made, ".IMG 1.tif.vx" + std::to_string(::getpid()) + ".XXXXXX");
    const struct {
        const char* name;
        std::optional<long> owner;
    } cases[] = {
        {".IMG 1.tif.vx4242.a1B2c3", 4242},
        {"..vx17.abcdef", 17},  // a name cut to nothing
        {".IMG 1.tif.vx4242.a1B2c", std::nullopt},
        {".IMG 1.tif.vx4242.a1B2c!", std::nullopt},
        {"IMG 1.tif.vx4242.a1B2c3", std::nullopt},  // not hidden
        {".IMG 1.tif.a1B2c3", std::nullopt},        // another program's temporary name
        {".IMG 1.tif.vx.a1B2c3", std::nullopt},
        {".IMG 1.tif.vx0042.a1B2c3", std::nullopt},
        {".IMG 1.tif.vx12345678901.a1B2c3", std::nullopt},
        {".IMG 1.tif.xx4242.a1B2c3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FileSystem::temporaryOwner(c.name), c.owner) << c.name;
}

// A run killed between the write of its temporary file and the rename leaves
// the file complete beside the target; the next write into that folder
// removes it, and nothing that may still be another run's or not ours.
TEST(FileSystem, TemporariesOfKilledRunsGoWithTheNextWriteIntoTheirFolder) {
    fixtures::TempFolder tmp;
    // A real one: a process that wrote its temporary file and was killed before the rename.
    const pid_t writer = ::fork();
    if (writer == 0) {
        auto temporary = FileSystem::writeTemporaryBeside(tmp / "result.tif", "complete", 8);
        if (!temporary) ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string killed = ".result.tif.vx" + std::to_string(writer);
    const std::string dead = std::to_string(endedProcessId());
    // Left alone: this process's own, a running process's (init runs as long
    // as the machine), another program's names, a link and a folder of the form.
    const std::vector<std::string> kept = {".a.tif.vx" + std::to_string(::getpid()) + ".abcdef", ".b.tif.vx1.abcdef",
                                           ".c.tif.abcdef", "d.tif.vx" + dead + ".abcdef",
                                           ".e.tif.vx" + dead + ".abcdef"};
    for (std::size_t i = 0; i < 4; ++i) fixtures::writeFile(tmp / kept[i], "x");
    fs::create_symlink(tmp / "target", tmp / kept[4]);
    fs::create_directory(tmp.path / (".f.tif.vx" + dead + ".abcdef"));
    fixtures::writeFile(tmp / (".g.vxq.vx" + dead + ".Zz9Zz9"), "a project's bytes");

    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(tmp.path)) before.push_back(entry.path().filename().string());
    ASSERT_EQ(
        std::count_if(before.begin(), before.end(), [&](const std::string& n) { return n.rfind(killed, 0) == 0; }), 1);

    ASSERT_TRUE(FileSystem::writeFileAtomically(tmp / "next.tif", Bytes{1}));
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(tmp.path)) after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    std::vector<std::string> expected = kept;
    expected.push_back(".f.tif.vx" + dead + ".abcdef");
    expected.push_back("next.tif");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

}  // namespace
