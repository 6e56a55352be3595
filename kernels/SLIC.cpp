/*
 * Splits an image into superpixels by clustering pixels on colour and position. The image is
 * converted to LAB planes kept in the object, seeds are set on a grid and moved off edges, ten
 * rounds assign pixels to seeds and move the seeds to the means, and a last pass makes the
 * segments connected and numbers them afresh. The conversion has to come first, because seeding
 * and clustering read the stored planes and size; one object therefore cannot work on two images
 * at once. Contour drawing needs only a label array and leaves the object's state alone.
 */
#include "kernels/SLIC.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <new>

#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

// Clockwise from the left neighbour, with y growing downwards. The order settles ties between
// neighbours in PerturbSeeds.
constexpr int kDx8[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kDy8[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// Left, up, right, down; EnforceLabelConnectivity keeps the last labelled neighbour in this order.
constexpr int kDx4[4] = {-1, 0, 1, 0};
constexpr int kDy4[4] = {0, -1, 0, 1};

// Undoes the sRGB transfer curve, giving 0 to 1 for c from 0 to 255. The straight part applies up
// to c = 10, as 10 / 255 is about 0.039.
double linear(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The cube root is too steep near zero, so a straight line takes over there; at t = 0 it gives 16
// / 116, which makes l 0 for black.
double labF(double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0; }

void labPlanes(const std::uint32_t* image, std::size_t count, std::vector<double>& l, std::vector<double>& a,
               std::vector<double>& b) {
    l.resize(count);
    a.resize(count);
    b.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = image[i];
        SLIC::RGB2LAB(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff), l[i], a[i], b[i]);
    }
}

// The fallback when memory runs out: the caller still gets a complete labelling, with label 0
// everywhere.
void failedLabels(int* labels, std::size_t count, int& labelCount, int width, int height) {
    VX_LOG_ERROR("SLIC: no memory for %dx%d; one segment", width, height);
    std::fill(labels, labels + count, 0);
    labelCount = 1;
}

}  // namespace

void SLIC::RGB2XYZ(int sR, int sG, int sB, double& X, double& Y, double& Z) {
    const double r = linear(sR), g = linear(sG), b = linear(sB);
    X = r * 0.4124564 + g * 0.3575761 + b * 0.1804375;
    Y = r * 0.2126729 + g * 0.7151522 + b * 0.0721750;
    Z = r * 0.0193339 + g * 0.1191920 + b * 0.9503041;
}

void SLIC::RGB2LAB(int sR, int sG, int sB, double& l, double& a, double& b) {
    double X, Y, Z;
    RGB2XYZ(sR, sG, sB, X, Y, Z);
    // Dividing by the white point brings white to about 1 in each of the three, so greys get a and
    // b near 0.
    const double fx = labF(X / 0.950456), fy = labF(Y), fz = labF(Z / 1.088754);
    l = 116.0 * fy - 16.0;
    a = 500.0 * (fx - fy);
    b = 200.0 * (fy - fz);
}

void SLIC::DoRGBtoLABConversion(const std::uint32_t* image, int width, int height) {
    width_ = width;
    height_ = height;
    labPlanes(image, std::size_t(width) * std::size_t(height), l_, a_, b_);
}

// Fills the per-frame planes and the size but leaves l_, a_ and b_ alone, so seeding and
// clustering do not see these frames.
void SLIC::DoRGBtoLABConversion(const std::vector<const std::uint32_t*>& frames, int width, int height) {
    width_ = width;
    height_ = height;
    const std::size_t n = frames.size();
    frameL_.assign(n, {});
    frameA_.assign(n, {});
    frameB_.assign(n, {});
    for (std::size_t f = 0; f < n; ++f)
        labPlanes(frames[f], std::size_t(width) * std::size_t(height), frameL_[f], frameA_[f], frameB_[f]);
}

// Edge strength is the squared colour difference between the left and right neighbours plus that
// between the upper and lower ones. Border pixels lack a neighbour and keep 0, the lowest value
// there is, so PerturbSeeds may draw a seed onto the border.
void SLIC::DetectLabEdges(const double* l, const double* a, const double* b, int width, int height,
                          std::vector<double>& edges) {
    const std::size_t W = std::size_t(width);
    edges.assign(W * std::size_t(height), 0.0);
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            const std::size_t i = std::size_t(y) * W + std::size_t(x);
            auto sq = [](double v) { return v * v; };
            const double dx = sq(l[i - 1] - l[i + 1]) + sq(a[i - 1] - a[i + 1]) + sq(b[i - 1] - b[i + 1]);
            const double dy = sq(l[i - W] - l[i + W]) + sq(a[i - W] - a[i + W]) + sq(b[i - W] - b[i + W]);
            edges[i] = dx + dy;
        }
}

