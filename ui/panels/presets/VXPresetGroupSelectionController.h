#pragma once
// Popover content choosing a preset group by its picture: one button per
// group image, in rows of four from the top left, every cell the size of the
// last image plus a 1-point frame (clear, or the accent colour while
// pushed). A button press closes the popover and reports the button's index;
// the close button reports the pushed index (or kNotFound) and closes.

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace vx::ui {

class VXAbstractButton;
class VXButton;

class VXPresetGroupSelectionController : public QWidget {
public:
    static constexpr std::int64_t kNotFound = INT64_MAX;
    static constexpr double kSpacing = 5;
    static constexpr int kColumns = 4;
    using Callback = std::function<void(std::int64_t index, bool)>;

    static std::unique_ptr<VXPresetGroupSelectionController> presetGroupSelectionControllerWithCallback(Callback callback);
    explicit VXPresetGroupSelectionController(Callback callback, QWidget* parent = nullptr);

    const std::vector<QImage>& images() const { return images_; }
    void setImages(std::vector<QImage> images);
    QWidget* groupsView() const { return groupsView_; }
    void setGroupsView(QWidget* view) { groupsView_ = view; }
    const std::vector<VXButton*>& groupButtons() const { return buttons_; }
    std::int64_t selectedIndex() const;
    void setSelectedIndex(std::int64_t index);

    void fillGroupsView();
    void buttonPressed(VXAbstractButton* sender);
    void closeButtonPressed(VXAbstractButton* sender = nullptr);
    void dismiss();
    // Tests see the order of dismissal and callback through this hook; the
    // popover manager's dismissal by default.
    void setDismissHandler(std::function<void()> handler) { dismissHandler_ = std::move(handler); }

    // The frame of button i among count in y-up model space.
    static QRectF cellFrame(int index, int count, QSizeF lastImage);
    static QImage imageWithImage(const QImage& image, const QColor& background);
    static QImage normalStateImageWithImage(const QImage& image);
    static QImage pushedStateImageWithImage(const QImage& image);

private:
    Callback callback_;
    std::vector<QImage> images_;
    QWidget* groupsView_ = nullptr;
    std::vector<VXButton*> buttons_;
    std::function<void()> dismissHandler_;
};

}  // namespace vx::ui
