// Screens of the outline (100 hosted cells of three classes, with the panels'
// scroller), the turning disclosure arrow, the drag, trash and stretch views,
// and the localized text fields.
#include "tools/screens/ScreenRegistry.h"
#include "ui/toolkit/VXCellView.h"
#include "ui/toolkit/VXDragView.h"
#include "ui/toolkit/VXScroller.h"
#include "ui/toolkit/VXTrashView.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/backdrops/VXStretchImageView.h"
#include "ui/toolkit/outline/VXOutlineDataSource.h"
#include "ui/toolkit/outline/VXOutlineDisclosureView.h"
#include "ui/toolkit/outline/VXOutlineView.h"
#include "ui/toolkit/text/VXAttributedTextField.h"
#include "ui/toolkit/text/VXHyperlinkTextField.h"
#include "ui/toolkit/text/VXTextField.h"
#include "ui/toolkit/text/VXUnderlinedTextField.h"
#include "ui/toolkit/windows/VXWindow.h"

#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <memory>
#include <vector>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// Builds four widget boards and hands a factory for each to the screen registry during static
// initialization. The outline board keeps a tree of plain nodes, which the outline view reads
// through the data source calls: child counts, row heights and filled cells all follow from a
// node's kind. The other boards come from free functions that parent their pieces to a root widget
// and return the root, whose destruction takes the children along. Animations and hover looks are
// pinned by hand, so a grabbed picture does not depend on timing or the pointer.
constexpr QColor kBackground(46, 46, 46);

// The parent owns the label, so callers can drop the returned pointer.
QLabel* caption(QWidget* parent, const QString& text, QRect r, int size = 10) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString("color: #d0d0d0; background: transparent; font-size: %1px;").arg(size));
    label->setGeometry(r);
    return label;
}

// The three row classes of the panels: a group header, a slider row and a preset row.
template <int Kind>
class ScreenCell : public VXCellView {
public:
    static constexpr const char* kClassName = Kind == 0 ? "ScreenHeaderCell" : Kind == 1 ? "ScreenSliderCell"
                                                                                          : "ScreenPresetCell";
    static std::unique_ptr<ScreenCell> makeCell() {
        auto c = std::make_unique<ScreenCell>();
        // Kind 0 is 24 high and kind 1 is 44; any other value falls through to 60.
        c->resize(220, Kind == 0 ? 24 : Kind == 1 ? 44 : 60);
        return c;
    }
};

// Items travel through the outline as untyped Node addresses, and a null item stands for the
// invisible root above the groups.
struct ScreenTree final : VXOutlineDataSource {
    // Kind is 0 for a group, 1 for a slider row and 2 for a preset row; number is the node's place
    // in creation order.
    struct Node {
        int kind = 0, number = 0;
        std::vector<Node*> children;
    };
    // Sole owner of the nodes. Each one has its own heap block, so the bare pointers in roots and
    // children stay valid while this vector grows.
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<Node*> roots;
    ScreenTree() {
        int number = 0;
        // Ten groups of one header and nine rows make the 100 nodes. Numbers run on through the
        // rows, so the headers get 0, 10, 20 up to 90.
        for (int g = 0; g < 10; ++g) {
            roots.push_back(nodes.emplace_back(std::make_unique<Node>(Node{0, number++, {}})).get());
            // Kinds alternate 1, 2, 1 and so on, which gives each group five slider rows and four
            // preset rows.
            for (int r = 0; r < 9; ++r)
                roots.back()->children.push_back(
                    nodes.emplace_back(std::make_unique<Node>(Node{1 + r % 2, number++, {}})).get());
        }
    }
    // Valid only for addresses this source handed out. It does not test for null, so methods that
    // can be asked about the root check first.
    static const Node* N(const void* i) { return static_cast<const Node*>(i); }
    // The root answers 10, a group 9 and a plain row 0.
    int numberOfChildrenOfItem(const void* i) override { return i ? int(N(i)->children.size()) : int(roots.size()); }
    // The index is not checked, so k must lie below the count that numberOfChildrenOfItem gives
    // for the same item.
    const void* childOfItem(int k, const void* i) override { return i ? N(i)->children[size_t(k)] : roots[size_t(k)]; }
    bool isItemExpandable(const void* i) override { return N(i)->kind == 0; }
    // Each kind must name the same cell class here as in viewForItem, or the row and the cell
    // placed in it would differ in height.
    double heightOfRowByItem(const void* i) override {
        switch (N(i)->kind) {
        case 0: return VXCellView::cellHeight<ScreenCell<0>>();
        case 1: return VXCellView::cellHeight<ScreenCell<1>>();
        default: return VXCellView::cellHeight<ScreenCell<2>>();
        }
    }
    QWidget* viewForItem(const void* i) override {
        const Node* n = N(i);
        std::unique_ptr<VXCellView> cell;
        switch (n->kind) {
        case 0: cell = VXCellView::cell<ScreenCell<0>>(); break;
        case 1: cell = VXCellView::cell<ScreenCell<1>>(); break;
        default: cell = VXCellView::cell<ScreenCell<2>>(); break;
        }
        static const QColor colours[] = {QColor(70, 70, 70), QColor(52, 52, 52), QColor(40, 40, 48)};
        // The kind indexes this table and the names below, so a new kind needs an entry in both as
        // well as a case in each switch.
        cell->setBackgroundColor(colours[n->kind]);
        cell->setBorder(QColor(30, 30, 30), 1);
        static const char* names[] = {"Group", "Slider row", "Preset row"};
        // Header text starts at x 24 to clear the arrow, which covers x 6 to 18; other rows have
        // no arrow and start at 12.
        caption(cell.get(), QString("%1 %2 (%3 pt)").arg(names[n->kind]).arg(n->number).arg(cell->height()),
                QRect(n->kind == 0 ? 24 : 12, 4, 190, 16));
        if (n->kind == 0) {
            auto* arrow = new VXOutlineDisclosureView(cell.get());
            arrow->setGeometry(6, 6, 12, 12);
            arrow->setImageName("arrow_group");
            // The arrow takes its state from the number, not from the outline. The test must match
            // the one that expands groups in OutlineScreen, or arrows and open groups would
            // disagree.
            arrow->setExpanded(n->number % 20 == 0, false);
        }
        // Ownership leaves the unique_ptr here; the caller gets a bare pointer.
        return cell.release();
    }
};

