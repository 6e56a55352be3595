/*
 * Describes a picture frame by name and indexes, and derives from them the skin names and the
 * images shown for it. Preview names go to SkinProvider at the screen's scale, while an empty
 * frame gets a drawn "No Frame" tile instead. The selected preview is the same image with an
 * outline on top. toValue and fromValue turn a frame into a dictionary and back, and builtInFrames
 * supplies the fixed list of choices.
 */
#include "ui/panels/textures/VXFrame.h"

#include "platform/Hash.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/artwork/SkinProvider.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextOption>

#include <cstdio>

namespace vx::ui {

namespace {

// Gives 1 without a GUI application or a screen, and never less than 1.
double screenScale() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? app->primaryScreen() : nullptr;
    return screen ? std::max(1.0, screen->devicePixelRatio()) : 1.0;
}

// The frame index comes before the gallery index, the reverse of the constructor's order. The
// longest result, a preview name with two 11-character numbers, is 38 characters and fits the
// buffer.
std::string formatIndexes(const char* format, std::int32_t frm, std::int32_t gal) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, int(frm), int(gal));
    return buffer;
}

}  // namespace

VXFrame::VXFrame(std::string catName, std::string name, std::int32_t galIdx, std::int32_t frmIdx, std::int32_t under,
                 std::int32_t simpleFrame, float scale)
    : cat_name_(std::move(catName)),
      name_(std::move(name)),
      gal_idx_(galIdx),
      frm_idx_(frmIdx),
      under_(under),
      simple_frame_(simpleFrame),
      scale_(scale) {}

// Frame index 3 in gallery 4 gives "frame_preview_3_g4". An empty frame has no preview name, so
// callers must check before dereferencing, as previewImage does with isEmpty.
std::optional<std::string> VXFrame::previewImageName() const {
    if (isEmpty()) return std::nullopt;
    return formatIndexes("frame_preview_%i_g%i", frm_idx_, gal_idx_);
}

// Unlike the preview name, this has a fallback: an empty frame still yields a name.
std::string VXFrame::frameImageName() const {
    if (isEmpty()) return "frame_1";
    return formatIndexes("frame_%i_g%i", frm_idx_, gal_idx_);
}

QImage VXFrame::previewImage() const {
    if (isEmpty()) return noFrameImage();
    return SkinProvider::shared()->image(*previewImageName(), screenScale());
}

QColor VXFrame::selectionColor() {
    static const QColor color = QColor::fromRgbF(1.0f, 0.80626225f, 115.0f / 255.0f, 1.0f);
    return color;
}

