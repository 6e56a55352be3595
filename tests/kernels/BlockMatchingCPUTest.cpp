#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "kernels/BlockMatchingCPU.h"
#include "kernels/DenoiseTiling.h"
#include "platform/Parallel.h"

namespace {

using vx::kVXDenoiseHardThresholdFactor;

std::vector<float> randomPlane(int W, int H, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> plane(static_cast<std::size_t>(W) * H);
    for (float& v : plane) v = uniform(generator);
    return plane;
}

struct Lists {
    std::vector<std::uint32_t> columns, rows;
    Lists(int W, int H) {
        ind_initialize(columns, W - 7, 8, 5);
        ind_initialize(rows, H - 7, 8, 5);
    }
    std::uint32_t nCol() const { return static_cast<std::uint32_t>(columns.size()); }
    std::uint32_t nRow() const { return static_cast<std::uint32_t>(rows.size()); }
};

// Candidates in visiting order: bands of four dy, dx across, dy within the band.
std::vector<std::pair<int, int>> visitingOrder() {
    std::vector<std::pair<int, int>> order;
    for (int band = -8; band < 8; band += 4)
        for (int dx = -8; dx < 8; ++dx)
            for (int dy = band; dy < band + 4; ++dy) order.emplace_back(dx, dy);
    return order;
}

// The 15 nearest candidates, ties in visiting order, found by a stable sort.
std::vector<std::uint32_t> referenceMatches(const std::vector<float>& guide, int W, int x, int y) {
    std::vector<std::tuple<float, std::uint32_t>> candidates;
    for (auto [dx, dy] : visitingOrder()) {
        float distance = 0.0f;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                const float d = guide[(y + i) * W + x + j] - guide[(y + dy + i) * W + x + dx + j];
                distance += d * d;
            }
        candidates.emplace_back(distance, (y + dy) * W + x + dx);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::vector<std::uint32_t> matches{static_cast<std::uint32_t>(y * W + x)};
    for (int k = 0; k < 15; ++k) matches.push_back(std::get<1>(candidates[k]));
    return matches;
}

TEST(BlockMatching, MatchesAreTheFifteenNearestWithTiesInVisitingOrder) {
    const int W = 61, H = 52;
    // Quantised values make exact ties common, so the tie order is exercised
    // too. A noisy texture of soft blobs has a near candidate in every row and
    // column of the search window, so the matching's first bound on the 15th
    // distance leaves most of the window and it has to find a tighter one.
    std::vector<float> quantised = randomPlane(W, H, 21);
    for (float& v : quantised) v = std::round(v * 4.0f) / 4.0f;
    std::vector<float> blobs = randomPlane(W, H, 22);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float& v = blobs[static_cast<std::size_t>(y) * W + x];
            v = std::sin(0.3f * x) * std::cos(0.23f * y) + 0.6f * (v - 0.5f);
        }
    const Lists lists(W, H);
    for (const auto& [name, guide] : {std::pair{"quantised", quantised}, std::pair{"blobs", blobs}}) {
        std::vector<std::uint32_t> matches(16 * lists.nCol() * lists.nRow());
        vx::_denoise_BM_CPU(lists.columns.data(), lists.rows.data(), lists.nCol(), lists.nRow(), guide.data(), W, H,
                            0.0f, matches.data());
        for (std::uint32_t r = 0; r < lists.nRow(); ++r)
            for (std::uint32_t c = 0; c < lists.nCol(); ++c) {
                const auto expected = referenceMatches(guide, W, lists.columns[c], lists.rows[r]);
                const std::vector<std::uint32_t> actual(matches.begin() + 16 * (r * lists.nCol() + c),
                                                        matches.begin() + 16 * (r * lists.nCol() + c) + 16);
                ASSERT_EQ(actual, expected) << name << " reference " << r << "," << c;
            }
    }
}

