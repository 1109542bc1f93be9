/*
 * Drives a Crossfader from outside, through its public calls, and judges it by its signals, its
 * deck state and the pixels of the frames it sends out. The static helpers and the meter are
 * called directly with made-up values, while the playback functions load real clips or pictures on
 * deck A or B, call play and let the event loop run until the expected signals arrive. Functions
 * about playlists first hand over a filled UniversalComponents, because they wait for the playlist
 * signals. Each test function builds its own Crossfader, so no deck state passes from one to the
 * next.
 */
#include "gpu/devicecontext.h"
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "cartwall/universalcomponents.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QAudioBuffer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cmath>

// QtTest keeps row values by metatype, and the metering rows have a QList<float> column.
Q_DECLARE_METATYPE(QList<float>)

namespace {

// Samples are interleaved: with two channels, four values make two frames, the even positions left
// and the odd ones right. An empty list gives a valid format with no frames.
QAudioBuffer floatBuffer(const QList<float> &p_samples, int p_channels)
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(p_channels);
    format.setSampleFormat(QAudioFormat::Float);
    // This constructor copies the bytes, so the buffer stays good after the row's list is gone.
    // The size is in bytes: four floats make 16.
    const QByteArray data(reinterpret_cast<const char *>(p_samples.constData()),
                          p_samples.size() * qsizetype(sizeof(float)));
    return QAudioBuffer(data, format);
}

// The crossfader is given the address of these components, so callers declare them before the
// crossfader; locals are destroyed in reverse order and the components then outlive it.
void makePlaylist(UniversalComponents *p_components)
{
    p_components->label = Playlist;
    p_components->scenario = PlaylistDecks;
    p_components->routing = DeckAB;
}

} // namespace

class TestCrossfader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The engines' readers end before the next function, so none logs while QtTest moves on.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 10000); }
    void imageTransitionDelay_data();
    void imageTransitionDelay();
    void imageFiles_data();
    void imageFiles();
    void negativeCrossfadeStoresZero();
    void metering_data();
    void metering();
    void integerBuffersGiveNoSignal();
    void endOfMediaFinishesDeckA();
    void loopRestarts();
    void stopKeepsSources();
    void contentThatCannotPlayIsReported_data();
    void contentThatCannotPlayIsReported();
    void playbackErrorsNameTheFile_data();
    void playbackErrorsNameTheFile();
    void crossfadeCompletesInOrder();
    void levelsFollowARealTone();
    void framesLeaveThroughTheMix();
    void crossfadeNeverShowsAnEarlierEntry();
    void picturePlaylistCutsAndEnds();

private:
    // Functions that need pictures or pixels skip when this is false. crossfadeCompletesInOrder
    // only drops its frame check, since order and progress can be tested without a device.
    bool hasGpu(Crossfader &p_crossfader) const { return p_crossfader.gpuDevice() != nullptr; }

    // Shared by the whole run. The picture that cannot be decoded is written into its application
    // data folder.
    TestEnvironment m_environment;
};

void TestCrossfader::initTestCase()
{
    // A failure here keeps QtTest from running any of the test functions, so none works in a
    // half-made environment.
    QVERIFY(m_environment.isValid());
    UniversalComponents::registerMetaTypes();
}

