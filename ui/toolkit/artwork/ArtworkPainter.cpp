/*
 * Renders a manifest entry to an image by drawing its JSON description as vector shapes. render()
 * sets up a transparent image and a painter that works in logical units, and drawShape picks the
 * drawing by the "shape" key, handing the longer ones to their own functions. These share the
 * painter, the target rectangle and the description, with defaults for absent keys. Several leave
 * a clip, pen or brush set on the painter, which is harmless only because each render draws one
 * shape with a fresh painter.
 */
#include "ui/toolkit/artwork/ArtworkPainter.h"

#include "ui/toolkit/ToolkitFonts.h"

#include <QFont>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace vx::ui {

namespace {

QColor colorOf(const QJsonObject& d, const char* key, const char* fallback) {
    const QString text = d.value(key).toString(fallback);
    // "#rrggbbaa" carries alpha last, as the manifest writes it.
    if (text.size() == 9 && text.startsWith('#')) {
        bool ok = false;
        // Parsed by hand because QColor reads eight hex digits with alpha first. "#ff000080"
        // becomes red with alpha 128.
        const uint v = text.mid(1).toUInt(&ok, 16);
        return QColor(int(v >> 24) & 255, int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255);
    }
    return QColor(text);
}

void drawPiece(QPainter& p, const QRectF& r, const QJsonObject& d) {
    const QString part = d.value("part").toString();
    const QColor fill = colorOf(d, "fill", "#404040"), border = colorOf(d, "border", "#202020");
    const double radius = std::min(r.width(), r.height()) / 2;
    // A piece is cut from one rounded bar: the left piece keeps the left cap, and so on.
    QRectF bar = r;
    // The bar runs on past the cut side by four times the piece's size, and the clip hides the
    // rest. A left piece from 0 to 10 belongs to a bar ending at 50, so only its left cap shows. A
    // part not named here keeps both caps.
    if (part == "left") bar.setRight(r.right() + r.width() * 4);
    else if (part == "right") bar.setLeft(r.left() - r.width() * 4);
    else if (part == "center") bar.adjust(-r.height() * 4, 0, r.height() * 4, 0);
    else if (part == "top") bar.setBottom(r.bottom() + r.height() * 4);
    else if (part == "bottom") bar.setTop(r.top() - r.height() * 4);
    else if (part == "vcenter") bar.adjust(0, -r.width() * 4, 0, r.width() * 4);
    // Upright pieces round by half their width, the others by half their shorter side: a left
    // piece 6 wide and 20 tall gets caps of 3.
    const double cap = (part == "top" || part == "bottom" || part == "vcenter" || part == "vertical")
                           ? r.width() / 2
                           : std::min(radius, r.height() / 2);
    QPainterPath path;
    // The half unit inset centres the 1 wide border within the outermost row of pixels, so that at
    // scale 1 its straight edges stay sharp and uncut.
    path.addRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), cap, cap);
    p.setClipRect(r);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
    // A soft highlight along the top edge gives the pieces some depth.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.drawLine(QPointF(bar.left() + cap, r.top() + 1.5), QPointF(bar.right() - cap, r.top() + 1.5));
}

void drawLabel(QPainter& p, const QRectF& r, const QJsonObject& d) {
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.fillPath(path, colorOf(d, "fill", "#303030"));
    p.setPen(QPen(colorOf(d, "border", "#1a1a1a"), 1));
    p.drawPath(path);
    QFont font(ToolkitFonts::family());
    // A label 20 tall gets 11 pixel text; one 8 tall would get 4 and is raised to 6.
    font.setPixelSize(std::max(6, int(r.height() * 0.55)));
    p.setFont(font);
    p.setPen(colorOf(d, "ink", "#d0d0d0"));
    p.drawText(r, Qt::AlignCenter, d.value("label").toString());
}

