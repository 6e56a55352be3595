// Screens of the colour-managed display layer: one test picture (a hue and
// lightness sweep over a grey ramp, in working-space colours) drawn by the
// software renderer through the colour cube of three displays.
#include "engine/VXImage.h"
#include "platform/ColorSpace.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <QPainter>
#include <QWidget>

#include <lcms2.h>

#include <algorithm>
#include <cmath>

using vx::screens::ScreenRegistry;

namespace {

// Renders one synthetic picture through three colour cubes and shows the results side by side. The
// board's constructor does all the rendering: it makes the picture, gets the cubes and keeps the
// finished frames, so painting merely copies them. The size constants drive the picture, the
// frames and the board's layout together.
constexpr int kPictureW = 300, kPictureH = 200;

std::shared_ptr<VXImage> testPicture() {
    auto image = std::make_shared<VXImage>(kPictureW, kPictureH);
    float* p = image->data();
    for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x, p += 4) {
            p[0] = 1;
            if (y >= kPictureH - 30) {  // grey ramp
                // Dividing by the width less one lets the last column, 299, reach exactly 1.
                p[1] = p[2] = p[3] = float(x) / float(kPictureW - 1);
                continue;
            }
            // Dividing by the full width keeps hue below 6, which would be red again: column 299
            // gives 5.98.
            const float hue = float(x) / float(kPictureW) * 6.0f;
            const float light = 1.0f - float(y) / float(kPictureH - 30);
            float rgb[3];
            for (int k = 0; k < 3; ++k) {
                // Column 100 has hue 2: the distances from 3 are 1, 3 and 1, which become 0, 1 and
                // 0, pure green.
                const float d = std::fabs(std::fmod(hue + float(k) * 4.0f, 6.0f) - 3.0f);
                rgb[k] = std::clamp(d - 1.0f, 0.0f, 1.0f);  // full-saturation hue
            }
            for (int k = 0; k < 3; ++k) {
                // The two halves meet in the pure hue at 0.5. At 0.75 a channel of 0 rises to 0.5
                // and a 1 stays; at 0.25 the 1 falls to 0.5.
                const float c = light < 0.5f ? rgb[k] * light * 2.0f : rgb[k] + (1.0f - rgb[k]) * (light - 0.5f) * 2.0f;
                p[1 + k] = c;
            }
        }
    return image;
}

// A display unlike sRGB: narrow, shifted primaries, gamma 1.8, a warm white.
vx::Bytes testDisplayProfile() {
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.60, 0.33, 1.0}, {0.31, 0.58, 1.0}, {0.16, 0.08, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps its own copy, and the three entries share one curve, so it is freed once.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // With no buffer this call only reports the size needed; the second one fills the bytes.
    cmsSaveProfileToMem(h, nullptr, &size);
    vx::Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

class DisplayBoard final : public QWidget {
public:
    DisplayBoard() {
        resize(3 * (kPictureW + 20) + 20, kPictureH + 60);
        auto picture = testPicture();
        const vx::Bytes& working = VXImage::imageColorSpace()->iccProfile();
        const struct {
            const char* caption;
            std::shared_ptr<const vx::ui::ColorCube> cube;
        } panels[] = {
            {"no colour management", std::make_shared<vx::ui::ColorCube>(vx::ui::ColorCube::identityLattice(128), 128)},
            {"sRGB display", *vx::ui::ColorCube::create(working, vx::ColorSpace::sRGB()->iccProfile())},
            {"test display (gamma 1.8, narrow)", *vx::ui::ColorCube::create(working, testDisplayProfile())},
        };
        for (const auto& panel : panels) {
            // The picture is the same for all three, so a difference between frames comes from the
            // cube.
            vx::ui::VXImageDisplayLayer layer;
            layer.setColorCube(panel.cube);
            layer.setImage(picture);
            frames_.push_back(vx::ui::SoftwareDisplayRenderer::render(layer, QSize(kPictureW, kPictureH)));
            captions_.push_back(panel.caption);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(46, 46, 46));
        painter.setPen(QColor(176, 176, 176));
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            // Frames start at 20, 340 and 660; the last ends at 960, leaving a margin of 20 in the
            // board's 980.
            const int x = 20 + int(i) * (kPictureW + 20);
            painter.drawImage(QPoint(x, 20), frames_[i]);
            painter.drawText(QRect(x, kPictureH + 28, kPictureW, 20), Qt::AlignHCenter, captions_[i]);
        }
    }

private:
    std::vector<QImage> frames_;
    std::vector<QString> captions_;
};

const ScreenRegistry::Add displayLayer("canvas-display-layer", [] { return std::make_unique<DisplayBoard>(); });

}  // namespace
