#pragma once
// A localized text field with clickable link runs. Links open through the
// shared UrlOpener, which opens only http, https and mailto addresses; the
// pointer becomes a pointing hand over them. Neither editable nor selectable.

#include "ui/toolkit/services/VXLocalizedTextField.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

namespace vx::ui {

class VXHyperlinkTextField : public VXLocalizedTextField {
public:
    struct Link {
        int location = 0;
        int length = 0;
        QString url;
    };
    // One rectangle a link run occupies (a wrapped run has several), in the view's model space.
    struct HyperlinkInfo {
        int location = 0;
        int length = 0;
        QString url;
        QRectF rect;
    };

    explicit VXHyperlinkTextField(QWidget* parent = nullptr);
    ~VXHyperlinkTextField() override;

    // The shown text (already localized by the caller) with its link runs.
    void setLinkedText(const QString& text, std::vector<Link> links);
    const std::vector<Link>& links() const { return links_; }

    // A fresh layout of the text in the view's bounds.
    std::unique_ptr<QTextDocument> layoutManager() const;
    std::vector<HyperlinkInfo> hyperlinkInfos() const;
    // Opens the links under a point of the view's model space; how many were opened.
    int openLinksAt(QPointF modelPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString plain_;
    std::vector<Link> links_;
};

}  // namespace vx::ui
