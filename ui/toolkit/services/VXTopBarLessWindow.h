#pragma once
// A window without a title bar (the overlay windows' base), and the dimming of
// a parent window while an overlay runs over it: a translucent black view laid
// over the window's whole content, faded in and out in 0.2 s when animated.

#include <QWidget>

namespace vx::ui {

class VXTopBarLessWindow : public QWidget {
public:
    static constexpr double kDimAlpha = 0.4;
    static constexpr int kDimDurationMs = 200;

    explicit VXTopBarLessWindow(QWidget* parent = nullptr);

    // Dims or undims any window; repeating the current state changes nothing.
    static void setDimmed(QWidget* window, bool dimmed, bool animated);
    static bool isDimmed(const QWidget* window);
    // The dimming view's current opacity (0 when none), for tests.
    static double dimAlpha(const QWidget* window);

    void setDimmed(bool dimmed, bool animated) { setDimmed(this, dimmed, animated); }
    bool isDimmed() const { return isDimmed(this); }
};

}  // namespace vx::ui
