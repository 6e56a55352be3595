#pragma once
// The render progress as the interface shows it: a registered bar that follows
// the process-wide counters, and a started mark that the main window follows
// through VXProgressDidChangeNotification. Bar, mark and notification live on
// the main thread; every operation called elsewhere is handed to the main queue.
//
// The first use of any VXProgress operation installs the counters' refresh
// handler, so that a refresh asked for on a worker thread submits timerFired to
// the main queue.

#include "platform/DispatchQueue.h"

#include <memory>

// Posted on the main thread with no object and no user info.
extern const char VXProgressDidChangeNotification[];

class VXProgressBar {
public:
    virtual ~VXProgressBar() = default;
    // The fraction done, 0 to 1.
    virtual double progress() const = 0;
    virtual void setProgress(double progress) = 0;
};

class VXProgress {
public:
    // Runs the block now when called on the main thread, otherwise submits it to the main queue.
    static void runBlock(vx::Block block);

    // Ends any background progress first, then keeps the bar in place of an earlier one.
    static void registerBackgroundProgressBar(std::shared_ptr<VXProgressBar> bar);
    static void beginBackgroundProgress();
    static void endBackgroundProgress();
    static bool isBackgroundProgressActive();

    // Sets the bar to the counters' fraction.
    static void timerFired();
};
