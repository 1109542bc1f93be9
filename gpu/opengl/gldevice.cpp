#include "gpu/device.h"

namespace gpu {

Result createDevice(DevicePtr *device, DeviceContextPtr *context, unsigned *featureLevel)
{
    Q_UNUSED(device);
    Q_UNUSED(context);
    Q_UNUSED(featureLevel);
    return Result::Unsupported;
}

} // namespace gpu
