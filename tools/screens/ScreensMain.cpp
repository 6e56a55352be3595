// quenara-screens <output folder> [--scale 2] [name filter]
// Renders every registered screen offscreen to <output folder>/<name>.png and
// the artwork sheet to artwork.png; exits non-zero when a screen is blank.
#include "app/VXStartup.h"
#include "engine/VXLayerController.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/panels/textures/VXTexture.h"
#include "ui/toolkit/ToolkitFonts.h"
#include "ui/toolkit/artwork/ArtworkPainter.h"
#include "ui/toolkit/artwork/SkinManifest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>

using vx::screens::ScreenRegistry;

namespace {

// Runs the event loop for the given time instead of sleeping, so that posted events, timers and
// repaints of the shown widget are handled before it is grabbed. One pass takes up to 5 ms, then
// the clock is looked at again.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Compares sampled pixels with the top left one. A null image or one flat colour counts as blank,
// whatever the colour. The steps of 2 look at a quarter of the pixels, so ink has to touch an even
// row and an even column to be noticed.
bool hasInk(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first) return true;
    return false;
}

QImage artworkSheet() {
    const auto& entries = vx::ui::SkinManifest::standard().entries();
    const int columns = 8, cell = 130, rowHeight = 120;
    // Rounds up, so a partly filled last row still gets its place: 17 entries give (17 + 7) / 8 =
    // 3 rows. With no entries the result is 0, and the max(1, rows) below keeps the sheet a valid
    // image.
    const int rows = int((entries.size() + columns - 1) / columns);
    QImage sheet(columns * cell, std::max(1, rows) * rowHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(96, 96, 96));
    QPainter p(&sheet);
    QFont font(vx::ui::ToolkitFonts::family());
    font.setPixelSize(10);
    p.setFont(font);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const QRect box(int(i % columns) * cell, int(i / columns) * rowHeight, cell, rowHeight);
        // Shows an entry at twice its size where that fits into 120 x 90, which leaves the bottom
        // of the cell for the text. A 100 x 20 entry doubles to 200 x 40, is cut to 120 x 40, and
        // keeping its proportions ends as 120 x 24.
        const QSizeF shown = (e.size * 2).boundedTo(QSizeF(cell - 10, rowHeight - 30));
        const QSizeF fit = e.size.scaled(shown, Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.left() + (cell - fit.width()) / 2, box.top() + 6, fit.width(), fit.height()),
                    vx::ui::ArtworkPainter::render(e, 2.0));
        p.setPen(Qt::white);
        p.drawText(box.adjusted(2, 0, -2, -4), Qt::AlignBottom | Qt::AlignHCenter | Qt::TextWordWrap,
                   QString("%1\n%2×%3").arg(QString::fromStdString(e.name)).arg(e.size.width()).arg(e.size.height()));
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform plugin while it is constructed, so this has to come first. A
    // platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vx::QtMainQueueDriver driver;
    VXStartup::startInterface(VXStartup::Settings::CallerInstalls);

    QStringList args = app.arguments().mid(1);
    double scale = 1.0;
    // The option and its value are taken out of the list, so the folder and the filter are at
    // places 0 and 1 wherever --scale stood.
    if (int i = args.indexOf("--scale"); i >= 0 && i + 1 < args.size()) {
        scale = args[i + 1].toDouble();
        args.remove(i, 2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: quenara-screens <output folder> [--scale 2] [name filter]\n");
        return 2;
    }
    const QDir out(args[0]);
    QDir().mkpath(out.path());
    const QString filter = args.size() > 1 ? args[1] : QString();

    int failures = 0, written = 0;
    // Shared by the artwork sheet and the screens, so both count in the totals and the exit code.
    // hasInk() is tested first, so a blank picture is not written to disk.
    auto save = [&](const QString& name, const QImage& image) {
        const QString file = out.filePath(name + ".png");
        if (!hasInk(image) || !image.save(file)) {
            std::fprintf(stderr, "screens: %s is blank or cannot be written\n", qPrintable(file));
            ++failures;
            return;
        }
        std::printf("%s %dx%d\n", qPrintable(file), image.width(), image.height());
        ++written;
    };
    if (filter.isEmpty() || QString("artwork").contains(filter)) save("artwork", artworkSheet());
    for (const auto& screen : ScreenRegistry::screens()) {
        const QString name = QString::fromStdString(screen.name);
        if (!filter.isEmpty() && !name.contains(filter)) continue;
        // The widget belongs to this turn of the loop and is destroyed at its end, before the next
        // screen is built. A builder may return null, which counts as a failure.
        std::unique_ptr<QWidget> widget = screen.build();
        if (!widget) {
            ++failures;
            continue;
        }
        widget->setAttribute(Qt::WA_DontShowOnScreen, false);
        widget->show();
        settle(80);
        // The image is sized in pixels, and the device pixel ratio lets the widget go on painting
        // in its own points: 420 x 150 at scale 2 becomes 840 x 300 pixels.
        QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A new QImage has undefined contents, so it is cleared before render() paints over it.
        // What the widget leaves unpainted stays transparent.
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        save(name, image);
        widget->hide();
    }
    // Renders and thumbnails a screen began (and the OpenCL start-up a render
    // may be in) finish before static objects are destroyed under them.
    VXLayerController::waitForBackgroundWork();
    vx::ui::VXTexture::waitForBackgroundWork();
    std::printf("screens: %d written, %d failed\n", written, failures);
    // Exit codes: 0 when nothing failed, 1 after a failure, 2 from the usage message above.
    return failures == 0 ? 0 : 1;
}