void drawSpinner(QPainter& p, const QRectF& r, const QJsonObject& d) {
    // At least 1, since the count is used both as a modulus and as a divisor.
    const int frames = std::max(1, d.value("frames").toInt(12));
    const int head = d.value("frame").toInt();
    const QColor fill = colorOf(d, "fill", "#e0e0e0");
    const QPointF c = r.center();
    const double outer = r.width() / 2 - 0.5, inner = outer * 0.45;
    for (int i = 0; i < frames; ++i) {
        // The head fin is brightest; the fins behind it (clockwise) fade.
        const int age = (i - head + frames) % frames;
        QColor col = fill;
        // With 12 frames and the head at 3, fin 3 is opaque and fin 4 has age 1 and alpha 0.8.
        // From age 9 on the power falls below 0.15, which is kept as the floor so that no fin
        // vanishes. The age stays non-negative for a head between 0 and the frame count.
        col.setAlphaF(float(std::max(0.15, std::pow(0.8, age))));
        // Fin 0 points straight up, and because y runs down, growing angles go clockwise.
        const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / frames;
        p.setPen(QPen(col, r.width() / 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(std::cos(a) * inner, std::sin(a) * inner),
                   c + QPointF(std::cos(a) * outer, std::sin(a) * outer));
    }
}

void drawCursor(QPainter& p, const QRectF& r, const QJsonObject& d) {
    QPainterPath path;
    const QPointF c = r.center();
    if (d.value("glyph").toString() == "leftright") {
        // Half extents of a double arrow whose heads are h deep and whose shaft is a third of
        // their height. In 24x12, w is 11 and h is 5. The heads would cross if h were larger than
        // w.
        const double w = r.width() / 2 - 1, h = r.height() / 2 - 1;
        path.moveTo(c.x() - w, c.y());
        path.lineTo(c.x() - w + h, c.y() - h);
        path.lineTo(c.x() - w + h, c.y() - h / 3);
        path.lineTo(c.x() + w - h, c.y() - h / 3);
        path.lineTo(c.x() + w - h, c.y() - h);
        path.lineTo(c.x() + w, c.y());
        path.lineTo(c.x() + w - h, c.y() + h);
        path.lineTo(c.x() + w - h, c.y() + h / 3);
        path.lineTo(c.x() - w + h, c.y() + h / 3);
        path.lineTo(c.x() - w + h, c.y() + h);
        path.closeSubpath();
    } else {
        const double rad = r.width() / 2 - 3;
        // Moving to the arc's start first avoids a stray line from the origin. The arc runs 280
        // degrees counterclockwise from 20 to 300, leaving a gap of 80, and two short strokes at
        // its end form the arrow head.
        path.arcMoveTo(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad), 20);
        path.arcTo(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad), 20, 280);
        const QPointF end = path.currentPosition();
        path.lineTo(end + QPointF(3, -1));
        path.lineTo(end + QPointF(-1, -4));
        path.lineTo(end);
    }
    // The wide white stroke goes first, so that it remains as a rim around the black one and the
    // cursor shows on dark and light grounds alike.
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Only the closed double arrow is filled; filling the open arc would turn it into a solid disc
    // segment.
    if (d.value("glyph").toString() == "leftright") p.fillPath(path, Qt::black);
    p.drawPath(path);
}

// One of the nine-part pieces of a popover background. The piece is cut
// from a virtual panel whose columns are corner (edge wide), fill (8), tongue
// (tongue wide), fill (8), corner, and whose rows are top (margin + edge),
// middle (8), bottom (edge + margin); the clear margin leaves room for a tongue.
void drawDropPart(QPainter& p, const QRectF& r, const QJsonObject& d) {
    const QString part = d.value("part").toString();
    const double margin = d.value("margin").toDouble(10), edge = d.value("edge").toDouble(12);
    const double tongue = d.value("tongue").toDouble(24), fillW = 8;
    // The defaults (margin 10, edge 12, tongue 24) make a panel of 64x52. The tongue column then
    // starts at x 20 and the bottom row at y 30.
    const double width = 2 * edge + 2 * fillW + tongue, height = 2 * (margin + edge) + fillW;
    const std::map<QString, QPointF> origins = {
        {"top_left", {0, 0}}, {"top", {edge, 0}}, {"tongue_top", {edge + fillW, 0}},
        {"top_right", {width - edge, 0}}, {"left", {0, margin + edge}}, {"center", {edge, margin + edge}},
        {"right", {width - edge, margin + edge}}, {"bottom_left", {0, height - margin - edge}},
        {"bottom", {edge, height - margin - edge}}, {"tongue_bottom", {edge + fillW, height - margin - edge}},
        {"bottom_right", {width - edge, height - margin - edge}}};
    const auto at = origins.find(part);
    // An unknown part draws nothing, so its image stays transparent.
    if (at == origins.end()) return;
    const QRectF body(0, margin, width, height - 2 * margin);
    QPainterPath path;
    path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const double cx = width / 2, half = tongue / 2 - 2;
    if (part == "tongue_top") {
        QPainterPath arrow;
        // The arrow's base lies 1 inside the body, so the two overlap and the union has a single
        // outline without a border line across the tongue. By default it spans x 22 to 42 with its
        // tip at 32.
        arrow.moveTo(cx - half, body.top() + 1);
        arrow.lineTo(cx, 0.5);
        arrow.lineTo(cx + half, body.top() + 1);
        arrow.closeSubpath();
        path = path.united(arrow);
    } else if (part == "tongue_bottom") {
        QPainterPath arrow;
        arrow.moveTo(cx - half, body.bottom() - 1);
        arrow.lineTo(cx, height - 0.5);
        arrow.lineTo(cx + half, body.bottom() - 1);
        arrow.closeSubpath();
        path = path.united(arrow);
    }
    p.save();
    // The clip has to be set before the translation, as it is given in the target's coordinates.
    // The translation then brings the part's origin in the panel onto the target's top left
    // corner.
    p.setClipRect(r);
    p.translate(r.topLeft() - at->second);
    p.fillPath(path, colorOf(d, "fill", "#2b2b2b"));
    p.setPen(QPen(colorOf(d, "border", "#101010"), 1));
    p.drawPath(path);
    p.restore();
}

