/*
 * Plays real clips through a QMediaPlayer and records the audio buffers that an attached
 * AudioBufferOutput emits. Each test that plays builds a fresh Deck, puts a spy on its output,
 * starts a clip and waits in the event loop until enough buffers or a player state arrive. The
 * tests then look at format, level and start times, or at silence where nothing may come.
 * Positions of the player are in milliseconds, start times of the buffers in microseconds.
 */
#include "playout/audiobufferoutput.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QVideoSink>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A player that runs in real time: with a sound device it gets an audio output
// (whose clock then leads), otherwise the video sink's frames pace it.
struct Deck
{
    // The video sink is attached in both cases, since without a sound device it is the only thing
    // that paces playback.
    Deck()
    {
        player.setVideoSink(&sink);
        if (!QMediaDevices::audioOutputs().isEmpty()) {
            audio = std::make_unique<QAudioOutput>();
            player.setAudioOutput(audio.get());
        }
        output.setMediaPlayer(&player);
    }
    // Members die in reverse order, so the audio output goes before the player. Stopping and
    // detaching first keeps the player from working with an output that is being destroyed.
    ~Deck()
    {
        player.stop();
        player.setAudioOutput(nullptr);
    }

    void play(const char *p_fileName)
    {
        player.setSource(QUrl::fromLocalFile(TestMedia::path(p_fileName)));
        player.play();
    }

    // Declared first and so destroyed last: the sink, the audio output and the buffer output all
    // go while the player still exists.
    QMediaPlayer player;
    QVideoSink sink;
    std::unique_ptr<QAudioOutput> audio;
    AudioBufferOutput output;
};

// Reads the data as floats without checking the format, so callers must pass Float buffers. The
// count covers the samples of all channels, not frames; the sign is dropped, so 0.2 and -0.5 give
// 0.5, and an empty buffer gives 0.
float peakOf(const QAudioBuffer &p_buffer)
{
    const float *samples = p_buffer.constData<float>();
    const int count = int(p_buffer.byteCount() / sizeof(float));
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

} // namespace

class TestAudioBufferOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toneArrivesAsFloatBuffers();
    void channelsWithoutLayoutArrive();
    void fileWithoutAudioEmitsNothing();
    void nothingWhilePaused();
    void followsASeek();
    void followsARestartAtTheEnd();
    void brokenAudioDoesNotCrash();

private:
    TestEnvironment m_environment;
};

void TestAudioBufferOutput::initTestCase()
{
    QVERIFY(m_environment.isValid());
}

void TestAudioBufferOutput::toneArrivesAsFloatBuffers()
{
    if (!TestMedia::exists(TestMedia::Tone2s))
        QSKIP("test media missing");
    Deck deck;
    QSignalSpy buffers(&deck.output, &AudioBufferOutput::audioBufferReceived);
    QSignalSpy status(&deck.player, &QMediaPlayer::mediaStatusChanged);
    deck.play(TestMedia::Tone2s);
    // The clip plays in real time; the 20 s are only an upper limit, as the wait ends once the
    // condition holds.
    QTRY_VERIFY_WITH_TIMEOUT(deck.player.mediaStatus() == QMediaPlayer::EndOfMedia, 20000);
    QVERIFY(buffers.count() > 20);

    // Starting at -1 lets a first buffer at 0 pass. From then on start times must strictly grow,
    // so a repeated or reordered buffer fails.
    qint64 previousStart = -1;
    float peak = 0.0f;
    for (const QList<QVariant> &arguments : qAsConst(buffers)) {
        const QAudioBuffer buffer = arguments.at(0).value<QAudioBuffer>();
        QCOMPARE(buffer.format().sampleFormat(), QAudioFormat::Float);
        QCOMPARE(buffer.format().channelCount(), 2);
        QCOMPARE(buffer.format().sampleRate(), 48000);
        QVERIFY(buffer.startTime() > previousStart);
        previousStart = buffer.startTime();
        // Skip the encoder's fade-in at the very start.
        if (buffer.startTime() > 100000)
            peak = std::max(peak, peakOf(buffer));
    }
    // A tone at half scale gives 20 * log10(0.5) = -6.02 dB. The tolerance of 0.5 dB accepts peaks
    // from about 0.47 to 0.53; a peak of 0 becomes minus infinity and fails.
    const double peakDb = 20.0 * std::log10(double(peak));
    QVERIFY2(std::fabs(peakDb - -6.02) < 0.5, qPrintable(QString::number(peakDb)));
    // Buffers cover the clip up to its end.
    QVERIFY(previousStart > 1500000);
}

// The stream names no channel layout: its channels still arrive, each one.
void TestAudioBufferOutput::channelsWithoutLayoutArrive()
{
    if (!TestMedia::exists(TestMedia::ToneNoLayout))
        QSKIP("test media missing");
    Deck deck;
    QSignalSpy buffers(&deck.output, &AudioBufferOutput::audioBufferReceived);
    deck.play(TestMedia::ToneNoLayout);
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 10, 20000);
    for (const QList<QVariant> &arguments : qAsConst(buffers)) {
        const QAudioBuffer buffer = arguments.at(0).value<QAudioBuffer>();
        QCOMPARE(buffer.format().channelCount(), 3);
        // Interleaved floats without padding: 1024 frames of three channels are 1024 * 3 * 4 =
        // 12288 bytes.
        QCOMPARE(qsizetype(buffer.byteCount()), qsizetype(buffer.frameCount()) * 3 * qsizetype(sizeof(float)));
        QVERIFY(std::fabs(peakOf(buffer) - 0.5f) < 0.01f);
    }
}

