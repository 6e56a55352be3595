/*
 * Samples a bendable curve through control points into a float table, and compares, hashes and
 * archives such curves. Sampling sorts the points with their inputs bent by the exponent, scales
 * them to table units, evaluates a spline at whole indices and reads it back at bent positions.
 * Points and power are stored exactly as given and cleaned only on a copy while sampling, so
 * equality, hash and archive see the raw values.
 */
#include "engine/VXToneCurve.h"

#include "platform/ClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>

namespace {

double usableExponent(double power) {
    const double e = VXToneCurvePowerFunction(power);
    return std::isfinite(e) && e > 0 ? e : 1.0;
}

// Clamps into the unit square and moves x to x^(1/e); sorted by x as floats,
// one point per x.
std::vector<vx::Point> CreatePreparedSplineCurve(const std::vector<vx::Point>& points, double e) {
    std::vector<vx::Point> prepared;
    prepared.reserve(points.size());
    for (vx::Point p : points) {
        // NaN must go before the clamp, which passes it through, and before the sort, which needs
        // a consistent order. Infinities stay and are clamped.
        if (std::isnan(p.x) || std::isnan(p.y)) continue;
        const double x = std::clamp(p.x, 0.0, 1.0);
        const double y = std::clamp(p.y, 0.0, 1.0);
        prepared.push_back({std::pow(x, 1 / e), y});
    }
    std::stable_sort(prepared.begin(), prepared.end(),
                     [](vx::Point l, vx::Point r) { return float(l.x) < float(r.x); });
    // Two points at one input leave the spline undefined; the later one wins.
    std::vector<vx::Point> unique;
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        // The stable sort leaves equal inputs in their given order, so skipping a point whose
        // successor has the same x keeps the last one. No zero-width segment is left for the
        // spline to divide by.
        if (i + 1 < prepared.size() && float(prepared[i].x) == float(prepared[i + 1].x)) continue;
        unique.push_back(prepared[i]);
    }
    return unique;
}

// Second derivatives of the natural cubic spline through the points.
std::vector<double> SecondDerivative(const std::vector<vx::Point>& p) {
    const std::size_t k = p.size();
    std::vector<double> sub(k, 0), diag(k, 1), super(k, 0), rhs(k, 0);
    // Rows 0 and k - 1 keep diagonal 1 and right side 0, which makes the curvature zero at both
    // ends. For (0, 0), (1, 1), (2, 0) the middle row has diagonal 2/3 and right side -2, giving
    // -3.
    for (std::size_t j = 1; j + 1 < k; ++j) {
        sub[j] = (p[j].x - p[j - 1].x) / 6;
        diag[j] = (p[j + 1].x - p[j - 1].x) / 3;
        super[j] = (p[j + 1].x - p[j].x) / 6;
        rhs[j] = (p[j + 1].y - p[j].y) / (p[j + 1].x - p[j].x) - (p[j].y - p[j - 1].y) / (p[j].x - p[j - 1].x);
    }
    for (std::size_t j = 1; j < k; ++j) {
        const double m = sub[j] / diag[j - 1];
        diag[j] -= m * super[j - 1];
        sub[j] = 0;
        rhs[j] -= m * rhs[j - 1];
    }
    for (std::size_t j = k - 1; j-- > 0;) {
        const double m = super[j] / diag[j + 1];
        diag[j] -= m * sub[j + 1];
        super[j] = 0;
        rhs[j] -= m * rhs[j + 1];
    }
    std::vector<double> y2(k);
    for (std::size_t j = 0; j < k; ++j) y2[j] = rhs[j] / diag[j];
    return y2;
}

// The spline over inputs 0..n + 1 of the points scaled by n, as outputs in 0..1.
std::vector<float> CreateSplineCurve(const std::vector<vx::Point>& p, const std::vector<double>& y2, std::int64_t n) {
    std::vector<float> s(std::size_t(n) + 2, 0.0f);
    const double dn = double(n);
    const std::size_t k = p.size();
    if (k >= 2) {
        // Segment j writes indices from int(x0) up to but not including int(x1), so no two
        // segments share an entry and they can run in parallel.
        vx::parallelRows(k - 1, [&](std::size_t j) {
            const double x0 = p[j].x, x1 = p[j + 1].x;
            const double h = x1 - x0;
            for (auto i = std::int64_t(x0); i < std::int64_t(x1); ++i) {
                const double t = (double(i) - x0) / h;
                const double u = 1 - t;
                const double v = u * p[j].y + t * p[j + 1].y +
                                 (h * h / 6) * ((u * u * u - u) * y2[j] + (t * t * t - t) * y2[j + 1]);
                s[std::size_t(i)] = float(std::min(std::max(v, 0.0), dn) / dn);
            }
        });
    }
    const float first = float(p.front().y / dn);
    const float last = float(p.back().y / dn);
    // The bounds truncate just as the segments do, so the flat ends fill what the segments left.
    // With a single point the two fills meet at its index and give a constant.
    std::fill(s.begin(), s.begin() + std::int64_t(p.front().x), first);
    std::fill(s.begin() + std::min(std::int64_t(p.back().x), n), s.begin() + n, last);
    s[std::size_t(n)] = last;
    s[std::size_t(n) + 1] = last;
    return s;
}

