#pragma once

#include <array>

// Limited-range (video range) YUV to RGB conversion, as a 3x4 matrix applied
// to (Y, U, V, 1) with each component in 0..1. The shader only takes the dot
// products, so the coefficients live here and can be checked on the CPU.
struct YuvToRgbMatrix
{
    // Rows for R, G and B; column 3 holds the offsets.
    std::array<std::array<float, 4>, 3> rows{};

    // BT.709 limited range: y = 1.1643 (Y - 0.0625), u = U - 0.5, v = V - 0.5,
    // R = y + 1.7926 v, G = y - 0.2132 u - 0.5329 v, B = y + 2.1124 u.
    static YuvToRgbMatrix bt709LimitedRange();

    // Applies the matrix and clamps to 0..1, as the shader does.
    std::array<float, 3> apply(float y, float u, float v) const;

    // The matrix as three float4 rows, the constant buffer of the conversion shader.
    std::array<float, 12> constantBufferData() const;
};