void TestAudioBufferOutput::fileWithoutAudioEmitsNothing()
{
    if (!TestMedia::exists(TestMedia::NoAudio2s))
        QSKIP("test media missing");
    Deck deck;
    QSignalSpy buffers(&deck.output, &AudioBufferOutput::audioBufferReceived);
    deck.play(TestMedia::NoAudio2s);
    // Waiting for the end gives the whole clip its chance to emit something before the zero is
    // checked.
    QTRY_VERIFY_WITH_TIMEOUT(deck.player.mediaStatus() == QMediaPlayer::EndOfMedia, 20000);
    QCOMPARE(buffers.count(), 0);
}

void TestAudioBufferOutput::nothingWhilePaused()
{
    if (!TestMedia::exists(TestMedia::Clip10s))
        QSKIP("test media missing");
    Deck deck;
    QSignalSpy buffers(&deck.output, &AudioBufferOutput::audioBufferReceived);
    deck.play(TestMedia::Clip10s);
    // Buffers must flow first, otherwise the zero further down would prove nothing about the
    // pause.
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 5, 20000);
    deck.player.pause();
    QTRY_COMPARE_WITH_TIMEOUT(deck.player.playbackState(), QMediaPlayer::PausedState, 5000);
    // Cleared only once the player reports the pause, so buffers sent on the way there do not
    // count.
    buffers.clear();
    // Absence can only be shown by waiting; the length is not a speed assumption.
    QTest::qWait(600);
    QCOMPARE(buffers.count(), 0);

    // The spy is still empty here, so the buffers counted next all come from the resumed playback.
    deck.player.play();
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 5, 20000);
}

void TestAudioBufferOutput::followsASeek()
{
    if (!TestMedia::exists(TestMedia::Clip10s))
        QSKIP("test media missing");
    Deck deck;
    QSignalSpy buffers(&deck.output, &AudioBufferOutput::audioBufferReceived);
    deck.play(TestMedia::Clip10s);
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 5, 20000);
    // 7000 ms are 7000000 microseconds; the check below allows buffers from 200000 earlier. It
    // looks at the last buffer and retries, so one still arriving from before the jump does no
    // harm.
    deck.player.setPosition(7000);
    buffers.clear();
    // After the jump, buffers come from around the new position on.
    QTRY_VERIFY_WITH_TIMEOUT(!buffers.isEmpty()
                                 && buffers.last().at(0).value<QAudioBuffer>().startTime() >= 6800000,
                             20000);

    // Now backwards. The last buffer must start between 0.8 s and 5 s: the upper limit leaves time
    // for playing on, yet rules out anything from around the old position at 7 s.
    deck.player.setPosition(1000);
    buffers.clear();
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 3, 20000);
    const qint64 start = buffers.last().at(0).value<QAudioBuffer>().startTime();
    QVERIFY2(start >= 800000 && start < 5000000, qPrintable(QString::number(start)));
}

void TestAudioBufferOutput::followsARestartAtTheEnd()
{
    if (!TestMedia::exists(TestMedia::Clip2s))
        QSKIP("test media missing");
    Deck deck;
    QSignalSpy buffers(&deck.output, &AudioBufferOutput::audioBufferReceived);
    deck.play(TestMedia::Clip2s);
    QTRY_VERIFY_WITH_TIMEOUT(deck.player.mediaStatus() == QMediaPlayer::EndOfMedia, 20000);
    QVERIFY(!buffers.isEmpty());
    // Emptied so that the first buffer examined below belongs to the second run.
    buffers.clear();
    // The way a looping deck starts again: the same source set anew.
    const QUrl source = deck.player.source();
    // Going through an empty URL makes the next call a real change of source instead of a repeat
    // of the same one.
    deck.player.setSource(QUrl());
    deck.player.setSource(source);
    deck.player.play();
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 3, 20000);
    // In a clip of about 2 s, a first buffer under 1 s shows a start from the front; a leftover of
    // the first run's end would lie near 2000000.
    QVERIFY(buffers.first().at(0).value<QAudioBuffer>().startTime() < 1000000);
}

// Four outcomes end the wait: playback got past 2 s, reached the end, found the media invalid or
// reported an error. Which one occurs does not matter.
void TestAudioBufferOutput::brokenAudioDoesNotCrash()
{
    if (!TestMedia::exists(TestMedia::BrokenAudio))
        QSKIP("test media missing");
    Deck deck;
    deck.play(TestMedia::BrokenAudio);
    // The player may stall on the garbage; the audio side only has to survive it.
    QTRY_VERIFY_WITH_TIMEOUT(deck.player.position() > 2000
                                 || deck.player.mediaStatus() == QMediaPlayer::EndOfMedia
                                 || deck.player.mediaStatus() == QMediaPlayer::InvalidMedia
                                 || deck.player.error() != QMediaPlayer::NoError,
                             30000);
    // Switching away from it afterwards still works.
    deck.player.setSource(QUrl::fromLocalFile(TestMedia::path(TestMedia::Tone2s)));
    // Created after the switch, so what the broken clip emitted earlier is not counted as success.
    QSignalSpy buffers(&deck.output, &AudioBufferOutput::audioBufferReceived);
    deck.player.play();
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 3, 20000);
}

OTVP_TEST_MAIN(TestAudioBufferOutput)
#include "tst_audiobufferoutput.moc"
