// The draggable panel, the trash drop target, the image views, and the
// localized text fields and menus.

#include "platform/Localization.h"
#include "platform/qt/UrlOpener.h"
#include "ui/toolkit/VXDragView.h"
#include "ui/toolkit/VXTrashView.h"
#include "ui/toolkit/VXUIImageView.h"
#include "ui/toolkit/backdrops/VXStretchImageView.h"
#include "ui/toolkit/menus/VXMenu.h"
#include "ui/toolkit/menus/VXMenuItem.h"
#include "ui/toolkit/text/VXAttributedTextField.h"
#include "ui/toolkit/text/VXHyperlinkTextField.h"
#include "ui/toolkit/text/VXPresetCellTextField.h"
#include "ui/toolkit/text/VXTextField.h"
#include "ui/toolkit/text/VXUnderlinedTextField.h"
#include "ui/toolkit/text/VXVertCenteredTextFieldCell.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>

using namespace vx::ui;
using vx::test::WidgetEvents;

namespace {

// Only the origin is adjusted; the size comes back as given. In a 400 × 300 parent a 100 × 50
// frame may have x from 0 to 300 and y from 0 to 250, so (350, 280) becomes (300, 250). For the
// 500 wide frame the upper bound would be 400 - 500 = -100, below the lower bound of 0.
TEST(VXDragView, ValidateFrameClampsIntoTheParentAndRoundsHalvesAwayFromZero) {
    const QRectF parent(0, 0, 400, 300);
    struct Case {
        QRectF frame, expected;
    };
    for (const Case& c : {
             Case{{10.4, 20.6, 100, 50}, {10, 21, 100, 50}},
             Case{{-30, 10, 100, 50}, {0, 10, 100, 50}},
             Case{{350, 280, 100, 50}, {300, 250, 100, 50}},
             Case{{12.5, 7.5, 100, 50}, {13, 8, 100, 50}},
             Case{{50, 50, 500, 50}, {0, 50, 500, 50}},  // larger than the parent: the lower bound wins
         }) {
        // The input origin is printed on failure, since the loop gives no other hint which case
        // broke.
        EXPECT_EQ(VXDragView::validateFrame(c.frame, parent), c.expected) << c.frame.x() << "," << c.frame.y();
    }
    // Halves away from zero below the origin too (a parent placed at negative coordinates).
    EXPECT_EQ(VXDragView::validateFrame({-12.5, -7.5, 10, 10}, {-100, -100, 400, 300}), QRectF(-13, -8, 10, 10));
    // No parent: everything sticks to the origin.
    VXDragView orphan;
    orphan.resize(50, 40);
    EXPECT_EQ(orphan.validateFrame(QRectF(20, 20, 50, 40)), QRectF(0, 0, 50, 40));
}

// Two routes are used: mouse events sent through the widget for a grab that must be ignored, and
// direct calls of the drag methods for one that must move the panel.
TEST(VXDragView, MovesOnlyWhenGrabbedByItsStripAndStaysInside) {
    QWidget parent;
    parent.resize(400, 300);
    auto* panel = new VXDragView(&parent);
    panel->setModelFrame({100, 100, 120, 80});
    panel->awakeFromNib();
    // The default strip is the upper 31 units of the panel in coordinates with y pointing up: 80 -
    // 31 = 49. A point counts as inside the strip from y = 49 upwards.
    EXPECT_EQ(panel->dragArea(), QRectF(0, 49, 120, 31));

    WidgetEvents::press(panel, {60, 20});  // below the strip
    WidgetEvents::move(panel, {90, 40}, Qt::LeftButton);
    WidgetEvents::release(panel, {90, 40});
    EXPECT_EQ(panel->modelFrame(), QRectF(100, 100, 120, 80));

    // y = 70 lies within the strip, so this press starts a drag. The press at y = 20 did not, and
    // the move after it left the frame alone.
    panel->dragMouseDown({60, 70});
    panel->dragMouseDragged({60 + 25.4, 70 - 10.6});
    // The pointer's offset is added to the origin and then rounded: 100 + 25.4 gives 125 and 100 -
    // 10.6 = 89.4 gives 89.
    EXPECT_EQ(panel->modelFrame(), QRectF(125, 89, 120, 80));
    panel->dragMouseDragged({60 + 1000, 70 + 1000});
    // The far drag stops at the parent's edges: 400 - 120 = 280 and 300 - 80 = 220.
    EXPECT_EQ(panel->modelFrame(), QRectF(280, 220, 120, 80));
    panel->dragMouseUp();
    EXPECT_FALSE(panel->isDragging());

    VXDragView preset;
    preset.resize(100, 100);
    // A drag area set before awakeFromNib is kept; the default strip is only for a panel that has
    // none.
    preset.setDragArea({0, 0, 100, 10});
    preset.awakeFromNib();
    EXPECT_EQ(preset.dragArea(), QRectF(0, 0, 100, 10));
}

// Counts the questions and the performed drops separately, so a test can tell a refusal by the
// delegate from a drag that never reached it. Both methods overwrite lastUrls, so it holds the
// URLs of the latest call.
struct RecordingTrashDelegate final : VXTrashViewDelegate {
    bool accept = true;
    int asked = 0, performed = 0;
    QList<QUrl> lastUrls;
    bool trashViewShouldTrashInfo(VXTrashView*, const DraggingInfo& info) override {
        ++asked;
        lastUrls = info.urls;
        return accept;
    }
    bool trashViewPerformDragOperation(VXTrashView*, const DraggingInfo& info) override {
        ++performed;
        // The answer is always true, so with this delegate a refusal can come only from accept or
        // from the view itself.
        lastUrls = info.urls;
        return true;
    }
};

// A synthetic drag: enter, then drop; whether each was accepted.
std::pair<bool, bool> dragOnto(VXTrashView& trash, QMimeData& data) {
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack
    // and be read afterwards.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&trash, &enter);
    // The drop is sent even when the enter was refused. Qt would not deliver it in a real drag,
    // but here it shows that the drop handler refuses on its own.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starting from not accepted means that a true result can come only from the view's handler.
    drop.setAccepted(false);
    QCoreApplication::sendEvent(&trash, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

TEST(VXTrashView, DropsGoToTheDelegateOnlyForUrlDrags) {
    VXTrashView trash;
    trash.resize(200, 60);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.preset"), QUrl::fromLocalFile("/tmp/b.preset")});

    // Without a delegate nobody can agree to the drop, so both the question on entry and the drop
    // itself are turned down, first by direct calls and then through events.
    EXPECT_EQ(trash.draggingEntered(&files), Qt::IgnoreAction);
    EXPECT_FALSE(trash.performDragOperation(&files));
    EXPECT_EQ(dragOnto(trash, files), std::make_pair(false, false)) << "no delegate: no operation, no drop";

    RecordingTrashDelegate delegate;
    trash.setDelegate(&delegate);
    EXPECT_EQ(dragOnto(trash, files), std::make_pair(true, true));
    // Entering only asks; the operation is performed once, by the drop.
    EXPECT_EQ(delegate.performed, 1);
    EXPECT_EQ(delegate.lastUrls.size(), 2);
    EXPECT_EQ(delegate.lastUrls.last(), QUrl::fromLocalFile("/tmp/b.preset"));

    delegate.accept = false;
    EXPECT_EQ(trash.draggingEntered(&files), Qt::IgnoreAction);

    // Text, images and other kinds never reach the delegate.
    delegate = {};
    // Resetting the delegate set accept back to true and both counters to 0, so the refusal below
    // can come only from the kind of data. The text looks like a path on purpose: text is not
    // taken for a URL.
    QMimeData text;
    text.setText("/tmp/a.preset");
    text.setData("application/octet-stream", "x");
    EXPECT_EQ(dragOnto(trash, text), std::make_pair(false, false));
    EXPECT_EQ(delegate.asked + delegate.performed, 0);

    // Rendering into a pixmap runs the paint code without a shown window; no pixels are checked.
    trash.grab();  // draws its prompt
}

TEST(VXUIImageView, SizesToItsImageOnlyWhenAskedAndLetsTheWindowMoveByDefault) {
    VXUIImageView view;
    QImage image(30, 20, QImage::Format_ARGB32);
    view.setImage(image);
    EXPECT_NE(view.sizeHint(), QSize(30, 20));
    const int before = view.sizeInvalidations();
    // The second call changes nothing and must not invalidate the size again, hence exactly one
    // more invalidation below.
    view.setImageResizesView(true);
    view.setImageResizesView(true);
    EXPECT_EQ(view.sizeInvalidations(), before + 1);
    EXPECT_EQ(view.sizeHint(), QSize(30, 20));

    EXPECT_TRUE(view.mouseDownCanMoveWindow());
    view.setIsMouseDownCanMoveWindow(false);
    EXPECT_FALSE(view.mouseDownCanMoveWindow());
    view.setIsMouseDownCanMoveWindow(true);
    EXPECT_TRUE(view.mouseDownCanMoveWindow());
}

TEST(VXStretchImageView, PiecesInOrderWithFarStripsFromTheOrigin) {
    using P = VXStretchImageView::Piece;
    // The insets are given as left, right, top, bottom, and each piece pairs a source rectangle in
    // the image with a target rectangle, both with y pointing up.
    const QSizeF image(20, 10);
    // No insets: the whole image once.
    EXPECT_EQ(VXStretchImageView::pieces(image, {0, 0, 100, 30}, {}),
              (std::vector<P>{{{0, 0, 20, 10}, {0, 0, 100, 30}}}));
    // The top strip starts at 10 - 4 = 6 in the image and at 7 + 30 - 4 = 33 in the target; the
    // right one at 20 - 3 = 17 and 5 + 100 - 3 = 102. The strips run the full length of their side
    // and overlap at the corners, so the order of the list decides what shows there. The centre
    // takes what is left: 20 - 2 - 3 = 15 by 10 - 4 - 1 = 5, stretched to 95 by 25.
    const auto all = VXStretchImageView::pieces(image, {5, 7, 100, 30}, {2, 3, 4, 1});
    EXPECT_EQ(all, (std::vector<P>{
                       {{0, 6, 20, 4}, {5, 33, 100, 4}},   // top
                       {{17, 0, 3, 10}, {102, 7, 3, 30}},  // right
                       {{0, 0, 2, 10}, {5, 7, 2, 30}},     // left
                       {{0, 0, 20, 1}, {5, 7, 100, 1}},    // bottom
                       {{2, 1, 15, 5}, {7, 8, 95, 25}},    // centre
                   }));

    // Pixels: the bottom strip lies over the left and right ones at the corners.
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // QImage counts rows from the top, so row 9 is the one the bottom inset of 1 covers.
    for (int x = 0; x < 20; ++x) picture.setPixelColor(x, 9, Qt::red);  // the image's bottom row
    VXStretchImageView view(picture);
    EXPECT_EQ(view.size(), QSize(20, 10));
    view.resize(100, 40);
    view.setCapInsets(2, 3, 4, 1);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 39), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(99, 39), QColor(Qt::red));
    // The centre's source leaves out the red row, so stretching must not bring any red here.
    EXPECT_EQ(shot.pixelColor(50, 20), QColor(Qt::green));
}

// Translations for one test, in a language of its own.
struct Translations {
    // Removes the folder and the table when it is destroyed, which is after the destructor body
    // has switched the language and the environment back.
    QTemporaryDir dir;
    std::string oldResources;
    explicit Translations(const char* language, const QByteArray& table) {
        // The value is copied before setenv runs, because the pointer from getenv may no longer be
        // valid after the environment changes.
        if (const char* r = std::getenv("QUENARA_RESOURCES")) oldResources = r;
        ::setenv("QUENARA_RESOURCES", qPrintable(dir.path()), 1);
        QFile f(dir.filePath(QString("Localizable.%1.strings").arg(language)));
        f.open(QIODevice::WriteOnly);
        f.write(table);
        // Closing writes out the buffered table, so the file is complete before the language is
        // switched.
        f.close();
        vx::Localization::setLanguage(language);
    }
    // Doing this in a destructor restores the shared language and environment even when a failed
    // ASSERT leaves the test early.
    ~Translations() {
        vx::Localization::setLanguage("en");
        if (oldResources.empty())
            ::unsetenv("QUENARA_RESOURCES");
        else
            ::setenv("QUENARA_RESOURCES", oldResources.c_str(), 1);
    }
};

TEST(LocalizedTexts, FieldsMenusAndItemsShowTranslationsOrTheKey) {
    // The table has no entry for "Untranslated", "Nothing" or "Delete"; those texts must come back
    // unchanged. Constructors and setters both look their text up.
    Translations t("qa", "\"Presets\" = \"Voreinstellungen\";\n\"Rename\" = \"Umbenennen\";\n\"Zoom\" = \"Z\";\n");
    VXTextField field;
    field.setStringValue("Presets");
    EXPECT_EQ(field.stringValue(), "Voreinstellungen");
    field.setStringValue("Untranslated");
    EXPECT_EQ(field.stringValue(), "Untranslated");

    VXMenu menu("Presets");
    EXPECT_EQ(menu.title(), "Voreinstellungen");
    menu.setLocalizedTitle("Nothing");
    EXPECT_EQ(menu.title(), "Nothing");
    VXMenuItem item("Rename", QKeySequence());
    EXPECT_EQ(item.text(), "Umbenennen");
    item.setLocalizedTitle("Delete");
    EXPECT_EQ(item.text(), "Delete");

    // The underline follows the shown text, however long the translation.
    VXUnderlinedTextField zoom;
    int pressed = 0;
    zoom.setMouseDownHandler([&] { ++pressed; });
    // The second argument asks for the underline at once, before the pointer has entered the
    // field.
    zoom.setStringValue("Zoom", true);
    EXPECT_EQ(zoom.stringValue(), "Z");
    EXPECT_TRUE(zoom.isUnderlined());
    // A press calls the handler and takes the underline away; entering brings it back and leaving
    // removes it again.
    WidgetEvents::press(&zoom, {1, 1});
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(zoom.isUnderlined());
    WidgetEvents::enter(&zoom, {1, 1});
    EXPECT_TRUE(zoom.isUnderlined());
    WidgetEvents::leave(&zoom);
    EXPECT_FALSE(zoom.isUnderlined());
    zoom.setStringValue(QString(), false);
    EXPECT_EQ(zoom.stringValue(), "");
}

TEST(VXPresetCellTextField, AnEmptyEditableFieldKeepsTheHeightOfOneLine) {
    VXPresetCellTextField field;
    const QFontMetrics metrics(field.font());
    // Empty text would measure zero wide, so the width of "Test" stands in for it. Once there is
    // text, its own width counts.
    EXPECT_EQ(field.sizeHint(), QSize(metrics.horizontalAdvance("Test"), metrics.height()));
    field.setStringValue("Portrait");
    EXPECT_EQ(field.sizeHint().width(), metrics.horizontalAdvance("Portrait"));
    field.setReadOnly(true);
    // The qualified call skips the override: a read-only field must give the plain QLineEdit size.
    EXPECT_EQ(field.sizeHint(), field.QLineEdit::sizeHint());
}

// The field asks respondsToDoubleClick first, so the test can have a delegate that is set but
// declines.
struct DoubleClickDelegate final : VXAttributedTextFieldDelegate {
    bool responds = true;
    int calls = 0;
    bool respondsToDoubleClick() const override { return responds; }
    void doubleClickFromTextField(VXAttributedTextField*) override { ++calls; }
};

TEST(VXAttributedTextField, StylesOncePerStringValueAndOnlyWhenNotEmpty) {
    VXAttributedTextField field;
    field.underlineText = true;
    // Styling needs a first character to take attributes from, so on an empty field this call must
    // leave everything unstyled until a string arrives.
    field.awakeFromNib();
    EXPECT_FALSE(field.isStyled()) << "an empty field gets no shadow and no underline";
    EXPECT_FALSE(field.firstCharacterAttributes());

    field.setStringValue("Sharpen");
    ASSERT_TRUE(field.firstCharacterAttributes());
    // A copy, so it has to be read again after the colour change below.
    auto a = *field.firstCharacterAttributes();
    ASSERT_TRUE(a.shadow);
    EXPECT_EQ(a.shadow->offset, QPointF(1, -1));
    EXPECT_EQ(a.shadow->color, QColor::fromRgbF(0, 0, 0, 0.5f));
    EXPECT_EQ(a.underline, true);
    EXPECT_EQ(a.underlineColor, field.textColor());

    // A new colour replaces the foreground only; the underline keeps the field's colour.
    field.setTextColor(Qt::yellow);
    a = *field.firstCharacterAttributes();
    EXPECT_EQ(a.color, QColor(Qt::yellow));
    // White is the text colour the field had when the string was styled; the underline took it
    // then and does not follow the later yellow.
    EXPECT_EQ(a.underlineColor, QColor(Qt::white));
    EXPECT_TRUE(a.shadow);

    // Without shadow and underline: exactly the first character's attributes.
    VXAttributedTextField plain;
    // Has to be set before the string, because setting the string is what applies the style.
    plain.noNeedShadow = true;
    plain.setStringValue("Plain");
    VXAttributedTextField::TextAttributes expected;
    expected.font = plain.font();
    expected.color = plain.textColor();
    // Comparing the whole structure also shows that shadow and underline are unset, as expected
    // leaves them at their defaults.
    EXPECT_EQ(*plain.firstCharacterAttributes(), expected);
    plain.resize(80, 20);
    plain.grab();
}

TEST(VXAttributedTextField, OnlyADoubleClickReachesADelegateThatTakesIt) {
    VXAttributedTextField field;
    DoubleClickDelegate delegate;
    EXPECT_FALSE(field.mouseUpWithClickCount(2)) << "no delegate";
    field.setTextFieldDelegate(&delegate);
    // The count must be exactly 2; the third click of a fast series is not a second double-click.
    for (auto [count, taken] : {std::pair{1, false}, std::pair{2, true}, std::pair{3, false}})
        EXPECT_EQ(field.mouseUpWithClickCount(count), taken) << count;
    EXPECT_EQ(delegate.calls, 1);
    delegate.responds = false;
    EXPECT_FALSE(field.mouseUpWithClickCount(2));

    // Through real events: a press, a double-click press, a release.
    delegate.responds = true;
    field.resize(80, 20);
    // The second press of a double-click arrives as an event type of its own. The first release
    // counts as one click and calls nobody; the last one adds a single call, taking the total from
    // 1 to 2.
    WidgetEvents::press(&field, {5, 5});
    WidgetEvents::release(&field, {5, 5});
    WidgetEvents::doubleClickPress(&field, {5, 5});
    WidgetEvents::release(&field, {5, 5});
    EXPECT_EQ(delegate.calls, 2);
}

// Records the links in place of opening them, so no browser or mail program starts during the
// test.
struct RecordingOpener final : vx::UrlOpener {
    std::vector<QUrl> opened;

protected:
    bool openCheckedURL(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

TEST(VXHyperlinkTextField, LinkRectanglesAndClicksOpenOnlyWebAndMailLinks) {
    // The test keeps its own reference to read the list after the opener has been handed over as
    // the shared one.
    auto opener = std::make_shared<RecordingOpener>();
    vx::UrlOpener::setShared(opener);
    VXHyperlinkTextField field;
    field.resize(400, 40);
    const QString text = "Visit our site or write to us or run this";
    // Each link is a start, a length and a URL. "Visit " is 6 characters, "our site" ends at 6 + 8
    // = 14, and " or " puts the next link at 18; the last one ends at 33 + 8 = 41, the end of the
    // text.
    field.setLinkedText(text, {{6, 8, "https://example.org/"}, {18, 11, "mailto:help@example.org"},
                               {33, 8, "file:///usr/share/applications/x.desktop"}});
    const auto infos = field.hyperlinkInfos();
    ASSERT_EQ(infos.size(), 3u);
    const QFontMetricsF metrics(field.font());
    EXPECT_NEAR(infos[0].rect.x(), metrics.horizontalAdvance("Visit "), 1.0);
    EXPECT_NEAR(infos[0].rect.width(), metrics.horizontalAdvance("our site"), 1.0);
    // With y up, top() is the lower edge of the rectangle, so adding the height gives its upper
    // edge, which must meet the field's height of 40.
    EXPECT_NEAR(infos[0].rect.top() + infos[0].rect.height(), 40, 0.5) << "first line at the top, y up";
    EXPECT_EQ(infos[1].url, "mailto:help@example.org");

    field.openLinksAt(infos[0].rect.center());
    field.openLinksAt(infos[1].rect.center());
    field.openLinksAt(infos[2].rect.center());  // a file link is never opened
    field.openLinksAt({2, infos[0].rect.center().y()});  // on "Visit": no link
    field.openLinksAt({390, infos[0].rect.center().y()});  // past the end of the text
    // Five points were tried and only the web and mail links may be recorded, in the order they
    // were opened. The ASSERT guards the indexing below.
    ASSERT_EQ(opener->opened.size(), 2u);
    EXPECT_EQ(opener->opened[0], QUrl("https://example.org/"));
    EXPECT_EQ(opener->opened[1], QUrl("mailto:help@example.org"));

    // A click through the widget opens as well.
    WidgetEvents::click(&field, infos[0].rect.center());
    EXPECT_EQ(opener->opened.size(), 3u);

    // A narrow field wraps a link over two lines: one rectangle per line.
    field.resize(int(metrics.horizontalAdvance("Visit our")) + 2, 80);
    // The field is just wide enough for "Visit our", so "site" moves to the second line and the
    // single link yields two rectangles.
    field.setLinkedText(text, {{6, 8, "https://example.org/"}});
    EXPECT_EQ(field.hyperlinkInfos().size(), 2u);
    // The opener is shared by the whole program, so the recorder is taken out again for the tests
    // that follow.
    vx::UrlOpener::setShared(nullptr);
}

TEST(VXVertCenteredTextFieldCell, CentresOneLineExceptWhileEditing) {
    const QRectF bounds(0, 0, 120, 40);
    const QRectF system(2, 0, 116, 40);
    // x and width come from the system's rectangle. The line is moved down by half the spare
    // height, (40 - 15) / 2 = 12.5, without the fraction: 12.
    EXPECT_EQ(VXVertCenteredTextFieldCell::drawingRectForBounds(bounds, system, 15.0f, false), QRectF(2, 12, 116, 42));
    // While editing, the full bounds are used, and neither the system's side margins of 2 nor the
    // centring applies.
    EXPECT_EQ(VXVertCenteredTextFieldCell::drawingRectForBounds(bounds, system, 15.0f, true), bounds);
}

}  // namespace
