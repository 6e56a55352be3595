#pragma once
// The frame chooser: a grid of 68-point tiles, one per frame (the built-in
// list: eleven frames and the no-frame tile), in a scroll view, with a cancel
// button. Pressing a tile answers the callback with its frame and marks it;
// cancel answers nothing. The grid is laid out in model space (y up):
// gridLayout holds the arithmetic, refillFramesView places the tiles.

#include "ui/panels/textures/VXFrame.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXImageButton;

class VXFramesSelectionViewController : public QWidget {
public:
    static constexpr const char* kClassName = "VXFramesSelectionViewController";
    static constexpr double kTile = 68;
    // The interface file's sizes: the view, and the frames view inside the scroll view.
    static constexpr int kViewWidth = 304, kViewHeight = 270;
    static constexpr int kScrollWidth = 300, kScrollHeight = 230;

    // The callback gets the chosen frame, or nothing for cancel.
    using Callback = std::function<void(const std::optional<VXFrame>&)>;

    struct GridLayout {
        int perLine = 0;
        double gap = 0, step = 0;
        int lines = 0;
        double height = 0;          // the frames view's height
        std::vector<QRectF> tiles;  // model frames, in list order
    };
    // The grid for a frames view `width` wide in a scroll view `scrollHeight`
    // high. Views narrower than two tiles get one column without a gap.
    static GridLayout gridLayout(double width, double scrollHeight, std::size_t count);

    explicit VXFramesSelectionViewController(QWidget* parent = nullptr);

    void prepareFrames();
    const std::vector<VXFrame>& frames() const { return frames_; }
    void setFrames(std::vector<VXFrame> frames);
    const VXFrame& selectedFrame() const { return selectedFrame_; }
    void setSelectedFrame(const VXFrame& frame);
    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    QWidget* framesView() const { return framesView_; }
    QScrollArea* scrollView() const { return scrollView_; }
    VXButton* cancelButton() const { return cancelButton_; }
    std::vector<VXImageButton*> frameButtons() const;

    void refillFramesView();
    void buttonPressed(VXAbstractButton* sender);
    void adjustButtonSelection();
    void cancelButtonPressed(VXAbstractButton* sender = nullptr);

private:
    std::vector<VXFrame> frames_;
    VXFrame selectedFrame_;
    Callback callback_;
    QWidget* framesView_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    VXButton* cancelButton_ = nullptr;
};

}  // namespace vx::ui
