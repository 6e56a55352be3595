// The main queue on the Qt event loop: order, delayed blocks, blocks from other
// threads, and one undo step per turn of the loop.

#include "platform/DispatchQueue.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using vx::DispatchQueue;
using vx::test::WidgetTestEnvironment;

TEST(QtMainQueueDriver, BlocksRunInOrderOnTheLoopAndDelayedOnesWaitTheirTime) {
    std::vector<int> order;
    auto main = DispatchQueue::main();
    QElapsedTimer clock;
    clock.start();
    qint64 delayedAt = -1;
    main->after(0.08, [&] {
        order.push_back(99);
        delayedAt = clock.elapsed();
    });
    for (int i = 0; i < 5; ++i) main->async([&order, i] { order.push_back(i); });
    // A block submitted by a block runs in a later turn, after the ones already queued.
    main->async([&] { main->async([&] { order.push_back(50); }); });
    auto cancelled = main->after(0.01, [&] { order.push_back(-1); });
    cancelled->cancel();

    ASSERT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] { return delayedAt >= 0; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 50, 99}));
    EXPECT_GE(delayedAt, 80);
}

TEST(QtMainQueueDriver, BlocksFromAWorkerRunOnTheMainThread) {
    std::atomic<int> onMain{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                DispatchQueue::main()->async([&] {
                    if (vx::isMainThread()) ++onMain;
                });
        });
    for (auto& w : workers) w.join();
    ASSERT_TRUE(WidgetTestEnvironment::runEventLoopUntil([&] { return onMain.load() == 100; }));
}

namespace {
// Registers one undo action per event it receives, like a control handling a user event.
class Registrar final : public QObject {
public:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    vx::UndoManager* undo = nullptr;
    int value = 0;
    void change() {
        ++value;
        undo->registerUndo(this, [this] { --value; });
    }
    bool event(QEvent* e) override {
        if (e->type() != kType) return QObject::event(e);
        change();
        // What the event causes later in the same turn belongs to the same step.
        DispatchQueue::main()->async([this] { change(); });
        return true;
    }
};
}  // namespace

TEST(QtMainQueueDriver, EverythingOneTurnOfTheLoopRegistersIsOneUndoStep) {
    vx::UndoManager undo;
    Registrar r;
    r.undo = &undo;
    QCoreApplication::postEvent(&r, new QEvent(Registrar::kType));
    QCoreApplication::postEvent(&r, new QEvent(Registrar::kType));
    WidgetTestEnvironment::runEventLoopUntil([&] { return r.value == 4; });
    WidgetTestEnvironment::runEventLoopFor(30);
    // A later event, after the loop has waited, is a step of its own.
    QTimer::singleShot(10, &r, [&] { r.change(); });
    WidgetTestEnvironment::runEventLoopUntil([&] { return r.value == 5; });
    WidgetTestEnvironment::runEventLoopFor(30);
    ASSERT_EQ(r.value, 5);

    undo.undo();
    EXPECT_EQ(r.value, 4);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(r.value, 0);
    EXPECT_FALSE(undo.canUndo());
    r.undo->removeAllActionsWithTarget(&r);
}

namespace {
// Reads every event the application delivers, as the application-wide monitors do.
class ReadingFilter final : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::None) ++seen;
        return false;
    }
};
}  // namespace

// The wake-ups workers post reach application-wide filters before their
// receiver, whichever way the main thread turns the loop: a ThreadSanitizer
// build checks that the filters' reads come after the hand-over.
TEST(QtMainQueueDriver, ApplicationFiltersReadWakeUpsFromWorkersAfterTheirHandOver) {
    ReadingFilter filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    std::atomic<int> ran{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 40 && !stop; ++i) {
                DispatchQueue::main()->async([&] { ++ran; });
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    QElapsedTimer clock;
    clock.start();
    for (int turn = 0; ran.load() < 120 && clock.elapsed() < 60000; ++turn) {
        if (turn % 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            QCoreApplication::sendPostedEvents();
    }
    stop = true;
    for (auto& w : workers) w.join();
    QCoreApplication::instance()->removeEventFilter(&filter);
    EXPECT_EQ(ran.load(), 120);
    EXPECT_GT(filter.seen, 0);
}
