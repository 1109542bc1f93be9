#include "playout/gpumixer.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"

GpuMixer::GpuMixer(gpu::DevicePtr device, gpu::DeviceContextPtr context)
    : m_device(std::move(device)), m_context(std::move(context))
{
}

GpuMixer::~GpuMixer() = default;

void GpuMixer::setDevice(gpu::DevicePtr device, gpu::DeviceContextPtr context)
{
    m_device = std::move(device);
    m_context = std::move(context);
}

GpuVideoFrame GpuMixer::render(const GpuVideoFrame &, const GpuVideoFrame &, float) { return {}; }
void GpuMixer::reset() {}
bool GpuMixer::shadersReady() const { return false; }
gpu::TexturePtr GpuMixer::mixTexture() const { return m_mixTexture; }
