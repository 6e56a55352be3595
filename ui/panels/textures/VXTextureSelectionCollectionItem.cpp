/*
 * Shows one named skin image in a label that fills a 70 by 70 widget. Both setters store their
 * value first and then call validateImage, which redraws from the stored name.
 */
#include "ui/panels/textures/VXTextureSelectionCollectionItem.h"

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QPixmap>

namespace vx::ui {

VXTextureSelectionCollectionItem::VXTextureSelectionCollectionItem(QWidget* parent) : QWidget(parent) {
    resize(70, 70);
    imageView_ = new QLabel(this);
    // Set once with no layout, so the label keeps this size if the item is resized.
    imageView_->setGeometry(rect());
}

void VXTextureSelectionCollectionItem::setSelected(bool selected) {
    selected_ = selected;
    validateImage();
}

void VXTextureSelectionCollectionItem::setRepresentedObject(std::optional<std::string> imageName) {
    represented_ = std::move(imageName);
    validateImage();
}

void VXTextureSelectionCollectionItem::validateImage() {
    if (!represented_) {
        imageView_->setPixmap(QPixmap());
        return;
    }
    imageView_->setPixmap(QPixmap::fromImage(SkinProvider::shared()->image(*represented_, devicePixelRatioF())));
}

}  // namespace vx::ui
