// Screens of the toolkit base: views with layer styles, services buttons in
// their states, cells idle, renaming and disabled, attributed text, three-part
// skins, a dimmed window and the progress sheet.
#include "tools/screens/ScreenRegistry.h"
#include "ui/toolkit/InterfaceRegistry.h"
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/VXCellView.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"
#include "ui/toolkit/progress/VXAnimatedIndicator.h"
#include "ui/toolkit/progress/VXProgressSheets.h"
#include "ui/toolkit/services/VXAbstractButton.h"
#include "ui/toolkit/services/VXLocalizedTextField.h"
#include "ui/toolkit/services/VXTopBarLessWindow.h"
#include "ui/toolkit/text/AttributedText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

constexpr QColor kBackground(46, 46, 46);

// A dark board with a caption over each exhibit.
class Board final : public VXView {
public:
    Board(int w, int h) {
        resize(w, h);
        setBackgroundColor(kBackground);
    }
    // Takes the exhibit's rectangle in model coordinates, where y grows upward, so bottom() is the
    // edge seen at the top. An exhibit at y = 20 with height 90 ends at 110, and its caption lies
    // from 112 to 126, above it. The extra 40 in width lets a caption run on past a narrow
    // exhibit.
    void caption(const QString& text, QRectF modelRect) {
        auto* label = new QLabel(text, this);
        label->setStyleSheet("color: #b0b0b0; background: transparent; font-size: 10px;");
        const QRectF r = qtRectFromModel(QRectF(modelRect.x(), modelRect.bottom() + 2, modelRect.width() + 40, 14));
        label->setGeometry(r.toRect());
    }
};

// Paints a closure (three-part skins, attributed text) in a view of its own.
class Canvas final : public VXView {
public:
    // The drawing is kept as a closure and runs again at each repaint, so it must not refer to
    // locals of the function that made it. With no closure set, nothing is drawn.
    std::function<void(QPainter&, Canvas&)> paint;
    explicit Canvas(QWidget* parent) : VXView(parent) {}

protected:
    void drawRect(QPainter& p) override {
        if (paint) paint(p, *this);
    }
};

// Builds one 90 x 90 view per style, each with only the settings of its own closure, so one
// picture compares the layer styles side by side.
std::unique_ptr<QWidget> viewsScreen() {
    auto board = std::make_unique<Board>(560, 150);
    struct Style {
        const char* caption;
        std::function<void(VXView&)> apply;
    };
    const Style styles[] = {
        {"background", [](VXView& v) { v.setBackgroundColor(QColor(90, 90, 90)); }},
        {"border 2", [](VXView& v) { v.setBorder(QColor(255, 197, 73), 2); }},
        {"radius 10", [](VXView& v) {
             v.setBackgroundColor(QColor(90, 90, 90));
             v.setCornerRadius(10);
         }},
        {"shadow", [](VXView& v) {
             v.setBackgroundColor(QColor(110, 110, 110));
             v.setCornerRadius(4);
             v.setShadow(QColor(0, 0, 0, 200), QPointF(2, -3), 5);
         }},
        {"alpha 0.5 of a 0.5", [](VXView& v) {
             v.setBackgroundColor(QColor(255, 197, 73));
             v.setAlphaValue(0.5);
             // A child view with its own alpha inside a view that is half transparent, to show the
             // two combined: half of a half leaves a quarter of the white. The outer view is its
             // parent and deletes it.
             auto* inner = new VXView(&v);
             inner->setModelFrame(QRectF(20, 20, 40, 40));
             inner->setBackgroundColor(Qt::white);
             inner->setAlphaValue(0.5);
         }},
    };
    double x = 20;
    for (const Style& s : styles) {
        auto* v = new VXView(board.get());
        const QRectF frame(x, 20, 90, 90);
        v->setModelFrame(frame);
        s.apply(*v);
        board->caption(s.caption, frame);
        // Views of 90 with gaps of 16. The fifth starts at 20 + 4 * 106 = 444 and ends at 534,
        // inside the board's 560.
        x += 106;
    }
    return board;
}

