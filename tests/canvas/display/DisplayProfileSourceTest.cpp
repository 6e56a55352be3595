/*
 * Checks how the display profile is chosen: a file named by the environment, else one named in the
 * user settings, else sRGB when there is nothing to ask. Each test writes a profile into a
 * temporary directory, names it in one of these places and looks at the origin, bytes and log
 * lines that current() yields. The environment and the standard user defaults are process-wide, so
 * the fixture resets both around each test.
 */
#include "canvas/DisplayTestSupport.h"
#include "platform/ColorSpace.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/UserDefaults.h"
#include "ui/canvas/display/DisplayProfileSource.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

using vx::ui::DisplayProfileSource;
using Origin = DisplayProfileSource::Origin;

namespace {

class DisplayProfileSourceTest : public ::testing::Test {
protected:
    // A variable set in the developer's shell would win over the setting and spoil the fallback
    // tests. The in-memory defaults keep the test's setting out of the user's real ones.
    void SetUp() override {
        ::unsetenv(DisplayProfileSource::kOverrideEnvironmentVariable);
        vx::UserDefaults::setStandard(std::make_shared<vx::InMemoryUserDefaults>());
    }
    void TearDown() override {
        ::unsetenv(DisplayProfileSource::kOverrideEnvironmentVariable);
        vx::UserDefaults::setStandard(nullptr);
    }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // when the path is returned. Empty bytes still create a file, of length zero.
    std::string write(const std::string& name, const vx::Bytes& bytes) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(DisplayProfileSourceTest, OverrideFileFromTheEnvironmentIsUsedAsItIs) {
    // setenv copies its value, so the path returned by write() need not outlive the call.
    const vx::Bytes profile = vx::test::testDisplayProfile();
    ::setenv(DisplayProfileSource::kOverrideEnvironmentVariable, write("display.icc", profile).c_str(), 1);
    vx::test::LogCapture log;
    const auto p = DisplayProfileSource::current();
    EXPECT_EQ(p.origin, Origin::Override);
    EXPECT_EQ(*p.bytes, profile);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DisplayProfileSourceTest, OverrideSettingIsUsedWhenTheEnvironmentNamesNone) {
    const vx::Bytes profile = vx::test::testDisplayProfile(2.4);
    vx::UserDefaults::standard()->setObjectForKey(write("setting.icc", profile), DisplayProfileSource::kOverrideSettingKey);
    const auto p = DisplayProfileSource::current();
    EXPECT_EQ(p.origin, Origin::Override);
    EXPECT_EQ(*p.bytes, profile);
}

// Without an override and without an X display (offscreen) the display is
// taken to be sRGB, quietly.
TEST_F(DisplayProfileSourceTest, NothingToAskGivesSRGBWithoutALogLine) {
    vx::test::LogCapture log;
    const auto p = DisplayProfileSource::current();
    EXPECT_EQ(p.origin, Origin::Fallback);
    EXPECT_EQ(*p.bytes, vx::ColorSpace::sRGB()->iccProfile());
    EXPECT_TRUE(log.lines().empty());
}

// A profile LittleCMS cannot read (or cannot convert to) gives sRGB and
// exactly one log line, whatever the library itself complains about.
TEST_F(DisplayProfileSourceTest, UnusableProfileGivesSRGBAndOneLogLine) {
    vx::Bytes truncated = vx::test::testDisplayProfile();
    truncated.resize(truncated.size() / 2);
    vx::Bytes badHeader = vx::test::testDisplayProfile();
    // One wrong byte is enough: the signature fills bytes 36 to 39 of an ICC header.
    badHeader[36] = 'x';  // the "acsp" signature
    // The grey profile is a valid one, but it has a single channel and cannot be the target of an
    // RGB conversion.
    const struct {
        const char* name;
        vx::Bytes bytes;
    } cases[] = {
        {"junk", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e'}},
        {"truncated", truncated},
        {"bad signature", badHeader},
        {"grey", vx::ColorSpace::greySRGB()->iccProfile()},
        {"empty file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv(DisplayProfileSource::kOverrideEnvironmentVariable, write("bad.icc", c.bytes).c_str(), 1);
        // A fresh capture for each case starts the count at zero. The cases all reuse the path
        // bad.icc, so current() has to read the file and report it anew on each call.
        vx::test::LogCapture log;
        const auto p = DisplayProfileSource::current();
        EXPECT_EQ(p.origin, Origin::Fallback);
        EXPECT_EQ(*p.bytes, vx::ColorSpace::sRGB()->iccProfile());
        // This has to be an ASSERT, since the next check reads the first line and would run past
        // an empty list.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("bad.icc"), std::string::npos) << log.lines()[0];
    }
    ::setenv(DisplayProfileSource::kOverrideEnvironmentVariable, (dir_.path().toStdString() + "/missing.icc").c_str(), 1);
    // A named file that does not exist counts as unusable and is logged, unlike having no override
    // at all, which stays quiet.
    vx::test::LogCapture log;
    EXPECT_EQ(DisplayProfileSource::current().origin, Origin::Fallback);
    EXPECT_EQ(log.lines().size(), 1u);
}
