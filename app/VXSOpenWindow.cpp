/*
 * Shows the start window, with a drop frame and an open button on the left and the recent files on
 * the right, and ends with one of three outcomes. A listed file or a drop goes through choosePath
 * and leaves a path; the button leaves no path and is not a cancel; reject marks a cancel. The
 * outcome is stored before accept or reject ends the dialog, so whoever ran it can read it once
 * exec returns. Paths travel as bytes from the list to the result, and text made from them is only
 * for display.
 */
#include "app/VXSOpenWindow.h"

#include "app/VXApplication.h"
#include "platform/Log.h"
#include "platform/qt/QtFileNames.h"
#include "platform/qt/QtLocalization.h"

#include "ui/toolkit/VXColors.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dashed drop frame with its prompt.
class DropArea final : public QWidget {
public:
    // Only paints: it does not accept drops itself, so Qt passes drags over it to the window,
    // which does.
    explicit DropArea(QWidget* parent) : QWidget(parent) { setMinimumSize(360, 300); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(120, 120, 120));
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(2);
        p.setPen(pen);
        p.setBrush(QColor(255, 255, 255, 8));
        // The inset of 6 keeps the 2 wide line and its rounded corners inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 12, 12);
        // A small picture of a photograph above the prompt.
        const QPointF c(width() / 2.0, height() / 2.0 - 40);
        // Centred on c: half of 72 by 52 is 36 by 26.
        QRectF photo(c.x() - 36, c.y() - 26, 72, 52);
        p.setPen(QPen(vx::ui::VXColors::VXOrangeColor(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(photo, 4, 4);
        QPolygonF hills;
        hills << QPointF(photo.left() + 6, photo.bottom() - 6) << QPointF(photo.left() + 26, photo.top() + 22)
              << QPointF(photo.left() + 40, photo.bottom() - 18) << QPointF(photo.left() + 50, photo.top() + 30)
              << QPointF(photo.right() - 6, photo.bottom() - 6);
        p.drawPolyline(hills);
        p.drawEllipse(QPointF(photo.right() - 16, photo.top() + 14), 5, 5);
        p.setPen(QColor(220, 220, 220));
        QFont f = font();
        f.setPointSizeF(15);
        p.setFont(f);
        // The picture ends at c.y() + 26, so the prompt starts 14 below it; its height of 28 ends
        // at c.y() + 68, where the second line begins.
        p.drawText(QRectF(0, c.y() + 40, width(), 28), Qt::AlignCenter, vx::localized("Drop a photo here"));
        f.setPointSizeF(11);
        p.setFont(f);
        p.setPen(QColor(150, 150, 150));
        p.drawText(QRectF(0, c.y() + 68, width(), 22), Qt::AlignCenter, vx::localized("JPEG, TIFF, PNG, camera RAW or a Quenara project"));
    }
};

}  // namespace

VXSOpenWindow::VXSOpenWindow(std::vector<std::string> recentFiles, QWidget* parent) : QDialog(parent) {
    setWindowTitle(vx::localized("Quenara"));
    setObjectName("VXSOpenWindow");
    setAcceptDrops(true);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, vx::ui::VXColors::VXDarkGrayColor());
    pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
    pal.setColor(QPalette::Base, QColor(30, 30, 30));
    pal.setColor(QPalette::Text, QColor(225, 225, 225));
    pal.setColor(QPalette::Highlight, QColor(70, 70, 70));
    pal.setColor(QPalette::HighlightedText, vx::ui::VXColors::VXOrangeColor());
    setPalette(pal);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    auto* left = new QVBoxLayout;
    left->addWidget(new DropArea(this), 1);
    auto* open = new QPushButton(vx::localized("Open Image..."), this);
    open->setObjectName("openImageButton");
    // Return presses this button while no other push button has the focus.
    open->setDefault(true);
    open->setMinimumHeight(32);
    open->setStyleSheet("QPushButton { color: rgb(30, 30, 30); background: rgb(255, 197, 73); border: none;"
                        " border-radius: 4px; font-weight: bold; }"
                        "QPushButton:pressed { background: rgb(220, 165, 50); }");
    connect(open, &QPushButton::clicked, this, [this] { requestOpenPanel(); });
    left->addWidget(open);
    layout->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    auto* title = new QLabel(vx::localized("Recent"), this);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    right->addWidget(title);
    recent_ = new QListWidget(this);
    recent_->setObjectName("recentFiles");
    recent_->setFrameShape(QFrame::NoFrame);
    recent_->setSpacing(2);
    for (const auto& path : recentFiles) {
        // Used only to split the shown path into name and folder; the file is opened from the
        // bytes stored below.
        const QFileInfo info(vx::QtFileNames::displayName(path));
        auto* item = new QListWidgetItem(recent_);
        // The path's bytes, which a name that is not UTF-8 would lose as text.
        item->setData(Qt::UserRole, QByteArray(path.data(), qsizetype(path.size())));
        item->setToolTip(vx::QtFileNames::displayName(path));
        // The name, and below it the folder in smaller grey type.
        auto* label = new QLabel(QString("<div style='color:#e6e6e6'>%1</div>"
                                         "<div style='color:#8c8c8c; font-size:small'>%2</div>")
                                     .arg(info.fileName().toHtmlEscaped(), info.absolutePath().toHtmlEscaped()),
                                 recent_);
        label->setContentsMargins(8, 5, 8, 5);
        // The label covers its row, so without this it would take the clicks meant for the list.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The item has no text of its own, so the row takes its height from the two-line label.
        item->setSizeHint(label->sizeHint());
        recent_->setItemWidget(item, label);
    }
    if (recentFiles.empty()) {
        auto* item = new QListWidgetItem(vx::localized("No recent files"), recent_);
        // Without flags the placeholder can be neither selected nor activated.
        item->setFlags(Qt::NoItemFlags);
    }
    connect(recent_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QByteArray path = item->data(Qt::UserRole).toByteArray();
        // An item without stored bytes chooses nothing.
        if (!path.isEmpty()) choosePath(path.toStdString());
    });
    right->addWidget(recent_, 1);
    layout->addLayout(right, 2);
}