// Moves a seed to the weakest edge among its own pixel and the eight around it, so that it is less
// likely to start on a colour boundary. Neighbours are taken from the original place, not from the
// best so far, so a seed moves by one pixel at most each way.
void SLIC::PerturbSeeds(Seeds& seeds, const std::vector<double>& edges) const {
    for (std::size_t n = 0; n < seeds.size(); ++n) {
        const int ox = int(seeds.x[n]), oy = int(seeds.y[n]);
        const std::size_t origin = std::size_t(oy) * std::size_t(width_) + std::size_t(ox);
        std::size_t best = origin;
        for (int i = 0; i < 8; ++i) {
            const int nx = ox + kDx8[i], ny = oy + kDy8[i];
            if (nx < 0 || nx >= width_ || ny < 0 || ny >= height_) continue;
            const std::size_t j = std::size_t(ny) * std::size_t(width_) + std::size_t(nx);
            // Strictly smaller, so in a flat area the seed stays where it is.
            if (edges[j] < edges[best]) best = j;
        }
        if (best == origin) continue;
        seeds.x[n] = double(best % std::size_t(width_));
        seeds.y[n] = double(best / std::size_t(width_));
        // The colour must move with the position, or the first round would compare pixels with the
        // colour of the old place.
        seeds.l[n] = l_[best];
        seeds.a[n] = a_[best];
        seeds.b[n] = b_[best];
    }
}

namespace {
void addSeed(SLIC::Seeds& seeds, int x, int y, int width, int height, const std::vector<double>& l,
             const std::vector<double>& a, const std::vector<double>& b) {
    // Seeds always lie inside the image, whatever the step.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
    // The five arrays grow together, so one index names the same seed in each.
    seeds.l.push_back(l[i]);
    seeds.a.push_back(a[i]);
    seeds.b.push_back(b[i]);
    seeds.x.push_back(x);
    seeds.y.push_back(y);
}
}  // namespace

// Sets seeds about √(pixels / K) apart, with odd rows shifted by half a step. For 100 × 100 and K
// = 100 the step is 10 and the offset 5: even rows hold x = 5, 15 … 95 and odd rows 10, 20 … 90,
// which makes 95 seeds, so the number is near K but need not equal it.
void SLIC::GetLABXYSeeds_ForGivenK(Seeds& seeds, int K, bool perturb, const std::vector<double>& edges) const {
    seeds = {};
    // At most one seed a pixel, however many superpixels are asked for.
    K = int(std::clamp<double>(K, 1.0, std::max(1.0, double(width_) * double(height_))));
    const double step = std::sqrt(double(width_) * double(height_) / double(K));
    const int offset = int(0.5 * step);
    for (int r = 0;; ++r) {
        const int y = int(r * step + offset);
        if (y > height_ - 1) break;
        for (int c = 0;; ++c) {
            const int x = int(c * step + (offset << (r & 1)));
            // A very narrow image may get no seed: 1 × 100 with K = 1 has offset 5, past its only
            // column. The clusters then stay −1 and EnforceLabelConnectivity turns them into one
            // segment.
            if (x > width_ - 1) break;
            addSeed(seeds, x, y, width_, height_, l_, a_, b_);
        }
    }
    if (perturb) PerturbSeeds(seeds, edges);
}

void SLIC::GetLABXYSeeds_ForGivenStepSize(Seeds& seeds, int step, bool perturb,
                                          const std::vector<double>& edges) const {
    seeds = {};
    step = std::max(step, 1);
    // At least one strip each way, so an image narrower than half a step still gets a seed.
    const int nx = std::max(1, int(0.5 + double(width_) / double(step)));
    const int ny = std::max(1, int(0.5 + double(height_) / double(step)));
    // What whole steps leave over, shared among the strips; it is negative when the strip count
    // was rounded up. Width 105 with step 10 gives 11 strips and ex ≈ −0.45, so the last seed
    // moves from 105 back to 101.
    const double ex = double(width_ - step * nx) / double(nx), ey = double(height_ - step * ny) / double(ny);
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            addSeed(seeds, c * step + step / 2 + int(c * ex), r * step + step / 2 + int(r * ey), width_, height_, l_,
                    a_, b_);
    if (perturb) PerturbSeeds(seeds, edges);
}

