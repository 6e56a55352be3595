#pragma once
// The batch window's settings panel: automatic noise reduction, or a named
// preset from the pop-up ("None" for the defaults of a new layer). Its
// settings are the dictionary every image of the batch is processed with:
//   "autoNoiseReduction" (bool, NO when absent),
//   "noiseReductionPresetName" (string, "" = none).
// The two halves of the switch correspond to the skins
// batch_switch_round_left/center/right (automatic) and
// batch_switch_left/center/round_right (preset), "_on" while pushed.

#include "platform/Value.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

class VXBatchSettingsController : public QWidget {
public:
    explicit VXBatchSettingsController(QWidget* parent = nullptr);

    vx::Dictionary batchSettings() const { return settings_; }
    // Replaces the whole dictionary, shows it and tells the listener.
    void setBatchSettings(const vx::Dictionary& settings);
    void setSettingsDidChange(std::function<void()> listener) { didChange_ = std::move(listener); }

    // "" followed by every distinct preset name, built-in groups first.
    const std::vector<std::string>& presetsNames() const { return presetsNames_; }
    void setupPresets();
    // For tests and the gallery: the names as setupPresets would make them.
    void setPresetsNames(std::vector<std::string> names);
    void updateNoiseReductionPopup();
    void adjustUI();

    // The switch (either half was clicked) and the pop-up.
    void noiseReductionTypeChanged(QPushButton* sender);
    void noiseReductionPresetChanged();

    QPushButton* noiseReductionButtonAuto() const { return auto_; }
    QPushButton* noiseReductionButtonManual() const { return manual_; }
    QComboBox* noiseReductionPresetPopup() const { return popup_; }
    QLabel* noisePresetLabel() const { return label_; }

private:
    void settingsDidChange();

    vx::Dictionary settings_;
    std::vector<std::string> presetsNames_;
    std::function<void()> didChange_;
    QPushButton* auto_ = nullptr;
    QPushButton* manual_ = nullptr;
    QComboBox* popup_ = nullptr;
    QLabel* label_ = nullptr;
    bool adjusting_ = false;
};
