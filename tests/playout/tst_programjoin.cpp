#include "gpu/renderwindow.h"
#include "playout/programrenderer.h"
#include "playout/mediatransporter.h"
#include "playout/programthread.h"
#include "support/solidframe.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// A small solid frame at media time p_timeUs, as a media thread hands it over.
DecodedFrame frameAt(qint64 p_timeUs, quint8 p_blue)
{
    return solidFrame(0, 0, p_blue, QSize(64, 36), p_timeUs);
}

// What each present showed: deck on air and media time, and in a mix "+" the
// waiting deck's media time; taken on the program thread.
struct PresentLog
{
    explicit PresentLog(ProgramRenderer *p_renderer)
    {
        QObject::connect(
            p_renderer, &ProgramRenderer::outputPresented, p_renderer,
            [this](int p_deck, quint64, qint64 p_timeUs, quint64 p_waitingLoad, qint64 p_waitingUs) {
                QMutexLocker lock(&mutex);
                QString present = QStringLiteral("%1@%2").arg(p_deck).arg(p_timeUs);
                if (p_waitingLoad > 0)
                    present += QStringLiteral("+%1").arg(p_waitingUs);
                shown << present;
            },
            Qt::DirectConnection);
    }
    QStringList taken()
    {
        QMutexLocker lock(&mutex);
        return shown;
    }
    QMutex mutex;
    QStringList shown;
};

} // namespace

// At a join the program shows the coming deck's waiting first frame before
// any newer frame of it, so the first frame of an entry is never lost.
class TestProgramJoin : public QObject
{
    Q_OBJECT

private slots:
    void waitingFirstFrameGoesOnAirFirst_data()
    {
        QTest::addColumn<bool>("mix");
        QTest::addColumn<int>("newerFrames");
        QTest::newRow("cut, one newer frame waiting") << false << 1;
        QTest::newRow("cut, three newer frames, the last waiting") << false << 3;
        QTest::newRow("mix, one newer frame waiting") << true << 1;
    }

    void waitingFirstFrameGoesOnAirFirst()
    {
        QFETCH(bool, mix);
        QFETCH(int, newerFrames);
        TestEnvironment env;
        QVERIFY(env.isValid());
        gpu::RenderWindow window;
        window.resize(160, 90);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ProgramThread program({}, {});
        QVERIFY(program.device());
        const auto deckA = program.transporter(0)->decodedFrameInlet();
        const auto deckB = program.transporter(1)->decodedFrameInlet();
        program.setOutputSurface(&window);
        PresentLog log(program.renderer());
        // Goes first: the program stops presenting, and so reporting into the
        // log, before the log is destroyed.
        struct Detach
        {
            ProgramThread &program;
            ~Detach() { program.setOutputSurface(nullptr); }
        } detach{program};
        const ProgramRenderer::Counters &counters = program.renderer()->counters();
        program.loadDeck(0);
        program.loadDeck(1);
        program.runOnProgramThread([] {});

        handOverFromAnotherThread(deckA, frameAt(3980000, 40));
        QTRY_VERIFY_WITH_TIMEOUT(log.taken().contains(QStringLiteral("0@3980000")), 10000);
        // The next entry's first frame waits on deck B, taken but not drawn.
        const quint64 taken = counters.deckFrames;
        handOverFromAnotherThread(deckB, frameAt(0, 200));
        QTRY_VERIFY_WITH_TIMEOUT(counters.deckFrames > taken, 10000);
        // The join, and the start of playback sending newer frames at once:
        // together, so that no refresh comes between them.
        ProgramRenderer *renderer = program.renderer();
        QElapsedTimer mixClock;
        program.runOnProgramThread([&] {
            if (mix) {
                mixClock.start();
                renderer->startTransition(mixClock, 60000);
            } else {
                renderer->setOnAir(1);
            }
            for (int i = 1; i <= newerFrames; ++i)
                handOverFromAnotherThread(deckB, frameAt(20000 * i, 200));
        });
        const QString first = mix ? QStringLiteral("0@3980000+0") : QStringLiteral("1@0");
        const QString newest = mix ? QStringLiteral("0@3980000+%1").arg(20000 * newerFrames)
                                   : QStringLiteral("1@%1").arg(20000 * newerFrames);
        QTRY_VERIFY_WITH_TIMEOUT(log.taken().contains(newest), 10000);

        QStringList shown = log.taken();
        shown.removeDuplicates(); // a mix presents at every refresh
        const qsizetype join = shown.indexOf(QStringLiteral("0@3980000"));
        QCOMPARE(shown.mid(join), (QStringList{QStringLiteral("0@3980000"), first, newest}));
    }
};

OTVP_TEST_MAIN(TestProgramJoin)
#include "tst_programjoin.moc"
