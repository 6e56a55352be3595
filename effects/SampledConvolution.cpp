/*
 * Convolves sampled signals and planes with short filters, asking an extension function for
 * samples beyond the ends. The one-dimensional routine does the arithmetic for any stride, and the
 * separable routine runs it along rows into a scratch plane and then down the columns of that
 * plane. Extensions share one signature, so a caller can pass one directly or look it up by name.
 * Filters either borrow their coefficients or own them, and only owned ones may be freed.
 */
#include "effects/SampledConvolution.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/Demosaic.h"
#include "platform/Parallel.h"

// Borrows the array, so it must outlive the filter, and the result must not go to FreeFilter.
filter MakeFilter(float* coeff, int delay, int length) { return filter{coeff, delay, length}; }

filter AllocFilter(int delay, int length) {
    if (length <= 0) return {};
    auto* coeff = static_cast<float*>(MallocWithErrorMessage(sizeof(float) * std::size_t(length)));
    if (!coeff) return {};
    std::memset(coeff, 0, sizeof(float) * std::size_t(length));
    return filter{coeff, delay, length};
}

void FreeFilter(filter f) { std::free(f.coeff); }

int IsNullFilter(filter f) { return f.coeff == nullptr || f.length <= 0 ? 1 : 0; }

filter GaussianFilter(double sigma, int r) {
    // Written as a negated comparison so that a NaN sigma is rejected too.
    if (r < 0 || !(sigma > 0)) return {};
    filter f = AllocFilter(-r, 2 * r + 1);
    if (IsNullFilter(f)) return f;
    double sum = 0;
    for (int k = -r; k <= r; ++k) sum += std::exp(-double(k) * k / (2 * sigma * sigma));
    // Dividing by the sum of the sampled taps, not by the integral, makes even a short filter keep
    // a constant signal. For sigma 1 and r 1 the taps are about 0.274, 0.452 and 0.274.
    for (int k = -r; k <= r; ++k) f.coeff[k + r] = float(std::exp(-double(k) * k / (2 * sigma * sigma)) / sum);
    return f;
}

namespace {

// The index is widened before the multiplication, so a large plane does not overflow int.
float at(const float* data, int stride, int index) { return data[std::ptrdiff_t(index) * stride]; }

// The % operator keeps the sign of i, so −1 % 4 is −1; adding m and reducing again gives 3. m must
// be positive.
long positiveModulo(long i, long m) { return ((i % m) + m) % m; }

}  // namespace

float ZeroPaddedExtension(const float* data, int stride, int n, int index) {
    return index >= 0 && index < n ? at(data, stride, index) : 0.0f;
}

float ConstantExtension(const float* data, int stride, int n, int index) {
    if (n <= 0) return 0;
    return at(data, stride, index < 0 ? 0 : index >= n ? n - 1 : index);
}

float LinearExtension(const float* data, int stride, int n, int index) {
    if (n <= 0) return 0;
    if (index >= 0 && index < n) return at(data, stride, index);
    // One sample defines no slope, so it is repeated.
    if (n == 1) return at(data, stride, 0);
    // For samples 3, 5, … index −2 gives 3 − 2 × 2 = −1; the far end continues the last difference
    // in the same way.
    if (index < 0) {
        const float first = at(data, stride, 0);
        return first + float(index) * (at(data, stride, 1) - first);
    }
    const float last = at(data, stride, n - 1);
    return last + float(index - n + 1) * (last - at(data, stride, n - 2));
}

float PeriodicExtension(const float* data, int stride, int n, int index) {
    if (n <= 0) return 0;
    return at(data, stride, int(positiveModulo(index, n)));
}

// The pattern repeats every 2n samples, its second half running backwards. With n = 4, index 4
// maps to 3 and index −1 becomes 7, then 0.
float SymhExtension(const float* data, int stride, int n, int index) {
    if (n <= 0) return 0;
    const long j = positiveModulo(index, 2L * n);
    return at(data, stride, int(j < n ? j : 2L * n - 1 - j));
}

float SymwExtension(const float* data, int stride, int n, int index) {
    if (n <= 0) return 0;
    // The period 2n − 2 would be 0 for a single sample, and the modulo would divide by zero.
    if (n == 1) return at(data, stride, 0);
    // The end samples appear once per period. With n = 4 the period is 6: index 4 maps to 2, and
    // −1 becomes 5, then 1.
    const long j = positiveModulo(index, 2L * n - 2);
    return at(data, stride, int(j < n ? j : 2L * n - 2 - j));
}