// The unsigned 64-bit truncation of v, defined for every double.
std::uint64_t hashBits(double v) {
    constexpr double kTwo64 = 18446744073709551616.0;
    constexpr double kTwo63 = 9223372036854775808.0;
    if (v >= 0 && v < kTwo64) return std::uint64_t(v);
    // Going through the signed type wraps negatives, so -1.5 becomes 2^64 - 1. NaN fails both
    // tests and ends as 0.
    if (v < 0 && v > -kTwo63) return std::uint64_t(std::int64_t(v));
    return 0;
}

}  // namespace

double VXToneCurvePowerFunction(double p) {
    const double d = p - 0.5;
    return d > 0 ? 1 - d * 1.5 : 1 - d * 5;
}

VXToneCurve VXToneCurve::curveWithPoints(std::vector<vx::Point> points, double power) {
    VXToneCurve curve;
    curve.controlPoints_ = std::move(points);
    curve.power_ = power;
    return curve;
}

VXToneCurveTable VXToneCurve::tableWithNumberOfElements(std::int64_t n) const {
    if (n <= 0) return VXToneCurveTable(nullptr, n);
    const double e = usableExponent(power_);
    std::vector<vx::Point> points = CreatePreparedSplineCurve(controlPoints_, e);
    if (points.empty()) return VXToneCurveTable(nullptr, n);
    for (vx::Point& p : points) p = {p.x * double(n), p.y * double(n)};

    std::vector<double> y2(points.size(), 0.0);
    if (points.size() >= 2) y2 = SecondDerivative(points);
    const std::vector<float> spline = CreateSplineCurve(points, y2, n);

    // Read back at (i / n)^(1/e) in single precision, as the curve has always
    // been sampled: a few entries land one below their exact index.
    auto table = std::make_unique<float[]>(std::size_t(n) + 1);
    const float fn = float(n);
    const float inverse = 1.0f / float(e);
    for (std::int64_t i = 0; i <= n; ++i) {
        const float x = float(i) / fn;
        // The points were moved to x^(1/e), so the same bend here puts each output back at its own
        // input and changes only the shape between points. With power 1, e is 0.25: for n = 100,
        // entry 50 reads index 6, since 0.5^4 * 100 = 6.25.
        const auto index = std::int64_t(powf(x, inverse) * fn);
        table[std::size_t(i)] = spline[std::size_t(std::clamp<std::int64_t>(index, 0, n))];
    }
    return VXToneCurveTable(std::move(table), n);
}

bool VXToneCurve::operator==(const VXToneCurve& other) const {
    return power_ == other.power_ && controlPoints_ == other.controlPoints_;
}

// Xor ignores order, so the same points in another order share a hash and operator== has to tell
// them apart.
std::uint64_t VXToneCurve::hash() const {
    std::uint64_t h = 0;
    for (vx::Point p : controlPoints_) {
        h ^= hashBits(p.x * 100000);
        h ^= hashBits(p.y * 100000);
    }
    return h ^ hashBits(power_ * 100000);
}

void VXToneCurve::registerArchiveClasses(vx::ClassRegistry& registry) {
    registry.registerClass<VXToneCurve>("VXToneCurve");
}
void VXToneCurve::registerArchiveClasses() { registerArchiveClasses(vx::ClassRegistry::shared()); }

void VXToneCurve::encodeWithCoder(vx::KeyedArchiver& coder) const {
    vx::Array points;
    points.reserve(controlPoints_.size());
    for (vx::Point p : controlPoints_) points.push_back(vx::Value(vx::stringFromPoint(p)));
    coder.encodeValue(vx::Value(std::move(points)), "controlPoints");
    coder.encodeDouble(power_, "power");
}

// Both keys are read before the one failure check. A null points value gives a curve without
// points; a value that is not a list, or an item that is not a string, ends decoding with an
// error.
vx::Result<std::shared_ptr<VXToneCurve>> VXToneCurve::initWithCoder(vx::KeyedUnarchiver& coder) {
    auto curve = std::make_shared<VXToneCurve>();
    const vx::Value points = coder.decodeValue("controlPoints");
    curve->power_ = coder.decodeDouble("power");
    if (coder.failed()) return *coder.error();
    if (!points.isNull()) {
        const vx::Array* items = points.array();
        if (!items)
            return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, "The tone curve's points are not a list.");
        for (const vx::Value& item : *items) {
            if (!item.isString())
                return vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, "A tone-curve point is not a point.");
            curve->controlPoints_.push_back(vx::pointFromString(*item.string()));
        }
    }
    return curve;
}
