#pragma once
// The texture chooser's group segments: the VXButton children of the control
// (each carrying its group tag in the "tag" property), exactly one pushed.
// A click on a segment selects its tag and, when the tag changed, sends the
// control's action to its target.

#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXView.h"

#include <QPointer>

namespace vx::ui {

class VXAbstractButton;
class VXButton;

class VXDirtAndScratchesGroupSelectionControl : public VXView {
public:
    explicit VXDirtAndScratchesGroupSelectionControl(QWidget* parent = nullptr);

    // A segment with the given skin and tag, at the right of the last one.
    VXButton* addSegment(const std::string& image, const std::string& pushedImage, qint64 tag);
    std::vector<VXButton*> segments() const;

    void awakeFromNib() { initialize(); }
    void initialize();
    void onSegmentClick(VXAbstractButton* sender);
    void adjustSegmentsStates();
    qint64 selectedSegmentTag() const { return selectedSegmentTag_; }
    void setSelectedSegmentTag(qint64 tag);

    void setTarget(QObject* target) { target_ = target; }
    void setAction(VXSelector<VXDirtAndScratchesGroupSelectionControl> action) { action_ = std::move(action); }

    static qint64 tagOf(const QObject* button);

private:
    qint64 selectedSegmentTag_ = 0;
    QPointer<QObject> target_;
    VXSelector<VXDirtAndScratchesGroupSelectionControl> action_;
};

}  // namespace vx::ui