// The rows fit one rule: a picture's time loses one crossfade if another entry waits and one more
// if it came in by a crossfade. With both, 10000 - 2000 - 2000 gives 6000.
void TestCrossfader::imageTransitionDelay_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("crossfade");
    QTest::addColumn<bool>("hasNextMedia");
    QTest::addColumn<bool>("afterCrossfade");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("next waiting") << qint64(10000) << 2000 << true << false << qint64(8000);
    QTest::newRow("next waiting, after a crossfade") << qint64(10000) << 2000 << true << true << qint64(6000);
    QTest::newRow("nothing next") << qint64(10000) << 2000 << false << false << qint64(10000);
    QTest::newRow("nothing next, after a crossfade") << qint64(10000) << 2000 << false << true << qint64(8000);
    // 1000 - 2000 would be -1000; the delay stops at 0, so the transition is due at once.
    QTest::newRow("shorter than the crossfade") << qint64(1000) << 2000 << true << false << qint64(0);
    // Both reasons to subtract apply here, so an unclamped -500 would lengthen the delay to 11000
    // instead of leaving it at 10000.
    QTest::newRow("negative crossfade counts as none") << qint64(10000) << -500 << true << true << qint64(10000);
    // The duration is 64 bits wide but the result must fit an int of milliseconds, so it has to
    // saturate at INT_MAX rather than wrap.
    QTest::newRow("clamped to the timer range") << qint64(LLONG_MAX / 2) << 0 << false << false << qint64(INT_MAX);
}

void TestCrossfader::imageTransitionDelay()
{
    QFETCH(qint64, duration);
    QFETCH(int, crossfade);
    QFETCH(bool, hasNextMedia);
    QFETCH(bool, afterCrossfade);
    QFETCH(qint64, delay);
    QCOMPARE(Crossfader::imageTransitionDelay(duration, crossfade, hasNextMedia, afterCrossfade), delay);
}

// The decision rests on the suffix alone, in either case of letters; none of these paths needs to
// exist. A gif counts as no image although it holds pictures.
void TestCrossfader::imageFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("image");
    QTest::newRow("jpg in capitals") << "/x/PHOTO.JPG" << true;
    QTest::newRow("webp") << "/x/a.webp" << true;
    QTest::newRow("tiff") << "/x/a.tiff" << true;
    QTest::newRow("gif goes to the player") << "/x/anim.gif" << false;
    QTest::newRow("GIF goes to the player") << "/x/anim.GIF" << false;
    QTest::newRow("mp4") << "/x/clip.mp4" << false;
    // The file is named like a suffix but has no dot, which catches a check that only compares the
    // end of the path.
    QTest::newRow("no suffix") << "/x/jpg" << false;
}

void TestCrossfader::imageFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, image);
    QCOMPARE(Crossfader::isImageFile(path), image);
}

void TestCrossfader::negativeCrossfadeStoresZero()
{
    Crossfader crossfader;
    crossfader.setCrossfadeDuration(-500);
    QCOMPARE(crossfader.crossfadeDuration(), 0);
    // A normal value after the negative one shows that the clamp applies to that call only and
    // does not stick.
    crossfader.setCrossfadeDuration(1500);
    QCOMPARE(crossfader.crossfadeDuration(), 1500);
}

void TestCrossfader::metering_data()
{
    QTest::addColumn<QList<float>>("samples");
    QTest::addColumn<int>("channels");
    QTest::addColumn<float>("leftDb");
    QTest::addColumn<float>("rightDb");
    QTest::addColumn<bool>("leftClip");
    QTest::addColumn<bool>("rightClip");
    // 20 * log10(0.5) is about -6.02 dB.
    const float half = float(20.0 * std::log10(0.5));
    QTest::newRow("mono half scale feeds both sides")
        << QList<float>{0.5f, -0.5f, 0.5f, -0.5f} << 1 << half << half << false << false;
    // The logarithm of zero is minus infinity, so silence is reported as the floor of -100 dB.
    QTest::newRow("silence") << QList<float>{0.0f, 0.0f, 0.0f, 0.0f} << 2 << -100.0f << -100.0f << false << false;
    // Left holds 1.0 and 0.0. The expected 0 dB is the largest sample's level; an RMS value would
    // be about -3 dB. Clipping starts at 1.0 itself, not above it.
    QTest::newRow("exactly full scale clips") << QList<float>{1.0f, 0.0f, 0.0f, 0.0f} << 2 << 0.0f << -100.0f << true
                                              << false;
    QTest::newRow("negative full scale clips") << QList<float>{0.0f, -1.0f} << 2 << -100.0f << 0.0f << false << true;
    // Two frames of three channels: left 0.5 and -0.5, right 0 and 0, third 1.0 twice. If the
    // third channel leaked into a side, that side would read 0 dB and clip.
    QTest::newRow("third channel ignored")
        << QList<float>{0.5f, 0.0f, 1.0f, -0.5f, 0.0f, 1.0f} << 3 << half << -100.0f << false << false;
}

