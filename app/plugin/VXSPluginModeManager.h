#pragma once
// The values of a plug-in session, read from the launch arguments in the
// "-Key value" form a host passes:
//   flags  -VXPluginMode, -VXPhotoshopPluginOwner (owner 0 unless -VXPluginOwner says otherwise)
//   values -VXPluginOwner N, -VXImagePath P, -VXSavePath P, -VXPresetName N,
//          -VXPresetID ID, -VXHideWindow YES, -VXProcessAutomatically YES,
//          -VXExtrasResPath P, -VXOriginalImageName N, -VXSmartPresetData P
//   -VXExportPresetsPath P selects the installer mode (no window at all).
// Outside a session every value is empty or false. The paths come from the
// host that started us; they are only ever read or written as files, never
// handed to a shell.

#include "platform/Error.h"
#include "platform/Value.h"

#include <optional>
#include <string>
#include <vector>

class VXSPluginModeManager {
public:
    static VXSPluginModeManager& sharedManager();
    // The process's arguments (without the program name); main() sets them once.
    void setArguments(std::vector<std::string> arguments);
    static VXSPluginModeManager fromArguments(std::vector<std::string> arguments);

    const std::optional<std::string>& exportPresetsPath() const { return exportPresetsPath_; }
    bool isPluginMode() const { return pluginMode_; }
    int pluginOwner() const { return pluginOwner_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    const std::optional<std::string>& imagePath() const { return imagePath_; }
    const std::optional<std::string>& savePath() const { return savePath_; }
    const std::optional<std::string>& presetName() const { return presetName_; }
    const std::optional<std::string>& presetID() const { return presetID_; }
    bool isHideWindow() const { return hideWindow_; }
    bool isProcessAutomatically() const { return processAutomatically_; }
    const std::optional<std::string>& lightroomExtrasResPath() const { return extrasResPath_; }
    const std::optional<std::string>& originalImageName() const { return originalImageName_; }
    // The host's stored edit, read from the -VXSmartPresetData file (null when none).
    std::optional<vx::Bytes> smartPressetData() const;
    // Writes the edit back to the -VXSmartPresetData file, atomically.
    vx::Status storeSmartPressetData(const vx::Bytes& data) const;

    // The arguments that belong to the session (every "-VX..." key and its
    // value); what is left is ours (files to open, --options).
    static std::vector<std::string> remainingArguments(const std::vector<std::string>& arguments);

private:
    std::vector<std::string> arguments_;
    std::optional<std::string> exportPresetsPath_;
    bool pluginMode_ = false;
    int pluginOwner_ = 0;
    std::optional<std::string> imagePath_;
    std::optional<std::string> savePath_;
    std::optional<std::string> presetName_;
    std::optional<std::string> presetID_;
    bool hideWindow_ = false;
    bool processAutomatically_ = false;
    std::optional<std::string> extrasResPath_;
    std::optional<std::string> originalImageName_;
    std::optional<std::string> smartPresetDataPath_;
};
