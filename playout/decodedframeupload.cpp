/*
 * Copies the planes of a decoded frame into GPU textures and draws them through a pixel shader
 * that turns them into RGB. upload() works out the plane layout, fills the textures and keeps
 * layout, constants and picture size; drawInto() can then run any number of times on that state,
 * adding only what depends on the place in the target. m_pictureSize is the link between the two:
 * while it is empty, drawInto() refuses. Pixel shaders are made per layout variant on first use
 * and kept, with a general one standing in where a variant does not compile.
 */
#include "playout/decodedframeupload.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "log/framelog.h"
#include "media/decodedframe.h"
#include "playout/planeconversionshader.h"

#include <QDebug>
#include <QVideoFrameFormat>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// Tags not listed here, the unspecified one among them, leave the choice to the picture's height.
YuvToRgbMatrix::Space spaceOf(int p_colorSpace, int p_height)
{
    switch (p_colorSpace) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return YuvToRgbMatrix::Space::Bt601;
    case AVCOL_SPC_BT709:
        return YuvToRgbMatrix::Space::Bt709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return YuvToRgbMatrix::Space::Bt2020;
    default:
        return YuvToRgbMatrix::spaceFor(QVideoFrameFormat::ColorSpace_Undefined, p_height);
    }
}

// Texture coordinate shift that puts the chroma samples where the frame says
// they were taken; the linear sampler alone assumes centred chroma.
QPointF chromaOffset(int p_location, const PlaneLayout &p_layout, const QSize &p_chroma)
{
    // RGB has no chroma to shift, and an empty plane would divide by zero below.
    if (p_layout.rgb || p_chroma.isEmpty())
        return {};
    double x = 0.0, y = 0.0;
    // Untagged chroma is co-sited with the even luma samples (MPEG and the
    // studio standards), except in the JPEG formats, where it is centred.
    const bool untagged = p_location == AVCHROMA_LOC_UNSPECIFIED;
    const bool left = p_location == AVCHROMA_LOC_LEFT || p_location == AVCHROMA_LOC_TOPLEFT
                      || p_location == AVCHROMA_LOC_BOTTOMLEFT || (untagged && !p_layout.fullRangeFormat);
    // A quarter of a chroma texel is half a luma pixel, the distance between a centred sample and
    // one sited on the even column. In a 1920 wide picture with 960 chroma columns the shift is
    // 0.25 / 960. It applies only where chroma is halved in this direction.
    if (p_layout.log2ChromaWidth == 1 && left)
        x = 0.25 / p_chroma.width();
    // Top siting shifts down the texture and bottom siting the other way; left, centred and
    // untagged chroma keep y at 0.
    if (p_layout.log2ChromaHeight == 1 && (p_location == AVCHROMA_LOC_TOPLEFT || p_location == AVCHROMA_LOC_TOP))
        y = 0.25 / p_chroma.height();
    if (p_layout.log2ChromaHeight == 1
        && (p_location == AVCHROMA_LOC_BOTTOMLEFT || p_location == AVCHROMA_LOC_BOTTOM))
        y = -0.25 / p_chroma.height();
    return {x, y};
}

// How much of the picture's texture coordinate range a plane covers: less than
// 1 where subsampling rounds an odd size up, so that chroma sample k stays on
// luma pixel 2k right to the last column and row.
QPointF planeScale(const PlaneLayout &p_layout, int p_plane, const QSize &p_size)
{
    const QSize plane = p_layout.planes[p_plane].size;
    if (p_layout.rgb || plane.isEmpty() || p_size.isEmpty())
        return {1.0, 1.0};
    // A 1921 wide picture with halved chroma has 961 chroma columns, which span 1922 luma pixels,
    // so the scale is 1921 / 1922. Even sizes give exactly 1.
    return {double(p_size.width()) / double(plane.width() << p_layout.log2ChromaWidth),
            double(p_size.height()) / double(plane.height() << p_layout.log2ChromaHeight)};
}

// Whether a plane of p_plane texels drawn over p_place pixels shrinks more
// than one linear tap can average without aliasing.
bool needsBoxTaps(const QSize &p_plane, const QSizeF &p_place)
{
    // One direction past the limit is enough, and exactly half size still passes without: 3840
    // texels over 1920 pixels need no box taps, over 1280 they do. An empty place never asks for
    // them.
    return p_place.width() > 0.0 && p_place.height() > 0.0
           && (p_plane.width() > 2.0 * p_place.width() || p_plane.height() > 2.0 * p_place.height());
}

} // namespace