TEST(BlockMatching, ConstantGuideKeepsTheFirstFifteenVisited) {
    const int W = 35, H = 35;
    const std::vector<float> guide(W * H, 0.5f);
    const std::uint32_t column = 8, row = 13;
    std::vector<std::uint32_t> matches(16);
    vx::_denoise_BM_CPU(&column, &row, 1, 1, guide.data(), W, H, 0.0f, matches.data());
    std::vector<std::uint32_t> expected{row * W + column};
    const auto order = visitingOrder();
    for (int k = 0; k < 15; ++k) expected.push_back((row + order[k].second) * W + column + order[k].first);
    EXPECT_EQ(matches, expected);
    // dy −8 to −5 for dx −8, −7, −6, then the first three of dx −5.
    EXPECT_EQ(expected[15], (row - 6) * W + column - 5);
}

// A tile of W × H whose DCT buffer holds chosen coefficients at chosen patches.
struct GroupFixture {
    static constexpr int W = 40, H = 40;
    std::vector<float> dct = std::vector<float>(64 * W * H, 0.0f);
    std::vector<float> threshold = std::vector<float>(W * H, 1.0f);
    std::vector<float> stack = std::vector<float>(1024, 0.0f);

    void filter(const std::vector<std::uint32_t>& matches, float sigma) {
        vx::_denoise_stack_CPU(nullptr, nullptr, 1, 1, matches.data(), stack.data(), dct.data(), threshold.data(), W, H,
                               kVXDenoiseHardThresholdFactor, sigma);
    }
    float lambda(float sigma, std::uint32_t q0) const {
        return kVXDenoiseHardThresholdFactor * sigma * 4.0f * threshold[q0];
    }
};

TEST(BlockMatching, GroupFilterIsTheHadamardMatrixWithAHardThreshold) {
    GroupFixture fixture;
    std::vector<std::uint32_t> matches;
    for (int g = 0; g < 16; ++g) matches.push_back(static_cast<std::uint32_t>((3 + g) * GroupFixture::W + 5 + g));
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (auto q : matches)
        for (int k = 0; k < 64; ++k) fixture.dct[64 * q + k] = uniform(generator);
    fixture.threshold[matches[0]] = 0.5f;  // the threshold is read at the reference
    const float sigma = 40.0f;
    const double lambda = fixture.lambda(sigma, matches[0]);
    fixture.filter(matches, sigma);

    int kept = 0, removed = 0;
    for (int k = 0; k < 64; ++k) {
        double b[16];
        for (int i = 0; i < 16; ++i) {
            b[i] = 0;
            for (int g = 0; g < 16; ++g)
                b[i] += (__builtin_popcount(i & g) % 2 ? -1.0 : 1.0) * fixture.dct[64 * matches[g] + k];
            ASSERT_GT(std::abs(std::abs(b[i]) - lambda), 1e-4) << "fixture too close to the threshold";
            if (std::abs(b[i]) > lambda)
                ++kept;
            else {
                b[i] = 0;
                ++removed;
            }
        }
        for (int g = 0; g < 16; ++g) {
            double value = 0;
            for (int i = 0; i < 16; ++i) value += (__builtin_popcount(i & g) % 2 ? -1.0 : 1.0) * b[i];
            EXPECT_NEAR(fixture.stack[64 * g + k], value / 16.0, 1e-5) << "k " << k << " g " << g;
        }
    }
    EXPECT_GT(kept, 100);
    EXPECT_GT(removed, 100);
}

TEST(BlockMatching, EqualPatchesKeepACoefficientOnlyAboveTheThreshold) {
    GroupFixture fixture;
    const std::uint32_t q = 10 * GroupFixture::W + 10;
    const std::vector<std::uint32_t> matches(16, q);
    const float sigma = 25.0f;
    const float atThreshold = fixture.lambda(sigma, q) / 16.0f;  // b0 = 16 a exactly
    const float values[] = {atThreshold, std::nextafter(atThreshold, 1.0f), -std::nextafter(atThreshold, 1.0f),
                            atThreshold * 0.5f, atThreshold * 3.0f};
    for (int k = 0; k < 5; ++k) fixture.dct[64 * q + k] = values[k];
    fixture.filter(matches, sigma);
    for (int g = 0; g < 16; ++g) {
        EXPECT_EQ(fixture.stack[64 * g + 0], 0.0f) << "a coefficient exactly at the threshold is removed";
        EXPECT_EQ(fixture.stack[64 * g + 1], values[1]);
        EXPECT_EQ(fixture.stack[64 * g + 2], values[2]);
        EXPECT_EQ(fixture.stack[64 * g + 3], 0.0f);
        EXPECT_EQ(fixture.stack[64 * g + 4], values[4]);
    }
}

