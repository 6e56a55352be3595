// Draws the overlay textures, their defaults list and the frame images:
//   texturegen <output folder>
// writes <out>/QuenaraTextures/{Paper,Metal,Film}/<id>.jpg,
// <out>/DefaultTextureParameters.plist and, in <out>/skins, the frame images
// "frame_%i_g4", their previews "frame_preview_%i_g4" and the empty frame's
// "frame_1", each at 1x and 2x. Everything is procedural with fixed seeds and
// our own noise, so every run writes the same bytes.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// In pixels. fbm derives its wrapping period from this side, so the noise cells and the image size
// belong together.
constexpr int kTextureSide = 320;

// Integer hash to [0, 1): the same on every platform.
double hash01(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    // The casts to unsigned make negative coordinates and overflow wrap in a defined way, which
    // keeps the result repeatable.
    std::uint64_t h = std::uint64_t(x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^
                      std::uint64_t(seed) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 33;
    // Keeps the top 53 bits, as many as a double holds exactly, so the quotient never rounds up to
    // 1.
    return double(h >> 11) / double(1ull << 53);
}

// Value noise on a lattice of the given cell size, smoothly interpolated, wrapping at `period` cells.
double valueNoise(double x, double y, double cell, std::uint32_t seed, int period) {
    const double fx = x / cell, fy = y / cell;
    const auto ix = std::int64_t(std::floor(fx)), iy = std::int64_t(std::floor(fy));
    const double tx = fx - double(ix), ty = fy - double(iy);
    // Smoothstep flattens the slope at lattice points, so cell borders do not show. With x = 80
    // and cell 64, ix is 1, tx is 0.25 and sx is about 0.156.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto at = [&](std::int64_t i, std::int64_t j) {
        // The second modulo brings negative indices into range: with period 5, -1 becomes 4 and 5
        // becomes 0, so opposite edges read the same lattice values.
        return hash01(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const double a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal sum of octaves, 0..1; tiles over kTextureSide.
double fbm(double x, double y, double cell, int octaves, std::uint32_t seed) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // The period doubles as the cell halves: cell 64 gives 5, then 10, then 20. The seam
        // closes exactly when the cell divides the side. The lower bound of 1 avoids a modulo by
        // zero for cells more than twice the side.
        const int period = std::max(1, int(std::lround(kTextureSide / cell)));
        // The seed step gives each octave its own lattice; with one seed the octaves would repeat
        // the same values at smaller sizes.
        sum += amp * valueNoise(x, y, cell, seed + std::uint32_t(o) * 101u, period);
        norm += amp;
        amp *= 0.5;
        cell *= 0.5;
    }
    // Dividing by the summed weights restores the 0 to 1 range; three octaves add up to 0.875.
    return sum / norm;
}

int clamp255(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

QImage makeImage(int w, int h, const std::function<QRgb(int, int)>& pixel) {
    // Format_RGB32 stores each pixel as one QRgb, which is what lets the rows be written through
    // the cast pointer.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
    return image;
}

// Warm paper: soft fibrous mottling with a few long fibres.
QImage paper(int variant) {
    // Each family of images starts from its own thousand, so variants do not share noise.
    const std::uint32_t seed = 1000u + std::uint32_t(variant);
    const double warm = 0.04 * variant;
    return makeImage(kTextureSide, kTextureSide, [&](int x, int y) {
        const double mottle = fbm(x, y, 64.0, 5, seed);
        // Scaling the coordinates stretches the cells: 16 becomes 64 pixels along x and about 5
        // along y, so the fibres lie flat.
        const double fibre = fbm(x * 0.25, y * 3.0, 16.0, 3, seed + 7);
        const double grain = hash01(x, y, seed + 13) - 0.5;
        // The sixth power leaves only the peaks visible: a fibre value of 0.5 adds about 2, while
        // 0.9 adds about 70.
        const double v = 200 + 40 * (mottle - 0.5) + 22 * std::pow(fibre, 6.0) * 6 + 10 * grain;
        // Higher variants are warmer because they lose more blue than green: variant 4 has warm
        // 0.16 and drops 9.6 from blue and 3.2 from green.
        return qRgb(clamp255(v + 18), clamp255(v + 8 - 20 * warm), clamp255(v - 14 - 60 * warm));
    });
}

// Brushed metal: noise stretched along x, scratches and a specular band.
QImage metal(int variant) {
    const std::uint32_t seed = 2000u + std::uint32_t(variant);
    const double tint = variant == 2 ? 12 : 0;
    return makeImage(kTextureSide, kTextureSide, [&](int x, int y) {
        // The first octave's cells are 640 pixels long and 16 high, which gives the horizontal
        // brushing.
        const double brushed = fbm(x * 0.05, y * 2.0, 32.0, 4, seed);
        const double body = fbm(x, y, 160.0, 2, seed + 3);
        // A slanted Gaussian band, brightest where x + 0.4y = 192: at x = 192 in the top row,
        // moving left further down. It falls to about 0.37 at 57.6 pixels to either side along x.
        const double band = std::exp(-std::pow((x + 0.4 * y - kTextureSide * 0.6) / (kTextureSide * 0.18), 2.0));
        // The hash sees only (x + 3y) / 2, so all pixels on such a slanted line agree and form a
        // scratch. Integer division joins two sums, 10 and 11 both giving 5. About 1.5 percent of
        // the lines pass the threshold.
        const double scratch = hash01(std::int64_t(x + y * 3) / 2, 0, seed + 17) > 0.985 ? 1.0 : 0.0;
        const double v = 110 + 60 * (brushed - 0.5) + 40 * (body - 0.5) + 70 * band + 35 * scratch;
        return qRgb(clamp255(v + tint), clamp255(v + tint * 0.5), clamp255(v + 6));
    });
}

// Old film: grain, dust specks, vertical scratches and a soft vignette.
QImage film(int variant) {
    const std::uint32_t seed = 3000u + std::uint32_t(variant);
    const double c = kTextureSide / 2.0;
    return makeImage(kTextureSide, kTextureSide, [&](int x, int y) {
        const double grain = hash01(x, y, seed) - 0.5;
        const double blotch = fbm(x, y, 80.0, 3, seed + 5);
        const double r = std::hypot(x - c, y - c) / c;
        // r is 0 at the centre and 1 at the middle of an edge, where the factor is 0.55. The cap
        // at 1.2 stops the corners at about 0.29.
        const double vignette = 1.0 - 0.45 * std::pow(std::min(r, 1.2), 2.5);
        // The first hash picks about 1.2 percent of the columns; the second breaks each into
        // pieces of 40 rows and keeps about three quarters of them.
        const bool line = hash01(x, 0, seed + 11) > 0.988 && hash01(x, y / 40, seed + 19) > 0.25;
        // The threshold falls from 0.91 for variant 1 to 0.87 for variant 3, so higher variants
        // tend to have more specks.
        const bool speck = fbm(x, y, 6.0, 1, seed + 23) > 0.93 - 0.02 * variant;
        double v = (150 + 60 * grain + 50 * (blotch - 0.5)) * vignette;
        if (line) v = 235;
        // Comes after the scratch so that dust covers it. Both replace v after the vignette, so
        // neither is darkened near the corners.
        if (speck) v = 25;
        return qRgb(clamp255(v + 6), clamp255(v + 2), clamp255(v - 6));
    });
}

// The id is both the file stem and the key in the defaults list, and the catalogue matches the
// two. blendMode must be a name that blendModeForName knows, or the texture falls back to 0.
struct TextureEntry {
    const char* group;
    const char* id;
    const char* blendMode;
    QImage (*draw)(int);
    int variant;
};

// One table feeds both the image files and the defaults list, which keeps their ids in step.
const std::vector<TextureEntry>& textureEntries() {
    static const std::vector<TextureEntry> entries = {
        {"Paper", "Paper 1", "Multiply", paper, 1},   {"Paper", "Paper 2", "Multiply", paper, 2},
        {"Paper", "Paper 3", "Soft Light", paper, 3}, {"Paper", "Paper 4", "Overlay", paper, 4},
        {"Metal", "Metal 1", "Overlay", metal, 1},    {"Metal", "Metal 2", "Soft Light", metal, 2},
        {"Metal", "Metal 3", "Normal", metal, 3},     {"Film", "Film 1", "Screen", film, 1},
        {"Film", "Film 2", "Multiply", film, 2},      {"Film", "Film 3", "Overlay", film, 3},
    };
    return entries;
}

// Values go in without XML escaping, so ids, groups and mode names must not contain characters
// such as & or <.
QString plistText() {
    QString text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& e : textureEntries())
        text += QString("\t<key>%1</key>\n\t<dict>\n\t\t<key>DefaultBlendMode</key>\n\t\t<string>%2</string>\n"
                        "\t\t<key>Group</key>\n\t\t<string>%3</string>\n\t</dict>\n")
                    .arg(e.id, e.blendMode, e.group);
    text += "</dict>\n</plist>\n";
    return text;
}

// ---- Frames -------------------------------------------------------------

// One frame's look: `index` 1..11; grunge edges for 1 to 3, clean borders after.
struct FrameStyle {
    double width;   // border width as a fraction of the shorter side
    QRgb colour;
    double inner;   // width of an inner line (fraction), 0 for none
    QRgb innerColour;
    bool grunge;
};

FrameStyle frameStyle(int index) {
    switch (index) {
    case 1: return {0.12, qRgb(20, 17, 14), 0, 0, true};
    case 2: return {0.16, qRgb(36, 28, 20), 0, 0, true};
    case 3: return {0.09, qRgb(235, 232, 224), 0, 0, true};
    case 4: return {0.06, qRgb(250, 250, 250), 0, 0, false};
    case 5: return {0.03, qRgb(10, 10, 10), 0, 0, false};
    case 6: return {0.10, qRgb(245, 242, 232), 0.012, qRgb(60, 60, 60), false};
    case 7: return {0.08, qRgb(24, 24, 24), 0.015, qRgb(210, 180, 110), false};
    case 8: return {0.14, qRgb(250, 250, 250), 0.008, qRgb(170, 170, 170), false};
    case 9: return {0.05, qRgb(92, 58, 34), 0.02, qRgb(150, 110, 70), false};
    case 10: return {0.11, qRgb(40, 44, 52), 0.01, qRgb(220, 220, 220), false};
    // Takes index 11 and also any number outside 1 to 10.
    default: return {0.07, qRgb(128, 24, 30), 0.012, qRgb(240, 240, 240), false};
    }
}

// The frame over a transparent middle, w × h pixels; `unit` pixels per point.
QImage frameImage(int index, int w, int h, double unit) {
    const FrameStyle s = frameStyle(index);
    // Widths are fractions of this side, so they scale with the image: 0.12 is 9.6 pixels at 120
    // by 80 and 19.2 at twice that size.
    const double side = std::min(w, h);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Distance from the pixel's centre to the nearest image edge, as a fraction of the
            // side; a corner pixel at side 80 gives 0.5 / 80 = 0.00625.
            const double d = std::min({x + 0.5, y + 0.5, w - x - 0.5, h - y - 0.5}) / side;
            double edge = s.width;
            if (s.grunge) {
                // The lattice is in points, so both scales draw the same ragged edge.
                const double n = fbm(x / unit * 4, y / unit * 4, 48.0, 4, 4000u + std::uint32_t(index));
                // Noise from 0 to 1 varies the border between 0.45 and 1.55 of its width, so style
                // 1 ranges from 0.054 to 0.186.
                edge = s.width * (0.45 + 1.1 * n);
            }
            QRgb out = qRgba(0, 0, 0, 0);
            if (d < edge) {
                out = s.colour;
                // About 3 percent of the border pixels become flecks. Halving and adding 60
                // lightens dark borders (20 becomes 70) and darkens light ones (235 becomes 177).
                // The hash takes pixels, not points, so flecks are one pixel at both scales.
                if (s.grunge && hash01(x, y, 4100u + std::uint32_t(index)) > 0.97)
                    out = qRgb(qRed(s.colour) / 2 + 60, qGreen(s.colour) / 2 + 60, qBlue(s.colour) / 2 + 60);
            } else if (s.inner > 0 && d < edge + s.inner) {
                // The line starts where the border ends: for style 6 at side 80 it runs from 8 to
                // 8.96 pixels, which covers one pixel.
                out = s.innerColour;
            }
            row[x] = out;
        }
    }
    return image;
}

