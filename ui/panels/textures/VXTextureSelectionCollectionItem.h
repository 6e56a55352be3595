#pragma once
// An item of the unused texture collection: shows the named image of its
// represented object (an image name), or nothing without one.

#include <QLabel>

#include <optional>
#include <string>

namespace vx::ui {

class VXTextureSelectionCollectionItem : public QWidget {
public:
    explicit VXTextureSelectionCollectionItem(QWidget* parent = nullptr);

    QLabel* imageView() const { return imageView_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    const std::optional<std::string>& representedObject() const { return represented_; }
    void setRepresentedObject(std::optional<std::string> imageName);
    void validateImage();

private:
    QLabel* imageView_ = nullptr;
    bool selected_ = false;
    std::optional<std::string> represented_;
};

}  // namespace vx::ui
