#pragma once
// One-dimensional filters, boundary extensions and separable convolution on
// float signals and planes, for the wavelet demosaic.

#include <cstddef>

// A filter of `length` taps; tap j sits at index delay + j, so a centred
// three-tap filter has delay −1. Convolution: y[n] = Σ_j coeff[j] × x[n − delay − j].
struct filter {
    float* coeff = nullptr;
    int delay = 0;
    int length = 0;
};

// A filter over caller-owned coefficients.
filter MakeFilter(float* coeff, int delay, int length);
// A filter owning `length` zeroed coefficients (MallocWithErrorMessage), or
// the null filter when they cannot be had. Free it with FreeFilter.
filter AllocFilter(int delay, int length);
void FreeFilter(filter f);
// 1 for a filter with no coefficients.
int IsNullFilter(filter f);
// 2r + 1 taps exp(−k² / (2σ²)) for k = −r … r, normalised to sum 1 (owned;
// free with FreeFilter). Null for r < 0 or σ ≤ 0.
filter GaussianFilter(double sigma, int r);

// The value of a signal of n samples (stride `stride` floats apart) at any
// index, inside or outside 0 … n − 1.
using boundaryext = float (*)(const float* data, int stride, int n, int index);

float ZeroPaddedExtension(const float* data, int stride, int n, int index);  // 0 outside
float ConstantExtension(const float* data, int stride, int n, int index);    // the nearest end sample
float LinearExtension(const float* data, int stride, int n, int index);      // the line through the two end samples
float PeriodicExtension(const float* data, int stride, int n, int index);    // index modulo n
float SymhExtension(const float* data, int stride, int n, int index);  // mirror repeating the end sample (−1 → 0)
float SymwExtension(const float* data, int stride, int n, int index);  // mirror not repeating it (−1 → 1)
// Antisymmetric mirrors: the mirrored sample with its sign flipped, about the
// half-sample point (−1 → −x[0]) or about the end sample (−1 → −x[1]).
float AsymhExtension(const float* data, int stride, int n, int index);
float AsymwExtension(const float* data, int stride, int n, int index);

// The extension of a name ("zpd", "zero", "sp0", "const", "sp1", "linear",
// "per", "periodic", "sym", "symh", "hsym", "symw", "wsym", "asym", "asymh",
// "hasym", "asymw", "wasym"), or null after "Unknown boundary extension
// "<name>"." on standard error.
boundaryext GetBoundaryExt(const char* name);

// count outputs: dest[k × destStride] = the convolution of the n-sample signal
// src (srcStride apart, extended by `ext`) at index start + k × step.
void SampledConv1D(float* dest, int destStride, const float* src, int srcStride, filter f, boundaryext ext, int n,
                   int start, int step, int count);

// dest = src convolved with fx along rows and fy along columns, both extended
// by `ext`. dest may be src. Returns 0 (dest untouched) when its scratch plane
// cannot be had, else 1. Rows run in parallel.
int SeparableConv2D(float* dest, const float* src, int width, int height, filter fx, filter fy, boundaryext ext);

// SeparableConv2D with the "symw" extension.
int SepConv2(float* dest, const float* src, int width, int height, filter fx, filter fy);
