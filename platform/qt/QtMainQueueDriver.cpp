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
void handOver(const void* receiver) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(receiver));
#else
    (void)receiver;
#endif
}

void takeOver(const void* receiver) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(receiver));
#else
    (void)receiver;
#endif
}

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
        takeOver(this);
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
    QMetaObject::Connection awake;
};

QtMainQueueDriver::QtMainQueueDriver() : impl_(std::make_unique<Impl>()) {
    if (!QCoreApplication::instance() || !isMainThread()) {
        std::fprintf(stderr, "QtMainQueueDriver needs the application object and the main thread\n");
        std::abort();
    }
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) {
        // Application-wide event filters see a posted event before its receiver does.
        impl_->awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &impl_->receiver,
                                        [receiver = &impl_->receiver] { takeOver(receiver); });
        impl_->aboutToBlock =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &impl_->receiver,
                             [] {
                                 // Blocks the turn's events submitted still belong to it.
                                 if (!MainQueue::hasDueBlocks()) MainQueue::endTurn();
                             });
    }
    MainQueue::setDriver(this);
}

QtMainQueueDriver::~QtMainQueueDriver() {
    MainQueue::setDriver(nullptr);
    QObject::disconnect(impl_->aboutToBlock);
    QObject::disconnect(impl_->awake);
}

void QtMainQueueDriver::wake() {
    if (impl_->receiver.wakePending.exchange(true)) return;
    auto* event = new QEvent(kWakeEvent);
    handOver(&impl_->receiver);
    QCoreApplication::postEvent(&impl_->receiver, event);
}

void QtMainQueueDriver::wakeAfter(double seconds) {
    const double ms = std::ceil(std::max(seconds, 0.0) * 1000.0) + 1.0;
    const int clamped = ms > 2.0e9 ? 2000000000 : static_cast<int>(ms);
    auto* event = new WakeAfterEvent(clamped);
    handOver(&impl_->receiver);
    QCoreApplication::postEvent(&impl_->receiver, event);
}

}  // namespace vx
