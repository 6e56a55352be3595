/*
 * Keeps a cell's title field, actions, enabled flags and named bindings, and runs renaming in
 * place. rename() opens the field and installs a press monitor. Return, Tab, focus loss and a
 * press outside the field hand the text to the rename callback, while Escape puts the old title
 * back without asking it. These paths meet in setEditing(), which switches the field between
 * read-only and editable and saves the old title on the way in. Interface files and cell heights
 * are cached by class name and shared by the cells.
 */
#include "ui/toolkit/VXCellView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

namespace vx::ui {

namespace {
// Both caches live for the process, keyed by the receiving class's name. Main thread only.
std::map<std::string, std::shared_ptr<const InterfaceRegistry::Nib>, std::less<>>& nibCache() {
    // Allocated once and never freed, so the cache stays usable while static objects are destroyed
    // at exit.
    static auto* cache = new std::map<std::string, std::shared_ptr<const InterfaceRegistry::Nib>, std::less<>>;
    return *cache;
}
std::map<std::string, double, std::less<>>& heightCache() {
    static auto* cache = new std::map<std::string, double, std::less<>>;
    return *cache;
}
}  // namespace

VXCellView::VXCellView(QWidget* parent) : VXView(parent) {}

VXCellView::~VXCellView() {
    // The monitor's handler captures this, so it goes first. A field that is a child widget is
    // deleted later, in QWidget's destructor, when this class's members are already gone, so its
    // filter is taken off here.
    pressMonitor_.reset();
    if (textField_) textField_->removeEventFilter(this);
}

std::shared_ptr<const InterfaceRegistry::Nib> VXCellView::nibNamed(const char* className) {
    auto& cache = nibCache();
    if (auto it = cache.find(className); it != cache.end()) return it->second;
    auto nib = InterfaceRegistry::shared().load(className);
    if (nib) cache.emplace(className, nib);
    return nib;
}

double VXCellView::cachedCellHeight(const char* className, const std::function<double()>& measure) {
    auto& cache = heightCache();
    if (auto it = cache.find(className); it != cache.end()) return it->second;
    const double height = measure();
    cache.emplace(className, height);
    return height;
}

QLineEdit* VXCellView::textField() const { return textField_.data(); }

void VXCellView::setTextField(QLineEdit* field) {
    if (textField_) textField_->removeEventFilter(this);
    textField_ = field;
    if (!field) return;
    field->setFrame(false);
    // A field set in the middle of a rename starts out editable; otherwise the title is read-only.
    field->setReadOnly(!editing_);
    field->installEventFilter(this);
}

void VXCellView::sendLeftAction() { leftItemAction_.perform(target_.data(), this); }

void VXCellView::sendRightAction() { rightItemAction_.perform(target_.data(), this); }

void VXCellView::setEnabled(bool enabled) {
    enabled_ = enabled;
    didChangeValueForKey(kEnabledKey);
}

void VXCellView::setEnabled2(bool enabled2) {
    enabled2_ = enabled2;
    // Reported under "enabled" because observers watch the combined result, which this flag
    // changes while "enabled2" is bound. The report goes out even when the flag keeps its value.
    didChangeValueForKey(kEnabledKey);
}

bool VXCellView::enabled() const {
    // The second flag counts only while its binding exists, so a false left behind by a removed
    // binding does not keep the cell disabled: with enabled_ true and enabled2_ false the result
    // is false when bound and true after unbind().
    if (bindings_.count("enabled2")) return enabled_ && enabled2_;
    return enabled_;
}

void VXCellView::bind(const std::string& name, VXBinding binding) { bindings_[name] = std::move(binding); }

void VXCellView::unbind(const std::string& name) {
    if (auto it = bindings_.find(name); it != bindings_.end()) bindings_.erase(it);
}

void VXCellView::unbindAllExposedBindings() { bindings_.clear(); }

std::vector<std::string> VXCellView::exposedBindings() const {
    std::vector<std::string> names;
    for (const auto& [name, binding] : bindings_) names.push_back(name);
    return names;
}

QColor VXCellView::textColor() const { return editing_ ? QColor(Qt::black) : QColor(Qt::white); }

void VXCellView::setEditing(bool editing) {
    // A repeated call stops here, so savedName_ keeps the title from before the rename and not a
    // half-typed one.
    if (editing == editing_) return;
    // Set before the field is touched: clearFocus() below sends a FocusOut through eventFilter(),
    // which would ask the rename callback a second time if editing_ were still true.
    editing_ = editing;
    QLineEdit* field = textField_.data();
    if (!field) return;
    if (editing) savedName_ = field->text();
    field->setReadOnly(!editing);
    field->setFocusPolicy(editing ? Qt::StrongFocus : Qt::NoFocus);
    if (!editing) {
        field->deselect();
        field->setCursorPosition(0);
    }
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, textColor());
    field->setPalette(palette);
    field->setContextMenuPolicy(editing ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    if (editing) {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    } else {
        field->clearFocus();
    }
}

void VXCellView::rename() {
    setEditing(true);
    // One monitor per cell: renaming again keeps the one already installed, so a
    // press outside runs the callback once.
    if (pressMonitor_) return;
    const std::uint64_t mask =
        LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown) | LocalEventMonitor::maskOf(LocalEventMonitor::RightMouseDown);
    pressMonitor_ = std::make_unique<LocalEventMonitor>(mask, [this](QObject*, QEvent* event) {
        pressSeen(event);
        return true;  // passed on unchanged in every case
    });
}

