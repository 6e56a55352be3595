// Draws every image of the artwork manifest at 1x and 2x:
//   skingen <skins.json> <output folder>            writes <name>.png and <name>@2x.png
//   skingen <skins.json> --sheet <file.png>         one sheet of every image, for review
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/artwork/ArtworkPainter.h"
#include "ui/toolkit/artwork/SkinManifest.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

using vx::ui::ArtworkPainter;
using vx::ui::SkinManifest;

namespace {

int writeSheet(const SkinManifest& manifest, const QString& file) {
    const int columns = 6, cell = 200, rowHeight = 210;
    // Rounds up so that a part-filled last row counts: 13 images give 18 / 6 = 3 rows.
    const int rows = int((manifest.entries().size() + columns - 1) / columns);
    QImage sheet(columns * cell, rows * rowHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(90, 90, 90));
    QPainter p(&sheet);
    QFont font(vx::ui::ToolkitFonts::family());
    font.setPixelSize(11);
    p.setFont(font);
    for (std::size_t i = 0; i < manifest.entries().size(); ++i) {
        const auto& e = manifest.entries()[i];
        const QRect box(int(i % columns) * cell, int(i / columns) * rowHeight, cell, rowHeight);
        const QImage image = ArtworkPainter::render(e, 2.0);
        // Fits the image into 180 by 170, which leaves room for the label, but never beyond four
        // times its size: 20 by 20 would scale to 170 by 170 and is held to 80 by 80.
        const QSizeF shown = e.size.scaled(QSizeF(cell - 20, rowHeight - 40), Qt::KeepAspectRatio)
                                 .boundedTo(e.size * 4);
        p.drawImage(QRectF(box.left() + (cell - shown.width()) / 2, box.top() + 8, shown.width(), shown.height()), image);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(4, 0, -4, -4), Qt::AlignBottom | Qt::AlignHCenter,
                   QString("%1 %2x%3").arg(QString::fromStdString(e.name)).arg(e.size.width()).arg(e.size.height()));
    }
    // Painting ends before the image it draws on is saved.
    p.end();
    return sheet.save(file) ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so this comes first.
    // Offscreen lets the tool run without a display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: skingen <skins.json> <output folder> | --sheet <file.png>\n");
        return 2;
    }
    // After the application object, which Qt's font database needs, and before any drawing.
    vx::ui::ToolkitFonts::install();
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "skingen: cannot read %s\n", argv[1]);
        return 1;
    }
    auto manifest = SkinManifest::parse(in.readAll());
    if (!manifest || manifest->entries().empty()) {
        std::fprintf(stderr, "skingen: %s is not a usable manifest\n", argv[1]);
        return 1;
    }
    // Asking for a sheet without a file name is a usage error, 2 like too few arguments; failures
    // to read, parse or write give 1.
    if (QString(argv[2]) == "--sheet") return argc > 3 ? writeSheet(*manifest, QString::fromLocal8Bit(argv[3])) : 2;
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (const auto& e : manifest->entries()) {
        const QString base = out.filePath(QString::fromStdString(e.name));
        // The first failed save ends the run and leaves the images already written. The output
        // folder must exist, since saving does not create it.
        if (!ArtworkPainter::render(e, 1.0).save(base + ".png") || !ArtworkPainter::render(e, 2.0).save(base + "@2x.png")) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(base));
            return 1;
        }
    }
    return 0;
}
