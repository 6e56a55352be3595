#pragma once
// The texture chooser: the catalogue's "Paper", "Metal" and "Film" textures
// (group tags 0, 1, 2) as grids of 70-point thumbnail buttons, one group shown
// at a time, picked with the group segments. It can also load any image file
// as a custom texture (an outside file: checked by the image loader first; a
// file it refuses brings an alert and changes nothing) and reset the choice
// to the empty texture.
//
// The callback gets the chosen texture, the empty texture for reset, or null
// for close. Grid arithmetic is in model space (y up): gridGeometry and
// buttonFrame hold it. Thumbnails arrive from the thumbnail queue.

#include "ui/panels/textures/VXTexture.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QScrollArea;

namespace vx::ui {

class LocalEventMonitor;
class VXAbstractButton;
class VXButton;
class VXDirtAndScratchesGroupSelectionControl;
class VXImageButton;

class VXDirtAndScratchesTypeSelectionController : public QWidget {
public:
    static constexpr const char* kClassName = "VXDirtAndScratchesTypeSelectionController";
    static constexpr double kButtonSide = 70;
    // The interface file's sizes.
    static constexpr int kViewWidth = 360, kViewHeight = 300, kScrollHeight = 226;

    using Callback = std::function<void(const std::shared_ptr<VXTexture>&)>;
    using Groups = std::map<qint64, std::vector<std::shared_ptr<VXTexture>>>;

    struct GridGeometry {
        qint64 numberOfRows = 1;
        double space = 0;
        double containerHeight = 0;
    };
    // Buttons per line and spacing for a view `width` wide (at least one per
    // line), and the groups container's height for groups of these sizes.
    static GridGeometry gridGeometry(double width, double containerMinHeight, const std::vector<std::size_t>& groupSizes);
    // The model frame of button `index` in a group view `height` high.
    static QRectF buttonFrame(std::size_t index, qint64 numberOfRows, double space, double height);
    // "Paper 1" shows as the localized "Paper" and " 1"; other ids as a whole.
    static QString titleForTextureID(const std::string& textureID);

    explicit VXDirtAndScratchesTypeSelectionController(QWidget* parent = nullptr);
    ~VXDirtAndScratchesTypeSelectionController() override;

    void awakeFromNib();
    const Groups& groups();
    const std::map<qint64, QWidget*>& groupViews() const { return groupViews_; }
    const std::map<std::string, VXImageButton*>& textureIDToButtomMap() const { return textureIDToButtomMap_; }
    const std::shared_ptr<VXTexture>& selectedTexture() const { return selectedTexture_; }
    void setSelectedTexture(std::shared_ptr<VXTexture> texture);
    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    qint64 numberOfRows() const { return numberOfRows_; }
    double space() const { return space_; }
    double containerMinHeight() const;

    VXDirtAndScratchesGroupSelectionControl* groupSelectionControl() const { return groupSelectionControl_; }
    QWidget* groupsContainer() const { return groupsContainer_; }
    QScrollArea* scrollView() const { return scrollView_; }
    VXButton* loadCustomTexturesButton() const { return loadCustomTexturesButton_; }
    VXButton* closeButton() const { return closeButton_; }
    VXButton* resetButton() const { return resetButton_; }

    void adjustSize();
    void initGroups();
    QWidget* addViewForGroupWithID(qint64 groupID);
    void onChangeTexture(VXAbstractButton* sender);
    void onLoadCustomPreset(VXAbstractButton* sender = nullptr);
    void onReset(VXAbstractButton* sender = nullptr);
    void onClose(VXAbstractButton* sender = nullptr);
    void onGroupDidChange(VXDirtAndScratchesGroupSelectionControl* sender);
    void adjustGroupSelection();
    void adjustButtonsSelection();
    void updateGroups();

    void startEventsMonitoring();
    void stopEventsMonitoring();
    bool isMonitoringEvents() const { return bool(eventsMonitor_); }
    void dismiss();

private:
    bool groupsMade_ = false;
    Groups groups_;
    std::map<qint64, QWidget*> groupViews_;
    std::map<std::string, VXImageButton*> textureIDToButtomMap_;
    std::shared_ptr<VXTexture> selectedTexture_;
    Callback callback_;
    std::unique_ptr<LocalEventMonitor> eventsMonitor_;
    qint64 numberOfRows_ = 1;
    double space_ = 0;
    VXDirtAndScratchesGroupSelectionControl* groupSelectionControl_ = nullptr;
    QWidget* groupsContainer_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    VXButton* loadCustomTexturesButton_ = nullptr;
    VXButton* closeButton_ = nullptr;
    VXButton* resetButton_ = nullptr;
};

}  // namespace vx::ui
