#pragma once
// One shared progress sheet for any window: a message and a bar that spins
// until a value is set. The first begin wins: while a sheet is up, another
// begin (for any window) changes nothing; end takes it down, and a second end
// does nothing. The shell's own progress goes through the per-window sheets
// of the toolkit; this is for callers that want a single sheet. Main thread.

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

class VXProgressWindowController : public QWidget {
public:
    // Made once, on first use, whichever thread asks first.
    static VXProgressWindowController& sharedController();
    static void beginForWindow(QWidget* window, const QString& message) { sharedController().begin(window, message); }
    static void end() { sharedController().endSheet(); }

    void begin(QWidget* window, const QString& message);
    void endSheet();
    // 0..1; the first value turns the spinning bar into a determinate one.
    void setProgress(double progress);
    double progress() const;

    QWidget* baseWindow() const { return baseWindow_; }
    bool isIndeterminate() const;
    QString message() const;

private:
    VXProgressWindowController();

    QPointer<QWidget> baseWindow_;
    QLabel* message_ = nullptr;
    QProgressBar* bar_ = nullptr;
};
