/*
 * Filters a plane in two stages: the constructor scans the edge values, sizes the grid and decides
 * whether it is usable, and fast_LBF then builds, blurs and reads the grid, or copies the source.
 * The three steps must run in that order on the same grid. Splatting and reading both shift
 * positions by two cells, which leaves room for the blur at the low end, so the two offsets have
 * to change together.
 */
#include "kernels/TruncatedBilateralFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/Log.h"
#include "platform/Parallel.h"

namespace {

// Two grids of this many cells take 512 MB; finer samplings than that are refused.
constexpr double kMaxCells = double(1 << 25);

// trunc(q) + 5 for a non-negative quotient, or −1 when it is too large to be a grid side.
int gridSide(float quotient) {
    // The negated test refuses NaN, and the upper bound keeps the int conversion in range. The 5
    // covers two cells in front, the rounding up and a margin behind: width 9 with s = 3 gives
    // 2.67 and 7 cells, and column 8 lands in int(3.17) + 2 = 5, one short of the last index.
    if (!(quotient >= 0.0f) || quotient > float(1 << 24)) return -1;
    return int(quotient) + 5;
}

}  // namespace

template <class Plane, class Value>
Image_filter_truncated<Plane, Value>::Image_filter_truncated(const Plane* base, const Plane* edge, Value s, Value r,
                                                             Plane* output, std::size_t width, std::size_t height)
    : base_(base), edge_(edge), s_(s), r_(r), inverseS_(Value(1) / s), inverseR_(Value(1) / r), output_(output),
      width_(width), height_(height) {
    // Needed before the grid sizes, where width - 1 would wrap around for 0.
    if (width == 0 || height == 0) return;
    const std::size_t pixels = width * height;
    // First occurrence on ties; values that are not numbers take no part.
    bool any = false;
    for (std::size_t i = 0; i < pixels; ++i) {
        const Value v = edge[i];
        if (std::isnan(v)) continue;
        if (!any || v < minimum_) minimum_ = v;
        if (!any || v > maximum_) maximum_ = v;
        any = true;
    }
    range_ = maximum_ - minimum_;
    // An infinite edge value makes the range infinite or NaN, so such a plane is copied instead of
    // filtered.
    if (!(s > 0) || !(r > 0) || !std::isfinite(s) || !std::isfinite(r) || !std::isfinite(range_)) return;
    gridX_ = gridSide(float(width - 1) / float(s));
    gridY_ = gridSide(float(height - 1) / float(s));
    gridZ_ = gridSide(float(range_) / float(r));
    if (gridX_ < 0 || gridY_ < 0 || gridZ_ < 0) return;
    // Multiplied as doubles, because three sides of up to about 2^24 would overflow an integer.
    const double cells = double(gridX_) * double(gridY_) * double(gridZ_);
    if (cells > kMaxCells) {
        VX_LOG_ERROR("truncated_kernel_bf_gray: a grid of %d x %d x %d cells is too large", gridX_, gridY_, gridZ_);
        return;
    }
    usable_ = true;
}

template <class Plane, class Value>
void Image_filter_truncated<Plane, Value>::copySource() const {
    if (output_ != base_) std::memcpy(output_, base_, width_ * height_ * sizeof(Plane));
}

template <class Plane, class Value>
void Image_filter_truncated<Plane, Value>::build_grid(Array_3D<Cell>& grid) const {
    // Image columns by grid slice: gx is monotonic in x, so each slice owns a run
    // of columns (possibly empty when s < 1).
    std::vector<std::size_t> firstColumn(std::size_t(gridX_) + 1, width_), endColumn(std::size_t(gridX_) + 1, width_);
    // Walking down lets the lowest column of each slice be stored last; width_ marks a slice
    // without columns. With s = 3, columns 0 and 1 go to slice 0 and columns 2 to 4 to slice 1.
    for (std::size_t x = width_; x-- > 0;) firstColumn[std::size_t(int(float(x) * inverseS_ + 0.5f))] = x;
    // A slice ends where the next one that has columns begins. An empty slice starts at width_, so
    // its loop in the splat runs zero times.
    for (std::size_t k = firstColumn.size() - 1; k-- > 0;)
        endColumn[k] = firstColumn[k + 1] != width_ ? firstColumn[k + 1] : endColumn[k + 1];
    std::vector<int> rowCell(height_);
    for (std::size_t y = 0; y < height_; ++y) rowCell[y] = int(float(y) * inverseS_ + 0.5f) + 2;
    const int lastZ = gridZ_ - 3;
    // Each gx writes its own x-layer of the grid, which is why no lock is needed. The last slices
    // own no columns, so gx + 2 stays inside the grid wherever a cell is touched.
    vx::parallelRows(std::size_t(gridX_), [&](std::size_t gx) {
        const std::size_t end = endColumn[gx];
        for (std::size_t x = firstColumn[gx]; x < end; ++x)
            for (std::size_t y = 0; y < height_; ++y) {
                const std::size_t i = y * width_ + x;
                float z = (float(edge_[i]) - float(minimum_)) * float(inverseR_) + 0.5f;
                const int gz = z >= 0.0f ? std::min(int(z), lastZ) : 0;  // NaN lands in the lowest cell
                Cell& cell = grid(int(gx) + 2, rowCell[y], gz + 2);
                cell.value += base_[i];
                cell.weight += Value(1);
            }
    });
}

