#pragma once
// What a layer needs of the effect that closes its chain. The catalogue's
// "VXFinalEffect" derives from VXEffect and from this class; the layer finds
// it by its registered class name and talks to it through this interface.

#include <cstdint>

class VXFinalEffectInterface {
public:
    virtual ~VXFinalEffectInterface() = default;

    // A number of the blend-mode table (0 to 20). Implementations store it and
    // report a change to their group (childDidChangeState with no info), so
    // that the final group renders again.
    virtual void setBlendMode(std::int32_t blendMode) = 0;
    virtual std::int32_t blendMode() const = 0;
};
