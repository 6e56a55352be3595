/*
 * Builds the chooser's widgets in code, fills one grid view per texture group and reports choices
 * through callback_. The constructor ends in awakeFromNib, which measures the grid, makes the
 * group views and then syncs segments and buttons with the selection. A clicked thumbnail goes to
 * the callback first and becomes selectedTexture_ afterwards; load, reset and close only call the
 * callback. The segments decide which group view is visible, while a change of the selected
 * texture moves the segments to its group. While event monitoring runs, a press outside the view
 * closes and detaches the chooser.
 */
#include "ui/panels/textures/VXDirtAndScratchesTypeSelectionController.h"

#include "platform/qt/QtLocalization.h"
#include "ui/panels/textures/VXDirtAndScratchesGroupSelectionControl.h"
#include "ui/panels/textures/VXImageButton.h"
#include "ui/panels/textures/VXTexturesManager.h"
#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vx::ui {

namespace {

// The index is the group tag, so the order must match the tags given to the segments in the
// constructor. The strings are also the catalogue's keys.
const char* const kGroupNames[] = {"Paper", "Metal", "Film"};

}  // namespace

// numberOfRows counts the buttons on one line. The side margins take 62 (31 each), and a button
// needs 70 plus at least 1 of spacing. For a width of 360, 298 / 71 gives 4 per line and space =
// 298 / 4 - 70 = 4.5. A group of 13 then needs 4 lines of 74.5, so the container is 298 high; a
// group of 10 needs 223.5, and a minimum of 226 wins. The tallest group sets the height for all.
VXDirtAndScratchesTypeSelectionController::GridGeometry VXDirtAndScratchesTypeSelectionController::gridGeometry(
    double width, double containerMinHeight, const std::vector<std::size_t>& groupSizes) {
    GridGeometry g;
    // Views narrower than one button still get one per line.
    g.numberOfRows = std::max<qint64>(1, qint64((width - 62) / 71));
    g.space = (width - 62) / double(g.numberOfRows) - 70;
    g.containerHeight = containerMinHeight;
    for (std::size_t size : groupSizes) {
        const double lines = std::ceil(double(size) / double(g.numberOfRows));
        g.containerHeight = std::max(g.containerHeight, (g.space + 70) * lines);
    }
    return g;
}

QRectF VXDirtAndScratchesTypeSelectionController::buttonFrame(std::size_t index, qint64 numberOfRows, double space,
                                                              double height) {
    const auto c = double(qint64(index) % numberOfRows), l = double(qint64(index) / numberOfRows);
    return QRectF(std::floor((space + 70) * c + 31 + space * 0.5),
                  std::floor(height - (space + 70) * l - space * 0.5 - 70), kButtonSide, kButtonSide);
}

// Only an id of exactly two space-separated parts is split, so that one translation of the group
// word serves all its numbers. An id with no space or with several is looked up whole.
QString VXDirtAndScratchesTypeSelectionController::titleForTextureID(const std::string& textureID) {
    const QString id = QString::fromStdString(textureID);
    const QStringList parts = id.split(' ');
    if (parts.size() == 2) return QString("%1 %2").arg(vx::localized(parts[0]), parts[1]);
    return vx::localized(id);
}