void TestCrossfader::metering()
{
    QFETCH(QList<float>, samples);
    QFETCH(int, channels);
    QFETCH(float, leftDb);
    QFETCH(float, rightDb);
    QFETCH(bool, leftClip);
    QFETCH(bool, rightClip);

    Crossfader crossfader;
    QSignalSpy levels(&crossfader, &Crossfader::audioLevelChanged);
    QSignalSpy peaks(&crossfader, &Crossfader::audioPeakChanged);
    QSignalSpy clips(&crossfader, &Crossfader::audioClipChanged);
    // The counts are read right after the call with no event loop in between, so the three signals
    // must be emitted inside it, once per buffer.
    crossfader.processAudioBuffer(floatBuffer(samples, channels));
    QCOMPARE(levels.count(), 1);
    QCOMPARE(peaks.count(), 1);
    QCOMPARE(clips.count(), 1);
    QVERIFY(std::fabs(levels.at(0).at(0).toFloat() - leftDb) < 0.01f);
    QVERIFY(std::fabs(levels.at(0).at(1).toFloat() - rightDb) < 0.01f);
    // On a new crossfader the first buffer sets the peaks, so they must equal the levels; no
    // earlier, higher peak can be held.
    QCOMPARE(peaks.at(0), levels.at(0));
    QCOMPARE(clips.at(0).at(0).toBool(), leftClip);
    QCOMPARE(clips.at(0).at(1).toBool(), rightClip);
}

void TestCrossfader::integerBuffersGiveNoSignal()
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    // Read as Int16 each sample is 0x4040, or 16448, about half of full scale. The buffer is loud,
    // so missing signals come from its format and not from silence.
    const QByteArray data(64, char(0x40));
    Crossfader crossfader;
    QSignalSpy levels(&crossfader, &Crossfader::audioLevelChanged);
    QSignalSpy clips(&crossfader, &Crossfader::audioClipChanged);
    crossfader.processAudioBuffer(QAudioBuffer(data, format));
    // The format is accepted here but there are no samples. That differs from the silence row,
    // which has samples and does report -100 dB.
    crossfader.processAudioBuffer(floatBuffer({}, 2));
    QCOMPARE(levels.count(), 0);
    QCOMPARE(clips.count(), 0);
}

void TestCrossfader::endOfMediaFinishesDeckA()
{
    if (!TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
    Crossfader crossfader;
    QSignalSpy started(&crossfader, &Crossfader::playbackStarted);
    QSignalSpy stopped(&crossfader, &Crossfader::playbackStopped);
    QSignalSpy finished(&crossfader, &Crossfader::playbackDeckAFinished);
    QSignalSpy positions(&crossfader, &Crossfader::playbackPositionChanged);
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.play();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(started.count(), 1);
    // Waiting separately for the stop leaves its order against the finish open; only the arrival
    // of both matters here.
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 5000);
    QVERIFY(!positions.isEmpty());
    // Integer division accepts 2000 to 2099 ms; 1999 would give 19 and fail.
    QCOMPARE(positions.last().at(1).toLongLong() / 100, 20); // duration about 2000 ms
    QVERIFY(!crossfader.isPlaying());
}