// Two rows of buttons, the three-part ones above and the image ones below, since a higher model y
// is nearer the top. The states are set by calls and not by mouse events, so the picture does not
// depend on input.
std::unique_ptr<QWidget> buttonsScreen() {
    auto board = std::make_unique<Board>(560, 170);
    struct Case {
        const char* caption;
        const char* title;
        std::string normal, pushed;
        // Two separate flags, because a button's pushed look and its ability to be clicked are set
        // by different calls.
        bool pushedState, enabled;
    };
    const Case cases[] = {
        {"three-part", "Apply", "button", "", false, true},
        {"pushed", "Apply", "button_default", "button_default_on", true, true},
        {"disabled", "Apply", "button", "", false, false},
        {"tab", "Favorites", "tab_favorites", "tab_favorites_on", false, true},
        {"tab pushed", "Favorites", "tab_favorites", "tab_favorites_on", true, true},
    };
    double x = 20;
    for (const Case& c : cases) {
        auto* b = new VXAbstractButton(board.get());
        const QRectF frame(x, 110, 96, 24);
        b->setModelFrame(frame);
        b->setThreePartNames(c.normal, c.pushed);
        b->setTitle(c.title);
        b->setSelectedFontColor(QColor(255, 217, 111));
        b->setPushed(c.pushedState);
        b->setButtonEnabled(c.enabled);
        // The fading of the disabled button is applied here, on top of setButtonEnabled(false).
        if (!c.enabled) b->setAlphaValue(0.5);
        board->caption(c.caption, frame);
        x += 106;
    }
    // Single-image buttons with a pictogram and the compare segments.
    const char* images[] = {"view_full", "view_curtain", "view_hor", "view200", "view100", "view50", "viewfit"};
    x = 20;
    // The count matches the seven names above and has to change with them. With a step of 34 the
    // last button lies from 224 to 254, clear of the pictogram button at 300.
    for (int i = 0; i < 7; ++i) {
        auto* b = new VXAbstractButton(board.get());
        const QRectF frame(x, 40, 30, 22);
        b->setModelFrame(frame);
        // The pushed image is named after the normal one with "_on" added, so a new entry in the
        // list needs both pictures in the skin.
        b->setImageNames(images[i], std::string(images[i]) + "_on");
        // Index 1 is view_curtain and index 4 is view100, the two that the caption names.
        b->setPushed(i == 1 || i == 4);
        x += 34;
    }
    // No view has this rectangle. It spans the start of the row only to place one caption over all
    // the small buttons.
    board->caption("image buttons (curtain and 100 pushed)", QRectF(20, 40, 200, 22));
    auto* share = new VXAbstractButton(board.get());
    share->setModelFrame(QRectF(300, 30, 44, 44));
    share->setImageNames("share_btn", "share_btn_on");
    // The pictogram is a separate image laid over the button's own, so one button picture can
    // serve several services.
    share->setPictogram(SkinProvider::shared()->image("share_smugmug_icon", 1.0));
    board->caption("pictogram", QRectF(300, 30, 44, 44));
    return board;
}

// A cell with an editable title. The line edit is handed to the base class through setTextField(),
// which is how cellsScreen() reaches it again through textField().
class RowCell final : public VXCellView {
public:
    explicit RowCell(QWidget* parent) : VXCellView(parent) {
        setBackgroundColor(QColor(60, 60, 60));
        auto* field = new QLineEdit(this);
        // In a cell 38 high, a field of 22 placed at 8 leaves 8 below it, so the title sits in the
        // middle.
        field->setGeometry(12, 8, 180, 22);
        field->setStyleSheet("background: transparent; color: white;");
        setTextField(field);
    }
};

