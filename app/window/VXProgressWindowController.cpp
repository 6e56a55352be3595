/*
 * Shows one shared progress sheet that is lent to a window by begin and taken back by endSheet.
 * The bar's range doubles as the mode flag: a maximum of 0 means spinning, and the first
 * setProgress after begin switches it to measured steps.
 */
#include "app/window/VXProgressWindowController.h"

#include "app/window/VXShellStyle.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
constexpr int kSteps = 1000;
}

VXProgressWindowController& VXProgressWindowController::sharedController() {
    static std::once_flag once;
    static VXProgressWindowController* controller = nullptr;
    std::call_once(once, [] { controller = new VXProgressWindowController; });
    return *controller;
}

VXProgressWindowController::VXProgressWindowController() : QWidget(nullptr, Qt::Sheet | Qt::Dialog) {
    setObjectName("VXProgressWindowController");
    setWindowModality(Qt::WindowModal);
    setFixedSize(360, 86);
    VXShellStyle::applyDarkPalette(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(10);
    message_ = new QLabel(this);
    message_->setObjectName("messageField");
    column->addWidget(message_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progressIndicator");
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    column->addWidget(bar_);
}

void VXProgressWindowController::begin(QWidget* window, const QString& message) {
    if (baseWindow_) return;
    baseWindow_ = window;
    if (window) {
        // Passing the flags keeps the sheet a window of its own, since setParent without them
        // would clear its window type. Reparenting also hides the widget, so show() has to come
        // afterwards.
        setParent(window, windowFlags());
        move(window->geometry().center().x() - width() / 2, window->geometry().top());
    }
    message_->setText(message);
    bar_->setRange(0, 0);  // spinning
    show();
}

void VXProgressWindowController::endSheet() {
    // After begin with a null window there is no base window, so visibility tells whether a sheet
    // is still up.
    if (!baseWindow_ && !isVisible()) return;
    baseWindow_.clear();
    hide();
    // A parent deletes its children, so staying attached would let a closing window destroy the
    // shared instance.
    setParent(nullptr, windowFlags());
}

void VXProgressWindowController::setProgress(double progress) {
    if (isIndeterminate()) bar_->setRange(0, kSteps);
    // Out-of-range values are clamped, then rounded to a step: 0.2504 becomes 250, which
    // progress() reads back as 0.25.
    bar_->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * kSteps)));
}

double VXProgressWindowController::progress() const {
    return isIndeterminate() ? 0.0 : double(bar_->value()) / kSteps;
}

bool VXProgressWindowController::isIndeterminate() const { return bar_->maximum() == 0; }

QString VXProgressWindowController::message() const { return message_->text(); }