DecodedFrameUpload::DecodedFrameUpload(gpu::DevicePtr p_device, gpu::DeviceContextPtr p_context,
                                       gpu::VertexShaderPtr p_vertexShader, gpu::SamplerStatePtr p_sampler)
    : m_device(std::move(p_device)), m_context(std::move(p_context)), m_vertexShader(std::move(p_vertexShader)),
      m_sampler(std::move(p_sampler))
{
    // All four handles must be there before anything is compiled. The vertex shader passed in is
    // replaced by the one that belongs to the conversion, and m_pixelShader stays null if a step
    // fails, which is what isReady() reports.
    if (m_device && m_context && m_vertexShader && m_sampler) {
        m_vertexShader = compilePlaneVertexShader();
        if (m_vertexShader)
            m_pixelShader = compilePixelShader(PlaneConversionShader::pixelShader());
    }
}

gpu::VertexShaderPtr DecodedFrameUpload::compilePlaneVertexShader()
{
    gpu::ShaderBlobPtr blob;
    QString compilerText;
    gpu::VertexShaderPtr shader;
    if (m_device->compileShader(PlaneConversionShader::vertexShader(), "main", gpu::ShaderStage::Vertex, &blob,
                                &compilerText)
            .failed()
        || m_device->createVertexShader(blob, &shader).failed()) {
        qWarning() << "DECODEDUPLOAD: vertex shader could not be made:" << compilerText;
        return nullptr;
    }
    return shader;
}

DecodedFrameUpload::~DecodedFrameUpload()
{
    release();
}

// Returns null on failure and leaves the consequence to the caller: the constructor ends up not
// ready, while shaderFor() falls back on the general shader.
gpu::PixelShaderPtr DecodedFrameUpload::compilePixelShader(const QByteArray &p_source)
{
    gpu::ShaderBlobPtr blob;
    QString compilerText;
    gpu::PixelShaderPtr shader;
    if (m_device->compileShader(p_source, "main", gpu::ShaderStage::Pixel, &blob, &compilerText).failed()) {
        qWarning() << "DECODEDUPLOAD: pixel shader compilation failed:" << compilerText;
        return nullptr;
    }
    if (m_device->createPixelShader(blob, &shader).failed()) {
        qWarning() << "DECODEDUPLOAD: pixel shader creation failed";
        return nullptr;
    }
    qDebug() << "DECODEDUPLOAD: plane conversion shader created";
    return shader;
}

// Finds the shader by a key made from the layout and from whether each plane shrinks enough to
// need box taps. The same frame can therefore use different shaders when drawn at different sizes.
gpu::PixelShaderPtr DecodedFrameUpload::shaderFor(const PlaneLayout &p_layout, const QSizeF &p_place)
{
    PlaneConversionShader::Variant variant;
    variant.planeCount = p_layout.planeCount;
    for (int c = 0; c < 3; ++c) {
        variant.pickPlane[c] = p_layout.pickPlane[c];
        variant.pickChannel[c] = p_layout.pickChannel[c];
    }
    // Plane 0 holds luma (or all of packed RGB); the others are of the
    // picture's size only without subsampling, with no siting shift then.
    const bool subsampled = !p_layout.rgb && (p_layout.log2ChromaWidth > 0 || p_layout.log2ChromaHeight > 0);
    for (int p = 0; p < PlaneLayout::MaxPlanes; ++p) {
        variant.fullSize[p] = p == 0 || !subsampled;
        variant.boxTaps[p] = p < p_layout.planeCount && needsBoxTaps(p_layout.planes[p].size, p_place);
    }
    // 8-bit samples scale by 1 with no chroma bias in either range (see constantsFor).
    variant.unitSamples = p_layout.bits == 8 && p_layout.shift == 0;
    const QByteArray key = variant.key();
    auto found = m_layoutShaders.find(key);
    if (found == m_layoutShaders.end()) {
        qDebug() << "DECODEDUPLOAD: conversion for layout" << key;
        gpu::PixelShaderPtr shader = compilePixelShader(PlaneConversionShader::pixelShaderFor(variant));
        // A variant that fails to compile is stored as the general shader, so the failure costs
        // one attempt and not one on each draw.
        found = m_layoutShaders.emplace(key, shader ? shader : m_pixelShader).first;
    }
    return found->second;
}

