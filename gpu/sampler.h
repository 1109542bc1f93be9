/*
 * Describes how a texture is sampled, with an abstract interface that hands the description back.
 * Unless changed, a description filters linearly and clamps all three coordinates.
 */
#pragma once

#include "gpu/types.h"

#include <cfloat>

namespace gpu {

enum class Filter {
    MinMagMipPoint = 0x00,
    MinMagMipLinear = 0x15,
};

enum class AddressMode {
    Wrap = 1,
    Clamp = 3,
};

enum class ComparisonFunc {
    Never = 1,
};

struct SamplerDesc
{
    Filter filter = Filter::MinMagMipLinear;
    AddressMode addressU = AddressMode::Clamp;
    AddressMode addressV = AddressMode::Clamp;
    AddressMode addressW = AddressMode::Clamp;
    float mipLodBias = 0.0f;
    unsigned maxAnisotropy = 0;
    ComparisonFunc comparisonFunc = ComparisonFunc::Never;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float minLod = 0.0f;
    // The largest float, so in practice no mip level is cut off.
    float maxLod = FLT_MAX;
};

class SamplerState
{
public:
    virtual ~SamplerState() = default;
    virtual SamplerDesc desc() const = 0;

protected:
    // Not copyable; owners share one object through SamplerStatePtr.
    SamplerState() = default;
    SamplerState(const SamplerState &) = delete;
    SamplerState &operator=(const SamplerState &) = delete;
};

} // namespace gpu
