// How far the rendered preview lands from the whole-photo picture it
// replaces, and how far the GL canvas places the photo from the software
// canvas, in display (device) pixels. The photo is made of two waves of 24
// display pixels at the zoom shown: red along x, green along y. The canvas is
// grabbed before the preview comes (the picture) and after (the preview cut
// from the same photo as the engine cuts it), and the waves' phases give the
// shift to a hundredth of a pixel. Prints one row per case: the preview's
// shift against the picture (x right, y down) on each canvas and, with GL,
// the GL canvas's shift against the software canvas for the picture and for
// the preview. Runs on an X display, at the scale factor of the environment:
//   QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/preview_shift
// Without GL only the software canvas is measured. With --save DIR it writes,
// for each case, the canvas's middle enlarged three times with its quarters
// taken by turns from the picture and from the preview
// (DIR/<renderer>-<zoom>.png): a step between them breaks the waves at the
// quarters' seams.
#include "tests/canvas/PreviewLandingSupport.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cstdio>
#include <cstring>

using namespace vx::canvas;
using namespace vx::canvas::test;
using Kind = vx::ui::DisplayRendererChoice::Kind;

namespace {

// The middle of the shots, enlarged three times, the top-left and
// bottom-right quarters from the picture and the others from the preview.
void saveSeams(const LandingShots& shots, const QString& path) {
    const QRect middle = QRect(0, 0, 120, 80).translated(shots.area.center() - QPoint(60, 40));
    QImage out(middle.size() * 3, QImage::Format_RGB32);
    QPainter painter(&out);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const bool right = quarter % 2 == 1, low = quarter / 2 == 1;
        const QImage& from = right == low ? shots.picture : shots.preview;
        const QRect part(middle.x() + (right ? 60 : 0), middle.y() + (low ? 40 : 0), 60, 40);
        painter.drawImage(QRect((part.topLeft() - middle.topLeft()) * 3, part.size() * 3), from, part);
    }
    painter.end();
    out.save(path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* saveDir = argc > 2 && std::strcmp(argv[1], "--save") == 0 ? argv[2] : nullptr;
    if (saveDir) QDir().mkpath(QString::fromLocal8Bit(saveDir));
    auto save = [&](const LandingShots& shots, const char* renderer, double zoom) {
        if (saveDir)
            saveSeams(shots,
                      QString("%1/%2-%3.png").arg(QString::fromLocal8Bit(saveDir), renderer).arg(int(zoom * 100)));
    };
    vx::MainQueue::setVirtualClock(true);
    const bool gl = vx::ui::DisplayRendererChoice::glAvailable();
    std::printf("scale factor %.2f; preview against picture (x right, y down), display pixels%s\n",
                qApp->devicePixelRatio(), gl ? "; GL against software for the picture and the preview" : "");
    const LandingCase cases[] = {
        {"35 %, photo past the edges", {401, 301}, 0.35, {0.3, 0.7}},
        {"50 %, photo past the edges", {401, 301}, 0.5, {0.3, 0.7}},
        {"70 %, photo past the edges", {401, 301}, 0.7, {0.3, 0.7}},
        {"100 %, photo past the edges", {401, 301}, 1, {0.3, 0.7}},
        {"200 %, photo past the edges", {401, 301}, 2, {0.3, 0.7}},
        {"35 %, photo inside", {801, 601}, 0.35, {}},
        {"50 %, photo inside", {1001, 701}, 0.5, {}},
    };
    for (const LandingCase& c : cases) {
        const auto photo = wavePhoto(1600, 1200, c.zoom);
        const auto software = shootLanding(Kind::Software, c, photo);
        if (!software) {
            std::printf("%-30s  no preview was asked for\n", c.name);
            continue;
        }
        const QPointF s = waveShift(software->picture, software->preview, software->area);
        if (c.pan.x != 0) save(*software, "software", c.zoom);
        std::printf("%-30s  software %+6.2f %+6.2f", c.name, s.x(), s.y());
        if (gl) {
            if (const auto onGL = shootLanding(Kind::GL, c, photo)) {
                const QPointF g = waveShift(onGL->picture, onGL->preview, onGL->area);
                if (c.pan.x != 0) save(*onGL, "gl", c.zoom);
                const QPointF picture = waveShift(software->picture, onGL->picture, software->area);
                const QPointF preview = waveShift(software->preview, onGL->preview, software->area);
                std::printf("   GL %+6.2f %+6.2f   GL-software picture %+6.2f %+6.2f  preview %+6.2f %+6.2f", g.x(),
                            g.y(), picture.x(), picture.y(), preview.x(), preview.y());
            } else {
                std::printf("   GL: the canvas fell back to software");
            }
        }
        std::printf("\n");
    }
    vx::MainQueue::setVirtualClock(false);
    return 0;
}
