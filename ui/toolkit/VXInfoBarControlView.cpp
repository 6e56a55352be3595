/*
 * Joins a title label and a number field over one value model: dragging on the title scrubs the
 * value, typing in the field enters it. Both ways go through setValue(), which stores the value in
 * the model and shows the label the model makes of it, and then send the left action. Focus in the
 * field begins an edit and starts a monitor. Return commits the text, while Escape or a press
 * elsewhere restores the value that cancelEdit() gives.
 */
#include "ui/toolkit/VXInfoBarControlView.h"

#include "ui/toolkit/LocalEventMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace vx::ui {

VXInfoBarControlView::VXInfoBarControlView(QWidget* parent)
    : VXCellView(parent), title_(new QLabel(this)), field_(new QLineEdit(this)) {
    // Presses on the title fall through to this view, whose mouse handlers do the scrubbing.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setCursor(Qt::SizeHorCursor);
    field_->setFrame(false);
    // Edited only when clicked (never the window's first focus), drawn over the bar's backdrop.
    field_->setFocusPolicy(Qt::ClickFocus);
    field_->setStyleSheet("QLineEdit { background: transparent; color: #d2d2d2; }");
    field_->installEventFilter(this);
    field_->setText(model_.label());
    resize(100, 20);
}

VXInfoBarControlView::~VXInfoBarControlView() {
    // The field is a child that QWidget's destructor deletes later, when this class's members are
    // already gone.
    field_->removeEventFilter(this);
}

void VXInfoBarControlView::layoutSubviews() {
    VXCellView::layoutSubviews();
    // The value sits at the right and the title takes the rest: at width 100 with no extra width,
    // 60 for the title and 40 for the value.
    const double valueWidth = 40 + model_.extraWidth();
    title_->setGeometry(qtRectFromModel(QRectF(0, 0, width() - valueWidth, height())).toRect());
    field_->setGeometry(qtRectFromModel(QRectF(width() - valueWidth, 0, valueWidth, height())).toRect());
}

void VXInfoBarControlView::setTitle(const QString& title) { title_->setText(title); }

void VXInfoBarControlView::setSpecialSymbol(const QString& symbol) {
    if (symbol == model_.specialSymbol) return;
    model_.specialSymbol = symbol;
    // Sets the value it already has, so that the field's text is made again after the change of
    // symbol.
    setValue(value());
    layoutSubviews();
}

// Changes the limits alone; the shown text stays as it is until the next setValue().
void VXInfoBarControlView::setMinValue(double min, double max, double defaultValue) {
    model_.minValue = min;
    model_.maxValue = max;
    model_.defaultValue = defaultValue;
}

void VXInfoBarControlView::setValue(double value) {
    model_.setLabelValue(value);
    field_->setText(model_.label());
}

void VXInfoBarControlView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPointF p = modelPointFromQt(event->position());
    if (!model_.isScrubbing() && event->button() == Qt::LeftButton &&
        modelRectFromQt(QRectF(title_->geometry())).contains(p)) {
        model_.beginScrub(p);
        // Qt stacks override cursors, so each one set needs one restore; the isScrubbing() checks
        // here and at the release keep them paired.
        QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
    }
}

void VXInfoBarControlView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!model_.isScrubbing()) return;
    setValue(model_.scrubTo(modelPointFromQt(event->position())));
    // Sent at every move, so the target follows the drag; the release sends nothing more.
    sendLeftAction();
}

void VXInfoBarControlView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!model_.isScrubbing()) return;
    model_.endScrub();
    QGuiApplication::restoreOverrideCursor();
}

bool VXInfoBarControlView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn) {
            model_.beginEdit();
            startMonitorEvents();
            // Select everything once the click that focused the field is over.
            QTimer::singleShot(0, field_, [f = field_] { f->selectAll(); });
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                onValueDidChange();
                return true;
            }
        }
    }
    return VXCellView::eventFilter(watched, event);
}

void VXInfoBarControlView::startMonitorEvents() {
    // A focus that returns during an edit keeps the monitor already running.
    if (monitor_) return;
    const auto mask = LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown) | LocalEventMonitor::maskOf(LocalEventMonitor::KeyDown);
    QPointer<VXInfoBarControlView> self(this);
    monitor_ = std::make_unique<LocalEventMonitor>(mask, [self](QObject* receiver, QEvent* event) {
        if (!self) return true;
        bool cancel = false;
        if (event->type() == QEvent::KeyPress) {
            cancel = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        } else if (auto* m = dynamic_cast<QMouseEvent*>(event)) {
            auto* w = qobject_cast<QWidget*>(receiver);
            const QPoint inSelf = w ? w->mapTo(self->window(), m->position().toPoint()) : QPoint();
            const QPoint local = self->mapFrom(self->window(), inSelf);
            // A press in the field only moves the text cursor, so the edit goes on.
            cancel = !self->field_->geometry().contains(local);
        }
        if (cancel) {
            self->cancelEnteringValue();
            self->stopMonitorEvents();
        }
        // Passed on even after a cancel, so the press that ended the edit still reaches the widget
        // under it.
        return true;
    });
}

// Typed text is dropped, and unlike a commit this sends no action.
void VXInfoBarControlView::cancelEnteringValue() {
    setValue(model_.cancelEdit());
    field_->clearFocus();
}

void VXInfoBarControlView::onValueDidChange() {
    stopMonitorEvents();
    setValue(model_.commitTyped(field_->text()));
    // Comes after setValue(), so the target reads the committed value.
    sendLeftAction();
    // This runs inside the field's own key press, so giving up the focus waits for the next turn.
    QTimer::singleShot(0, field_, [f = field_] { f->clearFocus(); });
}

}  // namespace vx::ui
