#pragma once

#include "gpu/format.h"
#include "gpu/result.h"
#include "gpu/types.h"

class QWindow;

namespace gpu {

enum class SwapEffect {
    FlipDiscard = 4,
};

struct SwapChainDesc
{
    int width = 0;
    int height = 0;
    Format format = Format::R8G8B8A8_UNorm;
    int sampleCount = 1;
    unsigned bufferUsage = BindRenderTarget;
    int bufferCount = 2;
    bool windowed = true;
    SwapEffect swapEffect = SwapEffect::FlipDiscard;
};

// Buffers of a fixed size presented into a window; when the window has
// another size the picture is scaled to it.
class SwapChain
{
public:
    virtual ~SwapChain() = default;

    virtual SwapChainDesc desc() const = 0;
    virtual QWindow *window() const = 0;

    // The buffer that draws go to (index 0). Usable as a render target and
    // for readback; replaced by resizeBuffers.
    virtual Result getBuffer(int index, TexturePtr *buffer) = 0;
    // bufferCount 0 and Format::Unknown keep the current values.
    virtual Result resizeBuffers(int bufferCount, int width, int height, Format format) = 0;
    // Shows the back buffer. syncInterval 1 waits for vertical blank where the
    // platform honours it. Returns Result::Occluded when the window is not
    // exposed (nothing is shown; not a failure).
    virtual Result present(int syncInterval, unsigned flags = 0) = 0;

protected:
    SwapChain() = default;
    SwapChain(const SwapChain &) = delete;
    SwapChain &operator=(const SwapChain &) = delete;
};

} // namespace gpu