void TestCrossfader::loopRestarts()
{
    if (!TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
    Crossfader crossfader;
    // Set before the load, so the deck loops from its first pass.
    crossfader.setLoop(true);
    QSignalSpy finished(&crossfader, &Crossfader::playbackDeckAFinished);
    QSignalSpy positions(&crossfader, &Crossfader::playbackPositionChanged);
    QSignalSpy status(crossfader.playerHost(Crossfader::DeckA), &DeckPlayerHost::mediaStatusChanged);
    QSignalSpy passes(crossfader.playerHost(Crossfader::DeckA), &DeckPlayerHost::looped);
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 1, 30000);
    // Reports of the first pass are thrown away, so the positions examined below come from after
    // the restart.
    positions.clear();
    // A second loop can only come from a pass that really played.
    QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 2, 30000);
    QCOMPARE(finished.count(), 0);
    // The deck goes on by itself: it never ends to be restarted.
    QVERIFY(std::none_of(status.cbegin(), status.cend(), [](const QList<QVariant> &p_arguments) {
        return p_arguments.at(0).value<QMediaPlayer::MediaStatus>() == QMediaPlayer::EndOfMedia;
    }));
    // The clip lasts about 2000 ms. The window leaves out a bare report of 0 and late reports from
    // the end of the previous pass, so a hit means the middle was played again.
    const bool playedFromStart = std::any_of(positions.cbegin(), positions.cend(), [](const QList<QVariant> &p) {
        return p.at(0).toLongLong() > 300 && p.at(0).toLongLong() < 1500;
    });
    QVERIFY(playedFromStart);
    crossfader.stop();
}

// Stop and clean differ: after stop both decks keep their files and play works again without a
// load, while clean empties both.
void TestCrossfader::stopKeepsSources()
{
    if (!TestMedia::exists(TestMedia::Clip6s))
        QFAIL("test media missing");
    Crossfader crossfader;
    const QUrl source = QUrl::fromLocalFile(TestMedia::path(TestMedia::Clip6s));
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip6s), 0);
    crossfader.loadDeckB(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(crossfader.isPlaying(), 20000);
    crossfader.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!crossfader.isPlaying(), 20000);
    QCOMPARE(crossfader.deckPlayer(Crossfader::DeckA)->source(), source);
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckB)->source().isValid());

    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(crossfader.isPlaying(), 20000);
    // Called while playing, and checked without waiting: the sources must be empty and playback
    // over by the time clean returns.
    crossfader.clean();
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckA)->source().isEmpty());
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckB)->source().isEmpty());
    QVERIFY(!crossfader.isPlaying());
}

void TestCrossfader::contentThatCannotPlayIsReported_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    const QDir data(m_environment.appDataPath());
    // Written and closed before any row runs, so the load finds complete bytes that its suffix
    // wrongly presents as a picture.
    QFile broken(data.filePath(QStringLiteral("broken.jpg")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    // The error column is a regular expression: ".*" passes over the folder and the escaped dot
    // matches only a dot.
    QTest::newRow("vanished file") << data.filePath(QStringLiteral("gone.mp4")) << "File does not exist: .*gone\\.mp4";
    QTest::newRow("undecodable picture") << broken.fileName() << "Unable to load image: .*broken\\.jpg";
    QTest::newRow("neither sound nor picture")
        << TestMedia::path("subtitles_only.mkv") << "No audio or video to play: .*subtitles_only\\.mkv";
}

// Fired after another clip was loaded: the operator is told through the
// error report, the deck is emptied and ends, so nothing keeps the program.
void TestCrossfader::contentThatCannotPlayIsReported()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    Crossfader crossfader;
    // A good clip is loaded before the spies exist. The failing load then has something to
    // replace, and the spies count nothing from the good one.
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    QSignalSpy errors(&crossfader, &Crossfader::playbackError);
    QSignalSpy ended(&crossfader, &Crossfader::playbackDeckAFinished);
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    crossfader.loadDeckA(path, 5000);
    crossfader.play();
    // The wait accepts a report made during the load as well as one that comes later from the
    // decoder.
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 20000);
    QVERIFY2(QRegularExpression(error).match(errors.at(0).at(0).toString()).hasMatch(),
             qPrintable(errors.at(0).at(0).toString()));
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckA)->source().isEmpty());
    QVERIFY(!crossfader.deckHoldsImage(Crossfader::DeckA));
    QVERIFY(!crossfader.isPlaying());
    // The first report ended the wait above, so a second one for the same failure would only show
    // after some more time in the event loop.
    QTest::qWait(300);
    QStringList texts;
    for (const QList<QVariant> &each : std::as_const(errors))
        texts << each.at(0).toString();
    QVERIFY2(errors.count() == 1, qPrintable(texts.join(QStringLiteral(" | "))));
    // Not even a picture of the replaced clip may go out after the failed load.
    QCOMPARE(frames.count(), 0);
}

