#pragma once
// A preset as the engine uses it: the stored values of the parameters it
// sets, grouped by group identifier, the layer opacity that goes with it and
// whether the user has deleted it. The preset model builds on this (name
// lookup, files, favourites).
//
// The values are read on the preset-preview queue as well: replace the map
// with setParameters() on the main thread, never edit it in place.

#include "engine/VXLayer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class VXPreset {
public:
    VXPreset() = default;
    VXPreset(std::string name, VXPresetParameterMap parameters, double amount = 100);
    virtual ~VXPreset() = default;
    VXPreset(const VXPreset&) = delete;
    VXPreset& operator=(const VXPreset&) = delete;

    // The untranslated name: the hash must not change with the interface language.
    std::string name() const;
    void setName(std::string name);

    // {group identifier: {parameter identifier: preset parameter}}; never null.
    std::shared_ptr<const VXPresetParameterMap> parameters() const { return parameters_.load(); }
    void setParameters(VXPresetParameterMap parameters);

    // The layer opacity in percent that goes with the preset.
    double amount() const { return amount_.load(); }
    void setAmount(double amount) { amount_.store(amount); }

    // A deleted preset never comes back through undo.
    bool deleted() const { return deleted_.load(); }
    void setDeleted(bool deleted) { deleted_.store(deleted); }

    // The name's stable hash, XOR the hash of every preset parameter. The same
    // in every run: documents store it.
    std::uint64_t hash() const;
    bool isEqual(const VXPreset& other) const { return hash() == other.hash(); }

private:
    std::atomic<std::shared_ptr<const std::string>> name_{std::make_shared<const std::string>()};
    std::atomic<std::shared_ptr<const VXPresetParameterMap>> parameters_{
        std::make_shared<const VXPresetParameterMap>()};
    std::atomic<double> amount_{100};
    std::atomic<bool> deleted_{false};
};
