#pragma once
// Format-aware mutations of a metadata seed, deterministic for a given
// random seed: random bytes inside its metadata blocks, and the numbers the
// file states (lengths, counts, offsets, types, tags) set to edge values: 0,
// 1, the largest of their width, values within 8 of 2^32 and 2^64, offsets
// just past the end or far beyond it, offsets that point back at a directory
// already walked (a loop); then a block cut short, grown, shrunk or repeated.

#include "fuzz/MetadataFuzzSeeds.h"

#include <cstdint>
#include <random>
#include <string>

namespace fuzz {

class MetadataMutator {
public:
    explicit MetadataMutator(std::uint64_t seed) : rng_(seed) {}

    // One to four mutations of the seed; `what` names them ("count=0xffffffff@1234 bytes@88").
    Bytes mutate(const Seed& seed, std::string& what);

private:
    std::uint64_t below(std::uint64_t n) { return n ? rng_() % n : 0; }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    std::uint64_t edgeValue(const Field& field, std::size_t fileSize);
    void setField(Bytes& b, const Field& field, std::uint64_t value);
    // The in-place mutations (positions stay as the seed says them).
    void inPlace(const Seed& seed, Bytes& b, std::string& what);
    // Mutations that move bytes.
    void reshape(const Seed& seed, Bytes& b, std::string& what);

    std::mt19937_64 rng_;
};

}  // namespace fuzz
