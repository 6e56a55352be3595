/*
 * Divides the control's width among the names in proportion to their measured text, and uses that
 * division both to paint the segments and to resolve clicks. The widths are not stored: drawRect,
 * clickAt and widthForIndex each recompute them from the names and the current width, so a painted
 * segment and its click area agree. A left press becomes a model x, then an index, which
 * setSelectedSegmentIndex stores and reports to the observer before the action is sent. Setting
 * the index from code takes the same path without the action.
 */
#include "ui/toolkit/buttons/VXCategorySelectView.h"

#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/text/AttributedText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numeric>

namespace vx::ui {

namespace {
const QColor kNormalText = QColor::fromRgbF(210 / 255.0f, 210 / 255.0f, 210 / 255.0f);
const QColor kSelectedText(255, 197, 73);
const QColor kNormalFill(54, 54, 54), kSelectedFill(38, 38, 38), kBorder(23, 23, 23), kTopLine(13, 13, 13),
    kSecondBorder(61, 61, 61);

AttributedText::Attributes attributesFor(const QFont& font, const QColor& color) {
    AttributedText::Attributes a;
    a.font = font;
    a.color = color;
    a.shadow = AttributedText::Shadow{Qt::black, QPointF(1, -1)};
    return a;
}
}  // namespace

VXCategorySelectView::VXCategorySelectView(QWidget* parent) : VXControl(parent) { setFontSize(12); }

// Text widths 30, 50 and 40 in bounds of 200 have the sum 120 and give 50, 83 and 66. Flooring
// keeps the segment edges on whole points, and the one point left over stays unpainted at the
// right.
std::vector<double> VXCategorySelectView::segmentWidths(const std::vector<double>& textWidths, double boundsWidth) {
    std::vector<double> out(textWidths.size(), 0.0);
    if (textWidths.empty()) return out;
    const double sum = std::accumulate(textWidths.begin(), textWidths.end(), 0.0);
    for (size_t i = 0; i < textWidths.size(); ++i)
        out[i] = sum > 0 ? std::floor(textWidths[i] * boundsWidth / sum) : std::floor(boundsWidth / double(textWidths.size()));
    return out;
}

// The comparison is strict, so a shared edge belongs to the segment on its right: with widths 50,
// 83 and 66, x = 49 gives 0 and x = 50 gives 1. A negative x gives 0.
int VXCategorySelectView::hitIndex(const std::vector<double>& widths, double x) {
    double running = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        running += widths[i];
        if (running > x) return int(i);
    }
    return int(widths.size()) - 1;
}

// The index is not checked against the names; one outside them leaves no segment highlighted. The
// new value is stored before the observer runs, so an observer that sets the same index again
// returns at once instead of recursing.
void VXCategorySelectView::setSelectedSegmentIndex(qint64 index) {
    if (index == selected_) return;
    selected_ = index;
    if (observer_) observer_(index);
    update();
}

void VXCategorySelectView::setFontSize(double size) {
    fontSize_ = size;
    font_ = QFont(ToolkitFonts::family());
    // QFont accepts pixel sizes above zero only, hence the lower limit of 1.
    font_.setPixelSize(std::max(1, int(std::lround(size))));
}

// Disabling dims the control and makes clickAt ignore clicks; the selection can still be changed
// from code.
void VXCategorySelectView::setControlEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setAlphaValue(enabled ? 1.0 : 0.5);
}

double VXCategorySelectView::measured(const QString& text) const {
    if (measure_) return measure_(text);
    // The huge box keeps the text from wrapping, so this is its one-line width. Colour has no
    // effect on it, so the normal colour serves selected segments too.
    return AttributedText(text, attributesFor(font_, kNormalText)).sizeForWidthHeight(1e6, 1e6).width();
}

std::vector<double> VXCategorySelectView::widths() const {
    std::vector<double> text;
    for (const QString& n : names_) text.push_back(measured(n));
    return segmentWidths(text, width());
}

double VXCategorySelectView::widthForIndex(int index) const {
    const auto w = widths();
    return index >= 0 && index < int(w.size()) ? w[size_t(index)] : 0.0;
}

static QImage load(const std::string& name) { return SkinProvider::shared()->image(name); }
void VXCategorySelectView::setLeftBackImageName(const std::string& n) { left_ = load(n); }
void VXCategorySelectView::setLeftSelBackImageName(const std::string& n) { leftSel_ = load(n); }
void VXCategorySelectView::setCenterBackImageName(const std::string& n) { center_ = load(n); }
void VXCategorySelectView::setCenterSelBackImageName(const std::string& n) { centerSel_ = load(n); }
void VXCategorySelectView::setRightBackImageName(const std::string& n) { right_ = load(n); }
void VXCategorySelectView::setRightSelBackImageName(const std::string& n) { rightSel_ = load(n); }

