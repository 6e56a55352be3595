#include "platform/qt/QtMainQueueDriver.h"

#include "platform/DispatchQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vx {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kWakeAfterEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt hands a posted event to the main thread under locks of its own, which
// ThreadSanitizer does not see (Qt is not built with it): without this, the
// event made on a worker and read on the main thread would look like a race.
// The hand-over is taken as Qt starts delivering the event, before any
// application-wide event filter reads it, however the loop was turned
// (exec, processEvents, sendPostedEvents).
void handOver(const QEvent* event) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<QEvent*>(event));
#else
    (void)event;
#endif
}

#if defined(__SANITIZE_THREAD__)
bool takeOverAtDelivery(void** data) {
    __tsan_acquire(data[1]);  // { receiver, event, result }
    return false;             // deliver as usual
}
#endif

class WakeAfterEvent final : public QEvent {
public:
    explicit WakeAfterEvent(int milliseconds) : QEvent(kWakeAfterEvent), milliseconds(milliseconds) {}
    int milliseconds;
};

// Lives on the main thread and receives the wake-ups posted from any thread.
class Receiver final : public QObject {
public:
    std::atomic<bool> wakePending{false};

    bool event(QEvent* e) override {
        if (e->type() == kWakeEvent) {
            wakePending.store(false);
            MainQueue::runDueBlocks();
            return true;
        }
        if (e->type() == kWakeAfterEvent) {
            // Qt's precise timers never fire early, and the extra millisecond covers
            // the rounding, so the block is due when the timer runs.
            QTimer::singleShot(static_cast<WakeAfterEvent*>(e)->milliseconds, Qt::PreciseTimer, this,
                               [] { MainQueue::runDueBlocks(); });
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

struct QtMainQueueDriver::Impl {
    Receiver receiver;
    QMetaObject::Connection aboutToBlock;
};

QtMainQueueDriver::QtMainQueueDriver() : impl_(std::make_unique<Impl>()) {
    if (!QCoreApplication::instance() || !isMainThread()) {
        std::fprintf(stderr, "QtMainQueueDriver needs the application object and the main thread\n");
        std::abort();
    }
#if defined(__SANITIZE_THREAD__)
    QInternal::registerCallback(QInternal::EventNotifyCallback, takeOverAtDelivery);
#endif
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
        impl_->aboutToBlock =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &impl_->receiver,
                             [] {
                                 // Blocks the turn's events submitted still belong to it.
                                 if (!MainQueue::hasDueBlocks()) MainQueue::endTurn();
                             });
    MainQueue::setDriver(this);
}

QtMainQueueDriver::~QtMainQueueDriver() {
    MainQueue::setDriver(nullptr);
    QObject::disconnect(impl_->aboutToBlock);
#if defined(__SANITIZE_THREAD__)
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, takeOverAtDelivery);
#endif
}

void QtMainQueueDriver::wake() {
    if (impl_->receiver.wakePending.exchange(true)) return;
    auto* event = new QEvent(kWakeEvent);
    handOver(event);
    QCoreApplication::postEvent(&impl_->receiver, event);
}

void QtMainQueueDriver::wakeAfter(double seconds) {
    const double ms = std::ceil(std::max(seconds, 0.0) * 1000.0) + 1.0;
    const int clamped = ms > 2.0e9 ? 2000000000 : static_cast<int>(ms);
    auto* event = new WakeAfterEvent(clamped);
    handOver(event);
    QCoreApplication::postEvent(&impl_->receiver, event);
}

}  // namespace vx