bool VXCellView::pressSeen(QEvent* event) {
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    QLineEdit* field = textField_.data();
    if (!mouse || !field) return false;
    // A press within the field belongs to the editing. Global coordinates are compared because the
    // press may have gone to another widget.
    if (field->rect().contains(field->mapFromGlobal(mouse->globalPosition()).toPoint())) return false;
    if (renameCallback_) {
        QString name = field->text();
        bool accept = true;
        renameCallback_(name, accept);
        // A press outside always ends the editing, so a refused name gives way to the saved one.
        // After Return or Tab a refused name stays in the field instead.
        field->setText(accept ? name : savedName_);
    }
    setEditing(false);
    pressMonitor_.reset();  // safe inside its own handler (see LocalEventMonitor)
    return true;
}

// The callback gets a copy of the text and may rewrite it; the result goes back into the field
// even on refusal, so the user goes on from there. Without a callback any name is accepted.
bool VXCellView::textShouldEndEditing() {
    QLineEdit* field = textField_.data();
    if (!renameCallback_ || !field) return true;
    QString name = field->text();
    bool accept = true;
    renameCallback_(name, accept);
    field->setText(name);
    return accept;
}

void VXCellView::textDidEndEditing() { setEditing(false); }

void VXCellView::cancelOperation() {
    if (!editing_) return;
    if (textField_) textField_->setText(savedName_);
    setEditing(false);
}

bool VXCellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != textField_.data() || !editing_) return VXView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            cancelOperation();
            return true;
        }
        // The key is consumed in both cases, so Tab does not move the focus on by itself.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab ||
            key->key() == Qt::Key_Backtab) {
            if (textShouldEndEditing()) textDidEndEditing();
            return true;  // a refused name keeps the field editing
        }
        break;
    }
    case QEvent::FocusOut:
        // Qt cannot refuse a focus loss: a refused name takes the focus back next turn.
        if (textShouldEndEditing())
            textDidEndEditing();
        else
            QTimer::singleShot(0, this, [this] {
                // Checked again, since by the next turn the editing may have ended or the field
                // may be gone.
                if (editing_ && textField_) textField_->setFocus(Qt::OtherFocusReason);
            });
        break;
    case QEvent::ContextMenu: return true;  // no context menu while editing
    default: break;
    }
    return VXView::eventFilter(watched, event);
}

// Under Qt::NoContextMenu a field leaves the request to its parent widget. When that is the cell,
// the request stops here for as long as the field is writable.
void VXCellView::contextMenuEvent(QContextMenuEvent* event) {
    if (textField_ && !textField_->isReadOnly()) {
        event->accept();
        return;
    }
    VXView::contextMenuEvent(event);
}

}  // namespace vx::ui