// A small scene for the previews: sky, hills and a sun.
QRgb scenePixel(double u, double v) {
    if (std::hypot(u - 0.7, v - 0.3) < 0.09) return qRgb(255, 226, 150);
    // u and v run from 0 to 1 with v downwards. The two waves keep the ridge between 0.49 and
    // 0.75, and anything below it is ground.
    const double hill = 0.62 + 0.08 * std::sin(u * 7.0) + 0.05 * std::sin(u * 13.0 + 1.0);
    if (v > hill) return qRgb(clamp255(60 + 40 * u), clamp255(110 - 40 * (v - hill)), 60);
    return qRgb(clamp255(110 + 80 * v), clamp255(160 + 60 * v), 230);
}

// Picks the frame pixel or the scene without blending, which suffices because frameImage writes
// only alpha 0 or 255. The scene is sampled by fraction, so both scales show the same view.
QImage previewImage(int index, int px, double unit) {
    const QImage frame = frameImage(index, px, px, unit);
    QImage image(px, px, QImage::Format_RGB32);
    for (int y = 0; y < px; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* f = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < px; ++x)
            row[x] = qAlpha(f[x]) ? f[x] : scenePixel((x + 0.5) / px, (y + 0.5) / px);
    }
    return image;
}

// The empty frame's image: a thin grey outline.
QImage emptyFrameImage(int w, int h, double unit) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The outline is one point thick: 1 pixel at unit 1 and 2 at unit 2, never less than one
    // pixel.
    const int t = std::max(1, int(unit));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < t || y < t || x >= w - t || y >= h - t) image.setPixel(x, y, qRgba(140, 140, 140, 255));
    return image;
}

