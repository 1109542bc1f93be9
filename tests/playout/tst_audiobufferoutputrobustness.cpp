/*
 * Puts AudioBufferOutput under stress while a QMediaPlayer drives it: bursts of source changes and
 * seeks, and destruction of either side during playback. The first two tests end by demanding that
 * buffers still arrive. The other two mainly have to run through without a crash or hang, with
 * player and output taking turns at being destroyed first.
 */
#include "playout/audiobufferoutput.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QVideoSink>
#include <QtTest>

#include <memory>

// Sources that change faster than the decoder opens them, seeks in a row and
// destruction while decoding: the worker thread must follow and end cleanly.
class TestAudioBufferOutputRobustness : public QObject
{
    Q_OBJECT

    static QUrl media(const char *p_name) { return QUrl::fromLocalFile(TestMedia::path(QString::fromLatin1(p_name))); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_environment.isValid());
        for (const char *name : {TestMedia::Tone2s, TestMedia::Clip10s, TestMedia::BrokenAudio, TestMedia::Text,
                                 TestMedia::Empty, TestMedia::NoAudio2s})
            if (!TestMedia::exists(name))
                return;
    }

    void rapidSourceChangesEndOnTheLast()
    {
        QMediaPlayer player;
        QVideoSink sink;
        player.setVideoSink(&sink);
        AudioBufferOutput output;
        output.setMediaPlayer(&player);
        // Playable clips, files that hold no usable media and an empty URL take turns, so opening
        // succeeds and fails in quick alternation.
        const QList<QUrl> sources = {media(TestMedia::Clip10s), media(TestMedia::Text), media(TestMedia::BrokenAudio),
                                     media(TestMedia::Empty), media(TestMedia::NoAudio2s), QUrl()};
        // Thirty rounds use each of the six sources five times. The pause falls on rounds 0, 4, 8
        // and so on, which hit only indexes 0, 4 and 2; the text file, the empty file and the
        // empty URL are replaced at once.
        for (int round = 0; round < 30; ++round) {
            player.setSource(sources.at(round % sources.size()));
            player.play();
            if (round % 4 == 0)
                QTest::qWait(15);
        }
        QSignalSpy buffers(&output, &AudioBufferOutput::audioBufferReceived);
        player.setSource(media(TestMedia::Tone2s));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 5, 20000);
        player.stop();
    }

    void seeksInARowStillDeliver()
    {
        QMediaPlayer player;
        QVideoSink sink;
        player.setVideoSink(&sink);
        AudioBufferOutput output;
        output.setMediaPlayer(&player);
        QSignalSpy buffers(&output, &AudioBufferOutput::audioBufferReceived);
        player.setSource(media(TestMedia::Clip10s));
        player.play();
        // Playback must be under way, so that the seeks hit a running decoder and not one still
        // opening the file.
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 100, 20000);
        for (int round = 0; round < 25; ++round) {
            // Gives 0, 3700, 7400, 2100, 5800, 500 and so on: jumps in both directions, below 9 s.
            // The last one is 7800, which leaves about 2 s of the clip to deliver buffers.
            player.setPosition((round * 3700) % 9000);
            QCoreApplication::processEvents();
        }
        buffers.clear();
        QTRY_VERIFY_WITH_TIMEOUT(buffers.count() > 5, 20000);
        player.stop();
    }

    void destroyedWhileDecoding()
    {
        QMediaPlayer player;
        QVideoSink sink;
        player.setVideoSink(&sink);
        // Rounds 1, 4 and 7 wait until playback has moved; in the others the output dies right
        // after play(), possibly while the file is still being opened.
        for (int round = 0; round < 8; ++round) {
            auto output = std::make_unique<AudioBufferOutput>();
            output->setMediaPlayer(&player);
            player.setSource(round % 2 ? media(TestMedia::Clip10s) : media(TestMedia::BrokenAudio));
            player.play();
            if (round % 3 == 1)
                QTRY_VERIFY_WITH_TIMEOUT(player.position() > 100, 20000);
            output.reset();
            // Delivers events that were queued before the output went, which must not reach the
            // dead object.
            QCoreApplication::processEvents();
        }
        player.stop();
    }

    void playerDestroyedFirst()
    {
        // The reverse case: one output outlives four players and is attached to each in turn.
        AudioBufferOutput output;
        for (int round = 0; round < 4; ++round) {
            auto player = std::make_unique<QMediaPlayer>();
            QVideoSink sink;
            player->setVideoSink(&sink);
            output.setMediaPlayer(player.get());
            player->setSource(media(TestMedia::Clip10s));
            player->play();
            QTRY_VERIFY_WITH_TIMEOUT(player->position() > 100, 20000);
            player.reset();
            // The output must forget a destroyed player by itself; nothing here calls
            // setMediaPlayer(nullptr).
            QCOMPARE(output.mediaPlayer(), nullptr);
        }
    }

private:
    TestEnvironment m_environment;
};

OTVP_TEST_MAIN(TestAudioBufferOutputRobustness)
#include "tst_audiobufferoutputrobustness.moc"
