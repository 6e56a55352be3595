#pragma once
// The base of every panel cell and value control. Conventions for subclasses
// (the panels' cells and the info-bar controls follow them):
//
// - Each subclass names itself: `static constexpr const char* kClassName =
//   "VXSliderCellView";`. Its interface file is the InterfaceRegistry builder of
//   that name, and cell<T>() makes one from it; a subclass that makes itself in
//   code instead defines `static std::unique_ptr<T> makeCell()`, which cell<T>()
//   then uses. cellHeight<T>() measures one cell per class, once, and caches it
//   (0 when no cell can be made, cached too).
// - item() is the model object shown, any engine object (all of them are
//   vx::Observable); subclasses std::dynamic_pointer_cast it to what they show.
// - The target is held weakly and actions are selectors of the target's class
//   taking the cell (VXSelector<VXCellView>): a gone target receives nothing.
// - The cell's own enabled flag is setEnabled()/enabled(), apart from
//   QWidget::setEnabled, which stays Qt's own. enabled() is the own flag AND the
//   "enabled2" flag while a binding named "enabled2" exists (bind()).
// - Observers learn of "enabled" through the cell's vx::Observable side.

#include "platform/Observable.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXBinding.h"
#include "ui/toolkit/VXView.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace vx::ui {

class VXCellView : public VXView, public vx::Observable {
public:
    static constexpr const char* kClassName = "VXCellView";
    static constexpr const char* kEnabledKey = "enabled";

    using RenameCallback = std::function<void(QString& name, bool& accept)>;

    explicit VXCellView(QWidget* parent = nullptr);
    ~VXCellView() override;

    // The loaded interface file of class T (looked up again at every call until it exists).
    template <class T>
    static std::shared_ptr<const InterfaceRegistry::Nib> nib() {
        return nibNamed(T::kClassName);
    }
    // A new cell of class T, or null when its interface file is missing or holds none.
    template <class T>
    static std::unique_ptr<T> cell() {
        if constexpr (requires { T::makeCell(); }) {
            return T::makeCell();
        } else {
            auto file = nib<T>();
            if (!file) return nullptr;
            return InterfaceRegistry::instantiateFirst<T>(*file, nullptr);
        }
    }
    // The height of a cell of class T, measured once per class.
    template <class T>
    static double cellHeight() {
        return cachedCellHeight(T::kClassName, [] {
            auto c = cell<T>();
            return c ? double(c->height()) : 0.0;
        });
    }

    const std::shared_ptr<vx::Observable>& item() const { return item_; }
    // Virtual: cells that follow their item (the custom cells) learn of a new one.
    virtual void setItem(std::shared_ptr<vx::Observable> item) { item_ = std::move(item); }
    QObject* target() const { return target_.data(); }
    void setTarget(QObject* target) { target_ = target; }
    const VXSelector<VXCellView>& leftItemAction() const { return leftItemAction_; }
    void setLeftItemAction(VXSelector<VXCellView> action) { leftItemAction_ = std::move(action); }
    const VXSelector<VXCellView>& rightItemAction() const { return rightItemAction_; }
    void setRightItemAction(VXSelector<VXCellView> action) { rightItemAction_ = std::move(action); }
    const RenameCallback& renameCallback() const { return renameCallback_; }
    void setRenameCallback(RenameCallback callback) { renameCallback_ = std::move(callback); }
    QLineEdit* textField() const;
    void setTextField(QLineEdit* field);

    void sendLeftAction();
    void sendRightAction();

    // Hides QWidget::setEnabled on purpose: the cell's own flag (see the top).
    void setEnabled(bool enabled);
    void setEnabled2(bool enabled2);
    bool enabled() const;

    // Exposed bindings by name ("enabled2"); binding a name again replaces it.
    void bind(const std::string& name, VXBinding binding);
    void unbind(const std::string& name);
    void unbindAllExposedBindings();
    std::vector<std::string> exposedBindings() const;

    // Hooks for subclasses; the base never calls them.
    virtual void addObserversToItem(const std::shared_ptr<vx::Observable>&) {}
    virtual void removeObserversFromItem(const std::shared_ptr<vx::Observable>&) {}
    virtual void itemWillChange(const std::shared_ptr<vx::Observable>&) {}
    virtual void itemDidChange(const std::shared_ptr<vx::Observable>&) {}

    // Black while renaming, white otherwise.
    virtual QColor textColor() const;
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    const QString& savedName() const { return savedName_; }
    // Starts renaming the title in place.
    void rename();
    // Escape while renaming: the old title comes back.
    void cancelOperation();
    // Whether a press monitor of renaming is installed (tests).
    bool isMonitoringPresses() const { return bool(pressMonitor_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static std::shared_ptr<const InterfaceRegistry::Nib> nibNamed(const char* className);
    static double cachedCellHeight(const char* className, const std::function<double()>& measure);

    // Return, Tab or focus loss in the title field: whether editing may end.
    bool textShouldEndEditing();
    void textDidEndEditing();
    bool pressSeen(QEvent* event);

    std::shared_ptr<vx::Observable> item_;
    QPointer<QObject> target_;
    VXSelector<VXCellView> leftItemAction_, rightItemAction_;
    RenameCallback renameCallback_;
    QPointer<QLineEdit> textField_;
    bool enabled_ = true;
    bool enabled2_ = true;
    bool editing_ = false;
    QString savedName_;
    std::map<std::string, VXBinding> bindings_;
    std::unique_ptr<LocalEventMonitor> pressMonitor_;
};

}  // namespace vx::ui