YuvToRgbMatrix DecodedFrameUpload::matrixFor(const DecodedFrame &p_frame, const PlaneLayout &p_layout)
{
    YuvToRgbMatrix matrix;
    if (p_layout.rgb) {
        matrix.rows = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
    } else {
        const auto range = isFullRange(p_frame, p_layout) ? YuvToRgbMatrix::Range::Full : YuvToRgbMatrix::Range::Limited;
        matrix = YuvToRgbMatrix::create(spaceOf(p_frame.colorSpace(), p_frame.size().height()), range);
    }
    // A fade scales the colours the conversion gives, towards black.
    if (p_frame.brightness() != 1.0f) {
        // The fourth weight of a row is scaled with the others, so the whole sum shrinks in
        // proportion. At a brightness of 0.5 the RGB identity gets 0.5 on its diagonal.
        for (auto &row : matrix.rows)
            for (float &weight : row)
                weight *= p_frame.brightness();
    }
    return matrix;
}

bool DecodedFrameUpload::isFullRange(const DecodedFrame &p_frame, const PlaneLayout &p_layout)
{
    // A frame without a range tag counts as limited unless its format says otherwise.
    return p_layout.rgb || p_layout.fullRangeFormat || p_frame.colorRange() == AVCOL_RANGE_JPEG;
}

// Fills the buffer by fixed positions that the shader must share: the matrix first, sample scale
// at 12, chroma bias at 13, chroma shifts from 16, pick weights from 20 and 32, plane scales from
// 44. The shifts have four floats before the pick weights begin, which is room for two chroma
// planes. Positions 48 and 49 depend on the place and are left to drawInto().
DecodedFrameUpload::Constants DecodedFrameUpload::constantsFor(const DecodedFrame &p_frame, const PlaneLayout &p_layout)
{
    Constants constants{};
    const auto matrix = matrixFor(p_frame, p_layout).constantBufferData();
    std::copy(matrix.begin(), matrix.end(), constants.begin());
    const bool full = isFullRange(p_frame, p_layout);
    constants[12] = float(p_layout.sampleScale(full));
    // Full-range chroma is neutral at 2^(bits-1) / (2^bits - 1); the matrix expects 128 / 255.
    if (full && !p_layout.rgb)
        constants[13] = float(128.0 / 255.0 - double(1 << (p_layout.bits - 1)) / double((1 << p_layout.bits) - 1));
    for (int plane = 1; plane < PlaneLayout::MaxPlanes; ++plane) {
        const QPointF offset = chromaOffset(p_frame.chromaLocation(), p_layout, p_layout.planes[plane].size);
        constants[16 + 2 * (plane - 1)] = float(offset.x());
        constants[17 + 2 * (plane - 1)] = float(offset.y());
        const QPointF scale = planeScale(p_layout, plane, p_frame.size());
        constants[44 + 2 * (plane - 1)] = float(scale.x());
        constants[45 + 2 * (plane - 1)] = float(scale.y());
    }
    // pickLow[c] covers channels r, g of planes 0 and 1; pickHigh[c] r, g of
    // plane 2 and b, a of plane 0 (packed RGB).
    for (int c = 0; c < 3; ++c) {
        // Each colour component gets a single weight of 1, and the zeroed buffer supplies the
        // rest. Component 2 in plane 1, channel 1 sets 20 + 8 + 2 + 1 = 31; in plane 2, channel 0
        // it sets 32 + 8 + 0 = 40; in plane 0, channel 2 it sets 32 + 8 + 2 = 42.
        const int plane = p_layout.pickPlane[c], channel = p_layout.pickChannel[c];
        if (plane < 2 && channel < 2)
            constants[20 + 4 * c + 2 * plane + channel] = 1.0f;
        else
            constants[32 + 4 * c + channel] = 1.0f;
    }
    return constants;
}

bool DecodedFrameUpload::convert(const DecodedFrame &p_frame, const gpu::RenderTargetViewPtr &p_target,
                                 QString *p_refusal)
{
    // The chain stops at the first step that fails, so nothing is drawn from a frame that did not
    // upload.
    return p_target && upload(p_frame, p_refusal) && drawInto(p_target, p_frame.size());
}