VXDirtAndScratchesTypeSelectionController::VXDirtAndScratchesTypeSelectionController(QWidget* parent)
    : QWidget(parent) {
    // The interface file: segments and close at the top, the scrolled groups,
    // then load and reset at the bottom.
    resize(kViewWidth, kViewHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(38, 38, 38));
    setPalette(pal);

    groupSelectionControl_ = new VXDirtAndScratchesGroupSelectionControl(this);
    groupSelectionControl_->addSegment("dust_paper_tab", "dust_paper_tab_on", 0);
    groupSelectionControl_->addSegment("dust_metal_tab", "dust_metal_tab_on", 1);
    groupSelectionControl_->addSegment("dust_film_tab", "dust_film_tab_on", 2);
    groupSelectionControl_->setGeometry(31, 8, 3 * 53, 22);
    groupSelectionControl_->setTarget(this);
    groupSelectionControl_->setAction(
        VXSelector<VXDirtAndScratchesGroupSelectionControl>::of(&VXDirtAndScratchesTypeSelectionController::onGroupDidChange));
    // Has to follow addSegment, since it wires only the segments that exist by then. It selects
    // the first segment without sending the action, so onGroupDidChange does not run before the
    // group views are made.
    groupSelectionControl_->awakeFromNib();

    auto makeButton = [this](const char* key, QRect geometry, void (VXDirtAndScratchesTypeSelectionController::*action)(VXAbstractButton*)) {
        auto* b = new VXButton(this);
        b->setThreePartNames("button_default", "button_default_on");
        b->setTitle(vx::localized(key, key));
        b->setGeometry(geometry);
        b->setTarget(this);
        b->setAction(VXSelector<VXAbstractButton>::of(action));
        return b;
    };
    closeButton_ = makeButton("Close", QRect(kViewWidth - 31 - 70, 8, 70, 22),
                              &VXDirtAndScratchesTypeSelectionController::onClose);

    scrollView_ = new QScrollArea(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The container keeps the height adjustSize gives it; resizing it to the viewport would leave
    // nothing to scroll.
    scrollView_->setWidgetResizable(false);
    scrollView_->setGeometry(0, 38, kViewWidth, kScrollHeight);
    scrollView_->viewport()->setAutoFillBackground(false);
    groupsContainer_ = new QWidget;
    groupsContainer_->resize(kViewWidth, kScrollHeight);
    // The scroll area takes ownership of the container, which was made without a parent.
    scrollView_->setWidget(groupsContainer_);

    loadCustomTexturesButton_ = makeButton("Load Custom Texture", QRect(31, kViewHeight - 32, 170, 22),
                                           &VXDirtAndScratchesTypeSelectionController::onLoadCustomPreset);
    resetButton_ = makeButton("Reset", QRect(kViewWidth - 31 - 70, kViewHeight - 32, 70, 22),
                              &VXDirtAndScratchesTypeSelectionController::onReset);
    // Comes last because it uses the segments, the scroll view, the container and the load button.
    awakeFromNib();
}

// Defined here because the header only forward-declares LocalEventMonitor, and deleting it through
// the unique_ptr needs the complete type.
VXDirtAndScratchesTypeSelectionController::~VXDirtAndScratchesTypeSelectionController() { stopEventsMonitoring(); }

double VXDirtAndScratchesTypeSelectionController::containerMinHeight() const {
    return scrollView_ ? scrollView_->height() : 0;
}

// The order matters: adjustSize sets numberOfRows_, space_ and the container's height, which
// initGroups uses to place the buttons, and the selection steps need the views and the button map
// that initGroups fills.
void VXDirtAndScratchesTypeSelectionController::awakeFromNib() {
    adjustSize();
    initGroups();
    adjustGroupSelection();
    adjustButtonsSelection();
    loadCustomTexturesButton_->setTitle(vx::localized("Load Custom Texture", "Load Custom Texture"));
    loadCustomTexturesButton_->setFontSize(13);
    loadCustomTexturesButton_->setThreePartNames("button_default", "button_default_on");
}

// The lists are copied from the catalogue on first use and kept, so later catalogue changes do not
// show here. A group the catalogue lacks becomes an empty list; tags 0 to 2 are thus present in
// the map.
const VXDirtAndScratchesTypeSelectionController::Groups& VXDirtAndScratchesTypeSelectionController::groups() {
    if (!groupsMade_) {
        groupsMade_ = true;
        const auto& catalogue = VXTexturesManager::defaultManager().textures();
        for (qint64 tag = 0; tag < 3; ++tag) {
            auto it = catalogue.find(kGroupNames[tag]);
            groups_[tag] = it == catalogue.end() ? std::vector<std::shared_ptr<VXTexture>>{} : it->second;
        }
    }
    return groups_;
}

void VXDirtAndScratchesTypeSelectionController::adjustSize() {
    std::vector<std::size_t> sizes;
    for (const auto& [tag, list] : groups()) sizes.push_back(list.size());
    const GridGeometry g = gridGeometry(width(), containerMinHeight(), sizes);
    numberOfRows_ = g.numberOfRows;
    space_ = g.space;
    groupsContainer_->resize(groupsContainer_->width(), int(std::ceil(g.containerHeight)));
}

void VXDirtAndScratchesTypeSelectionController::initGroups() {
    for (const auto& [tag, list] : groups()) groupViews_[tag] = addViewForGroupWithID(tag);
}

// groupID must be a key of groups(), as at() throws otherwise. The view starts hidden;
// adjustGroupSelection shows the one that is wanted.
QWidget* VXDirtAndScratchesTypeSelectionController::addViewForGroupWithID(qint64 groupID) {
    auto* view = new QWidget(groupsContainer_);
    view->setGeometry(groupsContainer_->rect());
    const double H = view->height();
    const auto& list = groups().at(groupID);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& texture = list[i];
        auto* b = new VXImageButton(view);
        b->setModelFrame(buttonFrame(i, numberOfRows_, space_, H));
        b->setBehavior(VXAbstractButton::Momentary);
        b->setRepresentedObject(texture);
        b->setTarget(this);
        b->setAction(VXSelector<VXAbstractButton>::of(&VXDirtAndScratchesTypeSelectionController::onChangeTexture));
        // Selection finds buttons by id, so ids should be unique across the groups: a repeated id
        // leaves only the later button in the map. Textures without an id share the empty key.
        textureIDToButtomMap_[texture->textureID().value_or(std::string())] = b;
        // A thumbnail may arrive after the button is gone; the guard is then null and the image is
        // dropped.
        QPointer<VXImageButton> guard(b);
        texture->squareThumbnailWithSide(kButtonSide, false, [guard](const QImage& image) {
            if (guard) guard->setImage(image);
        });
        texture->squareThumbnailWithSide(kButtonSide, true, [guard](const QImage& image) {
            if (guard) guard->setAlternateImage(image);
        });
    }
    view->hide();
    return view;
}

