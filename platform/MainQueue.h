#pragma once
// Driving the main queue. The application binds it to its event loop through a
// Driver; tests pump it by hand, optionally under a virtual clock so that
// delayed blocks fire deterministically without sleeping.

#include <cstdint>
#include <functional>

namespace vx {

class MainQueue {
public:
    // The event loop's side: wake() asks for runOnce() soon on the main thread;
    // wakeAfter(seconds) asks for it once that much time has passed.
    class Driver {
    public:
        virtual ~Driver() = default;
        virtual void wake() = 0;
        virtual void wakeAfter(double seconds) = 0;
    };
    static void setDriver(Driver* driver);

    // One main-loop turn: runs the blocks that are due, then the turn-end observers.
    // Returns whether any block ran. Main thread only.
    static bool runOnce();
    // The two halves of a turn, for an event loop whose turn holds more than the
    // main queue's blocks: the Qt driver runs the blocks whenever it is woken and
    // ends the turn only when the loop is about to wait for events.
    static bool runDueBlocks();
    static void endTurn();
    // Whether a block is ready or a delayed one has fallen due.
    static bool hasDueBlocks();
    // Turns until no block is due.
    static void runUntilIdle();

    // Time as the main queue sees it: steady time, or the virtual clock in tests.
    static double now();
    static void setVirtualClock(bool enabled);
    // Virtual clock: moves time forward, running what falls due in order.
    static void advance(double seconds);

    // Observers called at the end of every main-loop turn (the undo manager closes
    // its automatic group there).
    static std::uint64_t addTurnEndObserver(std::function<void()> observer);
    static void removeTurnEndObserver(std::uint64_t token);
};

}  // namespace vx