bool DecodedFrameUpload::upload(const DecodedFrame &p_frame, QString *p_refusal)
{
    // A frame turned away here or for its layout leaves the previous upload untouched and still
    // drawable. p_refusal is written only for a layout that cannot be shown, not for a failed
    // texture or copy.
    if (!isReady() || !p_frame.isValid())
        return false;
    const PlaneLayout layout = PlaneLayout::forFormat(p_frame.pixelFormat(), p_frame.size());
    if (!layout.isValid()) {
        if (p_refusal)
            *p_refusal = layout.refusal;
        return false;
    }
    // The remembered format only keeps this log line to one per change; ensurePlanes() checks the
    // textures for itself.
    if (p_frame.pixelFormat() != m_pixelFormat) {
        m_pixelFormat = p_frame.pixelFormat();
        const YuvToRgbMatrix::Space space = spaceOf(p_frame.colorSpace(), p_frame.size().height());
        qDebug().noquote() << "DECODEDUPLOAD: layout" << p_frame.pixelFormatName() << "planes =" << layout.planeCount
                           << "bits =" << layout.bits << "shift =" << layout.shift
                           << "matrix =" << (layout.rgb ? "RGB" : YuvToRgbMatrix::nameOf(space))
                           << (isFullRange(p_frame, layout) ? "full range" : "limited range");
    }
    // Cleared before the planes are touched: a failure halfway can leave planes of two frames side
    // by side, and the empty size keeps drawInto() from showing them. It is set again once layout
    // and constants match the new planes.
    m_pictureSize = QSize();
    if (!ensurePlanes(layout) || !uploadPlanes(p_frame, layout))
        return false;
    m_layout = layout;
    m_frameConstants = constantsFor(p_frame, layout);
    m_pictureSize = p_frame.size();
    return true;
}

bool DecodedFrameUpload::drawInto(const gpu::RenderTargetViewPtr &p_target, const QSize &p_size,
                                  const QRectF &p_place)
{
    if (!p_target || p_size.isEmpty() || m_pictureSize.isEmpty())
        return false;
    // An empty rectangle is also one of zero or negative width or height, so the divisions below
    // have a positive divisor.
    const QRectF place = p_place.isEmpty() ? QRectF(QPointF(0.0, 0.0), QSizeF(p_size)) : p_place;
    Constants constants = m_frameConstants;
    // A quarter of a target pixel, in coordinates that run from 0 to 1 across the place: 0.25 /
    // 640 for a place 640 wide. It goes into a copy, so m_frameConstants stays valid for draws at
    // other sizes.
    constants[48] = float(0.25 / place.width());
    constants[49] = float(0.25 / place.height());
    return useConstants(constants) && draw(shaderFor(m_layout, place.size()), p_target, p_size, place);
}

// Keeps a texture whose size and format still fit, so frames of one format reuse theirs. Planes
// beyond the layout's count are not touched and may still hold textures of an earlier layout.
bool DecodedFrameUpload::ensurePlanes(const PlaneLayout &p_layout)
{
    for (int p = 0; p < p_layout.planeCount; ++p) {
        Plane &plane = m_planes[p];
        const PlaneLayout::Plane &want = p_layout.planes[p];
        if (plane.texture && plane.texture->size() == want.size && plane.texture->desc().format == want.format)
            continue;
        plane = Plane();
        gpu::TextureDesc desc;
        desc.width = want.size.width();
        desc.height = want.size.height();
        desc.format = want.format;
        if (m_device->createTexture2D(desc, &plane.texture).failed()
            || m_device->createShaderResourceView(plane.texture, &plane.view).failed()) {
            qWarning() << "DECODEDUPLOAD: plane texture creation failed" << p << want.size;
            // Texture and view are kept only as a pair. With both dropped, the next upload tries
            // again instead of taking the texture for a finished plane.
            plane = Plane();
            return false;
        }
        qDebug() << "DECODEDUPLOAD: plane texture" << p << want.size << "bytes per texel =" << want.bytesPerTexel;
    }
    return true;
}

