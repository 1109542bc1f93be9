#pragma once

#include "gpu/types.h"
#include "playout/gpuvideoframe.h"

// Sees every refresh of the program on the program thread, right after it is
// drawn, and must return at once: it may queue GPU work but never waits for it.
class ProgramFrameTap
{
public:
    virtual ~ProgramFrameTap() = default;

    // On the program thread when attached: the device the program draws with.
    virtual void attached(const gpu::DevicePtr &p_device, const gpu::DeviceContextPtr &p_context) = 0;
    // p_drawn is the picture drawn by this refresh, invalid when the picture
    // on air did not change; p_refreshNs is the refresh's steady-clock time
    // and p_periodNs the program's frame period.
    virtual void programRefreshed(const GpuVideoFrame &p_drawn, qint64 p_refreshNs, qint64 p_periodNs) = 0;
    // On the program thread when detached: GPU objects are released here.
    virtual void detached() = 0;
};
