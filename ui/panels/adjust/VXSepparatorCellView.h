#pragma once
// A separator row of the adjust outline: the section title between two
// engraved lines (or the lines alone). Built in code; 24 points high.

#include "ui/toolkit/VXCellView.h"

#include <QLineEdit>  // the cell base keeps a QPointer to its title field

#include <QFont>
#include <QString>

#include <memory>

namespace vx::ui {

class VXSepparatorCellView : public VXCellView {
public:
    static constexpr const char* kClassName = "VXSepparatorCellView";
    static constexpr int kCellHeight = 24;

    static std::unique_ptr<VXSepparatorCellView> makeCell();
    explicit VXSepparatorCellView(QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QFont& font() const { return font_; }

    static QColor darkLineColor() { return QColor(13, 13, 13); }
    static QColor lightLineColor() { return QColor(38, 38, 38); }
    // The title's colour: white 194/255, at alpha 0.6 while disabled.
    QColor titleColor() const;

protected:
    void drawRect(QPainter& painter) override;
    // The title's bounding box for the width w.
    QSizeF titleSize(double w) const;

private:
    QString title_;
    QFont font_;
};

}  // namespace vx::ui
