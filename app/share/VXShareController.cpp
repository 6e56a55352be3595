/*
 * Hangs a two-section panel of item buttons under an anchor widget and hands the clicked item's
 * name to a callback. Showing the panel records it as the one that is up and installs it as an
 * event filter on the whole application, which is how it learns of clicks, keys and menus
 * elsewhere. A choice or an outside event first dismisses the panel, then calls a local copy of
 * the callback. Section geometry is computed with y up and flipped when the widgets are placed.
 */
#include "app/share/VXShareController.h"

#include "platform/qt/QtLocalization.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Qt clears a QPointer when its object dies, so a panel destroyed along with its parent window no
// longer counts as up.
QPointer<VXShareController>& up() {
    static QPointer<VXShareController> controller;
    return controller;
}

// The buttons carry their titles, so they are wider than the icon skins.
constexpr QSizeF kButton(88, 52);
// Three buttons, two gaps and 16 on each side: 264 + 18 + 32 = 314. layoutSection() works the 16
// back out as its margin, so a change to kColumns or kSpacing must be made here too.
constexpr double kSectionWidth = 3 * 88 + 2 * 9 + 2 * 16;

// Hovering a button shows its title after the section's.
class ItemButton final : public QPushButton {
public:
    ItemButton(const QString& title, QLabel* label, QString sectionTitle, QWidget* parent)
        : QPushButton(title, parent), label_(label), sectionTitle_(std::move(sectionTitle)) {}

protected:
    void enterEvent(QEnterEvent* event) override {
        // Built from the stored section title, not the label's current text, so moving between
        // buttons does not pile names up.
        label_->setText(sectionTitle_ + QString(" %1").arg(text()));
        QPushButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        label_->setText(sectionTitle_);
        QPushButton::leaveEvent(event);
    }

private:
    QLabel* label_;
    QString sectionTitle_;
};

}  // namespace

std::vector<std::string> VXShareController::shareItems() {
    return {"flickr", "facebook", "twitter", "mail", "messages", "smugmug"};
}

std::vector<std::string> VXShareController::exportItems() {
    return {"iphoto", "aperture", "photoshop", "elements", "lightroom"};
}

const std::map<std::string, std::string>& VXShareController::shareItemToTitleMap() {
    static const std::map<std::string, std::string> titles = {
        {"flickr", "Flickr"},       {"facebook", "Facebook"},   {"twitter", "Twitter"},
        {"mail", "Email"},          {"messages", "Messages"},   {"smugmug", "SmugMug"},
        {"iphoto", "iPhoto"},       {"aperture", "Aperture"},   {"photoshop", "Photoshop"},
        {"elements", "Elements"},   {"lightroom", "Lightroom"}, {"airdrop", "AirDrop"},
    };
    return titles;
}

// Works from the top edge down. With 6 buttons of 88 x 52 in 314 x 167, the separator starts at
// 165, the margin is 16, the first row's bottom is 165 - 40 - 52 = 73 and the second's is 73 - 61
// = 12.
VXShareController::SectionLayout VXShareController::layoutSection(QSizeF bounds, QSizeF button, std::size_t count,
                                                                  double titleHeight) {
    SectionLayout l;
    const double W = bounds.width(), H = bounds.height();
    l.separator = QRectF(0, H - 2, W, 2);
    l.margin = std::round((W - kColumns * button.width() - 2 * kSpacing) * 0.5);
    const double sepY = l.separator.y();
    l.title = QRectF(l.margin, sepY - std::round((kTitleBand - titleHeight) * 0.5) - titleHeight, W - 2 * l.margin,
                     titleHeight);
    for (std::size_t i = 0; i < count; ++i) {
        const double r = double(i / kColumns), c = double(i % kColumns);
        l.buttons.emplace_back(l.margin + c * (button.width() + kSpacing),
                               sepY - kTitleBand - button.height() - r * (button.height() + kSpacing), button.width(),
                               button.height());
    }
    return l;
}

QRectF VXShareController::frameUnderAnchor(QRectF anchor, QSizeF panel) {
    return QRectF(anchor.x() + std::round((anchor.width() - panel.width()) * 0.5), anchor.bottom() + kHangBelow,
                  panel.width(), panel.height());
}

VXShareController* VXShareController::current() { return up().data(); }

