/*
 * Delivers application events to registered handlers through one shared event filter. Each monitor
 * owns an entry that the filter also lists; the filter classifies an event, drops repeats, then
 * calls the handlers whose mask matches, in the order they were added. Destroying a monitor marks
 * its entry and takes it off the list.
 */
#include "ui/toolkit/LocalEventMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWheelEvent>

#include <vector>

namespace vx::ui {

// Shared by the monitor and the filter, so a handler's storage survives while a pass over the
// entries still holds it.
struct LocalEventMonitor::Entry {
    std::uint64_t mask;
    Handler handler;
    bool removed = false;
};

namespace {

// Identifies one event across its deliveries. The key code tells apart two keys that carry the
// same timestamp; fields an event kind lacks keep their defaults.
struct Signature {
    int type = -1;
    quint64 timestamp = 0;
    QPointF global;
    int key = 0;
    bool operator==(const Signature&) const = default;
};

class SharedFilter final : public QObject {
public:
    std::vector<std::shared_ptr<LocalEventMonitor::Entry>> entries;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const int type = LocalEventMonitor::eventTypeOf(event);
        if (type < 0 || entries.empty()) return false;
        const Signature sig = signatureOf(event, type);
        if (sig == last_) return false;  // the same event again, further along its way
        last_ = sig;
        // Handlers may add or remove monitors while they run.
        const auto snapshot = entries;
        for (const auto& entry : snapshot) {
            // With mask 70, a left drag (type 6, bit 64) matches, while a key down (type 10, bit
            // 1024) does not. The removed flag skips a monitor destroyed by an earlier handler in
            // this same pass.
            if (entry->removed || !(entry->mask & LocalEventMonitor::maskOf(LocalEventMonitor::EventType(type))))
                continue;
            // Swallowing ends the pass at once: later monitors do not see the event, and neither
            // does the receiver.
            if (!entry->handler(receiver, event)) return true;
        }
        return false;
    }

private:
    static Signature signatureOf(QEvent* event, int type) {
        Signature s;
        s.type = type;
        if (auto* input = dynamic_cast<QInputEvent*>(event)) s.timestamp = input->timestamp();
        if (auto* pointer = dynamic_cast<QSinglePointEvent*>(event)) s.global = pointer->globalPosition();
        if (auto* key = dynamic_cast<QKeyEvent*>(event)) s.key = key->key();
        return s;
    }
    Signature last_;
};

// Returns a reference to the pointer itself, so that installing the filter and the application's
// end can both change it.
SharedFilter*& sharedFilter() {
    static SharedFilter* filter = nullptr;
    return filter;
}

SharedFilter* installedFilter() {
    SharedFilter*& filter = sharedFilter();
    if (!filter) {
        filter = new SharedFilter;
        if (auto* app = QCoreApplication::instance()) {
            filter->setParent(app);
            // The filter is the application's child and dies with it. Clearing the pointer lets a
            // monitor that outlives the application be destroyed without reaching a deleted
            // filter.
            QObject::connect(app, &QObject::destroyed, [] { sharedFilter() = nullptr; });
            app->installEventFilter(filter);
        }
    }
    return filter;
}

}  // namespace

LocalEventMonitor::LocalEventMonitor(std::uint64_t mask, Handler handler)
    : entry_(std::make_shared<Entry>(Entry{mask, std::move(handler)})) {
    installedFilter()->entries.push_back(entry_);
}

LocalEventMonitor::~LocalEventMonitor() {
    // Erasing alone would not stop a pass in progress, which walks its own copy of the list; the
    // flag does.
    entry_->removed = true;
    if (SharedFilter* filter = sharedFilter()) std::erase(filter->entries, entry_);
}

int LocalEventMonitor::activeCount() {
    SharedFilter* filter = sharedFilter();
    return filter ? int(filter->entries.size()) : 0;
}

int LocalEventMonitor::eventTypeOf(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) return LeftMouseDown;
        if (m->button() == Qt::RightButton) return RightMouseDown;
        return OtherMouseDown;
    }
    case QEvent::MouseButtonRelease: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) return LeftMouseUp;
        if (m->button() == Qt::RightButton) return RightMouseUp;
        return OtherMouseUp;
    }
    case QEvent::MouseMove: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        // Left is tested first, so a move with both buttons held is a left drag. With only the
        // middle button held it counts as MouseMoved.
        if (m->buttons() & Qt::LeftButton) return LeftMouseDragged;
        if (m->buttons() & Qt::RightButton) return RightMouseDragged;
        return MouseMoved;
    }
    case QEvent::KeyPress: return KeyDown;
    case QEvent::KeyRelease: return KeyUp;
    case QEvent::Wheel: return ScrollWheel;
    default: return -1;
    }
}

}  // namespace vx::ui
