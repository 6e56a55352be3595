// The lines said while a photo is read or written name its file, on the
// thread that works on it, so that a batch's lines (several photos at once)
// can be told apart; other lines, and threads that name no photo, say what
// they always said.

#include "platform/Log.h"
#include "platform/LoggedPhoto.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vx;

namespace {

struct Said {
    LogLevel level;
    std::string line;
};
// Guards g_said while several threads log. linesOf reads without it, which holds only because the
// tests join their workers before they read.
std::mutex g_mutex;
std::vector<Said> g_said;
void collect(LogLevel level, const char* line) {
    std::lock_guard lock(g_mutex);
    g_said.push_back({level, line});
}

std::vector<std::string> linesOf(LogLevel level) {
    std::vector<std::string> lines;
    for (const Said& s : g_said)
        if (s.level == level) lines.push_back(s.line);
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_said.clear();
        // Set after the clearing, so no line can reach g_said through collect while it is being
        // emptied.
        setLogSink(collect);
    }
    void TearDown() override { setLogSink(nullptr); }
};

TEST_F(LogTest, ANoticeNamesThePhotoOfItsThreadAndOtherLinesStayAsTheyWere) {
    VX_LOG_NOTICE("The photo's EXIF block is left out: %s", "its first directory cannot be read");
    {
        const LoggedPhoto named("/photos/IMG_0001.JPG");
        VX_LOG_NOTICE("The photo's EXIF block is left out: %s", "its first directory cannot be read");
        // Shows what the prefix does to the text: a leading "The" turns lower-case behind the file
        // name, though "photo's" comes later in the sentence. "Something else" below keeps its
        // capital.
        VX_LOG_NOTICE("The extension of the photo's XMP packet (Extended XMP %s) is left out", "0123");
        VX_LOG_NOTICE("%s", "Something else");
        // The name is put before notices only: this info line and the warning below are expected
        // unchanged although a photo is named.
        VX_LOG_INFO("The photo's blocks are read one by one");
        VX_LOG_WARNING("The photo's warning");
        {
            // Names nest. Until this scope ends lines carry b.png, then the outer name is back, so
            // the same words are said again under IMG_0001.JPG.
            const LoggedPhoto inner("b.png");
            VX_LOG_NOTICE("The photo's IPTC record is damaged");
        }
        VX_LOG_NOTICE("The photo's IPTC record is damaged");
        // An empty name hides the outer one: the next notice is expected without any prefix.
        const LoggedPhoto none("");
        VX_LOG_NOTICE("The photo's XMP packet is left out");
    }
    VX_LOG_NOTICE("The photo's XMP packet (2.0 MB) is left out");

    const std::vector<std::string> expected = {
        "The photo's EXIF block is left out: its first directory cannot be read",
        "/photos/IMG_0001.JPG: the photo's EXIF block is left out: its first directory cannot be read",
        "/photos/IMG_0001.JPG: the extension of the photo's XMP packet (Extended XMP 0123) is left out",
        "/photos/IMG_0001.JPG: Something else",
        "b.png: the photo's IPTC record is damaged",
        "/photos/IMG_0001.JPG: the photo's IPTC record is damaged",
        "The photo's XMP packet is left out",
        "The photo's XMP packet (2.0 MB) is left out",
    };
    EXPECT_EQ(linesOf(LogLevel::Notice), expected);
    EXPECT_EQ(linesOf(LogLevel::Info), std::vector<std::string>{"The photo's blocks are read one by one"});
    EXPECT_EQ(linesOf(LogLevel::Warning), std::vector<std::string>{"The photo's warning"});
    EXPECT_TRUE(loggedPhotoName().empty());
}

// A notice is said once a photo: the same words of another photo are its own line.
TEST_F(LogTest, TheSameNoticeOfTwoPhotosIsSaidForEach) {
    // a.jpg comes round again after b.jpg, so six notices give two lines. What was said for a
    // photo is thus remembered after its LoggedPhoto is gone, not just compared with the line
    // before.
    for (const char* photo : {"a.jpg", "b.jpg", "a.jpg"}) {
        const LoggedPhoto named(photo);
        VX_LOG_NOTICE("The photo's maker's note (Canon, 12.3 KB) is left out of the result");
        VX_LOG_NOTICE("The photo's maker's note (Canon, 12.3 KB) is left out of the result");
    }
    const std::vector<std::string> expected = {
        "a.jpg: the photo's maker's note (Canon, 12.3 KB) is left out of the result",
        "b.jpg: the photo's maker's note (Canon, 12.3 KB) is left out of the result",
    };
    EXPECT_EQ(linesOf(LogLevel::Notice), expected);
}

// Photos worked on at once on several threads: every line names its own.
TEST_F(LogTest, EachThreadsLinesNameItsOwnPhoto) {
    constexpr int kThreads = 6, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const std::string photo = "photo-" + std::to_string(t) + ".jpg";
            const LoggedPhoto named(photo);
            for (int i = 0; i < kLines; ++i) {
                // The two numbers make each text different, so none is dropped as a repeat and 6 *
                // 200 = 1200 lines must arrive.
                VX_LOG_NOTICE("The photo's EXIF tag %d of thread %d cannot be read", i, t);
                std::this_thread::yield();
            }
        });
    // Joining comes first: it makes the workers' writes to g_said complete and visible to the
    // unlocked read below.
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = linesOf(LogLevel::Notice);
    ASSERT_EQ(lines.size(), std::size_t(kThreads * kLines));
    for (const std::string& line : lines) {
        const std::size_t of = line.rfind(" of thread ");
        ASSERT_NE(of, std::string::npos) << line;
        // " of thread " is 11 characters long, so the number starts at of + 11 and runs to the
        // next space: "... tag 17 of thread 3 cannot be read" gives "3", and the line must then
        // start with "photo-3.jpg: ".
        const std::string thread = line.substr(of + 11, line.find(' ', of + 11) - of - 11);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(line.rfind("photo-" + thread + ".jpg: the photo's EXIF tag ", 0), 0u) << line;
    }
}

}  // namespace
