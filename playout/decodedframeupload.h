#pragma once

#include "gpu/types.h"
#include "playout/planelayout.h"
#include "playout/yuvtorgbmatrix.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <QByteArray>

#include <array>
#include <map>

class DecodedFrame;

// Uploads the planes of a decoded frame as they are (one texture per plane,
// 8 or 16 bits a sample) and converts them into an RGBA target with the
// frame's own layout, bit depth, matrix and range, scaled to the place given
// in the target in the same draw. Lives on the thread of the device it is
// given; nothing is converted on the CPU.
class DecodedFrameUpload
{
public:
    // Constant buffer of the conversion shader, as floats.
    using Constants = std::array<float, 52>;

    DecodedFrameUpload(gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context, gpu::VertexShaderPtr p_vertexShader,
                       gpu::SamplerStatePtr p_sampler);
    ~DecodedFrameUpload();

    bool isReady() const { return m_pixelShader != nullptr; }
    // Draws p_frame into p_target, which covers the frame's size. When the
    // format cannot be shown, p_refusal gets the reason.
    bool convert(const DecodedFrame &p_frame, const gpu::RenderTargetViewPtr &p_target, QString *p_refusal);
    // The two halves of convert: the planes go up and stay until the next
    // upload or release, and each draw converts them into a target of
    // p_size, inside p_place (the whole target when empty; it may reach past
    // the edges, which crops). Borders around a smaller place are black.
    bool upload(const DecodedFrame &p_frame, QString *p_refusal);
    bool drawInto(const gpu::RenderTargetViewPtr &p_target, const QSize &p_size, const QRectF &p_place = QRectF());
    // The size of the frame uploaded last; empty when none waits.
    QSize pictureSize() const { return m_pictureSize; }
    // Releases the plane textures; the program stays.
    void release();
    gpu::TexturePtr planeTexture(int p_plane) const;

    // The frame's matrix: its colour space (BT.601, BT.709, BT.2020), or by
    // size when untagged; its range, full for the JPEG formats. RGB formats
    // pass through.
    static YuvToRgbMatrix matrixFor(const DecodedFrame &p_frame, const PlaneLayout &p_layout);
    static bool isFullRange(const DecodedFrame &p_frame, const PlaneLayout &p_layout);
    static Constants constantsFor(const DecodedFrame &p_frame, const PlaneLayout &p_layout);

private:
    struct Plane
    {
        gpu::TexturePtr texture;
        gpu::ShaderResourceViewPtr view;
    };

    gpu::VertexShaderPtr compilePlaneVertexShader();
    gpu::PixelShaderPtr compilePixelShader(const QByteArray &p_source);
    gpu::PixelShaderPtr shaderFor(const PlaneLayout &p_layout, const QSizeF &p_place);
    bool ensurePlanes(const PlaneLayout &p_layout);
    bool uploadPlanes(const DecodedFrame &p_frame, const PlaneLayout &p_layout);
    bool useConstants(const Constants &p_constants);
    bool draw(const gpu::PixelShaderPtr &p_shader, const gpu::RenderTargetViewPtr &p_target, const QSize &p_size,
              const QRectF &p_place);

    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    gpu::VertexShaderPtr m_vertexShader;
    gpu::SamplerStatePtr m_sampler;
    gpu::PixelShaderPtr m_pixelShader; // any layout, through the constant buffer's picks
    std::map<QByteArray, gpu::PixelShaderPtr> m_layoutShaders;
    gpu::BufferPtr m_constantBuffer;
    Constants m_constants{};
    Plane m_planes[PlaneLayout::MaxPlanes];
    int m_pixelFormat = -1;
    // What the planes uploaded last hold.
    PlaneLayout m_layout;
    Constants m_frameConstants{};
    QSize m_pictureSize;
};
