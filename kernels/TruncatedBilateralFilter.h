#pragma once
// Edge-preserving smoothing of one float plane on a bilateral grid with a
// truncated kernel: every pixel is splatted into a coarse grid over position
// and value (s plane pixels and r value units a cell), the grid is blurred with
// two [1, 2, 1] passes along each axis, and each pixel reads it back by
// trilinear interpolation, divided by the interpolated weight.
//
// The grid is built in parallel over its x-slices, each slice taking its image
// columns in order, so the sums (and the result) are the same for any number of
// threads and no slice needs a lock.

#include <cstddef>
#include <cstdint>
#include <vector>

// A pair of sums carried by one grid cell.
template <class A, class B>
struct Mixed_vector {
    A value = A();
    B weight = B();
};

// A dense X × Y × Z array, z fastest: cell (x, y, z) at ((x·Y) + y)·Z + z.
template <class T>
class Array_3D {
public:
    Array_3D() = default;
    Array_3D(int x, int y, int z) : x_(x), y_(y), z_(z), cells_(std::size_t(x) * std::size_t(y) * std::size_t(z)) {}
    int x_size() const { return x_; }
    int y_size() const { return y_; }
    int z_size() const { return z_; }
    T& operator()(int x, int y, int z) { return cells_[index(x, y, z)]; }
    const T& operator()(int x, int y, int z) const { return cells_[index(x, y, z)]; }
    T* data() { return cells_.data(); }
    const T* data() const { return cells_.data(); }
    std::size_t index(int x, int y, int z) const {
        return (std::size_t(x) * std::size_t(y_) + std::size_t(y)) * std::size_t(z_) + std::size_t(z);
    }

private:
    int x_ = 0, y_ = 0, z_ = 0;
    std::vector<T> cells_;
};

// The filter of one plane: base values are averaged, edge values decide each
// pixel's place on the value axis.
template <class Plane, class Value>
class Image_filter_truncated {
public:
    Image_filter_truncated(const Plane* base, const Plane* edge, Value spaceSampling, Value rangeSampling,
                           Plane* output, std::size_t width, std::size_t height);

    // The grid dimensions: trunc((width − 1)/s) + 5, trunc((height − 1)/s) + 5, trunc((M − m)/r) + 5.
    int gridX() const { return gridX_; }
    int gridY() const { return gridY_; }
    int gridZ() const { return gridZ_; }
    // False when s or r is not a positive number or the grid would not fit in memory; fast_LBF then copies.
    bool usable() const { return usable_; }

    void fast_LBF();

private:
    using Cell = Mixed_vector<Value, Value>;
    void build_grid(Array_3D<Cell>& grid) const;
    void blur_grid(Array_3D<Cell>& grid, Array_3D<Cell>& scratch) const;
    void slice(const Array_3D<Cell>& grid) const;
    void copySource() const;

    const Plane* base_;
    const Plane* edge_;
    Value s_, r_, inverseS_, inverseR_;
    Plane* output_;
    std::size_t width_, height_;
    Value minimum_ = 0, maximum_ = 0, range_ = 0;
    int gridX_ = 0, gridY_ = 0, gridZ_ = 0;
    bool usable_ = false;
};

// src filtered into dst (fully written; src unchanged) with src as its own edge plane.
// Space sampling s and range sampling r must be positive; otherwise dst is a copy of src.
void truncated_kernel_bf_gray(const float* src, float* dst, int width, int height, float s, float r);
