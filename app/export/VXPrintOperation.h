#pragma once
// One print job of the export image: the image at its natural size (one
// pixel a point) on one page, reduced to fit when larger, centred both ways,
// with the same margin on every side: the largest of the four margins of the
// printer's printable area, so the image keeps clear of what the printer
// cannot reach on any side. Margins are measured in points, bottom and top
// as in a y-up page. The page shows the photograph turned as the canvas shows
// it: the export image holds the cropped pixels as they are stored, the turn
// is the edit's orientation.

#include "platform/Bitmap.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QPainter;
class QPrinter;

class VXPrintOperation {
public:
    // Four margins of an imageable area (origin x, y; size w, h, y up) on a
    // paper of pw × ph: left = x, bottom = y, right = pw − w − x,
    // top = ph − h − y.
    struct Margins {
        double left = 0, bottom = 0, right = 0, top = 0;
        double largest() const;
    };
    static Margins marginsOfImageableArea(QSizeF paper, QRectF imageable);

    // Takes the printer's current page (paper and printable area) and sets
    // all four margins to the largest; the printer keeps them. `orientation`
    // is the edit's EXIF orientation (1 to 8; anything else prints unturned).
    VXPrintOperation(std::shared_ptr<const vx::Bitmap> image, QPrinter& printer, int orientation = 1);

    // The uniform margin set on the printer, in points.
    double margin() const { return margin_; }
    // Where the image lands inside a printable rectangle of the given size
    // (any unit, top-left origin); `unitsPerPoint` converts the image's
    // natural size, which is never enlarged.
    static QRectF fittedRect(QSizeF imageSize, QSizeF printable, double unitsPerPoint);
    // Draws the page onto a painter opened on the printer (or a preview).
    void paint(QPainter& painter, QPrinter& printer) const;
    // Prints the page; false when the printer cannot be opened.
    bool runOperation();

    // The bitmap as a Qt image with its colour profile (8 bits a sample).
    static QImage imageForBitmap(const vx::Bitmap& bitmap);
    // The image as it shows under an EXIF orientation: 6 turns it a quarter
    // clockwise, 3 half round, 8 a quarter counter-clockwise, 2, 4, 5 and 7
    // mirror it as well.
    static QImage orientedImage(const QImage& image, int orientation);
    const QImage& image() const { return image_; }

private:
    std::shared_ptr<const vx::Bitmap> bitmap_;
    QImage image_;
    QPrinter& printer_;
    double margin_ = 0;
};
