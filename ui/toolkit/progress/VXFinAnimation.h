#pragma once
// The state of a fin spinner without a view: which fin is the head and the
// alpha of every fin. A step moves the head one fin back (fin 0 first after a
// start, then 11, 10, ...) and fades the others by 15 % down to a floor
// (0.15, or 0.01 for an indicator hidden when stopped).

#include <cstddef>
#include <vector>

namespace vx::ui {

class VXFinAnimation {
public:
    explicit VXFinAnimation(int fins = 12) : alphas_(size_t(fins), 0.0) {}

    int numFins() const { return int(alphas_.size()); }
    int position() const { return position_; }
    const std::vector<double>& alphas() const { return alphas_; }
    // headAlpha: the foreground colour's own alpha.
    void start() { position_ = 1; }
    void step(bool displayedWhenStopped, double headAlpha = 1.0);

    static constexpr double kStoppedAlpha = 0.15;
    // The whole turn the fins are spread over (a hair short of 2π).
    static constexpr double kFullTurn = 6.282185;

private:
    std::vector<double> alphas_;
    int position_ = 0;
};

}  // namespace vx::ui
