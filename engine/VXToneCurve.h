#pragma once
// A tone curve: control points in the unit square and a power that bends the
// interpolation between them, sampled through a natural cubic spline that is
// flat outside the first and last point.
//
// Both types are values. Every archived field has a plain accessor; the
// archive keys are "controlPoints" and "power".

#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

// The sampled curve. elements() holds numElements() + 1 floats, entry i being
// the output at input i / numElements(), so the last entry is the output at
// 1; it is null when the curve has no points or the count is not positive.
class VXToneCurveTable {
public:
    // Takes ownership of a buffer of count + 1 floats (or null).
    VXToneCurveTable(std::unique_ptr<float[]> buffer, std::int64_t count)
        : elements_(std::move(buffer)), numElements_(count) {}

    const float* elements() const { return elements_.get(); }
    std::int64_t numElements() const { return numElements_; }

private:
    std::unique_ptr<float[]> elements_;
    std::int64_t numElements_ = 0;
};

namespace vx {
class ClassRegistry;
class KeyedUnarchiver;
}  // namespace vx

// The exponent that bends the curve: 1 at 0.5, 3.5 at 0, 0.25 at 1.
double VXToneCurvePowerFunction(double power);

class VXToneCurve : public vx::Coding {
public:
    // No points, power 0: what a decoder starts from before setting both.
    VXToneCurve() = default;
    static VXToneCurve curveWithPoints(std::vector<vx::Point> points, double power);

    // x is the input, y the output, both meant to lie in 0..1; any order.
    const std::vector<vx::Point>& controlPoints() const { return controlPoints_; }
    void setControlPoints(std::vector<vx::Point> points) { controlPoints_ = std::move(points); }
    // 0.5 leaves the interpolation unbent.
    double power() const { return power_; }
    void setPower(double power) { power_ = power; }

    // Samples the curve at count + 1 evenly spaced inputs. Points outside the
    // unit square are clamped into it and points that are not numbers are
    // left out; points sharing an input keep the last one given; a single
    // point gives a flat curve; a power whose exponent is not positive
    // (7/6 and above) leaves the interpolation unbent.
    VXToneCurveTable tableWithNumberOfElements(std::int64_t count) const;

    // Exact comparison of the power and of every point in order.
    bool operator==(const VXToneCurve& other) const;
    std::uint64_t hash() const;

    // Registers "VXToneCurve" for decoding.
    static void registerArchiveClasses(vx::ClassRegistry& registry);
    static void registerArchiveClasses();
    // The points are stored as an array of "{x, y}" strings.
    std::string className() const override { return "VXToneCurve"; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    static vx::Result<std::shared_ptr<VXToneCurve>> initWithCoder(vx::KeyedUnarchiver& coder);

private:
    std::vector<vx::Point> controlPoints_;
    double power_ = 0;
};
