/*
 * Turns the program output into an image, a centre colour and a tolerant comparison; a failed read
 * passes along as a null image, an invalid colour, then a mismatch.
 */
#include "support/presentedframe.h"

#include "gpu/opengl/glinterop.h"
#include "gpu/swapchain.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"

#include <cstdlib>

QImage presentedFrame(ProgramThread *p_program)
{
    QByteArray pixels;
    QSize size;
    bool read = false;
    p_program->runOnProgramThread([&] {
        const gpu::SwapChainPtr chain = p_program->renderer()->outputSwapChain();
        read = chain && gpu::opengl::readPresented(chain, &pixels, &size).succeeded() && !size.isEmpty();
    });
    if (!read)
        return QImage();
    // This QImage only borrows the bytes of pixels, so copy() must detach it before that array is
    // destroyed.
    return QImage(reinterpret_cast<const uchar *>(pixels.constData()), size.width(), size.height(), size.width() * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

QColor presentedCentre(ProgramThread *p_program)
{
    const QImage frame = presentedFrame(p_program);
    return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

bool nearColour(const QColor &p_actual, const QColor &p_expected, int p_tolerance)
{
    // An invalid QColor reads as black, so without isValid() a failed read would match an expected
    // black.
    return p_actual.isValid() && std::abs(p_actual.red() - p_expected.red()) <= p_tolerance
        && std::abs(p_actual.green() - p_expected.green()) <= p_tolerance
        && std::abs(p_actual.blue() - p_expected.blue()) <= p_tolerance;
}