bool DecodedFrameUpload::uploadPlanes(const DecodedFrame &p_frame, const PlaneLayout &p_layout)
{
    for (int p = 0; p < p_layout.planeCount; ++p) {
        const PlaneLayout::Plane &want = p_layout.planes[p];
        const uchar *data = p_frame.planeData(p);
        // A row of 1920 texels at 2 bytes needs a stride of at least 3840. A longer one carries
        // padding and is handed on as it is.
        const int stride = p_frame.planeStride(p);
        // Negative strides (bottom-up frames) and short rows would be read past the plane.
        if (!data || stride < want.size.width() * want.bytesPerTexel) {
            qWarning() << "DECODEDUPLOAD: plane data unavailable" << p << "stride =" << stride;
            return false;
        }
        if (m_context->updateSubresource(m_planes[p].texture, data, stride).failed()) {
            qWarning() << "DECODEDUPLOAD: plane upload failed" << p;
            return false;
        }
    }
    qCDebug(frameLog) << "DECODEDUPLOAD: planes uploaded" << p_frame.pixelFormatName() << p_frame.size();
    return true;
}

bool DecodedFrameUpload::useConstants(const Constants &p_constants)
{
    // Frames with equal constants drawn at the same size share one buffer. The first call finds
    // none and creates it, even if the values equal the zeroed m_constants.
    if (m_constantBuffer && p_constants == m_constants)
        return true;
    gpu::BufferDesc desc;
    desc.byteWidth = int(sizeof(float) * p_constants.size());
    desc.bindFlags = gpu::BindConstantBuffer;
    gpu::BufferPtr buffer;
    if (m_device->createBuffer(desc, p_constants.data(), &buffer).failed()) {
        qWarning() << "DECODEDUPLOAD: constant buffer creation failed";
        return false;
    }
    // Buffer and values change together and only after success, or the comparison above could
    // match values the buffer does not hold.
    m_constantBuffer = std::move(buffer);
    m_constants = p_constants;
    return true;
}

bool DecodedFrameUpload::draw(const gpu::PixelShaderPtr &p_shader, const gpu::RenderTargetViewPtr &p_target,
                              const QSize &p_size, const QRectF &p_place)
{
    // A place that covers the whole target needs no clearing, since the draw paints over all of
    // it. A place of 640 x 360 in a target of 640 x 480 does.
    if (!p_place.contains(QRectF(QPointF(0.0, 0.0), QSizeF(p_size)))) {
        // Borders around a smaller picture are black, not the previous frame.
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_context->clearRenderTargetView(p_target, black);
    }
    const int planeCount = m_layout.planeCount;
    m_context->setRenderTarget(p_target);
    m_context->setViewport({float(p_place.x()), float(p_place.y()), float(p_place.width()), float(p_place.height()),
                            0.0f, 1.0f});
    // No vertex data is bound: the vertex shader has to make the three corners by itself, and the
    // viewport confines them to the place.
    m_context->setInputLayout(nullptr);
    m_context->setVertexShader(m_vertexShader);
    m_context->setPixelShader(p_shader);
    // Slots the layout leaves empty see plane 0; their pick weights are zero.
    for (int slot = 0; slot < PlaneLayout::MaxPlanes; ++slot)
        m_context->setPixelShaderResource(slot, m_planes[slot < planeCount ? slot : 0].view);
    m_context->setPixelShaderSampler(0, m_sampler);
    m_context->setPixelShaderConstantBuffer(0, m_constantBuffer);
    m_context->setVertexShaderConstantBuffer(0, m_constantBuffer);
    m_context->setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    const gpu::Result result = m_context->draw(3, 0);
    // The slots are emptied before the result is looked at, so that a failed draw does not leave
    // the planes bound either.
    for (int slot = 0; slot < PlaneLayout::MaxPlanes; ++slot)
        m_context->setPixelShaderResource(slot, nullptr);
    if (result.failed()) {
        qWarning() << "DECODEDUPLOAD: conversion draw failed:" << result;
        return false;
    }
    return true;
}

// Shaders and constant buffer stay, so the next upload() only has to make textures. The context
// can be null here, because the constructor accepts null handles and the destructor ends up in
// this method.
void DecodedFrameUpload::release()
{
    if (m_context) {
        for (int slot = 0; slot < PlaneLayout::MaxPlanes; ++slot)
            m_context->setPixelShaderResource(slot, nullptr);
    }
    for (Plane &plane : m_planes)
        plane = Plane();
    // No remembered format, so the next upload logs its layout again.
    m_pixelFormat = -1;
    m_pictureSize = QSize();
}

// Null for an index out of range and for a plane that has no texture at present.
gpu::TexturePtr DecodedFrameUpload::planeTexture(int p_plane) const
{
    return p_plane >= 0 && p_plane < PlaneLayout::MaxPlanes ? m_planes[p_plane].texture : nullptr;
}
