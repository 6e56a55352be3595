#pragma once
// A second texture chooser that nothing opens: a collection of named images
// under a segmented control of the three texture groups. Its content is never
// filled (validateCollectionContent does nothing); it is kept complete so the
// interface matches its declared shape.

#include <QWidget>

#include <functional>
#include <string>

namespace vx::ui {

class VXControl;
class VXSegmentedControl;

class VXTextureSelectionController : public QWidget {
public:
    explicit VXTextureSelectionController(QWidget* parent = nullptr);

    QWidget* collectionView() const { return collectionView_; }
    QWidget* segmentContainerView() const { return segmentContainerView_; }
    VXSegmentedControl* segmentedControl() const { return segmentedControl_; }

    void loadView();
    void segmentChanged(VXControl* sender);
    void validateCollectionContent(qint64 index);
    static void showFromView(QWidget* view, const std::string& initialTextureName,
                             std::function<void(const std::string&)> selectionCallback);

private:
    QWidget* collectionView_ = nullptr;
    QWidget* segmentContainerView_ = nullptr;
    VXSegmentedControl* segmentedControl_ = nullptr;
};

}  // namespace vx::ui