// Without an anchor, or while a panel is up, the callbacks passed in are dropped uncalled. The
// panel is a child of the anchor's window, so it is placed in that window's coordinates.
bool VXShareController::showFromView(QWidget* anchor, SelectionCallback selection, ValidationCallback validation) {
    if (!anchor || !anchor->window() || up()) return false;
    QWidget* window = anchor->window();
    auto* controller = new VXShareController(window, std::move(selection), std::move(validation));
    const QRectF anchorInWindow(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    controller->setGeometry(frameUnderAnchor(anchorInWindow, controller->sizeHint()).toRect());
    controller->show();
    controller->raise();
    up() = controller;
    qApp->installEventFilter(controller);
    return true;
}

// Tells the callback nothing; callers that report do so afterwards. up() is emptied at once,
// though the object lives on until the event loop deletes it, so a new panel can be shown straight
// away.
void VXShareController::dismiss() {
    if (VXShareController* c = up()) {
        qApp->removeEventFilter(c);
        up().clear();
        c->hide();
        // Deferred because this can run inside the panel's own event filter or a click signal of
        // one of its buttons.
        c->deleteLater();
    }
}

VXShareController::VXShareController(QWidget* window, SelectionCallback selection, ValidationCallback validation)
    : QWidget(window), selection_(std::move(selection)), validation_(std::move(validation)) {
    setObjectName("VXShareController");
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(fillView(shareItems(), vx::localized("Share To:")));
    column->addWidget(fillView(exportItems(), vx::localized("Open In:")));
    adjustSize();
}

QWidget* VXShareController::fillView(const std::vector<std::string>& items, const QString& title) {
    const QSizeF button = kButton;
    const std::size_t rows = (items.size() + kColumns - 1) / kColumns;
    // Separator, title band, rows with the gaps between them, and 12 below: 6 items need 2 rows,
    // so 2 + 40 + 104 + 9 + 12 = 167. The test on rows matters because rows is unsigned, and 0 - 1
    // would wrap to a huge height.
    const QSizeF bounds(kSectionWidth, 2 + kTitleBand + rows * button.height() + (rows ? rows - 1 : 0) * kSpacing + 12);
    auto* section = new QWidget(this);
    section->setFixedSize(bounds.toSize());
    auto* label = new QLabel(title, section);
    QFont font("Roboto");
    font.setPointSizeF(14);
    label->setFont(font);
    label->setStyleSheet("color: rgb(194, 194, 194);");
    label->adjustSize();
    const SectionLayout layout = layoutSection(bounds, button, items.size(), label->height());
    // From y up to y down: the first button row, from 73 to 125 in a height of 167, gets its top
    // at 167 - 125 = 42.
    auto flip = [&](QRectF r) { return QRectF(r.x(), bounds.height() - r.bottom(), r.width(), r.height()).toRect(); };
    // Two hairlines: the darker under the lighter.
    auto* lower = new QWidget(section);
    lower->setGeometry(flip(QRectF(0, layout.separator.y(), bounds.width(), 1)));
    lower->setStyleSheet("background: rgb(38, 38, 38);");
    auto* upper = new QWidget(section);
    upper->setGeometry(flip(QRectF(0, layout.separator.y() + 1, bounds.width(), 1)));
    upper->setStyleSheet("background: rgb(13, 13, 13);");
    label->setGeometry(flip(layout.title));
    const auto& titles = shareItemToTitleMap();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto it = titles.find(items[i]);
        auto* b = new ItemButton(QString::fromStdString(it == titles.end() ? items[i] : it->second), label, title, section);
        b->setObjectName(QString::fromStdString(items[i]));
        b->setGeometry(flip(layout.buttons[i]));
        b->setStyleSheet("QPushButton { color: rgb(220, 220, 220); background: rgb(60, 60, 60); border: none;"
                         " border-radius: 6px; }"
                         "QPushButton:hover { background: rgb(78, 78, 78); }"
                         "QPushButton:disabled { color: rgb(110, 110, 110); background: rgb(48, 48, 48); }");
        // Asked once while the panel is built; a later change in the validation's answer does not
        // reach the button.
        b->setEnabled(isItemEnabled(items[i]));
        // Copied because items refers to a temporary vector that is gone before any click.
        const std::string item = items[i];
        connect(b, &QPushButton::clicked, this, [this, item] { buttonPressed(item); });
    }
    return section;
}

bool VXShareController::isItemEnabled(const std::string& item) const { return !validation_ || validation_(item); }

// Without a callback a press does nothing and the panel stays open. Otherwise the panel is
// dismissed first, so the callback may show another one; showFromView() refuses while one is up.
void VXShareController::buttonPressed(const std::string& item) {
    auto selection = selection_;
    if (!selection) return;
    dismiss();
    selection(item);
}

void VXShareController::closeWithoutChoice() {
    auto selection = selection_;
    dismiss();
    if (selection) selection("shareNone");
}

bool VXShareController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        // Presses also arrive for objects that are not widgets, such as the native window; those
        // pass, and the press is judged when it reaches a widget.
        if (!w || w == this || isAncestorOf(w)) return false;
        closeWithoutChoice();
        return true;  // the click closes the panel and goes no further
    }
    // dismiss() removes the filter, so the same key passed on to further objects does not report a
    // second time.
    case QEvent::KeyPress:
        closeWithoutChoice();
        return false;  // the key still reaches the window
    case QEvent::Show:
        if (qobject_cast<QMenu*>(watched)) closeWithoutChoice();
        return false;
    default: return false;
    }
}

void VXShareController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(34, 34, 34, 245));
    p.setPen(QColor(20, 20, 20));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
