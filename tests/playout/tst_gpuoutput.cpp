/*
 * Hands frames to a GpuOutput through setInput() and records what its two signals carry, with one
 * GPU device, context and 64 x 36 texture shared by the tests. A frame with a texture and a valid
 * size must come out unchanged on both signals before setInput() returns; the unusable ones must
 * come out on neither. One test reads the meta-object instead and fixes the order of signals and
 * slot.
 */
#include "gpu/device.h"
#include "playout/gpuoutput.h"
#include "support/testmain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

class TestGpuOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void validFrameGoesToScreenThenPgm();
    void unusableFramesAreIgnored_data();
    void unusableFramesAreIgnored();
    void emptySizeIsPassedOn();
    void signalsComeBeforeTheSlot();

private:
    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    gpu::TexturePtr m_texture;
};

// A skip in here skips the whole class, so the tests use the device and the texture without
// checking them.
void TestGpuOutput::initTestCase()
{
    qRegisterMetaType<GpuVideoFrame>("GpuVideoFrame");
    if (gpu::createDevice(&m_device, &m_context) != gpu::Result::Ok)
        QSKIP("no GPU device");
    gpu::TextureDesc desc;
    desc.width = 64;
    desc.height = 36;
    QVERIFY(m_device->createTexture2D(desc, &m_texture) == gpu::Result::Ok);
}

void TestGpuOutput::validFrameGoesToScreenThenPgm()
{
    GpuOutput output(nullptr, m_device, m_context);
    QStringList order;
    GpuVideoFrame screen;
    GpuVideoFrame pgm;
    connect(&output, &GpuOutput::screenFrameReady, this, [&](const GpuVideoFrame &p_frame) {
        order << "screen";
        screen = p_frame;
    });
    connect(&output, &GpuOutput::pgmFrameReady, this, [&](const GpuVideoFrame &p_frame) {
        order << "pgm";
        pgm = p_frame;
    });
    // Sender and receiver live in one thread, so the connections are direct and both lambdas have
    // run when setInput() returns.
    output.setInput(GpuVideoFrame(m_texture, QSize(64, 36)));
    QCOMPARE(order, (QStringList{"screen", "pgm"}));
    QCOMPARE(screen.texture, m_texture);
    QCOMPARE(pgm.texture, m_texture);
    QCOMPARE(screen.size, QSize(64, 36));
    QCOMPARE(pgm.size, QSize(64, 36));

    // The same texture again is safe and passed on again.
    output.setInput(GpuVideoFrame(m_texture, QSize(64, 36)));
    QCOMPARE(order.size(), 4);
    QCOMPARE(output.currentFrame().texture, m_texture);
}

void TestGpuOutput::unusableFramesAreIgnored_data()
{
    QTest::addColumn<bool>("withTexture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("null texture") << false << QSize(64, 36);
    QTest::newRow("invalid size") << true << QSize(-1, -1);
    // QSize() is -1 x -1, so this frame lacks both the texture and a valid size.
    QTest::newRow("default frame") << false << QSize();
}

void TestGpuOutput::unusableFramesAreIgnored()
{
    QFETCH(bool, withTexture);
    QFETCH(QSize, size);
    GpuOutput output(nullptr, m_device, m_context);
    QSignalSpy screen(&output, &GpuOutput::screenFrameReady);
    QSignalSpy pgm(&output, &GpuOutput::pgmFrameReady);
    output.setInput(GpuVideoFrame(withTexture ? m_texture : gpu::TexturePtr(), size));
    QCOMPARE(screen.count(), 0);
    QCOMPARE(pgm.count(), 0);
}

void TestGpuOutput::emptySizeIsPassedOn()
{
    GpuOutput output(nullptr, m_device, m_context);
    QSignalSpy screen(&output, &GpuOutput::screenFrameReady);
    QSignalSpy pgm(&output, &GpuOutput::pgmFrameReady);
    // QSize(0, 0) is empty but still valid, since isValid() refuses only negative sides. A guard
    // built on isEmpty() would stop this frame.
    output.setInput(GpuVideoFrame(m_texture, QSize(0, 0)));
    QCOMPARE(screen.count(), 1);
    QCOMPARE(pgm.count(), 1);
}

void TestGpuOutput::signalsComeBeforeTheSlot()
{
    const QMetaObject &meta = GpuOutput::staticMetaObject;
    // methodOffset() skips the inherited methods. moc numbers signals before slots, each in order
    // of declaration, so a third signal or a swap shifts these indexes.
    const int first = meta.methodOffset();
    QCOMPARE(meta.method(first).name(), QByteArray("screenFrameReady"));
    QCOMPARE(meta.method(first + 1).name(), QByteArray("pgmFrameReady"));
    QCOMPARE(meta.method(first + 2).name(), QByteArray("setInput"));
}

OTVP_TEST_MAIN(TestGpuOutput)
#include "tst_gpuoutput.moc"
