#pragma once
// A row of text segments whose widths follow their texts, drawn with vector
// paths (rounded outer corners) or, when the left, right and (from three
// segments) centre skin pairs are set, with skins. A click on a segment other
// than the selected one selects it and sends the action. Model space (y up).

#include "ui/toolkit/services/VXControl.h"

#include <QFont>
#include <QImage>
#include <QStringList>

#include <functional>
#include <vector>

namespace vx::ui {

class VXCategorySelectView : public VXControl {
public:
    explicit VXCategorySelectView(QWidget* parent = nullptr);

    // Segment widths for measured text widths: floor(text × bounds / sum); all
    // zero gives equal shares instead of a division by zero.
    static std::vector<double> segmentWidths(const std::vector<double>& textWidths, double boundsWidth);
    // The first segment whose running sum exceeds x; a point right of the last
    // segment (lost to flooring) hits the last one; -1 with no segments.
    static int hitIndex(const std::vector<double>& widths, double x);

    const QStringList& names() const { return names_; }
    void setNames(const QStringList& names) { names_ = names; }
    qint64 selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(qint64 index);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    bool isControlEnabled() const { return enabled_; }
    void setControlEnabled(bool enabled);
    // Tests inject the text measurement; the default measures with the font and its shadow.
    void setMeasure(std::function<double(const QString&)> measure) { measure_ = std::move(measure); }
    double widthForIndex(int index) const;

    void setLeftBackImageName(const std::string& name);
    void setLeftSelBackImageName(const std::string& name);
    void setCenterBackImageName(const std::string& name);
    void setCenterSelBackImageName(const std::string& name);
    void setRightBackImageName(const std::string& name);
    void setRightSelBackImageName(const std::string& name);
    bool canDrawWithImages() const;

    // Notified on every change of the selection.
    void setSelectionObserver(std::function<void(qint64)> observer) { observer_ = std::move(observer); }

    // Model-space click (the widget's mouse handler converts).
    void clickAt(double x);

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<double> widths() const;
    double measured(const QString& text) const;

    QStringList names_;
    qint64 selected_ = 0;
    double fontSize_ = 12;
    QFont font_;
    bool enabled_ = true;
    QImage left_, leftSel_, center_, centerSel_, right_, rightSel_;
    std::function<double(const QString&)> measure_;
    std::function<void(qint64)> observer_;
};

}  // namespace vx::ui