std::unique_ptr<QWidget> cellsScreen() {
    auto board = std::make_unique<Board>(300, 200);
    const char* titles[] = {"Portrait (idle)", "Landscape (renaming)", "Night (disabled)"};
    for (int i = 0; i < 3; ++i) {
        auto* cell = new RowCell(board.get());
        // Model y grows upward, so the first cell is the top one: y is 140, 84 and 28. Each is 38
        // high, which leaves gaps of 18.
        const QRectF frame(20, 140 - i * 56, 260, 38);
        cell->setModelFrame(frame);
        cell->textField()->setText(titles[i]);
        if (i == 1) {
            cell->setEditing(true);
            // Replaces the transparent style given by RowCell, so that the title being edited
            // stands out as an open field.
            cell->textField()->setStyleSheet("background: white; color: black;");
        }
        if (i == 2) {
            cell->setEnabled(false);
            cell->setAlphaValue(0.4);
        }
    }
    return board;
}

// Draws the three-part skins at three widths each, so that the ends can be seen to keep their
// shape while the middle stretches, and then a slider track with its notch and thumb.
std::unique_ptr<QWidget> skinsScreen() {
    auto board = std::make_unique<Board>(500, 230);
    auto* canvas = new Canvas(board.get());
    canvas->setGeometry(0, 0, 500, 230);
    canvas->paint = [](QPainter& p, Canvas&) {
        // Read from the device being painted on, so a grab at scale 2 asks for artwork of that
        // scale instead of enlarging the small one.
        const double scale = p.device()->devicePixelRatioF();
        struct Row {
            const char* base;
            double height;
        };
        const Row rows[] = {{"slider", 6},        {"amount_slider", 6}, {"button", 22},          {"button_default_on", 22},
                            {"tab_default", 24}, {"tab_user_on", 24},  {"batch_switch_on", 20}, {"batch_switch_round", 20}};
        double y = 10;
        QFont font(ToolkitFonts::family());
        font.setPixelSize(10);
        p.setFont(font);
        for (const Row& r : rows) {
            for (int i = 0; i < 3; ++i) {
                // Widths of 40, 100 and 160, starting at x = 20, 70 and 190. The last ends at 350,
                // just short of the names at 362.
                const double w = 40 + i * 60;
                ThreePartDrawing::drawNamed(p, QRectF(20 + (i == 0 ? 0 : (i == 1 ? 50 : 170)), y, w, r.height), r.base,
                                            false, scale);
            }
            p.setPen(QColor(176, 176, 176));
            // drawText() with a point places the baseline there. The 4 added to the middle of the
            // row lowers the baseline, so text of 10 pixels looks centred beside the skin.
            p.drawText(QPointF(362, y + r.height / 2 + 4), r.base);
            // The heights add up to 144 and the eight gaps of 6 to 48, so y ends at 10 + 192 =
            // 202. The track below then lies from 210 to 216, inside the board's 230; another row
            // needs a taller board and canvas.
            y += r.height + 6;
        }
        // The slider's thumb and notch on its track.
        const QImage thumb = SkinProvider::shared()->image("slider_thumb", scale);
        const QImage notch = SkinProvider::shared()->image("slider_notch", scale);
        ThreePartDrawing::drawNamed(p, QRectF(20, y + 8, 200, 6), "slider", false, scale);
        // The track runs from 20 to 220, so the notch starts half a point left of its middle, 120.
        // The size is taken in points, which keeps the notch equally large at each scale, though
        // its image has more pixels.
        p.drawImage(QRectF(QPointF(119.5, y + 9), notch.deviceIndependentSize()), notch);  // 1 point under the top
        p.drawImage(QRectF(QPointF(150, y + 4.5), thumb.deviceIndependentSize()), thumb);
    };
    return board;
}