// Textures are compared by id, not by object, so another object with the current id is not taken
// over. The callback is not called from here.
void VXDirtAndScratchesTypeSelectionController::setSelectedTexture(std::shared_ptr<VXTexture> texture) {
    const auto currentID = selectedTexture_ ? selectedTexture_->textureID() : std::nullopt;
    const auto newID = texture ? texture->textureID() : std::nullopt;
    // Only an equal id keeps the current object (so a missing id always counts as different).
    if (currentID && newID && *currentID == *newID) return;
    selectedTexture_ = std::move(texture);
    adjustButtonsSelection();
    updateGroups();
}

void VXDirtAndScratchesTypeSelectionController::onChangeTexture(VXAbstractButton* sender) {
    auto* button = dynamic_cast<VXImageButton*>(sender);
    // The pointer form of any_cast gives null for a button holding another type, where the
    // reference form would throw.
    const auto* texture = button ? std::any_cast<std::shared_ptr<VXTexture>>(&button->representedObject()) : nullptr;
    if (texture && *texture && callback_) {
        // The local copy keeps the texture alive through the callback. The controller itself must
        // also outlive that call, as its members are used afterwards.
        const auto chosen = *texture;
        callback_(chosen);
        selectedTexture_ = chosen;
    }
    adjustButtonsSelection();
}