class OutlineScreen final : public QWidget {
public:
    ScreenTree tree;
    OutlineScreen() {
        resize(260, 520);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, kBackground);
        // Window fills this widget, while Base is the role Qt's item views use behind their rows;
        // the outline gets the same palette below.
        p.setColor(QPalette::Base, kBackground);
        setPalette(p);
        caption(this, "Outline: 100 cells of three classes, groups 0, 20, 40... open", QRect(6, 2, 250, 14));
        auto* outline = new VXOutlineView(this);
        outline->setPalette(p);
        outline->setVerticalScrollBar(new VXScroller(Qt::Vertical));
        outline->setGeometry(0, 20, 260, 500);
        outline->setDataSource(&tree);
        outline->reloadData();
        // Opens groups 0, 20, 40, 60 and 80, so 10 headers and 45 child rows are laid out, 55 in
        // all.
        for (auto* g : tree.roots)
            if (g->number % 20 == 0) outline->expandItem(g);
        // This is node 3, a slider row. Its group was expanded just above, so the selection falls
        // on a row that is showing.
        outline->selectItem(tree.roots[0]->children[2]);
    }
};

class Painted final : public VXView {
public:
    std::function<void(QPainter&)> paint;
    explicit Painted(QWidget* parent) : VXView(parent) {}

protected:
    void drawRect(QPainter& p) override {
        if (paint) paint(p);
    }
};

std::unique_ptr<QWidget> viewsScreen() {
    auto board = std::make_unique<VXView>();
    board->resize(560, 260);
    board->setBackgroundColor(kBackground);
    caption(board.get(), "Disclosure at 0, 0.1, 0.2 s; not expandable", QRect(10, 6, 280, 14));
    for (int i = 0; i < 4; ++i) {
        auto* arrow = new VXOutlineDisclosureView(board.get());
        arrow->setGeometry(20 + 40 * i, 26, 16, 16);
        arrow->setImageName("arrow_group");
        // The fourth arrow shows the state that cannot open, so it skips the animation steps.
        if (i == 3) {
            arrow->setExpandable(false);
            continue;
        }
        arrow->setExpanded(true, true);
        // Paused before the time is set, so that the event loop cannot carry the turn past the
        // chosen moment.
        arrow->turnAnimation()->pause();
        // Times are in milliseconds: arrows 0, 1 and 2 stop at 0, 100 and 200, as the caption
        // says.
        arrow->turnAnimation()->setCurrentTime(100 * i);
    }
    caption(board.get(), "Scrollers", QRect(300, 6, 100, 14));
    auto* vertical = new VXScroller(Qt::Vertical, board.get());
    // The range comes before the value because Qt clamps a value to the range in force when it is
    // set.
    vertical->setRange(0, 100);
    vertical->setPageStep(30);
    vertical->setValue(40);
    vertical->setGeometry(300, 24, int(VXScroller::scrollerWidthForControlSize()), 100);
    auto* horizontal = new VXScroller(Qt::Horizontal, board.get());
    horizontal->setRange(0, 100);
    horizontal->setPageStep(30);
    horizontal->setValue(70);
    horizontal->setGeometry(320, 24, 150, int(VXScroller::scrollerWidthForControlSize()));

    caption(board.get(), "Trash", QRect(10, 140, 100, 14));
    auto* trash = new VXTrashView(board.get());
    trash->setGeometry(10, 156, 200, 40);
    trash->setBorder(QColor(120, 120, 120), 1);

    caption(board.get(), "Drag view (grab strip shaded)", QRect(230, 140, 200, 14));
    auto* drag = new VXDragView(board.get());
    drag->setGeometry(230, 156, 140, 80);
    drag->setBackgroundColor(QColor(60, 60, 60));
    // Called by hand, since this view is made in code and no nib loads it.
    drag->awakeFromNib();
    auto* strip = new VXView(drag);
    // The shade takes its height from the view's own constant, so it follows a change of the
    // default strip.
    strip->setGeometry(0, 0, 140, int(VXDragView::kDefaultStripHeight));
    strip->setBackgroundColor(QColor(90, 90, 90));

    caption(board.get(), "Stretch image, insets 6", QRect(400, 140, 150, 14));
    QImage frame(24, 24, QImage::Format_ARGB32);
    frame.fill(QColor(40, 90, 160));
    {
        // The inner block ends the painter before the image is passed on to the view.
        QPainter fp(&frame);
        fp.setPen(QColor(230, 180, 60));
        fp.drawRect(0, 0, 23, 23);
        // A one-pixel pen makes this line cover pixels 5 and 18 on each axis. With insets of 6 the
        // caps are pixels 0 to 5 and 18 to 23, so both lines lie wholly in the caps and keep their
        // thickness.
        fp.drawRect(5, 5, 13, 13);
    }
    auto* stretch = new VXStretchImageView(frame, board.get());
    stretch->setGeometry(400, 156, 140, 60);
    // Caps of 6 leave a 12 pixel middle of the 24 pixel frame, which has to fill 128 by 48 of the
    // 140 by 60 view.
    stretch->setCapInsets(6, 6, 6, 6);
    return board;
}