// Shows one line of mixed attributes, a wrapped paragraph inside its measured box, and a localized
// text field below the canvas.
std::unique_ptr<QWidget> textScreen() {
    auto board = std::make_unique<Board>(420, 150);
    auto* canvas = new Canvas(board.get());
    canvas->setGeometry(0, 0, 420, 100);
    canvas->paint = [](QPainter& p, Canvas&) {
        AttributedText::Attributes plain;
        plain.font = QFont(ToolkitFonts::family());
        plain.font.setPixelSize(13);
        plain.color = Qt::white;
        plain.shadow = AttributedText::Shadow{QColor(0, 0, 0, 128), QPointF(1, -1)};
        AttributedText text("Noise Reduction ", plain);
        // The other styles start as copies of plain, so they keep its font family, colour and
        // shadow except where a line below changes them.
        AttributedText::Attributes accent = plain;
        accent.color = QColor(255, 197, 73);
        accent.underline = true;
        text.append("underlined", accent);
        AttributedText::Attributes raised = plain;
        raised.baselineOffset = 4;
        raised.font.setPixelSize(9);
        text.append(" raised", raised);
        text.draw(p, QRectF(20, 14, 380, 30));
        AttributedText wrapped("A longer caption that wraps in a narrow column, measured as the layouts measure it.",
                               plain);
        // Measured at a width of 180, with 1000 as a height that this text does not reach. The
        // outline is drawn from the measured size and the text with the same width and height, so
        // a difference between measuring and drawing shows up as text outside the box.
        const QSizeF size = wrapped.sizeForWidthHeight(180, 1000);
        p.setPen(QColor(90, 90, 90));
        p.drawRect(QRectF(QPointF(20, 44), size));
        wrapped.draw(p, QRectF(20, 44, 180, size.height()));
    };
    auto* field = new VXLocalizedTextField(board.get());
    field->setStringValue("Processing...");
    field->setStyleSheet("color: white; background: transparent;");
    // Starts at y = 110, below the canvas, which ends at 100, so the two do not overlap.
    field->setGeometry(20, 110, 300, 20);
    return board;
}

std::unique_ptr<QWidget> dimmedScreen() {
    auto window = std::make_unique<Board>(320, 160);
    auto* panel = new VXView(window.get());
    panel->setModelFrame(QRectF(20, 20, 280, 120));
    panel->setBackgroundColor(QColor(255, 197, 73));
    panel->setCornerRadius(8);
    auto* label = new QLabel("window content under the dimming view", panel);
    label->setGeometry(16, 50, 260, 20);
    // Asked for last, once the panel and its label are in place, because a child widget added
    // later lies above its earlier siblings.
    VXTopBarLessWindow::setDimmed(window.get(), true, false);
    return window;
}

// Builds the sheet from its registered interface and sets it on a board. Null is returned when the
// interface cannot be loaded or holds no widget, and the gallery counts that as a failed screen.
std::unique_ptr<QWidget> progressSheetScreen() {
    auto nib = InterfaceRegistry::shared().load(VXProgressSheets::kInterfaceName);
    if (!nib) return nullptr;
    std::unique_ptr<QWidget> sheet = InterfaceRegistry::instantiateFirst<QWidget>(*nib, nullptr);
    if (!sheet) return nullptr;
    // The search goes through all levels of children, so a label is found wherever the interface
    // nests it, and each label found gets the same text.
    for (QWidget* w : sheet->findChildren<QWidget*>())
        if (auto* label = qobject_cast<QLabel*>(w)) label->setText("Exporting image...");
    // Sized from the sheet, with a margin of 20 on each side, so the board follows when the
    // interface changes.
    auto board = std::make_unique<Board>(sheet->width() + 40, sheet->height() + 40);
    sheet->setParent(board.get());
    sheet->move(20, 20);
    // The board owns the sheet since setParent(), so the unique_ptr gives it up to avoid a second
    // delete. The show() is needed because setParent() leaves a widget hidden.
    sheet.release()->show();
    return board;
}

// Built from top to bottom when the program starts, which is also the order in which these screens
// are rendered. The builders themselves run later, from main().
ScreenRegistry::Add s1("toolkit-views", viewsScreen);
ScreenRegistry::Add s2("toolkit-buttons", buttonsScreen);
ScreenRegistry::Add s3("toolkit-cells", cellsScreen);
ScreenRegistry::Add s4("toolkit-skins", skinsScreen);
ScreenRegistry::Add s5("toolkit-text", textScreen);
ScreenRegistry::Add s6("toolkit-dimmed-window", dimmedScreen);
ScreenRegistry::Add s7("toolkit-progress-sheet", progressSheetScreen);

}  // namespace
