#pragma once
// The window program's background work (row loops, serial queues, decoder
// helpers) runs below the main thread's scheduling priority, so that a frame
// of the window, and the display's own threads, keep a core while a render
// fills the rest. Threads that the main thread starts (a software GL's
// rasterizers, the canvas's texture thread) keep the main thread's priority.

namespace vx {

// The window program's: a busy thread at 10 gets about a tenth of a core that
// a thread at 0 also wants, and all of an idle one.
constexpr int kWindowBackgroundNiceness = 10;

// From now on, background threads run at `niceness` (0 to 19). Only ever lowers.
void lowerBackgroundPriority(int niceness);

// The niceness asked for background work (0 unless lowered).
int backgroundNiceness();

// Puts the calling thread at the background niceness, once per level.
void applyBackgroundPriority();

// Puts a helper process just started (its main thread, whose threads inherit it) there too.
void applyBackgroundPriority(int processId);

}  // namespace vx
