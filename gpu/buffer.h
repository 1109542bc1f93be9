#pragma once

#include "gpu/format.h"
#include "gpu/types.h"

namespace gpu {

struct BufferDesc
{
    int byteWidth = 0;
    Usage usage = Usage::Default;
    unsigned bindFlags = BindConstantBuffer;
    unsigned cpuAccessFlags = 0;
};

// A vertex or constant buffer. Constant buffers follow std140 layout rules,
// which match the 16-byte register packing of the other shading languages for
// the float and float4 members used here.
class Buffer
{
public:
    virtual ~Buffer() = default;
    virtual BufferDesc desc() const = 0;

protected:
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
};

} // namespace gpu