void VXSOpenWindow::choosePath(const std::string& path) {
    // Stored before accept, which ends the dialog and lets the caller read the outcome.
    chosenPath_ = path;
    canceled_ = false;
    accept();
}

void VXSOpenWindow::requestOpenPanel() {
    // No path and no cancel together tell the caller to show the open panel.
    chosenPath_.reset();
    canceled_ = false;
    accept();
}

void VXSOpenWindow::reject() {
    // Escape, the close box and closeOpenWindow all arrive here, so each counts as a cancel.
    canceled_ = true;
    QDialog::reject();
}

void VXSOpenWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without a local path is left unaccepted, so the window takes no drop from it.
    if (vx::QtFileNames::localPathOfDrop(*event->mimeData())) event->acceptProposedAction();
}

void VXSOpenWindow::dropEvent(QDropEvent* event) {
    auto path = vx::QtFileNames::localPathOfDrop(*event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // The window system's drop handling is still under this call and uses the
    // window after it returns: the window ends (and its owner deletes it) on a
    // later turn of the event loop. The call goes with the window if it ends
    // meanwhile; of several drops before then, the first is taken.
    if (dropPending_) return;
    // Not reset here: once a drop is taken, this window ends with it.
    dropPending_ = true;
    QMetaObject::invokeMethod(
        this, [this, chosen = std::move(*path)] { choosePath(chosen); }, Qt::QueuedConnection);
}

// Chooses the path within the call, where dropEvent waits for a later turn, so it must not be
// called from the window system's drop handling. Returns false, with the window left open, when
// the data holds no local path.
bool VXSOpenWindow::dropData(const QMimeData& data) {
    auto path = vx::QtFileNames::localPathOfDrop(data);
    if (path) choosePath(*path);
    return path.has_value();
}

void VXSOpenWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Logged at each show event, once QDialog has handled it.
    VX_LOG_INFO("Open window shown %.0f ms after launch", VXApplication::millisecondsSinceLaunch());
}