struct FilterRun {
    int W, H;
    std::vector<float> plane, estimate;
    FilterRun(int w, int h, float sigma) : W(w), H(h), plane(randomPlane(w, h, 8)), estimate(w * h, -1.0f) {
        const Lists lists(W, H);
        std::vector<std::uint32_t> matches(16 * lists.nCol() * lists.nRow());
        vx::_denoise_BM_CPU(lists.columns.data(), lists.rows.data(), lists.nCol(), lists.nRow(), plane.data(), W, H,
                            0.0f, matches.data());
        const std::vector<float> threshold(W * H, 1.0f);
        vx::_denoise_gcl_CPU(lists.nCol(), lists.nRow(), matches.data(), lists.columns.data(), lists.rows.data(),
                             plane.data(), threshold.data(), estimate.data(), W, H, sigma, 0.0f, 0.0f);
    }
};

TEST(BlockMatching, FilterAtNoiseZeroReturnsThePlaneAndAHugeThresholdZero) {
    const FilterRun identity(73, 61, 0.0f);
    const FilterRun zero(73, 61, 1e6f);
    for (int y = 8; y <= identity.H - 9; ++y)
        for (int x = 8; x <= identity.W - 9; ++x) {
            ASSERT_NEAR(identity.estimate[y * identity.W + x], identity.plane[y * identity.W + x], 1e-5)
                << x << "," << y;
            ASSERT_EQ(zero.estimate[y * zero.W + x], 0.0f);
        }
}

// The filter stage step by step: the DCT of every patch, the group filter, the
// inverse DCT, then every phase's additions one reference after another, list
// rows and then list columns ascending within a phase, which is the order the
// kernel promises for every pixel.
std::vector<float> stagedFilter(const std::vector<std::uint32_t>& matches, const Lists& lists,
                                const std::vector<float>& plane, const std::vector<float>& threshold, int W, int H,
                                float sigma) {
    const std::uint32_t nCol = lists.nCol(), nRow = lists.nRow();
    std::vector<float> dct(static_cast<std::size_t>(W) * H * 64, 0.0f);
    vx::_dct_CPU(plane.data(), dct.data(), W, H);
    std::vector<float> stack(static_cast<std::size_t>(nCol) * nRow * 1024);
    vx::_denoise_stack_CPU(nullptr, nullptr, nCol, nRow, matches.data(), stack.data(), dct.data(), threshold.data(), W,
                           H, kVXDenoiseHardThresholdFactor, sigma);
    vx::_idct_CPU(stack.data(), nCol * 16, nRow);
    std::vector<float> accumulator(static_cast<std::size_t>(W) * H * 2, 0.0f);
    for (std::uint32_t py = 0; py < 5; ++py)
        for (std::uint32_t px = 0; px < 5; ++px)
            for (std::uint32_t r = py; r < nRow; r += 5)
                for (std::uint32_t c = px; c < nCol; c += 5) {
                    const std::size_t ref = static_cast<std::size_t>(r) * nCol + c;
                    for (int g = 0; g < 16; ++g) {
                        const std::uint32_t m = matches[16 * ref + g];
                        const std::uint32_t xg = m % W, yg = m / W;
                        for (int i = 0; i < 8; ++i)
                            for (int j = 0; j < 8; ++j) {
                                const float weight = vx::kaiser_window[i][j];
                                const float weighted = weight * stack[1024 * ref + 64 * g + 8 * i + j];
                                float* pair = &accumulator[2 * ((yg + i) * W + xg + j)];
                                pair[0] = pair[0] + weighted;
                                pair[1] = pair[1] + weight;
                            }
                    }
                }
    std::vector<float> estimate(static_cast<std::size_t>(W) * H);
    vx::_aggregate_CPU(accumulator.data(), estimate.data(), W, H);
    return estimate;
}

