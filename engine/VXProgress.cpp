/*
 * Drives the registered bar and a started mark from the process-wide counters. State changes run
 * inside runBlock, which confines them to the main thread; begin and end act only when the mark
 * flips, so a repeated call posts nothing, while timerFired copies the current fraction into the
 * bar whether or not the mark is set.
 */
#include "engine/VXProgress.h"

#include "platform/NotificationCenter.h"
#include "platform/ProgressCounters.h"

#include <atomic>

const char VXProgressDidChangeNotification[] = "VXProgressDidChangeNotification";

namespace {

void submitTimerFired() { vx::DispatchQueue::main()->async(&VXProgress::timerFired); }

void installRefreshHandler() {
    // The comma expression gives true after the call, so the static's one-time, thread-safe
    // initialisation installs the handler once, whichever thread comes first.
    static const bool installed = (vx::setProgressRefreshHandler(&submitTimerFired), true);
    (void)installed;
}

// Main thread only.
std::shared_ptr<VXProgressBar>& registeredBar() {
    static auto* bar = new std::shared_ptr<VXProgressBar>;
    return *bar;
}

// Written on the main thread; atomic so that other threads may ask.
std::atomic<bool> g_started{false};

void postDidChange() { vx::NotificationCenter::defaultCenter().post(VXProgressDidChangeNotification); }

}  // namespace

void VXProgress::runBlock(vx::Block block) {
    installRefreshHandler();
    if (vx::isMainThread())
        block();
    else
        vx::DispatchQueue::main()->async(std::move(block));
}

void VXProgress::registerBackgroundProgressBar(std::shared_ptr<VXProgressBar> bar) {
    runBlock([bar = std::move(bar)] {
        // This already runs on the main thread, so the nested block runs at once and active
        // progress resets the old bar to 0 before the swap.
        endBackgroundProgress();
        registeredBar() = bar;
    });
}

void VXProgress::beginBackgroundProgress() {
    runBlock([] {
        if (g_started.load()) return;
        g_started.store(true);
        postDidChange();
    });
}

void VXProgress::endBackgroundProgress() {
    runBlock([] {
        if (!g_started.load()) return;
        g_started.store(false);
        if (auto bar = registeredBar()) bar->setProgress(0.0);
        postDidChange();
    });
}

bool VXProgress::isBackgroundProgressActive() {
    installRefreshHandler();
    return g_started.load();
}

void VXProgress::timerFired() {
    runBlock([] {
        if (auto bar = registeredBar()) bar->setProgress(vx::progressFraction());
    });
}