template <class Plane, class Value>
void Image_filter_truncated<Plane, Value>::blur_grid(Array_3D<Cell>& grid, Array_3D<Cell>& scratch) const {
    Array_3D<Cell>* in = &grid;
    Array_3D<Cell>* out = &scratch;
    // Index distances to the next cell along x, y and z; a grid of 8 x 7 x 6 has 42, 6 and 1.
    const std::size_t strides[3] = {std::size_t(gridY_) * std::size_t(gridZ_), std::size_t(gridZ_), 1};
    for (std::size_t d : strides)
        for (int pass = 0; pass < 2; ++pass) {
            const Cell* source = in->data();
            Cell* target = out->data();
            // The outermost layer is skipped so that i - d and i + d stay inside the array. Two
            // passes along an axis turn a lone 16 into 1, 4, 6, 4, 1. Value and weight get the
            // same blur, which keeps their quotient an average.
            vx::parallelRows(std::size_t(gridX_ - 2), [&](std::size_t k) {
                const int x = int(k) + 1;
                for (int y = 1; y < gridY_ - 1; ++y) {
                    const std::size_t row = out->index(x, y, 0);
                    for (int z = 1; z < gridZ_ - 1; ++z) {
                        const std::size_t i = row + std::size_t(z);
                        target[i].value = (source[i - d].value + Value(2) * source[i].value + source[i + d].value) * Value(0.25);
                        target[i].weight =
                            (source[i - d].weight + Value(2) * source[i].weight + source[i + d].weight) * Value(0.25);
                    }
                }
            });
            std::swap(in, out);
        }
    // Six passes: the result is back in `grid`.
}

template <class Plane, class Value>
void Image_filter_truncated<Plane, Value>::slice(const Array_3D<Cell>& grid) const {
    const int last[3] = {gridX_ - 1, gridY_ - 1, gridZ_ - 1};
    // Splits a position into two neighbouring cells and the share of the upper one: 3.25 gives
    // cells 3 and 4 and 0.25. Nothing is rounded to the nearest cell here, unlike in build_grid.
    auto corner = [](float position, int lastIndex, int& lower, int& upper, float& fraction) {
        const float t = std::trunc(position);
        lower = t >= 0.0f ? std::min(int(std::min(t, float(lastIndex))), lastIndex) : 0;
        upper = std::min(lower + 1, lastIndex);
        fraction = position - float(lower);
    };
    vx::parallelRows(height_, [&](std::size_t y) {
        int y0, y1;
        float fy;
        corner(float(y) / float(s_) + 2.0f, last[1], y0, y1, fy);
        for (std::size_t x = 0; x < width_; ++x) {
            const std::size_t i = y * width_ + x;
            int x0, x1, z0, z1;
            float fx, fz;
            corner(float(x) / float(s_) + 2.0f, last[0], x0, x1, fx);
            float zPosition = (float(edge_[i]) - float(minimum_)) / float(r_) + 2.0f;
            // The same layer that build_grid gives to a NaN edge value.
            if (std::isnan(zPosition)) zPosition = 2.0f;
            corner(zPosition, last[2], z0, z1, fz);
            Value value = 0, weight = 0;
            // The bits of c pick the corner: c = 5 takes x1, y0 and z1 with the weight fx * (1 -
            // fy) * fz.
            for (int c = 0; c < 8; ++c) {
                const int gx = c & 1 ? x1 : x0, gy = c & 2 ? y1 : y0, gz = c & 4 ? z1 : z0;
                const float w = (c & 1 ? fx : 1.0f - fx) * (c & 2 ? fy : 1.0f - fy) * (c & 4 ? fz : 1.0f - fz);
                const Cell& cell = grid(gx, gy, gz);
                value += Value(w) * cell.value;
                weight += Value(w) * cell.weight;
            }
            // An empty neighbourhood keeps the pixel's own value rather than 0/0.
            const Value result = weight != Value(0) ? value / weight : Value(base_[i]);
            // Only pixel i of the source planes is read before output_[i] is written, so filtering
            // in place works. Results are limited to 0..1, unlike those of copySource.
            output_[i] = std::isnan(result) ? Plane(0) : Plane(std::clamp(result, Value(0), Value(1)));
        }
    });
}

template <class Plane, class Value>
void Image_filter_truncated<Plane, Value>::fast_LBF() {
    if (width_ == 0 || height_ == 0) return;
    if (!usable_) {
        copySource();
        return;
    }
    Array_3D<Cell> grid(gridX_, gridY_, gridZ_), scratch(gridX_, gridY_, gridZ_);
    build_grid(grid);
    blur_grid(grid, scratch);
    slice(grid);
}

// The member templates are defined in this file, so another pair of types needs its own line here.
template class Image_filter_truncated<float, float>;

void truncated_kernel_bf_gray(const float* src, float* dst, int width, int height, float s, float r) {
    if (width <= 0 || height <= 0) return;
    Image_filter_truncated<float, float> filter(src, src, s, r, dst, std::size_t(width), std::size_t(height));
    filter.fast_LBF();
}
