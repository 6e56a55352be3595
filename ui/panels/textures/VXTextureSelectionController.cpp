/*
 * Lays out a 300 by 260 widget: a strip 34 high with a three-part segmented control, above a
 * content area 226 high. The constructor makes both containers before it calls loadView, which
 * uses the strip as parent and for centring. A segment change comes back through target and action
 * and is passed on as an index.
 */
#include "ui/panels/textures/VXTextureSelectionController.h"

#include "ui/toolkit/buttons/VXSegmentedControl.h"

#include <cmath>

namespace vx::ui {

VXTextureSelectionController::VXTextureSelectionController(QWidget* parent) : QWidget(parent) {
    resize(300, 260);
    segmentContainerView_ = new QWidget(this);
    segmentContainerView_->setGeometry(0, 0, 300, 34);
    collectionView_ = new QWidget(this);
    collectionView_->setGeometry(0, 34, 300, 226);
    loadView();
}

void VXTextureSelectionController::loadView() {
    segmentedControl_ = new VXSegmentedControl(
        {"dust_film_tab", "dust_film_tab_on", "dust_metal_tab", "dust_metal_tab_on", "dust_paper_tab", "dust_paper_tab_on"},
        QStringList{QString(), QString(), QString()}, segmentContainerView_);
    segmentedControl_->sizeToFit();
    const QSize box = segmentContainerView_->size(), size = segmentedControl_->size();
    // Centring must follow sizeToFit, since it uses the fitted size: a control 200 wide would
    // start at x = 50.
    segmentedControl_->move(int(std::lround((box.width() - size.width()) / 2.0)),
                            int(std::lround((box.height() - size.height()) / 2.0)));
    segmentedControl_->setTarget(this);
    segmentedControl_->setAction(VXSelector<VXControl>::of(&VXTextureSelectionController::segmentChanged));
    validateCollectionContent(0);
}

void VXTextureSelectionController::segmentChanged(VXControl*) {
    validateCollectionContent(segmentedControl_->selectedSegmentIndex());
}

void VXTextureSelectionController::validateCollectionContent(qint64) {}

void VXTextureSelectionController::showFromView(QWidget*, const std::string&, std::function<void(const std::string&)>) {}

}  // namespace vx::ui