std::unique_ptr<QWidget> textFieldsScreen() {
    auto board = std::make_unique<VXView>();
    board->resize(460, 200);
    board->setBackgroundColor(kBackground);
    caption(board.get(), "Text field", QRect(10, 6, 200, 14));
    auto* field = new VXTextField(board.get());
    field->setGeometry(10, 22, 200, 22);
    field->setStringValue("Noise Reduction");

    caption(board.get(), "Attributed: shadow, underline", QRect(230, 6, 220, 14));
    auto* attributed = new VXAttributedTextField(board.get());
    attributed->underlineText = true;
    attributed->setGeometry(230, 22, 220, 22);
    attributed->setStringValue("Adjust Presets");

    caption(board.get(), "Hyperlinks", QRect(10, 60, 200, 14));
    auto* links = new VXHyperlinkTextField(board.get());
    links->setGeometry(10, 76, 440, 40);
    QPalette p = links->palette();
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Link, QColor(255, 197, 73));
    links->setPalette(p);
    // Each range is a start and a length in characters: 9 and 13 cover "manual online", 35 and 7
    // cover "support". Changing the sentence means counting them again.
    links->setLinkedText("Read the manual online or write to support for help.",
                         {{9, 13, "https://example.org/manual"}, {35, 7, "mailto:support@example.org"}});

    caption(board.get(), "Underlined (hover) and plain", QRect(10, 130, 200, 14));
    auto* under = new VXUnderlinedTextField(board.get());
    under->setGeometry(10, 148, 200, 20);
    // The flag fixes the hover look, as no pointer rests on the field when the screen is grabbed.
    under->setStringValue("Zoom in to see the effect", true);
    auto* plain = new VXUnderlinedTextField(board.get());
    plain->setGeometry(230, 148, 200, 20);
    plain->setStringValue("Zoom in to see the effect", false);
    return board;
}

std::unique_ptr<QWidget> windowScreen() {
    auto window = std::make_unique<VXWindow>();
    window->resize(480, 300);
    window->titleBarContainer()->setStyleSheet("background: #2c2c2c;");
    auto* content = new VXView;
    content->setBackgroundColor(QColor(58, 58, 58));
    window->setContentView(content);
    caption(content, "Content ends under the 65 pt band; the sheet goes where the box is", QRect(10, 8, 460, 14));
    const QRectF sheet = window->sheetRect(QRectF(90, 0, 300, 120));
    // Parented to the window and not to the content view, because its geometry is worked out in
    // window coordinates.
    auto* box = new VXView(window.get());
    box->setBorder(QColor(255, 197, 73), 1);
    // The shift by the sheet's own height is made in model coordinates; the conversion comes last
    // because setGeometry expects Qt's, where y grows downwards.
    box->setGeometry(window->qtRectFromModel(sheet.translated(0, -sheet.height())).toRect());
    return window;
}

// A class needs a lambda to serve as a factory; the three functions below are passed as they are.
ScreenRegistry::Add outline("outline-100-cells", [] { return std::make_unique<OutlineScreen>(); });
ScreenRegistry::Add views("disclosure-scroller-trash-drag-stretch", viewsScreen);
ScreenRegistry::Add texts("text-fields", textFieldsScreen);
ScreenRegistry::Add window("window-title-band", windowScreen);

}  // namespace