void TestCrossfader::playbackErrorsNameTheFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("empty file") << QString::fromLatin1(TestMedia::Empty);
    QTest::newRow("text named as a clip") << QStringLiteral("notes_as_clip.mp4");
}

// Whatever the decoder says, the operator reads which file it was about.
void TestCrossfader::playbackErrorsNameTheFile()
{
    QFETCH(QString, fileName);
    // Declared before the crossfader, so the player is gone before the folder and its file are
    // deleted.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    // The row's name chooses how the file is made: the empty one is copied from the test media,
    // the other gets plain text under a clip's suffix.
    if (fileName == QLatin1String(TestMedia::Empty)) {
        OTVP_REQUIRE_MEDIA(TestMedia::Empty);
        QVERIFY(QFile::copy(TestMedia::path(TestMedia::Empty), path));
    } else {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("these are notes, not a clip\n");
    }
    Crossfader crossfader;
    QSignalSpy errors(&crossfader, &Crossfader::playbackError);
    crossfader.loadDeckA(path, 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 20000);
    // Several reports are allowed here, unlike in the test before, but each must contain the full
    // path.
    for (const QList<QVariant> &each : std::as_const(errors))
        QVERIFY2(each.at(0).toString().contains(path), qPrintable(each.at(0).toString()));
    crossfader.stop();
}

void TestCrossfader::crossfadeCompletesInOrder()
{
    if (!TestMedia::exists(TestMedia::Clip3s) || !TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
    UniversalComponents components;
    makePlaylist(&components);
    Crossfader crossfader;
    crossfader.setUniversalComponents(&components);
    crossfader.setCrossfadeDuration(1000);
    QStringList order;
    // Both signals write to one list, because two separate spies would give counts but not which
    // came first.
    connect(&crossfader, &Crossfader::playlistDeckAFinished, this, [&order] { order << "deckA"; });
    connect(&crossfader, &Crossfader::playlistTransitionFinished, this, [&order] { order << "transition"; });
    QSignalSpy progress(&crossfader, &Crossfader::crossfadeProgressChanged);
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);

    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip3s), 0);
    crossfader.loadDeckB(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.play();
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 30000);
    QCOMPARE(order, (QStringList{"deckA", "transition"}));
    QVERIFY(!crossfader.currentDeckIsA());
    // By the time the transition is reported the outgoing deck must be empty, free for the next
    // entry, while deck B plays on.
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckA)->source().isEmpty());
    QCOMPARE(crossfader.deckPlayer(Crossfader::DeckB)->playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(progress.count() > 5);
    // The last signal says 1.0 but the stored progress is back at 0. Code can therefore take
    // mixProgress() above 0 as a running fade, as the blue to green test does.
    QCOMPARE(progress.last().at(0).toFloat(), 1.0f);
    QCOMPARE(crossfader.mixProgress(), 0.0f);
    if (hasGpu(crossfader))
        QVERIFY(!frames.isEmpty());
    crossfader.stop();
}

