/*
 * Keeps one dictionary of noise-reduction settings and a small row of widgets in step. A click on
 * the switch or a choice in the pop-up writes its key into the dictionary and then calls the
 * listener. Setting the dictionary from code goes the other way, through adjustUI, and ends in the
 * same call. The rows of the pop-up and presetsNames_ share one order, so a row number serves as
 * an index into the names.
 */
#include "app/batch/VXBatchSettingsController.h"

#include "app/batch/BatchCommand.h"
#include "app/batch/VXBatchImageProcessor.h"
#include "app/window/VXShellStyle.h"
#include "platform/qt/QtLocalization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

VXBatchSettingsController::VXBatchSettingsController(QWidget* parent) : QWidget(parent) {
    setObjectName("VXBatchSettingsController");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(vx::localized("Noise Reduction"), this);
    column->addWidget(title);

    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    auto_ = new QPushButton(vx::localized("Automatic"), this);
    auto_->setObjectName("noiseReductionButtonAuto");
    manual_ = new QPushButton(vx::localized("Preset"), this);
    manual_->setObjectName("noiseReductionButtonManual");
    VXShellStyle::makeSwitchButton(auto_, true);
    VXShellStyle::makeSwitchButton(manual_, false);
    connect(auto_, &QPushButton::clicked, this, [this] { noiseReductionTypeChanged(auto_); });
    connect(manual_, &QPushButton::clicked, this, [this] { noiseReductionTypeChanged(manual_); });
    switchRow->addWidget(auto_);
    switchRow->addWidget(manual_);
    switchRow->addStretch(1);
    column->addLayout(switchRow);

    auto* presetRow = new QHBoxLayout;
    label_ = new QLabel(vx::localized("Preset:"), this);
    label_->setObjectName("noisePresetLabel");
    popup_ = new QComboBox(this);
    popup_->setObjectName("noiseReductionPresetPopup");
    popup_->setMinimumWidth(200);
    // activated is emitted for a choice the user makes, so a setCurrentIndex from code does not
    // come back through here.
    connect(popup_, &QComboBox::activated, this, [this] { noiseReductionPresetChanged(); });
    presetRow->addWidget(label_);
    presetRow->addWidget(popup_, 1);
    column->addLayout(presetRow);

    // The order matters: the pop-up is filled from the names, and setBatchSettings then selects a
    // row in it. No listener can be set yet, so nobody is told.
    setupPresets();
    updateNoiseReductionPopup();
    setBatchSettings({});
}

void VXBatchSettingsController::setBatchSettings(const vx::Dictionary& settings) {
    settings_ = settings;
    adjustUI();
    settingsDidChange();
}

void VXBatchSettingsController::settingsDidChange() {
    if (didChange_) didChange_();
}

void VXBatchSettingsController::setupPresets() {
    // The empty name takes row 0, which is also the row adjustUI falls back to. Names A, B, A give
    // "", A, B.
    presetsNames_ = {std::string()};
    for (auto& name : BatchCommand::presetNames())
        if (std::find(presetsNames_.begin(), presetsNames_.end(), name) == presetsNames_.end())
            presetsNames_.push_back(name);
}

void VXBatchSettingsController::setPresetsNames(std::vector<std::string> names) {
    presetsNames_ = std::move(names);
    updateNoiseReductionPopup();
    adjustUI();
}

void VXBatchSettingsController::updateNoiseReductionPopup() {
    adjusting_ = true;
    popup_->clear();
    for (const auto& name : presetsNames_)
        popup_->addItem(name.empty() ? vx::localized("None") : vx::localized(name.c_str()));
    adjusting_ = false;
}

void VXBatchSettingsController::adjustUI() {
    const bool automatic = VXBatchImageProcessor::isAutomaticForSettings(settings_);
    auto_->setChecked(automatic);
    manual_->setChecked(!automatic);
    popup_->setHidden(automatic);
    label_->setHidden(automatic);
    if (presetsNames_.empty()) return;
    const vx::Value* name = settings_.find(kVXBatchSettingsNoiseReductionPresetName);
    const std::string wanted = name && name->string() ? *name->string() : std::string();
    auto found = std::find(presetsNames_.begin(), presetsNames_.end(), wanted);
    adjusting_ = true;
    // A preset that is not in the list shows as row 0, but settings_ keeps its name until the user
    // picks another.
    popup_->setCurrentIndex(found == presetsNames_.end() ? 0 : int(found - presetsNames_.begin()));
    adjusting_ = false;
}

void VXBatchSettingsController::noiseReductionTypeChanged(QPushButton* sender) {
    // A checkable half has already toggled itself; the other follows.
    QPushButton* other = sender == auto_ ? manual_ : auto_;
    other->setChecked(!sender->isChecked());
    // Read after both halves are settled, so it holds whichever half was clicked. The preset name
    // stays in the dictionary and is shown again when the switch goes back.
    settings_.set(kVXBatchSettingsPathAutoNoiseReduction, vx::Value(auto_->isChecked()));
    adjustUI();
    settingsDidChange();
}

void VXBatchSettingsController::noiseReductionPresetChanged() {
    if (adjusting_) return;
    const int index = popup_->currentIndex();
    if (index < 0 || std::size_t(index) >= presetsNames_.size()) return;
    settings_.set(kVXBatchSettingsNoiseReductionPresetName, vx::Value(presetsNames_[std::size_t(index)]));
    settingsDidChange();
}
