/*
 * Draws a video frame into a given target, or into a texture that is kept and reused while the
 * size stays the same. draw() invalidates the published frame first and sets it again only once
 * the drawing has succeeded, so a failed draw never leaves the previous picture on offer.
 */
#include "playout/deckpicture.h"

#include "gpu/device.h"
#include "gpu/texture.h"
#include "playout/decodedframeupload.h"
#include "playout/gpumixer.h"

#include <QDebug>

bool DeckPicture::drawInto(GpuMixer &p_mixer, const GpuVideoFrame &p_frame, const gpu::RenderTargetViewPtr &p_target,
                           const QSize &p_size, const QRectF &p_place)
{
    if (p_frame.planes)
        return p_frame.planes->drawInto(p_target, p_size, p_place);
    return p_mixer.copyInto(p_target, p_size, p_frame, p_place);
}

bool DeckPicture::draw(const gpu::DevicePtr &p_device, GpuMixer &p_mixer, const GpuVideoFrame &p_frame,
                       const QSize &p_size, const QRectF &p_place)
{
    m_frame = GpuVideoFrame();
    // The order matters: ensureTexture() has to fill m_target before drawInto() uses it.
    if (!p_frame.isValid() || !ensureTexture(p_device, p_size) || !drawInto(p_mixer, p_frame, m_target, p_size, p_place))
        return false;
    m_frame = GpuVideoFrame(m_texture, p_size);
    // The new frame is built from texture and size alone, so the start time has to be carried over
    // separately.
    m_frame.startTimeUs = p_frame.startTimeUs;
    return true;
}

bool DeckPicture::ensureTexture(const gpu::DevicePtr &p_device, const QSize &p_size)
{
    if (m_texture && m_target && m_texture->size() == p_size)
        return true;
    release();
    if (!p_device || p_size.isEmpty())
        return false;
    gpu::TextureDesc desc;
    desc.width = p_size.width();
    desc.height = p_size.height();
    desc.format = gpu::Format::R8G8B8A8_UNorm;
    desc.bindFlags = gpu::BindShaderResource | gpu::BindRenderTarget;
    // Either failure releases both, so a texture is not kept without its view and the next draw
    // tries again.
    if (p_device->createTexture2D(desc, &m_texture).failed()
        || p_device->createRenderTargetView(m_texture, &m_target).failed()) {
        qWarning() << "PROGRAM: deck picture texture unavailable" << p_size;
        release();
        return false;
    }
    qDebug() << "PROGRAM: deck picture texture" << p_size;
    return true;
}

void DeckPicture::release()
{
    m_target.reset();
    m_texture.reset();
    m_frame = GpuVideoFrame();
}
