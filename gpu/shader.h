#pragma once

#include "gpu/format.h"
#include "gpu/types.h"

#include <QByteArray>

namespace gpu {

enum class ShaderStage {
    Vertex,
    Pixel,
};

// Compiled shader code, ready to create a shader object from.
class ShaderBlob
{
public:
    virtual ~ShaderBlob() = default;
    virtual ShaderStage stage() const = 0;

protected:
    ShaderBlob() = default;
    ShaderBlob(const ShaderBlob &) = delete;
    ShaderBlob &operator=(const ShaderBlob &) = delete;
};

class VertexShader
{
public:
    virtual ~VertexShader() = default;

protected:
    VertexShader() = default;
    VertexShader(const VertexShader &) = delete;
    VertexShader &operator=(const VertexShader &) = delete;
};

class PixelShader
{
public:
    virtual ~PixelShader() = default;

protected:
    PixelShader() = default;
    PixelShader(const PixelShader &) = delete;
    PixelShader &operator=(const PixelShader &) = delete;
};

// One element of a vertex: element i of an input layout feeds the vertex
// shader input at location i.
struct InputElementDesc
{
    const char *semanticName = nullptr;
    int semanticIndex = 0;
    Format format = Format::R32G32_Float;
    int inputSlot = 0;
    int alignedByteOffset = 0;
};

class InputLayout
{
public:
    virtual ~InputLayout() = default;

protected:
    InputLayout() = default;
    InputLayout(const InputLayout &) = delete;
    InputLayout &operator=(const InputLayout &) = delete;
};

} // namespace gpu