// Matches from the matching stage stream through the kernel's row rings;
// matches anywhere in the tile (as no matching produces) take its whole-tile
// planes. Both give the staged result to the bit, on tiles whose last list
// row and column sit closer than five steps, on tiles wide enough to stream
// in strips of columns, with the stages spread over the threads or kept on
// the caller's, and again for a second plane with the same matches.
TEST(BlockMatching, FilterPlaneEqualsTheStagedFilterToTheBit) {
    // The buffers are made for tiles up to maxW wide: a tile a pixel narrower streams as the widest would.
    for (auto [W, H, maxW] : {std::tuple{140, 133, 140}, std::tuple{61, 300, 61}, std::tuple{300, 96, 300},
                              std::tuple{530, 41, 530}, std::tuple{511, 41, 512}}) {
        const Lists lists(W, H);
        const std::uint32_t nCol = lists.nCol(), nRow = lists.nRow();
        const std::vector<float> guide = randomPlane(W, H, 11);
        const std::vector<float> plane = randomPlane(W, H, 12);
        std::vector<float> threshold = randomPlane(W, H, 13);
        for (float& t : threshold) t += 0.5f;
        std::vector<std::uint32_t> found(static_cast<std::size_t>(nCol) * nRow * 16);
        vx::_denoise_BM_CPU(lists.columns.data(), lists.rows.data(), nCol, nRow, guide.data(), W, H, 0.0f,
                            found.data());
        std::vector<std::uint32_t> spread = found;
        std::mt19937 generator(14);
        for (std::size_t k = 0; k < spread.size(); ++k)
            if (k % 16 != 0)
                spread[k] = static_cast<std::uint32_t>(generator() % (H - 8)) * W +
                            static_cast<std::uint32_t>(generator() % (W - 8));
        // σ 25 removes most coefficients of a group, σ 2 keeps most of them.
        for (const float sigma : {25.0f, 2.0f})
            for (const auto* matches : {&found, &spread}) {
                const std::vector<float> expected = stagedFilter(*matches, lists, plane, threshold, W, H, sigma);
                for (const bool ownThread : {false, true}) {
                    std::optional<vx::RowsOnThisThread> stay;
                    if (ownThread) stay.emplace();
                    vx::BlockMatchingBuffers buffers(maxW, H, static_cast<std::size_t>(nCol) * nRow);
                    for (int call = 0; call < 2; ++call) {
                        std::vector<float> estimate(static_cast<std::size_t>(W) * H, -1.0f);
                        buffers.filterPlane(nCol, nRow, matches->data(), plane.data(), threshold.data(),
                                            estimate.data(), W, H, sigma);
                        for (std::size_t p = 0; p < estimate.size(); ++p)
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(estimate[p]),
                                      std::bit_cast<std::uint32_t>(expected[p]))
                                << W << " x " << H << (matches == &found ? " found" : " spread") << " sigma " << sigma
                                << (ownThread ? " on one thread" : "") << " call " << call << " pixel " << p;
                    }
                }
            }
    }
}

TEST(BlockMatching, PhasesHoldEveryFifthListIndex) {
    struct Case {
        std::uint32_t n, phase, count;
    };
    for (const Case& c : {Case{4, 0, 1}, Case{4, 3, 1}, Case{4, 4, 0}, Case{106, 0, 22}, Case{106, 1, 21},
                          Case{105, 4, 21}, Case{0, 0, 0}, Case{1, 0, 1}, Case{1, 1, 0}})
        EXPECT_EQ(vx::denoisePhaseCount(c.n, c.phase), c.count) << c.n << " " << c.phase;
}

}  // namespace
