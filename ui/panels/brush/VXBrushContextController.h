#pragma once
// The brush popover: size, opacity and softness on three sliders, fifteen
// brush presets in five columns by three rows, and two toggles that let pen
// pressure drive the opacity or the radius. Everything it changes goes to the
// brush bar, which keeps the active layer's mask in step. Its background is a
// drop view whose tongue is switched on when it opens from the bar's button.
//
// Presets: button i sits in row r = i / 5 (row 0 at the bottom holds the
// largest brushes) and column c = i % 5; it sets softness kColSoftness[c],
// size kRowSize[2 - r] and opacity 100 in columns 0..2, 50 in columns 3 and 4.
// A preset stays selected until another preset or the size or softness
// slider is used. The window places and removes the view.

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <vector>

class QWidget;

namespace vx::ui {

class VXAbstractButton;
class VXBrushControlController;
class VXButton;
class VXDropView;
class VXSlider;

class VXBrushContextController : public QObject {
public:
    static constexpr const char* kInterfaceName = "VXBrushContextController";
    // {minimum, maximum, default}
    static constexpr std::array<int, 3> kVXSizeValues = {10, 400, 250};
    static constexpr std::array<int, 3> kVXOpacityValues = {1, 100, 100};
    static constexpr std::array<int, 3> kVXSoftnessValues = {0, 100, 50};
    static constexpr std::array<int, 5> kColSoftness = {0, 25, 75, 0, 25};
    static constexpr std::array<int, 3> kRowSize = {75, 150, 270};
    static constexpr int kColumns = 5, kRows = 3;
    // The view's size as the interface file has it.
    static constexpr int kWidth = 260, kHeight = 300;

    struct Preset {
        int size, softness, opacity;
        bool operator==(const Preset&) const = default;
    };
    static Preset presetForButton(int index);
    // "br_preset_<11 - 5r + c>".
    static QString pictogramNameForButton(int index);

    VXBrushContextController();
    ~VXBrushContextController() override;

    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadView();

    VXBrushControlController* brushController() const { return brushController_; }
    void setBrushController(VXBrushControlController* controller) { brushController_ = controller; }

    VXSlider* sizeSlider() const { return sizeSlider_; }
    VXSlider* opacitySlider() const { return opacitySlider_; }
    VXSlider* softnessSlider() const { return softnessSlider_; }
    QWidget* buttonsView() const { return buttonsView_; }
    VXDropView* dropView() const { return dropView_; }
    const std::vector<VXButton*>& buttons() const { return buttons_; }
    VXButton* penOpacityButton() const { return penOpacityButton_; }
    VXButton* penRadiusButton() const { return penRadiusButton_; }

    // While any of the three sliders is being dragged.
    bool isAdjusting() const;

    // The sliders take the brush bar's size, opacity and softness.
    void validateSliderValues();
    void sliderChanged(VXSlider* slider);
    void buttonPushed(VXAbstractButton* button);
    void penAdjustOpacity(VXAbstractButton* button);
    void penAdjustRadius(VXAbstractButton* button);
    // A tongue at the top centre, or none; redraws the background.
    void setNeedShowsTongue(bool shows);
    // Releases every preset button but the given one (none: all).
    void deselectButtonExcept(VXAbstractButton* button);

private:
    QPointer<QWidget> view_;
    QPointer<VXBrushControlController> brushController_;
    VXSlider* sizeSlider_ = nullptr;
    VXSlider* opacitySlider_ = nullptr;
    VXSlider* softnessSlider_ = nullptr;
    QWidget* buttonsView_ = nullptr;
    VXDropView* dropView_ = nullptr;
    VXButton* penOpacityButton_ = nullptr;
    VXButton* penRadiusButton_ = nullptr;
    std::vector<VXButton*> buttons_;
};

}  // namespace vx::ui