// Gives a pixel to the seed with the smallest sum of squared colour distance over that seed's
// normaliser and squared spatial distance over step², looking inside a window around each seed.
// After each round the seeds become the means of their pixels. Both seeds and labels are changed;
// without seeds the labels stay −1.
void SLIC::PerformSuperpixelSegmentation_VariableSandM(Seeds& seeds, int* labels, int step, int iterations) const {
    const std::size_t W = std::size_t(width_), count = W * std::size_t(height_), k = seeds.size();
    step = std::max(step, 1);
    const int window = searchWindow(step);
    const double spatialWeight = 1.0 / (double(step) * double(step));
    // The normalisers start at 100, on the scale of squared colour distances, and can only rise
    // from there.
    std::vector<double> normaliser(k, 100.0), colourDistance(count, DBL_MAX), spatialDistance(count, DBL_MAX),
        best(count);
    std::vector<double> sl(k), sa(k), sb(k), sx(k), sy(k), size(k);
    // Half-open pixel ranges clipped to the image. They are worked out before the rows run, so the
    // threads only read them.
    struct Window {
        int x1, x2, y1, y2;
    };
    std::vector<Window> windows(k);
    std::fill(labels, labels + count, -1);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // The seeds have moved, so the old best distances no longer count. Labels are not reset: a
        // pixel that no window reaches this time keeps its last one.
        std::fill(best.begin(), best.end(), DBL_MAX);
        for (std::size_t n = 0; n < k; ++n)
            windows[n] = {std::max(0, int(seeds.x[n] - window)), std::min(width_, int(seeds.x[n] + window)),
                          std::max(0, int(seeds.y[n] - window)), std::min(height_, int(seeds.y[n] + window))};
        // Every pixel meets the seeds in their order, whichever row runs first,
        // so rows run in parallel with the result of one pass.
        vx::parallelRows(std::size_t(height_), [&](std::size_t row) {
            const int y = int(row);
            for (std::size_t n = 0; n < k; ++n) {
                const Window& win = windows[n];
                if (y < win.y1 || y >= win.y2) continue;
                for (int x = win.x1; x < win.x2; ++x) {
                    const std::size_t i = row * W + std::size_t(x);
                    const double dl = l_[i] - seeds.l[n], da = a_[i] - seeds.a[n], db = b_[i] - seeds.b[n];
                    const double ddx = x - seeds.x[n], ddy = y - seeds.y[n];
                    colourDistance[i] = dl * dl + da * da + db * db;
                    spatialDistance[i] = ddx * ddx + ddy * ddy;
                    const double d = colourDistance[i] / normaliser[n] + spatialDistance[i] * spatialWeight;
                    // On a tie the seed with the lower index stays.
                    if (d < best[i]) {
                        best[i] = d;
                        labels[i] = int(n);
                    }
                }
            }
        });
        // A pixel no window reached joins the nearest seed.
        for (std::size_t i = 0; i < count; ++i) {
            // A label from an earlier round is enough to skip this, and with k = 0 there is no
            // seed to choose.
            if (labels[i] >= 0 || k == 0) continue;
            const double x = double(i % W), y = double(i / W);
            std::size_t nearest = 0;
            double nearestDistance = DBL_MAX;
            for (std::size_t n = 0; n < k; ++n) {
                const double d = (x - seeds.x[n]) * (x - seeds.x[n]) + (y - seeds.y[n]) * (y - seeds.y[n]);
                if (d < nearestDistance) {
                    nearestDistance = d;
                    nearest = n;
                }
            }
            const double dl = l_[i] - seeds.l[nearest], da = a_[i] - seeds.a[nearest], db = b_[i] - seeds.b[nearest];
            colourDistance[i] = dl * dl + da * da + db * db;
            // Already a squared distance, like the value the window loop stores.
            spatialDistance[i] = nearestDistance;
            labels[i] = int(nearest);
        }
        for (std::size_t i = 0; i < count; ++i)
            if (labels[i] >= 0) {
                // Runs on one thread, since pixels of different rows may raise the same seed's
                // value. The new value takes effect in the next round.
                double& m = normaliser[std::size_t(labels[i])];
                m = std::max(m, colourDistance[i]);
            }
        std::fill(sl.begin(), sl.end(), 0.0);
        std::fill(sa.begin(), sa.end(), 0.0);
        std::fill(sb.begin(), sb.end(), 0.0);
        std::fill(sx.begin(), sx.end(), 0.0);
        std::fill(sy.begin(), sy.end(), 0.0);
        std::fill(size.begin(), size.end(), 0.0);
        for (std::size_t i = 0; i < count; ++i) {
            if (labels[i] < 0) continue;
            const std::size_t n = std::size_t(labels[i]);
            sl[n] += l_[i];
            sa[n] += a_[i];
            sb[n] += b_[i];
            sx[n] += double(i % W);
            sy[n] += double(i / W);
            size[n] += 1.0;
        }
        for (std::size_t n = 0; n < k; ++n) {
            // A seed without pixels divides by 1 instead of 0; its sums are zero, so it goes to
            // position (0, 0) with zero colour.
            const double inverse = 1.0 / (size[n] > 0 ? size[n] : 1.0);
            seeds.l[n] = sl[n] * inverse;
            seeds.a[n] = sa[n] * inverse;
            seeds.b[n] = sb[n] * inverse;
            seeds.x[n] = sx[n] * inverse;
            seeds.y[n] = sy[n] * inverse;
        }
    }
}

