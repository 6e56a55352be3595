/*
 * Gives a preset test its own folder, settings store and empty log, with helpers that write and
 * read files there. SetUp registers the engine classes, installs the in-memory store as the
 * standard one and sends log lines to a process-wide list, which captureLog fills and log() copies
 * under the same mutex. TearDown detaches sink and store before it removes the folder. The store,
 * the sink and the list are global, so such tests must not overlap within one process. A fatal
 * assertion in a writing helper ends only that helper, not the calling test.
 */
#pragma once
// Shared pieces of the preset model tests: a temporary folder per test, an
// in-memory settings store, parameters with given values, preset folders
// with a "PresetsInfo.plist", and captured log lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/VXEngineClasses.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace presettest {

namespace fs = std::filesystem;

inline std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
inline void captureLog(vx::LogLevel, const char* line) {
    // Lines may arrive from several threads. The text is copied into the list, so the pointer need
    // not outlast the call.
    std::lock_guard lock(logMutex());
    logLines().emplace_back(line);
}

inline std::shared_ptr<VXParameter> parameter(const std::string& identifier, float value, float defaultValue = 0) {
    auto p = VXParameter::parameterWithName("Amount", 0, 100, defaultValue, identifier);
    p->setValue(value);
    return p;
}

// {"TestGroup": {"TestEffect_Amount": value}}
inline VXPresetParameterMap values(float amount) {
    VXPresetParameterMap map;
    map["TestGroup"]["TestEffect_Amount"] = parameter("TestEffect_Amount", amount);
    return map;
}

inline vx::Bytes readBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return vx::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const vx::Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A saved preset file at folder/<file name>.vqp.
inline void writePreset(const fs::path& folder, const std::string& name, float amount) {
    fs::create_directories(folder);
    const fs::path path = folder / (VXPreset::fileNameFromName(name) + ".vqp");
    auto preset = VXPreset::initWithPath(path.string());
    ASSERT_TRUE(preset);
    preset->setParameters(values(amount));
    ASSERT_TRUE(preset->save());
}

inline void writePresetsInfo(const fs::path& folder, vx::Array entries) {
    fs::create_directories(folder);
    auto xml = vx::PropertyList::writeXml(vx::Value(vx::Dictionary{{"Presets", vx::Value(std::move(entries))}}));
    ASSERT_TRUE(xml);
    std::ofstream(folder / "PresetsInfo.plist") << *xml;
}

class PresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerEngineClasses();
        defaults_ = std::make_shared<vx::InMemoryUserDefaults>();
        vx::UserDefaults::setStandard(defaults_);
        char tmpl[] = "/tmp/quenara-presets-XXXXXX";
        // mkdtemp overwrites the six X's in place, which is why tmpl is a writable array and not a
        // pointer to a literal.
        root_ = mkdtemp(tmpl);
        {
            // The inner block frees the mutex before the sink is installed, since captureLog locks
            // the same non-recursive mutex.
            std::lock_guard lock(logMutex());
            logLines().clear();
        }
        vx::setLogSink(captureLog);
    }
    void TearDown() override {
        vx::setLogSink(nullptr);
        VXPreset::setOldFormatDeletionFolder({});
        vx::UserDefaults::setStandard(nullptr);
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    vx::Dictionary favorites() const { return defaults_->dictionaryForKey(kVXPresetFavoriteKey); }
    std::vector<std::string> log() const {
        std::lock_guard lock(logMutex());
        return logLines();
    }

    std::shared_ptr<vx::InMemoryUserDefaults> defaults_;
    fs::path root_;
};

}  // namespace presettest