float AsymhExtension(const float* data, int stride, int n, int index) {
    if (n <= 0) return 0;
    // Mirrors about −1/2 and n − 1/2 flip the sign; together they repeat every 2n samples.
    const long j = positiveModulo(index, 2L * n);
    return j < n ? at(data, stride, int(j)) : -at(data, stride, int(2L * n - 1 - j));
}

float AsymwExtension(const float* data, int stride, int n, int index) {
    if (n <= 0) return 0;
    if (index >= 0 && index < n) return at(data, stride, index);
    // With one sample the reflections below would swing between −1 and 1 without end.
    if (n == 1) return -at(data, stride, 0);
    // Mirrors about 0 and n − 1, each flipping the sign.
    long i = index;
    float sign = 1;
    // Each reflection flips the sign, so an even number restores it. With n = 4, index 7 reflects
    // to −1 and then to 1, giving +x[1].
    while (i < 0 || i >= n) {
        i = i < 0 ? -i : 2L * (n - 1) - i;
        sign = -sign;
    }
    return sign * at(data, stride, int(i));
}

boundaryext GetBoundaryExt(const char* name) {
    struct Entry {
        const char* name;
        boundaryext ext;
    };
    static const Entry kTable[] = {
        {"zpd", ZeroPaddedExtension}, {"zero", ZeroPaddedExtension}, {"sp0", ConstantExtension},
        {"const", ConstantExtension}, {"sp1", LinearExtension},       {"linear", LinearExtension},
        {"per", PeriodicExtension},   {"periodic", PeriodicExtension}, {"sym", SymhExtension},
        {"symh", SymhExtension},      {"hsym", SymhExtension},         {"symw", SymwExtension},
        {"wsym", SymwExtension},      {"asym", AsymhExtension},        {"asymh", AsymhExtension},
        {"hasym", AsymhExtension},    {"asymw", AsymwExtension},       {"wasym", AsymwExtension},
    };
    // Names match exactly, including case; a null name goes straight to the error message.
    if (name)
        for (const Entry& e : kTable)
            if (std::strcmp(e.name, name) == 0) return e.ext;
    ErrorMessage("Unknown boundary extension \"%s\".\n", name ? name : "");
    return nullptr;
}

// dest must not overlap samples of src that later outputs still read.
void SampledConv1D(float* dest, int destStride, const float* src, int srcStride, filter f, boundaryext ext, int n,
                   int start, int step, int count) {
    for (int k = 0; k < count; ++k) {
        const int centre = start + k * step;
        float sum = 0;
        for (int j = 0; j < f.length; ++j) {
            // Convolution runs backwards through the signal: with delay −1 and three taps, centre
            // 5 reads samples 6, 5 and 4. Only indices outside the signal go through ext.
            const int i = centre - f.delay - j;
            sum += f.coeff[j] * (i >= 0 && i < n ? at(src, srcStride, i) : ext(src, srcStride, n, i));
        }
        dest[std::ptrdiff_t(k) * destStride] = sum;
    }
}

int SeparableConv2D(float* dest, const float* src, int width, int height, filter fx, filter fy, boundaryext ext) {
    if (width <= 0 || height <= 0 || IsNullFilter(fx) || IsNullFilter(fy) || !ext) return 0;
    const std::size_t W = std::size_t(width);
    auto* rows = static_cast<float*>(MallocWithErrorMessage(sizeof(float) * W * std::size_t(height)));
    if (!rows) return 0;
    // All rows must be finished before the column pass, which reads rows above and below its own.
    // dest is first written in that second pass, which is what allows it to be src.
    vx::parallelRows(std::size_t(height), [&](std::size_t y) {
        SampledConv1D(rows + y * W, 1, src + y * W, 1, fx, ext, width, 0, 1, width);
    });
    // Columns in bands of rows: each output row reads only the row pass.
    vx::parallelRows(std::size_t(height), [&](std::size_t y) {
        for (int x = 0; x < width; ++x)
            SampledConv1D(dest + y * W + std::size_t(x), 1, rows + x, width, fy, ext, height, int(y), 1, 1);
    });
    std::free(rows);
    return 1;
}

// Mirroring about the end samples suits filters that are symmetric about a tap, like the wavelet
// pairs: the bands then have the same mirror symmetry, and the inverse recovers the edges as well.
int SepConv2(float* dest, const float* src, int width, int height, filter fx, filter fy) {
    return SeparableConv2D(dest, src, width, height, fx, fy, SymwExtension);
}