bool save(const QImage& image, const QString& path, const char* format, int quality) {
    QImageWriter writer(path, format);
    // A quality of -1 leaves the choice to the format's default, as the PNG calls do.
    writer.setQuality(quality);
    if (writer.write(image)) return true;
    std::fprintf(stderr, "texturegen: cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when constructed.
    // It lets the tool run without a display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: texturegen <output folder>\n");
        // 2 marks a missing argument, 1 a folder or file that could not be written.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const char* group : {"Paper", "Metal", "Film"})
        if (!out.mkpath(QString("QuenaraTextures/%1").arg(group))) return 1;
    // mkpath also succeeds for a folder that already exists, so the tool can run again over its
    // earlier output.
    if (!out.mkpath("skins")) return 1;

    for (const auto& e : textureEntries())
        if (!save(e.draw(e.variant), out.filePath(QString("QuenaraTextures/%1/%2.jpg").arg(e.group, e.id)), "jpeg", 80))
            return 1;

    QFile plist(out.filePath("DefaultTextureParameters.plist"));
    // Truncating leaves no tail of a longer earlier list behind.
    if (!plist.open(QIODevice::WriteOnly | QIODevice::Truncate) || plist.write(plistText().toUtf8()) < 0) return 1;
    plist.close();

    // Frame images are 120 × 80 points, previews 68 × 68 points.
    for (int scale : {1, 2}) {
        const QString suffix = scale == 2 ? "@2x.png" : ".png";
        for (int i = 1; i <= 11; ++i) {
            // The pixel size and the unit grow together, 120 by 80 at unit 1 and 240 by 160 at
            // unit 2, so the shapes match. The first failed save ends the run.
            if (!save(frameImage(i, 120 * scale, 80 * scale, scale), out.filePath(QString("skins/frame_%1_g4").arg(i) + suffix),
                      "png", -1) ||
                !save(previewImage(i, 68 * scale, scale), out.filePath(QString("skins/frame_preview_%1_g4").arg(i) + suffix),
                      "png", -1))
                return 1;
        }
        // Without "_g4" this name stays apart from frame_1_g4, the image of style 1.
        if (!save(emptyFrameImage(120 * scale, 80 * scale, scale), out.filePath("skins/frame_1" + suffix), "png", -1))
            return 1;
    }
    return 0;
}
