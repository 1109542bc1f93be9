/*
 * Brings drawn program pictures from GPU textures into plain memory and hands them to a sink
 * without waiting for the GPU. programRefreshed() puts one entry per refresh into m_pending, with
 * or without a copy behind it, and deliverFinished() empties that queue from the front until it
 * meets a copy that is not finished. A slot's busy flag lasts from a successful copy until a map
 * attempt no longer reports it as still drawing, so a texture in use is not written again.
 */
#include "stream/programreadback.h"

#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "gpu/texture.h"
#include "stream/streamlog.h"

#include <QDebug>

#include <cstring>

// The sink is borrowed, not owned, and has to outlive this object.
ProgramReadback::ProgramReadback(RecorderVideoSink *p_sink) : m_sink(p_sink) {}

ProgramReadback::~ProgramReadback() = default;

void ProgramReadback::attached(const gpu::DevicePtr &p_device, const gpu::DeviceContextPtr &p_context)
{
    m_device = p_device;
    m_context = p_context;
    qDebug() << "STREAM: reading the program back, device =" << bool(p_device);
}

void ProgramReadback::detached()
{
    // What is still on its way is given up: the recording ends here.
    m_pending.clear();
    // Resetting a slot also clears its busy flag. With the queue emptied, no entry would be left
    // to clear it, and the slot would stay lost after the next attach.
    for (Staging &each : m_staging)
        each = Staging();
    m_context.reset();
    m_device.reset();
    qDebug() << "STREAM: program read-back ended, read =" << m_read.load() << "dropped =" << m_dropped.load();
}

// Delivery runs twice: the first pass frees slots that stage() may need, the second passes an
// unchanged refresh on at once if nothing older waits. Such a refresh goes through the queue too,
// or it would overtake older pictures.
void ProgramReadback::programRefreshed(const GpuVideoFrame &p_drawn, qint64 p_refreshNs, qint64 p_periodNs)
{
    deliverFinished();
    if (p_drawn.isValid() && m_device)
        stage(p_drawn, p_refreshNs, p_periodNs);
    else
        m_pending.push_back({-1, QSize(), p_refreshNs, p_periodNs});
    deliverFinished();
}

void ProgramReadback::stage(const GpuVideoFrame &p_drawn, qint64 p_refreshNs, qint64 p_periodNs)
{
    // The encoders take RGBA; the program is drawn in it.
    const int index = p_drawn.texture->desc().format == gpu::Format::R8G8B8A8_UNorm ? freeStaging(p_drawn.texture) : -1;
    // A picture in another format and a staging texture that could not be created end here too.
    if (index < 0) {
        // The encoder side sees the refresh keep its picture: the timeline stays whole.
        ++m_dropped;
        qCDebug(streamLog) << "STREAM: read-back busy, program frame dropped";
        m_pending.push_back({-1, QSize(), p_refreshNs, p_periodNs});
        return;
    }
    Staging &slot = m_staging[index];
    const gpu::Result copied = m_context->copyResource(slot.texture, p_drawn.texture);
    if (copied.failed()) {
        ++m_dropped;
        qWarning() << "STREAM: program read-back failed:" << copied;
        m_pending.push_back({-1, QSize(), p_refreshNs, p_periodNs});
        return;
    }
    // Set only once the copy is issued: after a failed copy the queued entry carries -1, so
    // deliver() would never free the slot.
    slot.busy = true;
    m_pending.push_back({index, p_drawn.size, p_refreshNs, p_periodNs});
}

// A staging texture matching the source that no copy is using; -1 when all are busy.
int ProgramReadback::freeStaging(const gpu::TexturePtr &p_source)
{
    const gpu::TextureDesc source = p_source->desc();
    for (int each = 0; each < StagingCount; ++each) {
        Staging &slot = m_staging[each];
        if (slot.busy)
            continue;
        if (slot.texture && slot.texture->desc().width == source.width
            && slot.texture->desc().height == source.height && slot.texture->desc().format == source.format)
            return each;
        // An idle slot that is empty or of another size or format gets a new texture. It keeps the
        // source's description except for what makes it readable by the CPU.
        gpu::TextureDesc desc = source;
        desc.usage = gpu::Usage::Staging;
        desc.bindFlags = 0;
        desc.cpuAccessFlags = gpu::CpuAccessRead;
        slot.texture.reset();
        const gpu::Result created = m_device->createTexture2D(desc, &slot.texture);
        if (created.failed()) {
            qWarning() << "STREAM: no staging texture for" << source.width << "x" << source.height << created;
            return -1;
        }
        qDebug() << "STREAM: staging texture" << source.width << "x" << source.height;
        return each;
    }
    return -1;
}

void ProgramReadback::deliverFinished()
{
    while (!m_pending.empty() && deliver(m_pending.front()))
        m_pending.pop_front();
}

// False while the front copy is still on the GPU.
bool ProgramReadback::deliver(const Pending &p_pending)
{
    RecorderVideoFrame frame;
    frame.timeNs = p_pending.timeNs;
    frame.periodNs = p_pending.periodNs;
    if (p_pending.staging < 0) {
        m_sink->pushVideo(frame);
        return true;
    }
    Staging &slot = m_staging[p_pending.staging];
    gpu::MappedSubresource mapped;
    const gpu::Result result = m_context->map(slot.texture, gpu::MapType::Read, gpu::MapDoNotWait, &mapped);
    // The entry stays at the front and its slot stays busy, so the next pass tries the same copy
    // again.
    if (result == gpu::Result::WasStillDrawing)
        return false;
    // Cleared before the failure check, because a failed map must give its slot back as well.
    slot.busy = false;
    if (result.failed()) {
        ++m_dropped;
        qWarning() << "STREAM: program read-back could not be mapped:" << result;
        m_sink->pushVideo(frame);
        return true;
    }
    const gpu::TextureDesc desc = slot.texture->desc();
    const QSize size = p_pending.size.boundedTo(QSize(desc.width, desc.height));
    // Four bytes per RGBA pixel, without padding: a 1280 wide picture gives 5120 bytes a row,
    // while the mapped rows may lie further apart. Hence the copy goes row by row.
    const int rowBytes = size.width() * 4;
    auto pixels = std::make_shared<std::vector<unsigned char>>(size_t(rowBytes) * size.height());
    for (int row = 0; row < size.height(); ++row)
        std::memcpy(pixels->data() + size_t(row) * rowBytes,
                    static_cast<const unsigned char *>(mapped.data) + size_t(row) * mapped.rowPitch, rowBytes);
    m_context->unmap(slot.texture);
    frame.pixels = std::move(pixels);
    frame.size = size;
    frame.rowPitch = rowBytes;
    ++m_read;
    m_sink->pushVideo(frame);
    return true;
}
