#pragma once

#include "gpu/opengl/glinterop.h"
#include "gpu/swapchain.h"
#include "monitor/vumeter.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QTextDocument>

// What the monitors show, read from their pixels and labels.
namespace MonitorProbe {

// The text of a rich-text label of p_parent, without its markup.
inline QString plainText(const QWidget *p_parent, const char *p_label)
{
    QTextDocument document;
    document.setHtml(p_parent->findChild<QLabel *>(QLatin1String(p_label))->text());
    return document.toPlainText();
}

// Green, yellow and red rows of the meter's left bar, from its rendered pixels.
inline int litRows(Vumeter *p_meter)
{
    const QImage image = p_meter->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int x = ((image.width() - 1) / 2) / 2;
    int rows = 0;
    for (int y = 10; y < image.height() - 15; ++y) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel == QColor(0x20, 0xc0, 0x60) || pixel == QColor(0xe0, 0xc0, 0x20) || pixel == QColor(0xe0, 0x40, 0x40))
            ++rows;
    }
    return rows;
}

// The centre of what the PGM monitor's window shows, read from its back
// buffer on the program thread; invalid when nothing was presented.
inline QColor pgmCentre(ProgramThread *p_program)
{
    QByteArray pixels;
    QSize size;
    bool read = false;
    p_program->runOnProgramThread([&] {
        const gpu::SwapChainPtr chain = p_program->renderer()->monitor().swapChain();
        read = chain && gpu::opengl::readPresented(chain, &pixels, &size).succeeded() && !size.isEmpty();
    });
    if (!read)
        return {};
    const int at = ((size.height() / 2) * size.width() + size.width() / 2) * 4;
    return QColor(quint8(pixels[at]), quint8(pixels[at + 1]), quint8(pixels[at + 2]));
}

} // namespace MonitorProbe
