#pragma once
// The look the shell's own small windows share: the dark window colour of
// the editor, light text, and the orange accent button.

class QPushButton;
class QWidget;

class VXShellStyle {
public:
    static void applyDarkPalette(QWidget* widget);
    static void makeAccentButton(QPushButton* button);
    // A two-state switch half: checkable, orange while pushed.
    static void makeSwitchButton(QPushButton* button, bool leftHalf);
};