void TestCrossfader::levelsFollowARealTone()
{
    if (!TestMedia::exists(TestMedia::Tone2s))
        QFAIL("test media missing");
    Crossfader crossfader;
    QSignalSpy levels(&crossfader, &Crossfader::audioLevelChanged);
    QSignalSpy finished(&crossfader, &Crossfader::playbackDeckAFinished);
    crossfader.loadDeckA(TestMedia::path(TestMedia::Tone2s), 0);
    crossfader.play();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    // This also protects the slice below: 21 readings leave indexes 5 to 15, that is 22 values
    // from both channels, so the list is never empty.
    QVERIFY(levels.count() > 20);
    // Leave out the encoder's ramps at both ends.
    QList<float> readings;
    for (int i = 5; i < levels.count() - 5; ++i)
        readings << levels.at(i).at(0).toFloat() << levels.at(i).at(1).toFloat();
    // After sorting, the middle value gives the usual level and the last one the highest. The tone
    // must sit near half scale, -6.02 dB, and no reading may rise more than 0.5 dB above it.
    std::sort(readings.begin(), readings.end());
    const float median = readings.at(readings.size() / 2);
    QVERIFY2(std::fabs(median - -6.02f) < 0.5f, qPrintable(QString::number(median)));
    QVERIFY2(std::fabs(readings.last() - -6.02f) < 0.5f, qPrintable(QString::number(readings.last())));
}

void TestCrossfader::framesLeaveThroughTheMix()
{
    if (!TestMedia::exists(TestMedia::SolidRed1s))
        QFAIL("test media missing");
    Crossfader crossfader;
    if (!hasGpu(crossfader))
        QSKIP("no GPU device");
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    crossfader.loadDeckA(TestMedia::path(TestMedia::SolidRed1s), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 20000);
    const GpuVideoFrame frame = frames.last().at(0).value<GpuVideoFrame>();
    QVERIFY(frame.isValid());
    QCOMPARE(frame.size, QSize(320, 180));
    QByteArray pixels;
    QVERIFY(crossfader.gpuContext()->readTexture(frame.texture, &pixels) == gpu::Result::Ok);
    // Four bytes per pixel in rows without padding: (90 * 320 + 160) * 4 is 115840, the red byte
    // of the centre pixel.
    const int centre = (90 * 320 + 160) * 4;
    // Plain char may be signed, where 255 reads as -1, hence the casts. The margins allow for
    // colour loss in encoding and conversion.
    QVERIFY2(quint8(pixels[centre]) > 230 && quint8(pixels[centre + 1]) < 25 && quint8(pixels[centre + 2]) < 25,
             qPrintable(QStringLiteral("%1 %2 %3").arg(quint8(pixels[centre])).arg(quint8(pixels[centre + 1]))
                            .arg(quint8(pixels[centre + 2]))));
    crossfader.stop();
}

