#pragma once

#include "gpu/shader.h"

#include <QByteArray>
#include <QByteArrayList>

namespace gpu::opengl {

// Turns caller GLSL into what the GL compiler gets: the entry point becomes
// a function called from main(), and vertex shaders get the clip-space
// adjustment (y flipped because GL targets store their bottom row first;
// depth 0..1 mapped to GL's -1..1).
QByteArray translateShaderSource(const QByteArray &source, const QByteArray &entryPoint, ShaderStage stage);

// sampler2D uniform and uniform block names in declaration order.
QByteArrayList declaredSamplers(const QByteArray &source);
QByteArrayList declaredUniformBlocks(const QByteArray &source);

} // namespace gpu::opengl
