#pragma once
// One preset's row in the presets outline: name, description, the favourite
// star and, while its preset is the active one, the amount slider, the
// switch-to-adjust button, the highlighted picture and the corner label. The
// row follows the coordinator by itself (active preset, active layer and its
// opacity); choosing it in the outline calls activate().
//
// States: 0 normal, 1 pointer over, 2 active, 3 title being edited.
// Clicks on the row's background pass through to the outline (selection).

#include "ui/toolkit/VXCellView.h"

#include "platform/NotificationCenter.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QFontMetrics;
class QLineEdit;
class VXPreset;
class VXPresetManager;

namespace vx::ui {

class VXButton;
class VXSlider;
class VXAbstractButton;

class VXPresetCellView : public VXCellView {
public:
    static constexpr const char* kClassName = "VXPresetCellView";
    static constexpr double kCellHeight = 60;
    static constexpr double kExpandedHeight = 85;
    enum State : std::uint8_t { kNormal = 0, kMouseOver = 1, kActive = 2, kEditing = 3 };

    explicit VXPresetCellView(QWidget* parent = nullptr);
    ~VXPresetCellView() override;
    static std::unique_ptr<VXPresetCellView> makeCell();

    // The manager that names the background pictures; the shared one when unset.
    void setPresetManager(VXPresetManager* manager) { manager_ = manager; }

    void setPreset(const std::shared_ptr<VXPreset>& preset);
    // Whether the row shows this preset as setPreset() would show it now.
    bool showsPresetAsItIs(const VXPreset& preset) const;
    std::shared_ptr<VXPreset> preset() const;
    bool isRaw() const { return isRaw_; }
    void setIsRaw(bool raw) { isRaw_ = raw; }
    bool drawSepparator() const { return drawSepparator_; }
    void setDrawSepparator(bool draw) { drawSepparator_ = draw; }
    void setAdjustSwitchAction(VXSelector<VXCellView> action, QObject* target);
    void adjustPressed(VXAbstractButton* button);

    std::uint8_t state() const { return state_; }
    std::uint8_t previousState() const { return previousState_; }
    void setState(std::uint8_t state);
    void validateState();
    void activate();
    void sliderChanged(VXSlider* slider);
    void validateSlider();
    void starButtonPressed(VXAbstractButton* button);
    // The title editing of the cell, with the row's states around it.
    void setEditing(bool editing);
    void rename();
    void setShadowVisible(bool visible);

    QColor textColor() const override;
    QColor nameColor() const { return nameColor_; }
    QColor rowBackground() const { return background_; }
    QString backgroundPictureName() const { return pictureName_; }
    QString labelImageName() const { return labelName_; }

    VXButton* starButton() const { return star_; }
    VXSlider* slider() const { return slider_; }
    VXButton* adjustButton() const { return adjust_; }
    QLineEdit* descriptionField() const { return description_; }
    // The preset's whole description (the field may show it shortened).
    const QString& fullDescription() const { return fullDescription_; }
    // The text cut after the last whole word that fits the width, with an
    // ellipsis; the text itself when it fits (a single long word is cut where it must).
    static QString wordElidedText(const QString& text, const QFontMetrics& metrics, int width);
    bool isStarShown() const;
    bool isLabelShown() const { return labelShown_; }
    bool isSliderShown() const;
    bool isShadowShown() const { return shadowShown_; }

    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }

    void mouseEntered();
    void mouseExited();

protected:
    void drawRect(QPainter& painter) override;
    void layoutSubviews() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateStarPictogram();
    void syncEditingState();
    void descriptionDidEndEditing();
    // A built-in description is shortened at a word to the field's width;
    // the tooltip holds the whole text whenever the field cannot show it all.
    void showDescription();
    bool pointerInside() const;
    // The state the active preset and the pointer ask for.
    std::uint8_t wantedState() const;

    VXPresetManager* manager_ = nullptr;
    std::uint8_t state_ = kNormal;
    std::uint8_t previousState_ = kNormal;
    bool isRaw_ = false;
    bool drawSepparator_ = true;
    bool labelShown_ = false;
    bool shadowShown_ = false;
    QColor nameColor_;
    QColor background_;
    QString pictureName_;
    QString labelName_;
    QImage picture_;
    QImage label_;
    VXButton* star_ = nullptr;
    VXSlider* slider_ = nullptr;
    VXButton* adjust_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    QString fullDescription_;
    QPointer<QMenu> menu_;
    std::function<void()> adjustAction_;
    vx::ObserverToken presetObserver_, layerObserver_, opacityObserver_;
};

}  // namespace vx::ui
