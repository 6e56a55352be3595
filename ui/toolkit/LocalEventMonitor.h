#pragma once
// Application-local event monitors: a handler sees every event of the kinds in
// its mask before any widget does, and either passes it on or swallows it.
// All monitors share one application event filter (installed with the first
// monitor), so a hundred sliders do not mean a hundred filters.
//
// Masks use the original event-type numbering (1 << type), so the numbers the
// Parts give read as they stand: 70 is left down, left up and left dragged;
// 1026 left down and key down; 1034 adds right down.
//
// A real event reaches the filter several times (at its window, at the widget,
// at each parent it propagates to); a monitor sees it once. Repeats are
// recognised by type, timestamp and position, so synthetic events sent by tests
// must carry distinct timestamps (the test harness's helpers do).
// Main thread only. The monitor is removed when the object is destroyed; a
// handler may destroy its own monitor (the handler lives until it returns).

#include <QEvent>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace vx::ui {

class LocalEventMonitor {
public:
    enum EventType : int {
        LeftMouseDown = 1,
        LeftMouseUp = 2,
        RightMouseDown = 3,
        RightMouseUp = 4,
        MouseMoved = 5,
        LeftMouseDragged = 6,
        RightMouseDragged = 7,
        KeyDown = 10,
        KeyUp = 11,
        ScrollWheel = 22,
        OtherMouseDown = 25,
        OtherMouseUp = 26,
    };
    static constexpr std::uint64_t maskOf(EventType type) { return std::uint64_t(1) << type; }

    // Returns true to pass the event on, false to swallow it.
    using Handler = std::function<bool(QObject* receiver, QEvent* event)>;

    LocalEventMonitor(std::uint64_t mask, Handler handler);
    ~LocalEventMonitor();
    LocalEventMonitor(const LocalEventMonitor&) = delete;
    LocalEventMonitor& operator=(const LocalEventMonitor&) = delete;

    // The original event type of a Qt event, or -1 for events monitors never see.
    static int eventTypeOf(const QEvent* event);
    // Monitors installed now (tests check that nothing leaks).
    static int activeCount();

    struct Entry;  // the shared filter's record of one monitor

private:
    std::shared_ptr<Entry> entry_;
};

}  // namespace vx::ui