// Closes the chooser before the file dialog opens, so the callback first gets null and, if a file
// is picked and accepted, is called again with the new texture. Cancelling or a refused file
// leaves it at the first call.
void VXDirtAndScratchesTypeSelectionController::onLoadCustomPreset(VXAbstractButton*) {
    onClose();
    auto& dialogs = VXDialogService::shared();
    const auto path = dialogs.runOpenPanel(std::string(), VXTexturesManager::imageFileTypes());
    if (!path) return;
    // An outside file: the image loader decides, within its limits, before anything changes.
    const vx::Status status = VXTexture::validateTextureFile(*path);
    if (!status) {
        VXDialogService::Alert alert;
        alert.messageText = vx::localized("The texture cannot be loaded").toStdString();
        alert.informativeText = status.error().localizedDescription();
        alert.critical = true;
        dialogs.runModalAlert(alert);
        return;
    }
    auto texture = VXTexture::textureWithPath(*path);
    if (callback_) callback_(texture);
}

void VXDirtAndScratchesTypeSelectionController::onReset(VXAbstractButton*) {
    if (callback_) callback_(VXTexture::emptyTexture());
}

void VXDirtAndScratchesTypeSelectionController::onClose(VXAbstractButton*) {
    if (callback_) callback_(nullptr);
}

void VXDirtAndScratchesTypeSelectionController::onGroupDidChange(VXDirtAndScratchesGroupSelectionControl*) {
    adjustGroupSelection();
}

// Hides the views before showing one, so two groups are never visible together. A tag without a
// view leaves them all hidden.
void VXDirtAndScratchesTypeSelectionController::adjustGroupSelection() {
    for (const auto& [tag, view] : groupViews_) view->hide();
    auto it = groupViews_.find(groupSelectionControl_->selectedSegmentTag());
    if (it != groupViews_.end()) it->second->show();
}

// Pushes the button whose id matches the selection, if any. A custom texture that has no button
// leaves them all up.
void VXDirtAndScratchesTypeSelectionController::adjustButtonsSelection() {
    for (const auto& [id, button] : textureIDToButtomMap_) button->setPushed(false);
    if (selectedTexture_ && selectedTexture_->textureID()) {
        auto it = textureIDToButtomMap_.find(*selectedTexture_->textureID());
        if (it != textureIDToButtomMap_.end()) it->second->setPushed(true);
    }
    updateGroups();
}

// Finds the first group, in tag order, that holds the selected id. When no group has it, the
// segments go back to tag 0.
void VXDirtAndScratchesTypeSelectionController::updateGroups() {
    qint64 found = 0;
    const auto id = selectedTexture_ ? selectedTexture_->textureID() : std::nullopt;
    for (const auto& [tag, list] : groups()) {
        const bool has = std::any_of(list.begin(), list.end(), [&](const auto& t) { return t->textureID() == id; });
        if (has) {
            found = tag;
            break;
        }
    }
    // Setting the tag from code sends no action, so the visible group is updated by the explicit
    // call that follows.
    groupSelectionControl_->setSelectedSegmentTag(found);
    adjustGroupSelection();
}

void VXDirtAndScratchesTypeSelectionController::startEventsMonitoring() {
    // A second call keeps the running monitor.
    if (eventsMonitor_) return;
    QPointer<VXDirtAndScratchesTypeSelectionController> self(this);
    eventsMonitor_ = std::make_unique<LocalEventMonitor>(
        LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown), [self](QObject*, QEvent* event) {
            if (!self || !self->window()->isActiveWindow()) return true;
            // The cast relies on the mask, which asks for left mouse presses only.
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The press may have landed on another widget, so its global position is mapped into
            // this view before testing. Outside the view, the callback gets null as for the close
            // button, and then the chooser is dismissed.
            const QPoint local = self->mapFromGlobal(mouse->globalPosition().toPoint());
            if (self->rect().contains(local)) return true;
            if (self->callback_) self->callback_(nullptr);
            self->dismiss();
            return false;
        });
}

void VXDirtAndScratchesTypeSelectionController::stopEventsMonitoring() { eventsMonitor_.reset(); }

// Removing the parent also hides the widget, as Qt does on reparenting. No parent will delete it
// from then on, so its holder has to.
void VXDirtAndScratchesTypeSelectionController::dismiss() {
    stopEventsMonitoring();
    setParent(nullptr);
}

}  // namespace vx::ui
