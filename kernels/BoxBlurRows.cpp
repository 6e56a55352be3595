// Built once per instruction set: this file includes itself through
// foreach_target.h, and everything between the namespace markers is compiled
// again for each target.

#include "kernels/BoxBlurRows.h"

#include <cstring>

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS HWY_AVX3_DL
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/BoxBlurRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vx {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

template <bool Squares, class D>
HWY_INLINE hn::Vec<D> valueAt(D d, const float* p) {
    const auto v = hn::LoadU(d, p);
    return Squares ? hn::Mul(v, v) : v;
}

template <bool Squares>
HWY_INLINE float valueOf(float v) {
    return Squares ? v * v : v;
}

template <bool Squares>
HWY_INLINE void addRow(float* HWY_RESTRICT sums, const float* HWY_RESTRICT row, float times, std::size_t count) {
    const hn::ScalableTag<float> d;
    const std::size_t N = hn::Lanes(d);
    const auto t = hn::Set(d, times);
    std::size_t i = 0;
    for (; i + N <= count; i += N)
        hn::StoreU(hn::Add(hn::LoadU(d, sums + i), hn::Mul(t, valueAt<Squares>(d, row + i))), d, sums + i);
    for (; i < count; ++i) sums[i] += times * valueOf<Squares>(row[i]);
}

template <bool Squares>
HWY_INLINE void copyAndSlide(float* HWY_RESTRICT copy, float* HWY_RESTRICT sums, const float* add, const float* sub,
                             std::size_t count) {
    const hn::ScalableTag<float> d;
    const std::size_t N = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + N <= count; i += N) {
        const auto s = hn::LoadU(d, sums + i);
        hn::StoreU(s, d, copy + i);
        hn::StoreU(hn::Sub(hn::Add(s, valueAt<Squares>(d, add + i)), valueAt<Squares>(d, sub + i)), d, sums + i);
    }
    for (; i < count; ++i) {
        copy[i] = sums[i];
        sums[i] = (sums[i] + valueOf<Squares>(add[i])) - valueOf<Squares>(sub[i]);
    }
}

}  // namespace

void BoxSumsAddRow(float* sums, const float* row, float times, std::size_t count, bool squares) {
    if (squares)
        addRow<true>(sums, row, times, count);
    else
        addRow<false>(sums, row, times, count);
}

void BoxSumsCopyAndSlide(float* copy, float* sums, const float* add, const float* sub, std::size_t count,
                         bool squares) {
    if (!add) {
        std::memcpy(copy, sums, count * sizeof(float));
        return;
    }
    if (squares)
        copyAndSlide<true>(copy, sums, add, sub, count);
    else
        copyAndSlide<false>(copy, sums, add, sub, count);
}

}  // namespace HWY_NAMESPACE
}  // namespace vx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vx {

HWY_EXPORT(BoxSumsAddRow);
HWY_EXPORT(BoxSumsCopyAndSlide);

void boxSumsAddRow(float* sums, const float* row, float times, std::size_t count, bool squares) {
    HWY_DYNAMIC_DISPATCH(BoxSumsAddRow)(sums, row, times, count, squares);
}

void boxSumsCopyAndSlide(float* copy, float* sums, const float* add, const float* sub, std::size_t count,
                         bool squares) {
    HWY_DYNAMIC_DISPATCH(BoxSumsCopyAndSlide)(copy, sums, add, sub, count, squares);
}

}  // namespace vx
#endif  // HWY_ONCE