bool VXCategorySelectView::canDrawWithImages() const {
    const bool ends = !left_.isNull() && !leftSel_.isNull() && !right_.isNull() && !rightSel_.isNull();
    // With one or two names no centre segment is drawn, so missing centre skins don't matter.
    const bool middle = names_.size() < 3 || (!center_.isNull() && !centerSel_.isNull());
    return ends && middle;
}

void VXCategorySelectView::clickAt(double x) {
    if (names_.isEmpty() || !enabled_) return;
    const int hit = hitIndex(widths(), x);
    // Clicking the selected segment stops here, so the action is sent only when the selection
    // changes.
    if (hit < 0 || hit == selected_) return;
    setSelectedSegmentIndex(hit);
    sendAction();
}

void VXCategorySelectView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) clickAt(modelPointFromQt(event->position()).x());
}

void VXCategorySelectView::drawRect(QPainter& painter) {
    if (names_.isEmpty()) return;
    const auto w = widths();
    const int n = int(names_.size());
    const bool images = canDrawWithImages();
    const double h = height();
    double x0 = 0;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < n; ++i) {
        const double wi = w[size_t(i)], x1 = x0 + wi;
        const bool sel = i == selected_;
        // Model space: y0 = 0 (bottom), y1 = h (top); qt(y) = h - y.
        const QRectF segQt(x0, 0, wi, h);
        // The first index is tested before the last, so a single segment uses the left skin, or
        // the path with rounded left corners.
        if (images) {
            const QImage& img = i == 0 ? (sel ? leftSel_ : left_) : i == n - 1 ? (sel ? rightSel_ : right_)
                                                                          : (sel ? centerSel_ : center_);
            painter.drawImage(segQt, img);
        } else {
            QPainterPath path;
            const double r = 3;
            if (i == 0) {
                path.moveTo(x0 + wi * 0.5, 0);
                path.lineTo(x1, 0);
                path.lineTo(x1, h);
                path.lineTo(x0 + r, h);
                path.quadTo(x0, h, x0, h - r);
                path.lineTo(x0, r);
                path.quadTo(x0, 0, x0 + r, 0);
                path.closeSubpath();
            } else if (i == n - 1) {
                path.moveTo(x0, 0);
                path.lineTo(x1 - r, 0);
                path.quadTo(x1, 0, x1, r);
                path.lineTo(x1, h - r);
                path.quadTo(x1, h, x1 - r, h);
                // The path stays open along x0. Filling closes it implicitly, but the stroke draws
                // no left edge, so the divider is the right edge stroked by the neighbour.
                path.lineTo(x0, h);
            } else {
                path.moveTo(x0, 0);
                path.lineTo(x1, 0);
                path.lineTo(x1, h);
                path.lineTo(x0, h);
            }
            painter.save();
            // The 2-point pen is centred on the path; the clip cuts off its outer half and leaves
            // a 1-point border inside the segment.
            painter.setClipPath(path);
            painter.fillPath(path, sel ? kSelectedFill : kNormalFill);
            painter.strokePath(path, QPen(kBorder, 2));
            painter.setPen(QPen(kSecondBorder, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(x0 + 1.5, 2.5, wi - 3, h - 3.5 - 1));
            painter.restore();
        }
        AttributedText text(names_[i], attributesFor(font_, sel ? kSelectedText : kNormalText));
        const QSizeF ts = text.sizeForWidthHeight(wi, h);
        const double tx = std::floor((wi - ts.width()) * 0.5 + x0);
        // With h = 24 and a text height of 15, ty is 4 + 2 = 6, so the text's top lies at 24 - 6 -
        // 15 = 3 in Qt coordinates, slightly above the centre.
        const double ty = std::floor((h - ts.height()) * 0.5) + 2;  // y-up, from the bottom
        text.draw(painter, QRectF(tx, h - ty - ts.height(), ts.width() + 1, ts.height()));
        // Painted last so that it lies over the skin or the path; it stops one point short of the
        // segment's right edge.
        if (sel) painter.fillRect(QRectF(x0, 0, wi - 1, 2), kTopLine);
        x0 = x1;
    }
}

}  // namespace vx::ui
