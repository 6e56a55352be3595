#pragma once
// The decisions of the info-bar value controls without widgets: the label's
// text (whole number, plus a one-character symbol), the value read back from
// it, clamping, scrubbing (one unit per point sideways from the press), typing
// (Return commits clamped, Escape restores the value from before the edit),
// the zoom menu and where the drop-down panel and its slider sit. Model space.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vx::ui {

class VXInfoBarValueModel {
public:
    double minValue = 0, maxValue = 100, defaultValue = 0;
    QString specialSymbol;

    // "%d" of the value truncated toward zero, with the symbol when it is one character.
    QString labelText(double value) const;
    // The label text's leading integer (0 without one).
    static double valueOfLabel(const QString& text);
    double validated(double value) const;
    // The value area widens by 4 unless the symbol is empty.
    double extraWidth() const { return specialSymbol.isEmpty() ? 0 : 4; }

    const QString& label() const { return label_; }
    double value() const { return valueOfLabel(label_); }
    void setLabelValue(double value) { label_ = labelText(value); }

    // Scrub: returns the value to set at each drag.
    void beginScrub(QPointF point);
    bool isScrubbing() const { return scrubbing_; }
    double scrubTo(QPointF point);
    void endScrub() { scrubbing_ = false; }

    // Typing: the value when the field took focus is what Escape restores.
    void beginEdit() { editStart_ = value(); }
    // The clamped value to set; none when the text is refused ("nan", "inf":
    // the field then goes back to the value from before the edit).
    std::optional<double> commitTyped(const QString& typed) const;
    double cancelEdit() const { return editStart_; }

    static std::vector<int> predefinedZooms() { return {50, 100, 200}; }
    // Without a symbol a title is just the number.
    QStringList zoomMenuTitles() const;
    double zoomChoice(int zoom) const { return validated(zoom); }
    // The zoom menu's first item sits at the button's origin moved by (-40, -5).
    static QPointF zoomMenuOrigin(QPointF buttonOrigin) { return buttonOrigin + QPointF(-40, -5); }

    // The drop-down panel in the window's content (y up): centred under the
    // control, its top 10 points above the control's bottom.
    static QRectF panelFrame(QPointF controlOrigin, double controlWidth, QSizeF panel);
    // The slider in the panel: x 7, width w - 14, vertically centred plus 2.
    static QRectF sliderFrame(QSizeF panel, double sliderHeight);
    // Whether a mouse down (in the panel's superview) closes the panel: outside the frame moved 6 down.
    static bool closesPanel(const QRectF& panelFrame, QPointF point);

private:
    QString label_ = "0";
    bool scrubbing_ = false;
    double scrubStartValue_ = 0;
    QPointF scrubStart_;
    double editStart_ = 0;
};

}  // namespace vx::ui