// Gives each 4-connected area of equal labels its own number by flood fill in scan order, so a
// cluster in two pieces becomes two segments, and merges small areas into a neighbour. labels is
// compared during the fill while newLabels marks visited pixels, so the two must be different
// arrays.
void SLIC::EnforceLabelConnectivity(const int* labels, int width, int height, int* newLabels, int& labelCount, int K) {
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // A quarter of the mean segment size: 10000 pixels and K = 100 give 100 >> 2 = 25, so areas of
    // up to 25 pixels are merged. Below 4 pixels a segment the limit is 0 and nothing is merged.
    const std::size_t limit = (count / std::size_t(std::max(K, 1))) >> 2;
    std::fill(newLabels, newLabels + count, -1);
    std::vector<int> xs(count), ys(count);
    int label = 0, adjacent = 0;
    std::size_t index = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++index) {
            if (newLabels[index] >= 0) continue;
            newLabels[index] = label;
            xs[0] = x;
            ys[0] = y;
            // Looks for a neighbour before the fill, so that it belongs to an earlier area. Past
            // the first pixel the left or upper one is already labelled, as the scan has been
            // there; a small area at the very start takes 0.
            for (int n = 0; n < 4; ++n) {
                const int nx = x + kDx4[n], ny = y + kDy4[n];
                if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
                const std::size_t j = std::size_t(ny) * std::size_t(width) + std::size_t(nx);
                if (newLabels[j] >= 0) adjacent = newLabels[j];
            }
            std::size_t size = 1;
            // xs and ys are the fill's queue, which grows while it is walked. Marking a pixel on
            // entry keeps it from entering twice, so count entries are enough.
            for (std::size_t c = 0; c < size; ++c)
                for (int n = 0; n < 4; ++n) {
                    const int nx = xs[c] + kDx4[n], ny = ys[c] + kDy4[n];
                    if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
                    const std::size_t j = std::size_t(ny) * std::size_t(width) + std::size_t(nx);
                    if (newLabels[j] < 0 && labels[index] == labels[j]) {
                        xs[size] = nx;
                        ys[size] = ny;
                        newLabels[j] = label;
                        ++size;
                    }
                }
            if (size <= limit) {
                for (std::size_t c = 0; c < size; ++c)
                    newLabels[std::size_t(ys[c]) * std::size_t(width) + std::size_t(xs[c])] = adjacent;
                // Cancels the increment below, so the next area reuses the number and the labels
                // have no gaps.
                --label;
            }
            ++label;
        }
    labelCount = label;
}

// labels must hold width × height entries. An empty image leaves them alone and reports 0
// segments.
void SLIC::PerformSLICO_ForGivenK(const std::uint32_t* image, int width, int height, int* labels, int& labelCount,
                                  int K, double) {
    labelCount = 0;
    if (width <= 0 || height <= 0) return;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    K = int(std::clamp<double>(K, 1.0, double(count)));
    try {
        DoRGBtoLABConversion(image, width, height);
        std::vector<double> edges;
        DetectLabEdges(l_.data(), a_.data(), b_.data(), width, height, edges);
        Seeds seeds;
        GetLABXYSeeds_ForGivenK(seeds, K, true, edges);
        // Two more than the whole seed spacing: 100 × 100 with K = 100 gives 12 instead of 10,
        // which lowers the weight of position against colour.
        const int step = int(std::sqrt(double(count) / double(K)) + 2.0);
        std::vector<int> clusters(count);
        PerformSuperpixelSegmentation_VariableSandM(seeds, clusters.data(), step, 10);
        EnforceLabelConnectivity(clusters.data(), width, height, labels, labelCount, K);
    } catch (const std::bad_alloc&) {
        failedLabels(labels, count, labelCount, width, height);
    }
}

