#pragma once

#include <memory>

// Forward declarations and the reference-counted handles of the graphics layer.
// Copying a handle adds a reference; the object dies with its last handle.
namespace gpu {

class Device;
class DeviceContext;
class Texture;
class ShaderResourceView;
class RenderTargetView;
class SamplerState;
class Buffer;
class ShaderBlob;
class VertexShader;
class PixelShader;
class InputLayout;
class SwapChain;

using DevicePtr = std::shared_ptr<Device>;
using DeviceContextPtr = std::shared_ptr<DeviceContext>;
using TexturePtr = std::shared_ptr<Texture>;
using ShaderResourceViewPtr = std::shared_ptr<ShaderResourceView>;
using RenderTargetViewPtr = std::shared_ptr<RenderTargetView>;
using SamplerStatePtr = std::shared_ptr<SamplerState>;
using BufferPtr = std::shared_ptr<Buffer>;
using ShaderBlobPtr = std::shared_ptr<ShaderBlob>;
using VertexShaderPtr = std::shared_ptr<VertexShader>;
using PixelShaderPtr = std::shared_ptr<PixelShader>;
using InputLayoutPtr = std::shared_ptr<InputLayout>;
using SwapChainPtr = std::shared_ptr<SwapChain>;

} // namespace gpu
