#pragma once
// The header row of one effect group in the adjust outline: the title, the
// disclosure triangle (a click on the title area opens or closes the group),
// the enable check box and the reset button shown while the pointer is over
// the group. The header changes no model itself: it sends its left action
// (title click), right action (check box) and reset action to its target.

#include "platform/Observable.h"
#include "ui/toolkit/VXCellView.h"

#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <QColor>
#include <QImage>

#include <memory>
#include <vector>

class QLabel;

namespace vx::ui {

class VXAbstractButton;
class VXButton;
class VXOutlineDisclosureView;
class VXStretchImageView;

class VXOutlineHeaderView : public VXCellView {
public:
    static constexpr const char* kClassName = "VXOutlineHeaderView";
    static constexpr int kHeight = 30;

    static std::unique_ptr<VXOutlineHeaderView> makeCell();

    explicit VXOutlineHeaderView(QWidget* parent = nullptr);
    ~VXOutlineHeaderView() override;

    VXStretchImageView* imageView() const { return imageView_; }
    VXOutlineDisclosureView* disclosureView() const { return disclosureView_; }
    VXButton* stateButton() const { return stateButton_; }
    VXButton* resetButton() const { return resetButton_; }
    QLabel* titleLabel() const { return title_; }

    bool expanded() const;
    void setExpanded(bool expanded);
    virtual bool checked() const;
    void setChecked(bool checked);
    // The header's own enabled state is its check box's (hides the cell base's).
    bool enabled() const;
    void setEnabled(bool enabled);
    bool showsRightItem() const;
    void setShowsRightItem(bool shows);
    bool isResetButtonShouldBeHidden() const { return resetButtonShouldBeHidden_; }
    void setResetButtonShouldBeHidden(bool hidden);
    void setResetButtonHidden(bool hidden);
    const VXSelector<VXCellView>& resetAction() const { return resetAction_; }
    void setResetAction(VXSelector<VXCellView> action) { resetAction_ = std::move(action); }

    void setTitle(const QString& title);
    QString title() const;
    // The group shown, or null (which drops the observations of the old one).
    void setItem(std::shared_ptr<vx::Observable> item) override;

    static QColor textColourDefault() { return QColor::fromRgbF(194 / 255.0f, 194 / 255.0f, 194 / 255.0f); }
    static QColor textColourInactive() { return QColor::fromRgbF(90 / 255.0f, 90 / 255.0f, 90 / 255.0f); }
    static QColor textColourMouseOver() { return QColor(Qt::white); }
    virtual QColor textColorGroupHasChanges() const { return QColor::fromRgbF(1.0f, 197 / 255.0f, 73 / 255.0f); }
    virtual QColor textColorGroupHasChangesMouseOver() const { return textColorGroupHasChanges(); }
    QColor textColor() const override;
    void updateTextColor();
    QColor titleColor() const;

    void stateChanged(VXAbstractButton* sender);
    void onReset(VXAbstractButton* sender);
    // Whether the pointer counts as inside (tests set it; the header keeps it from enter and leave).
    void setMouseInside(bool inside);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void layoutHeader();

    QLabel* title_ = nullptr;

private:
    VXStretchImageView* imageView_ = nullptr;
    VXOutlineDisclosureView* disclosureView_ = nullptr;
    VXButton* stateButton_ = nullptr;
    VXButton* resetButton_ = nullptr;
    bool resetButtonShouldBeHidden_ = false;
    bool mouseInside_ = false;
    VXSelector<VXCellView> resetAction_;
    std::vector<vx::ObservationToken> valueTokens_;
};

}  // namespace vx::ui
