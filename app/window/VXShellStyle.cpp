/*
 * Colours shell widgets in two ways: a palette for a whole window, which child widgets inherit,
 * and a style sheet for a single button. Nothing is remembered between calls. Each button call
 * replaces the button's whole style sheet, so the last one made decides the look.
 */
#include "app/window/VXShellStyle.h"

#include "ui/toolkit/VXColors.h"

#include <QPushButton>
#include <QWidget>

void VXShellStyle::applyDarkPalette(QWidget* widget) {
    // A child widget doesn't paint its Window colour by itself; without this the parent would show
    // through.
    widget->setAutoFillBackground(true);
    // Starting from the widget's own palette keeps the roles that aren't set below.
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, vx::ui::VXColors::VXDarkGrayColor());
    pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
    pal.setColor(QPalette::Base, QColor(30, 30, 30));
    pal.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    pal.setColor(QPalette::Text, QColor(225, 225, 225));
    pal.setColor(QPalette::Button, QColor(62, 62, 62));
    pal.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    pal.setColor(QPalette::Highlight, QColor(70, 70, 70));
    pal.setColor(QPalette::HighlightedText, vx::ui::VXColors::VXOrangeColor());
    pal.setColor(QPalette::PlaceholderText, QColor(130, 130, 130));
    widget->setPalette(pal);
}

void VXShellStyle::makeAccentButton(QPushButton* button) {
    button->setMinimumHeight(30);
    button->setStyleSheet("QPushButton { color: rgb(30, 30, 30); background: rgb(255, 197, 73); border: none;"
                          " border-radius: 4px; font-weight: bold; padding: 0 14px; }"
                          "QPushButton:pressed { background: rgb(220, 165, 50); }"
                          "QPushButton:disabled { background: rgb(110, 96, 66); color: rgb(60, 60, 60); }");
}

void VXShellStyle::makeSwitchButton(QPushButton* button, bool leftHalf) {
    button->setCheckable(true);
    button->setMinimumHeight(26);
    // Just the outer corners are rounded, so a left and a right half placed side by side read as
    // one control.
    const char* radius = leftHalf ? "border-top-left-radius: 5px; border-bottom-left-radius: 5px;"
                                  : "border-top-right-radius: 5px; border-bottom-right-radius: 5px;";
    button->setStyleSheet(QString("QPushButton { color: rgb(210, 210, 210); background: rgb(58, 58, 58);"
                                  " border: 1px solid rgb(25, 25, 25); padding: 0 12px; %1 }"
                                  "QPushButton:checked { color: rgb(30, 30, 30); background: rgb(255, 197, 73); }")
                              .arg(radius));
}