QImage VXFrame::selectedPreviewImage() const {
    const QImage preview = previewImage();
    const double dpr = preview.isNull() ? 1.0 : preview.devicePixelRatio();
    QImage out(preview.isNull() ? QSize(0, 0) : preview.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    // A missing preview gives an empty result here, before a painter is opened on an image without
    // pixels.
    if (out.width() <= 0 || out.height() == 0) return out;
    out.fill(Qt::transparent);
    QPainter p(&out);
    const QSizeF size = out.deviceIndependentSize();
    // Source mode copies the preview's pixels with their alpha instead of blending them; the
    // outline is then blended over them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(QPointF(0, 0), size), preview);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen pen(selectionColor(), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The 2-point pen is centred on the rectangle, so an inset of 1 keeps the whole stroke inside.
    // On a 68 by 69 preview the left edge covers 0 to 2 and the right edge 66 to 68.
    p.drawRect(QRectF(1, 1, size.width() - 2, size.height() - 2));
    return out;
}

QImage VXFrame::noFrameImage() {
    const double dpr = screenScale();
    // The tile is 68 by 69 points; at a scale of 2 that makes 136 by 138 pixels, while drawing
    // stays in points.
    QImage out(QSize(qRound(68 * dpr), qRound(69 * dpr)), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    p.fillRect(QRectF(0, 0, 68, 69), QColor::fromRgbF(55 / 255.0f, 55 / 255.0f, 55 / 255.0f));
    // Inset by 1, so the lighter fill below it remains as a one-point border.
    p.fillRect(QRectF(1, 1, 66, 67), QColor::fromRgbF(50 / 255.0f, 50 / 255.0f, 50 / 255.0f));
    const QString text = QString("%1\n%2").arg(vx::localized("No", "No"), vx::localized("Frame", "Frame"));
    QFont font(ToolkitFonts::family());
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::white);
    // Lines 15 points apart, the block centred on the tile.
    const QFontMetricsF metrics(font);
    const QStringList lines = text.split('\n');
    double width = 0;
    for (const auto& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const double lineHeight = 15, height = lineHeight * lines.size();
    // Two lines make a block 30 high, so it starts at (69 - 30) / 2 = 19.5 and the second line at
    // 34.5.
    const QRectF block((68 - width) / 2, (69 - height) / 2, width, height);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(block.left(), block.top() + i * lineHeight, width, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   lines[i]);
    return out;
}

bool VXFrame::operator==(const VXFrame& other) const {
    return cat_name_ == other.cat_name_ && name_ == other.name_ && gal_idx_ == other.gal_idx_ &&
           frm_idx_ == other.frm_idx_ && under_ == other.under_ && simple_frame_ == other.simple_frame_ &&
           scale_ == other.scale_;
}

// Equal frames have equal names and so equal hashes. Frames that differ only in other fields share
// a hash and are told apart by operator==.
std::uint64_t VXFrame::hash() const { return vx::stableHash(name_); }

// The keys must stay the same as those fromValue reads.
vx::Value VXFrame::toValue() const {
    Dictionary d;
    d.set("_cat_name", Value(cat_name_));
    d.set("_name", Value(name_));
    d.set("_gal_idx", Value(gal_idx_));
    d.set("_frm_idx", Value(frm_idx_));
    d.set("_under", Value(under_));
    d.set("_simple_frame", Value(simple_frame_));
    d.set("_scale", Value(scale_));
    return Value(std::move(d));
}

// Reads leniently: a value that is no dictionary gives a default frame, and a missing key or one
// of the wrong type leaves that field at its default.
VXFrame VXFrame::fromValue(const vx::Value& value) {
    VXFrame f;
    const Dictionary* d = value.dictionary();
    if (!d) return f;
    auto str = [&](const char* key, std::string& out) {
        if (const Value* v = d->find(key); v && v->string()) out = *v->string();
    };
    auto i32 = [&](const char* key, std::int32_t& out) {
        if (const Value* v = d->find(key); v && v->isNumber()) out = std::int32_t(v->toInt64());
    };
    str("_cat_name", f.cat_name_);
    str("_name", f.name_);
    i32("_gal_idx", f.gal_idx_);
    i32("_frm_idx", f.frm_idx_);
    i32("_under", f.under_);
    i32("_simple_frame", f.simple_frame_);
    if (const Value* v = d->find("_scale"); v && v->isNumber()) f.scale_ = float(v->toDouble());
    return f;
}

std::vector<VXFrame> VXFrame::builtInFrames() {
    std::vector<VXFrame> frames;
    // Frames 1 to 3 have simple frame 0 and the rest 1. The scale is 0.6 up to frame 4, 0.3 for
    // frame 5 and 1.0 from 6 on, so frame 4 combines simple frame 1 with 0.6.
    for (int i = 1; i <= 11; ++i) {
        const std::int32_t simple = i >= 4 ? 1 : 0;
        const float scale = i <= 4 ? 0.6f : i == 5 ? 0.3f : 1.0f;
        frames.emplace_back("Grunge", "G&A Frame " + std::to_string(i), 4, i, 1, simple, scale);
    }
    // The empty frame comes last, as the twelfth entry.
    frames.push_back(emptyFrame());
    return frames;
}

}  // namespace vx::ui