void drawShape(QPainter& p, const QRectF& r, const QJsonObject& d) {
    const QString shape = d.value("shape").toString();
    const QColor fill = colorOf(d, "fill", "#808080");
    if (shape == "piece") {
        drawPiece(p, r, d);
    } else if (shape == "bar") {
        p.fillRect(r, fill);
    } else if (shape == "thumb") {
        p.setBrush(fill);
        p.setPen(QPen(colorOf(d, "border", "#404040"), 1));
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (shape == "dot") {
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (shape == "pin") {
        QPainterPath path;
        path.moveTo(r.center().x(), r.top() + 0.5);
        path.lineTo(r.right() - 0.5, r.top() + r.height() * 0.4);
        path.lineTo(r.right() - 0.5, r.bottom() - 0.5);
        path.lineTo(r.left() + 0.5, r.bottom() - 0.5);
        path.lineTo(r.left() + 0.5, r.top() + r.height() * 0.4);
        path.closeSubpath();
        p.fillPath(path, fill);
        p.setPen(QPen(colorOf(d, "border", "#000000"), 1));
        p.drawPath(path);
    } else if (shape == "triangle") {
        QPainterPath path;
        // "down" fills the full width at the top; any other direction gives a triangle pointing
        // right, starting a fifth of the way in.
        if (d.value("direction").toString() == "down") {
            path.moveTo(r.topLeft());
            path.lineTo(r.topRight());
            path.lineTo(r.center().x(), r.bottom());
        } else {
            path.moveTo(r.left() + r.width() * 0.2, r.top());
            path.lineTo(r.right(), r.center().y());
            path.lineTo(r.left() + r.width() * 0.2, r.bottom());
        }
        path.closeSubpath();
        p.fillPath(path, fill);
    } else if (shape == "panel") {
        // Optional clear bands above and below the body ("margins": [top, bottom]):
        // a drop-down panel that tucks under its control keeps the control visible.
        const QJsonArray margins = d.value("margins").toArray();
        // Margins of [4, 6] on a panel 30 tall leave a body of 20 starting at 4. Missing entries
        // count as 0.
        const QRectF body = r.adjusted(0, margins.size() > 0 ? margins[0].toDouble() : 0.0, 0,
                                       margins.size() > 1 ? -margins[1].toDouble() : 0.0);
        QPainterPath path;
        path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.fillPath(path, fill);
        const int grid = d.value("grid").toInt();
        p.setPen(QPen(QColor(255, 255, 255, 24), 1));
        // A grid of 4 draws three lines each way, while 0 or 1 draws none. The border is stroked
        // afterwards and covers the line ends.
        for (int i = 1; i < grid; ++i) {
            p.drawLine(QPointF(body.left() + body.width() * i / grid, body.top()),
                       QPointF(body.left() + body.width() * i / grid, body.bottom()));
            p.drawLine(QPointF(body.left(), body.top() + body.height() * i / grid),
                       QPointF(body.right(), body.top() + body.height() * i / grid));
        }
        p.setPen(QPen(colorOf(d, "border", "#101010"), 1));
        p.drawPath(path);
    } else if (shape == "label") {
        drawLabel(p, r, d);
    } else if (shape == "spinner") {
        drawSpinner(p, r, d);
    } else if (shape == "stripes") {
        p.fillRect(r, colorOf(d, "back", "#303030"));
        const int frames = std::max(1, d.value("frames").toInt(5));
        // At height 10 with 5 frames the period is 40 and each frame moves the stripes by 8, so
        // the step from frame 4 back to frame 0 is as large as the others and the loop runs
        // smoothly.
        const double period = r.height() * 4, shift = period * d.value("frame").toInt() / frames;
        p.setClipRect(r);
        // Starting a period early fills the space that the shift opens at the left edge.
        for (double x = r.left() - period + shift; x < r.right() + period; x += period) {
            QPainterPath stripe;
            stripe.moveTo(x, r.bottom());
            // Each stripe is half a period wide and leans right by the full height, which gives 45
            // degrees.
            stripe.lineTo(x + period / 2, r.bottom());
            stripe.lineTo(x + period / 2 + r.height(), r.top());
            stripe.lineTo(x + r.height(), r.top());
            stripe.closeSubpath();
            p.fillPath(stripe, fill);
        }
    } else if (shape == "pattern") {
        p.fillRect(r, fill);
        // A fixed grain (seeded per name), so the pattern tiles the same on every run.
        QRandomGenerator rng(quint32(qHash(d.value("name").toString())));
        // One speck for every 6 square units, so 60x20 gets 200, each with an alpha from 6 to 15.
        // An extra call to the generator would change the grain.
        for (int i = 0; i < int(r.width() * r.height() / 6); ++i) {
            const QPointF at(r.left() + rng.bounded(r.width()), r.top() + rng.bounded(r.height()));
            p.fillRect(QRectF(at, QSizeF(1, 1)), QColor(255, 255, 255, 6 + int(rng.bounded(10))));
        }
    } else if (shape == "glow") {
        QRadialGradient g(r.center(), r.width() / 2);
        QColor c = fill;
        c.setAlpha(120);
        // The gradient holds its first stop's colour inward, so the glow is even up to 0.6 of the
        // radius and fades only beyond it.
        g.setColorAt(0.6, c);
        c.setAlpha(0);
        g.setColorAt(1.0, c);
        p.fillRect(r, g);
    } else if (shape == "brush") {
        // A radius value of 10 draws 14, unless half the width less 1 is smaller.
        const double radius = std::min(r.width() / 2 - 1, 1.0 + d.value("radius").toDouble() * 1.3);
        QRadialGradient g(r.center(), radius);
        g.setColorAt(0.0, fill);
        // "softness" 0..100: how much of the radius fades out (all of it without one).
        const double softness = std::clamp(d.value("softness").toDouble(100), 0.0, 100.0);
        // Softness 50 keeps the fill solid to 0.42 of the radius. At 0 it is solid to 0.92, and
        // the remaining rim smooths the edge. Above 92 the stop would turn negative and is held at
        // 0.
        if (softness < 100) g.setColorAt(std::max(0.0, 1.0 - softness / 100 - 0.08), fill);
        QColor edge = fill;
        edge.setAlpha(0);
        g.setColorAt(1.0, edge);
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r.center(), radius, radius);
    } else if (shape == "cursor") {
        drawCursor(p, r, d);
    } else if (shape == "dropPart") {
        drawDropPart(p, r, d);
    } else if (shape == "shade") {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        QColor c = fill;
        c.setAlpha(110);
        g.setColorAt(0, c);
        c.setAlpha(0);
        g.setColorAt(1, c);
        p.fillRect(r, g);
    } else if (shape == "corner") {
        const QString corner = d.value("corner").toString();
        p.setPen(QPen(fill, 2));
        // Two lines meet at the named corner, 1 inside the edges so that the 2 wide pen is not cut
        // off. Text not ending in "left" means right, and text not starting with "top" means
        // bottom.
        const double x = corner.endsWith("left") ? r.left() + 1 : r.right() - 1;
        const double y = corner.startsWith("top") ? r.top() + 1 : r.bottom() - 1;
        p.drawLine(QPointF(x, y), QPointF(corner.endsWith("left") ? r.right() : r.left(), y));
        p.drawLine(QPointF(x, y), QPointF(x, corner.startsWith("top") ? r.bottom() : r.top()));
    } else {
        // Unknown or absent shapes become a plain filled rectangle.
        p.fillRect(r, fill);
    }
}

}  // namespace

QImage ArtworkPainter::render(const SkinManifest::Entry& entry, double scale) {
    // Rounded to whole pixels: 15 at scale 1.5 is 22.5 and becomes 23.
    const QSize pixels(int(std::lround(entry.size.width() * scale)), int(std::lround(entry.size.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    // Set before the painter is opened, so that drawing is in logical units: at scale 2 a 10x10
    // entry covers 20x20 pixels.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    drawShape(painter, QRectF(QPointF(0, 0), entry.size), entry.drawing);
    // Ended explicitly because the return can move the image before the painter's destructor runs.
    painter.end();
    return image;
}

}  // namespace vx::ui
