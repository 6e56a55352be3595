/*
 * Lays the text out in a QTextDocument and uses the same layout for painting, link rectangles and
 * hit tests, so a link is clickable where it is drawn. The document is rebuilt on each use, so it
 * follows the current text, links, font and width. Link rectangles and the points given to
 * openLinksAt count y upwards from the bottom edge, while mouse events and the layout count it
 * downwards, so each crossing subtracts from height().
 */
#include "ui/toolkit/text/VXHyperlinkTextField.h"

#include "platform/qt/UrlOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace vx::ui {

VXHyperlinkTextField::VXHyperlinkTextField(QWidget* parent) : VXLocalizedTextField(parent) {
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Without tracking, Qt sends moves only while a button is held, and the hand cursor would not
    // appear on hover.
    setMouseTracking(true);
}

VXHyperlinkTextField::~VXHyperlinkTextField() = default;

void VXHyperlinkTextField::setLinkedText(const QString& text, std::vector<Link> links) {
    plain_ = text;
    links_ = std::move(links);
    setText(text);
    update();
}

std::unique_ptr<QTextDocument> VXHyperlinkTextField::layoutManager() const {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    doc->setPlainText(plain_);
    doc->setTextWidth(width());
    for (const Link& link : links_) {
        QTextCursor cursor(doc.get());
        // QTextCursor refuses positions outside the document, so a link that runs past the text is
        // cut: location 8 and length 5 in 10 characters mark 8 to 10.
        cursor.setPosition(std::clamp(link.location, 0, int(plain_.size())));
        cursor.setPosition(std::clamp(link.location + link.length, 0, int(plain_.size())), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.url);
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        cursor.mergeCharFormat(format);
    }
    return doc;
}

std::vector<VXHyperlinkTextField::HyperlinkInfo> VXHyperlinkTextField::hyperlinkInfos() const {
    std::vector<HyperlinkInfo> infos;
    auto doc = layoutManager();
    for (const Link& link : links_) {
        const int start = link.location, end = link.location + link.length;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int lineStart = block.position() + line.textStart();
                const int lineEnd = lineStart + line.textLength();
                const int a = std::max(start, lineStart), b = std::min(end, lineEnd);
                if (a >= b) continue;
                const double x0 = line.cursorToX(a - block.position());
                const double x1 = line.cursorToX(b - block.position());
                const QRectF qt(origin.x() + x0, origin.y() + line.y(), x1 - x0, line.height());
                // Flipped to count y from the bottom: in a view 20 high, a line from 0 to 14 gets
                // y = 20 - 14 = 6.
                infos.push_back({link.location, link.length, link.url,
                                 QRectF(qt.x(), height() - qt.bottom(), qt.width(), qt.height())});
            }
        }
    }
    return infos;
}

int VXHyperlinkTextField::openLinksAt(QPointF at) {
    auto doc = layoutManager();
    const QPointF qt(at.x(), height() - at.y());
    const int index = doc->documentLayout()->hitTest(qt, Qt::ExactHit);
    if (index < 0) return 0;
    int opened = 0;
    // The character index and the rectangle must both match. Overlapping links are each opened,
    // and only those openURL accepts are counted.
    for (const HyperlinkInfo& info : hyperlinkInfos())
        if (index >= info.location && index < info.location + info.length && info.rect.contains(at))
            opened += vx::UrlOpener::shared()->openURL(QUrl(info.url)) ? 1 : 0;
    return opened;
}

void VXHyperlinkTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    auto doc = layoutManager();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    doc->documentLayout()->draw(&painter, context);
}

void VXHyperlinkTextField::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at(event->position().x(), height() - event->position().y());
    bool overLink = false;
    for (const HyperlinkInfo& info : hyperlinkInfos()) overLink = overLink || info.rect.contains(at);
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

// Accepting the press keeps the mouse with this widget, so the release that opens the link arrives
// here.
void VXHyperlinkTextField::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VXHyperlinkTextField::mouseReleaseEvent(QMouseEvent* event) {
    openLinksAt(QPointF(event->position().x(), height() - event->position().y()));
    event->accept();
}

}  // namespace vx::ui