void SLIC::PerformSLICO_ForGivenStepSize(const std::uint32_t* image, int width, int height, int* labels,
                                         int& labelCount, int step, double) {
    labelCount = 0;
    if (width <= 0 || height <= 0) return;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    step = std::max(step, 1);
    try {
        DoRGBtoLABConversion(image, width, height);
        std::vector<double> edges;
        DetectLabEdges(l_.data(), a_.data(), b_.data(), width, height, edges);
        Seeds seeds;
        GetLABXYSeeds_ForGivenStepSize(seeds, step, true, edges);
        std::vector<int> clusters(count);
        PerformSuperpixelSegmentation_VariableSandM(seeds, clusters.data(), step, 10);
        // K serves only the merge limit here: 100 × 100 with step 10 gives 100. The square is
        // taken in double, where a large step cannot overflow, and a step larger than the image
        // still gives 1.
        const int K = int(std::max<double>(1.0, std::trunc(double(count) / (double(step) * double(step)))));
        EnforceLabelConnectivity(clusters.data(), width, height, labels, labelCount, K);
    } catch (const std::bad_alloc&) {
        failedLabels(labels, count, labelCount, width, height);
    }
}

// Paints a pixel when more than one of its eight neighbours has another label. Pixels already
// painted do not count, which keeps lines thin, as the far side of a border then sees fewer
// differences. The result therefore depends on the scan order, and the rows cannot simply be run
// in parallel.
void SLIC::DrawContoursAroundSegments(std::uint32_t* image, const int* labels, int width, int height,
                                      std::uint32_t colour) {
    const std::size_t W = std::size_t(width);
    std::vector<bool> taken(W * std::size_t(std::max(height, 0)), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * W + std::size_t(x);
            int different = 0;
            for (int n = 0; n < 8; ++n) {
                const int nx = x + kDx8[n], ny = y + kDy8[n];
                if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
                const std::size_t j = std::size_t(ny) * W + std::size_t(nx);
                if (!taken[j] && labels[i] != labels[j]) ++different;
            }
            if (different > 1) {
                taken[i] = true;
                image[i] = colour;
            }
        }
}

// Draws contours in white with black beside them. Marked neighbours still count here, so both
// sides of a border can be marked and the order of the pixels does not matter, which lets the rows
// run in parallel.
void SLIC::DrawContoursAroundSegmentsTwoColors(std::uint32_t* image, const int* labels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const std::size_t W = std::size_t(width);
    // char rather than bool: vector<bool> packs bits, and threads working on neighbouring rows
    // could then write to the same word.
    std::vector<char> contour(W * std::size_t(height), 0);
    vx::parallelRows(std::size_t(height), [&](std::size_t row) {
        const int y = int(row);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = row * W + std::size_t(x);
            int different = 0;
            for (int n = 0; n < 8; ++n) {
                const int nx = x + kDx8[n], ny = y + kDy8[n];
                if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
                if (labels[i] != labels[std::size_t(ny) * W + std::size_t(nx)]) ++different;
            }
            contour[i] = different > 1;
        }
    });
    // Has to wait for the first pass to finish, because a row reads the contour flags of the rows
    // above and below it.
    vx::parallelRows(std::size_t(height), [&](std::size_t row) {
        const int y = int(row);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = row * W + std::size_t(x);
            if (contour[i]) {
                // Replaces the whole pixel, so the top byte becomes 0 here, as it does for black.
                image[i] = 0xffffffu;
                continue;
            }
            // A pixel next to a contour pixel turns black.
            for (int n = 0; n < 8; ++n) {
                const int nx = x + kDx8[n], ny = y + kDy8[n];
                if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
                if (contour[std::size_t(ny) * W + std::size_t(nx)]) {
                    image[i] = 0;
                    break;
                }
            }
        }
    });
}

void SLIC::SaveSuperpixelLabels(const int*, int, int, const char*, const char*) {}