// Deck A plays red and is later reused for green while blue plays on deck B. If the deck kept its
// old picture, red would show in the blue to green fade until green's first picture arrived.
void TestCrossfader::crossfadeNeverShowsAnEarlierEntry()
{
    for (const char *name : {"solid_red_3s.mp4", "solid_blue_3s.mp4", "solid_green_late_3s.mkv"})
        if (!TestMedia::exists(name))
            QFAIL("test media missing");
    UniversalComponents components;
    makePlaylist(&components);
    Crossfader crossfader;
    if (!hasGpu(crossfader))
        QSKIP("no GPU device");
    crossfader.setUniversalComponents(&components);
    crossfader.setCrossfadeDuration(1000);
    // Tells the phases apart: 0 until red to blue is done, 1 until blue to green is done, then 2.
    int transitions = 0;
    // Green's picture starts 0.6 s late: the blue -> green fade runs without it for a while.
    connect(&crossfader, &Crossfader::playlistTransitionFinished, this, [&] {
        // Green goes in only after the first transition, when deck A is free. A load after the
        // second one would replace the green that is then playing.
        if (++transitions == 1)
            crossfader.loadDeckA(TestMedia::path("solid_green_late_3s.mkv"), 0);
    });
    int fadeFrames = 0, maxRed = 0, lastGreen = 0;
    int lastRgb[3] = {0, 0, 0};
    connect(&crossfader, &Crossfader::gpuVideoFrameReady, this, [&](const GpuVideoFrame &p_frame) {
        QByteArray pixels;
        // A failed readback is skipped, not counted as black; the minimum of fade frames checked
        // below makes sure enough were measured.
        if (crossfader.gpuContext()->readTexture(p_frame.texture, &pixels).failed())
            return;
        const int centre = (p_frame.size.height() / 2 * p_frame.size.width() + p_frame.size.width() / 2) * 4;
        // Both conditions are needed: the count leaves out the red to blue fade, where red is
        // right, and the progress leaves out blue playing alone.
        if (transitions == 1 && crossfader.mixProgress() > 0.0f) {
            ++fadeFrames;
            maxRed = std::max(maxRed, int(quint8(pixels[centre])));
        }
        for (int c = 0; c < 3; ++c)
            lastRgb[c] = quint8(pixels[centre + c]);
        lastGreen = lastRgb[1];
    });

    crossfader.loadDeckA(TestMedia::path("solid_red_3s.mp4"), 0);
    crossfader.loadDeckB(TestMedia::path("solid_blue_3s.mp4"), 0);
    crossfader.play();
    QTRY_VERIFY_WITH_TIMEOUT(transitions == 2, 30000);
    // Without this, a fade in which no frame was measured would pass the red check with maxRed
    // still 0.
    QVERIFY(fadeFrames > 5);
    QVERIFY2(maxRed <= 8, qPrintable(QStringLiteral("red %1 in the blue -> green fade").arg(maxRed)));
    // The second transition may be reported before a fully green frame has been read, so the wait
    // lets further frames update lastGreen.
    QTRY_VERIFY2_WITH_TIMEOUT(lastGreen > 240, qPrintable(QStringLiteral("last centre %1 %2 %3").arg(lastRgb[0]).arg(lastRgb[1]).arg(lastRgb[2])), 5000);
    crossfader.stop();
}

void TestCrossfader::picturePlaylistCutsAndEnds()
{
    if (!TestMedia::exists(TestMedia::StillJpeg) || !TestMedia::exists(TestMedia::StillPng))
        QFAIL("test media missing");
    UniversalComponents components;
    makePlaylist(&components);
    Crossfader crossfader;
    if (!hasGpu(crossfader))
        QSKIP("no GPU device: pictures cannot be loaded");
    crossfader.setUniversalComponents(&components);
    // With no crossfade the change is a cut, yet the playlist signals must still come in their
    // usual order.
    crossfader.setCrossfadeDuration(0);
    QStringList order;
    connect(&crossfader, &Crossfader::playlistDeckAFinished, this, [&order] { order << "playlistA"; });
    connect(&crossfader, &Crossfader::playlistTransitionFinished, this, [&order] { order << "transition"; });
    connect(&crossfader, &Crossfader::playbackDeckBFinished, this, [&order] { order << "endB"; });

    // For a picture the second argument is its time on air in milliseconds. With no crossfade to
    // subtract, deck A's picture stays for the full 300.
    crossfader.loadDeckA(TestMedia::path(TestMedia::StillJpeg), 300);
    crossfader.loadDeckB(TestMedia::path(TestMedia::StillPng), 300);
    // A picture is in place when the load returns, so this is checked without a wait, as is
    // isPlaying after play.
    QVERIFY(crossfader.deckHoldsImage(Crossfader::DeckA));
    crossfader.play();
    QVERIFY(crossfader.isPlaying());
    // The third event is deck B's own end: nothing was loaded to follow it, so no second
    // transition comes.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 20000);
    QCOMPARE(order, (QStringList{"playlistA", "transition", "endB"}));
    QVERIFY(!crossfader.currentDeckIsA());
    QVERIFY(!crossfader.deckHoldsImage(Crossfader::DeckA));
    QVERIFY(!crossfader.isPlaying());
}

// The class with Q_OBJECT is declared in a .cpp, so its generated meta-object code has to be
// included at the end, after the class is known.
OTVP_TEST_MAIN(TestCrossfader)
#include "tst_crossfader.moc"
