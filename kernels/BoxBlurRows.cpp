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

// The rows a band slides through are read once each as the added row and
// once, much later, as the subtracted one, in runs of a chunk's width: too
// short for the processor to see a stream, and each read waits on memory
// unless asked for a row ahead.
template <bool Squares, bool Prefetch>
HWY_INLINE void copyAndSlide(float* HWY_RESTRICT copy, float* HWY_RESTRICT sums, const float* add, const float* sub,
                             std::size_t count, const float* nextAdd, const float* nextSub) {
    const hn::ScalableTag<float> d;
    const std::size_t N = hn::Lanes(d);
    // Floats of a cache line.
    constexpr std::size_t kLine = 16;
    std::size_t i = 0;
    for (; i + N <= count; i += N) {
        if (Prefetch && i % kLine == 0) {
            __builtin_prefetch(nextAdd + i);
            __builtin_prefetch(nextSub + i);
        }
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

void BoxSumsCopyAndSlide(float* copy, float* sums, const float* add, const float* sub, std::size_t count, bool squares,
                         const float* nextAdd, const float* nextSub) {
    if (!add) {
        std::memcpy(copy, sums, count * sizeof(float));
        return;
    }
    if (nextAdd && nextSub) {
        if (squares)
            copyAndSlide<true, true>(copy, sums, add, sub, count, nextAdd, nextSub);
        else
            copyAndSlide<false, true>(copy, sums, add, sub, count, nextAdd, nextSub);
    } else {
        if (squares)
            copyAndSlide<true, false>(copy, sums, add, sub, count, nullptr, nullptr);
        else
            copyAndSlide<false, false>(copy, sums, add, sub, count, nullptr, nullptr);
    }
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

void boxSumsCopyAndSlide(float* copy, float* sums, const float* add, const float* sub, std::size_t count, bool squares,
                         const float* nextAdd, const float* nextSub) {
    HWY_DYNAMIC_DISPATCH(BoxSumsCopyAndSlide)(copy, sums, add, sub, count, squares, nextAdd, nextSub);
}

}  // namespace vx
#endif  // HWY_ONCE
