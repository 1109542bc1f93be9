/*
 * Feeds hand-made FFmpeg frames to AudioFrameResampler and checks the float data and format that
 * come back. A table names the channels really stored in a frame and the channels its layout
 * claims; makeFrame() builds such a frame in memory, so neither a media file nor a decoder is
 * needed. A layout without channels has to end in an error and no data.
 */
#include "playout/audioframeresampler.h"

#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

struct FrameDeleter
{
    // av_frame_free() wants the address of the pointer and nulls it; here that is only the
    // parameter's own copy.
    void operator()(AVFrame *p_frame) const { av_frame_free(&p_frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A frame of s16 samples with bufferChannels channels of data, then labelled
// with layoutChannels channels in the given order, as a decoder could hand it.
FramePtr makeFrame(int bufferChannels, AVChannelOrder order, int layoutChannels, int samples)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 48000;
    frame->nb_samples = samples;
    // The buffer is sized from format, sample count and layout, so the true channel count must
    // stand here until it is allocated. The label is changed only afterwards.
    av_channel_layout_default(&frame->ch_layout, bufferChannels);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    // AV_SAMPLE_FMT_S16 is interleaved, so all channels lie in data[0].
    auto *data = reinterpret_cast<qint16 *>(frame->data[0]);
    // 16384 of 32768 is half scale, which comes back as 0.5 after conversion to float.
    for (int i = 0; i < samples * bufferChannels; ++i)
        data[i] = 16384;
    // In native order the default layout stays and layoutChannels has no effect.
    if (order != AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_uninit(&frame->ch_layout);
        frame->ch_layout.order = order;
        frame->ch_layout.nb_channels = layoutChannels;
    }
    return frame;
}

} // namespace

class TestAudioFrameResampler : public QObject
{
    Q_OBJECT

private slots:
    void convertsWhateverTheLayoutSays_data()
    {
        QTest::addColumn<int>("bufferChannels");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("layoutChannels");
        QTest::addColumn<int>("expectedChannels");
        QTest::newRow("stereo") << 2 << int(AV_CHANNEL_ORDER_NATIVE) << 2 << 2;
        QTest::newRow("three unordered channels") << 3 << int(AV_CHANNEL_ORDER_UNSPEC) << 3 << 3;
        // No channels at all: nothing of the frame can be trusted.
        QTest::newRow("no channels") << 1 << int(AV_CHANNEL_ORDER_UNSPEC) << 0 << 0;
    }

    void convertsWhateverTheLayoutSays()
    {
        QFETCH(int, bufferChannels);
        QFETCH(int, order);
        QFETCH(int, layoutChannels);
        QFETCH(int, expectedChannels);
        const int samples = 1024;
        FramePtr frame = makeFrame(bufferChannels, AVChannelOrder(order), layoutChannels, samples);
        QVERIFY(frame);
        AudioFrameResampler resampler;
        // Starts at 1, which neither outcome accepts, so convert() has to set it.
        int error = 1;
        const QByteArray data = resampler.convert(frame.get(), &error);
        if (expectedChannels == 0) {
            QVERIFY(data.isEmpty());
            QVERIFY(error < 0);
            return;
        }
        QCOMPARE(error, 0);
        QCOMPARE(resampler.format().channelCount(), expectedChannels);
        QCOMPARE(resampler.format().sampleFormat(), QAudioFormat::Float);
        // For stereo 1024 * 2 * 4 = 8192 bytes, for three channels 12288.
        QCOMPARE(data.size(), qsizetype(samples) * expectedChannels * qsizetype(sizeof(float)));
        const auto *values = reinterpret_cast<const float *>(data.constData());
        // The first and the last value, index 2047 for stereo, show that the conversion filled the
        // buffer to its end.
        QVERIFY(qAbs(values[0] - 0.5f) < 1e-3f);
        QVERIFY(qAbs(values[samples * expectedChannels - 1] - 0.5f) < 1e-3f);
    }
};

QTEST_GUILESS_MAIN(TestAudioFrameResampler)
#include "tst_audioframeresampler.moc"
