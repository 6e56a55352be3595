#pragma once
// Small deterministic images and plain, slow references for the kernel tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kt {

inline std::vector<float> randomFloats(std::size_t count, std::uint32_t seed, float lo = 0.0f, float hi = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(count);
    for (float& f : v) f = dist(rng);
    return v;
}

inline int clampIndex(long long i, int n) { return int(std::clamp<long long>(i, 0, n - 1)); }

// Box mean of side 2r + 1 with border samples repeated, in double, on `channels` interleaved floats.
inline std::vector<double> boxMean(const std::vector<double>& src, int width, int height, int channels, int r) {
    std::vector<double> out(src.size());
    const double n = double(2 * r + 1) * double(2 * r + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double s = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        s += src[(std::size_t(clampIndex(y + dy, height)) * width + clampIndex(x + dx, width)) * channels + c];
                out[(std::size_t(y) * width + x) * channels + c] = s / n;
            }
    return out;
}

inline std::vector<double> toDouble(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

inline double maxAbsDifference(const std::vector<float>& a, const std::vector<double>& b) {
    double m = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = std::fabs(double(a[i]) - b[i]);
        if (std::isnan(d)) return INFINITY;
        m = std::max(m, d);
    }
    return m;
}

inline double maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double m = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = std::fabs(double(a[i]) - double(b[i]));
        if (std::isnan(d)) return INFINITY;
        m = std::max(m, d);
    }
    return m;
}

// He, Sun and Tang's guided filter of p under guide I in double, with the same border-repeating box means.
inline std::vector<double> referenceGuided(const std::vector<double>& p, const std::vector<double>& I, int w, int h,
                                           int channels, int r, double eps) {
    auto mul = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> out(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
        return out;
    };
    const auto mI = boxMean(I, w, h, channels, r), mp = boxMean(p, w, h, channels, r);
    const auto mIp = boxMean(mul(I, p), w, h, channels, r), mII = boxMean(mul(I, I), w, h, channels, r);
    std::vector<double> a(p.size()), b(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double cov = mIp[i] - mI[i] * mp[i], var = mII[i] - mI[i] * mI[i];
        a[i] = cov / (var + eps * eps);
        b[i] = mp[i] - a[i] * mI[i];
    }
    const auto ma = boxMean(a, w, h, channels, r), mb = boxMean(b, w, h, channels, r);
    std::vector<double> out(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) out[i] = ma[i] * I[i] + mb[i];
    return out;
}

// Edge-extended correlation with a kh × kw kernel, in double.
inline std::vector<double> convolve(const std::vector<double>& src, int width, int height, int channels,
                                    const std::vector<double>& kernel, int kh, int kw) {
    std::vector<double> out(src.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double s = 0;
                for (int i = 0; i < kh; ++i)
                    for (int j = 0; j < kw; ++j)
                        s += kernel[std::size_t(i) * kw + j] *
                             src[(std::size_t(clampIndex(y + i - kh / 2, height)) * width + clampIndex(x + j - kw / 2, width)) * channels + c];
                out[(std::size_t(y) * width + x) * channels + c] = s;
            }
    return out;
}

// Weights exp(−(d / radius · e)²) on a k × k grid, normalised.
inline std::vector<double> gaussianKernel(double radius, int& side) {
    side = std::max(3, 2 * int(std::ceil(radius)) + 1);
    std::vector<double> k(std::size_t(side) * side);
    double sum = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double di = i + 0.5 - side / 2.0, dj = j + 0.5 - side / 2.0;
            const double t = std::sqrt(di * di + dj * dj) / radius * 2.718281828459045;
            sum += k[std::size_t(i) * side + j] = std::exp(-t * t);
        }
    for (double& v : k) v /= sum;
    return k;
}

// PSNR in dB of the colour channels of an ARGB image against a clean one
// (alpha skipped), for a peak of 1. With clampOutput the result is first
// clamped to 0…1, as it would be written to a file.
inline double psnrOfColour(const std::vector<float>& argb, const std::vector<float>& clean, bool clampOutput) {
    double squared = 0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < argb.size(); ++k) {
        if (k % 4 == 0) continue;
        const double value = clampOutput ? std::clamp(double(argb[k]), 0.0, 1.0) : double(argb[k]);
        const double d = value - clean[k];
        squared += d * d;
        ++count;
    }
    return 10.0 * std::log10(1.0 / (squared / double(count)));
}

}  // namespace kt
