// The program player on a bare machine: no GPU (offscreen platform) and no
// sound server. Positions, levels and ends still work; frames are dropped.
#include "media/mediaengine.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QtTest>

class TestCrossfaderNoGpu : public QObject
{
    Q_OBJECT

private slots:
    void playsWithoutFrames();
    void pictureCannotLoad();

private:
    TestEnvironment m_environment;
};

void TestCrossfaderNoGpu::playsWithoutFrames()
{
    if (!TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
    Crossfader crossfader;
    QVERIFY(!crossfader.gpuDevice());
    if (QMediaDevices::audioOutputs().isEmpty())
        QVERIFY(!crossfader.playerHost(Crossfader::DeckA)->engineDeck()->engine()->hasAudioDevice());
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    QSignalSpy positions(&crossfader, &Crossfader::playbackPositionChanged);
    QSignalSpy levels(&crossfader, &Crossfader::audioLevelChanged);
    QSignalSpy finished(&crossfader, &Crossfader::playbackDeckAFinished);
    crossfader.loadDeckA(TestMedia::path(TestMedia::Clip2s), 0);
    crossfader.play();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QVERIFY(!positions.isEmpty());
    QVERIFY(!levels.isEmpty());
    QCOMPARE(frames.count(), 0);
}

void TestCrossfaderNoGpu::pictureCannotLoad()
{
    Crossfader crossfader;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("MEDIATRANSPORTER: D3D device/context unavailable"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("PGM Deck A image loading failed:.*still\\.jpg"));
    crossfader.loadDeckA(TestMedia::path(TestMedia::StillJpeg), 1000);
    QVERIFY(!crossfader.deckHoldsImage(Crossfader::DeckA));
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckA)->source().isEmpty());
}

int main(int argc, char *argv[])
{
    // Without a display the offscreen platform cannot reach GLX either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // No audio device either: the decks must not attach an audio output.
    qputenv("PULSE_SERVER", "unix:/nonexistent/otvp-no-sound");
    QApplication app(argc, argv);
    TestCrossfaderNoGpu test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crossfadernogpu.moc"
