#include "playout/waitingframes.h"
#include "support/testmain.h"

#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// A 2 x 2 picture the deck hands over at p_timeUs of its file.
DecodedFrame frameAt(qint64 p_timeUs)
{
    AVFrame *picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 2;
    picture->height = 2;
    av_frame_get_buffer(picture, 0);
    const double time = double(p_timeUs) / 1e6;
    DecodedFrame frame(picture, time, time, 0.02, 0);
    av_frame_free(&picture);
    return frame;
}

} // namespace

// The frames between a deck's hand-over and the program's refreshes, on a
// made-up timeline: "h3@17" hands frame 3 over at 17 ms, "r@20" is a refresh.
class TestWaitingFrames : public QObject
{
    Q_OBJECT

private slots:
    void refreshesShowTheRightFrames_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<double>("periodMs");
        QTest::addColumn<QString>("shown"); // per refresh: the frame, or - for none
        QTest::addColumn<int>("replaced");
        QTest::newRow("in the middle of each period") << "h0@10 r@20 h1@30 r@40 h2@50 r@60" << 20.0 << "0 1 2" << 0;
        QTest::newRow("nothing waits") << "r@20 h0@30 r@40 r@60" << 20.0 << "- 0 -" << 0;
        // The frames fall just before or just after the refreshes: the one that
        // just came waits a refresh instead of replacing the late one unseen.
        QTest::newRow("around the refreshes")
            << "r@20 h0@21 h1@39 r@40 r@60 h2@61 h3@79 r@80 r@100" << 20.0 << "- 0 1 2 3" << 0;
        QTest::newRow("a burst: the newest wins") << "h0@1 h1@2 h2@3 r@20" << 20.0 << "2" << 2;
        QTest::newRow("a frame held back gives way once it is stale")
            << "h0@3 h1@17 r@20 h2@30 r@40" << 20.0 << "0 2" << 1;
        QTest::newRow("without a period the newest wins") << "h0@3 h1@17 r@20 h2@30 r@40" << 0.0 << "1 2" << 1;
        QTest::newRow("at 60 Hz") << "h0@5 h1@16 r@16.67 h2@33 r@33.33 r@50" << 16.667 << "0 1 2" << 0;
    }

    void refreshesShowTheRightFrames()
    {
        QFETCH(QString, events);
        QFETCH(double, periodMs);
        QFETCH(QString, shown);
        QFETCH(int, replaced);
        WaitingFrames waiting;
        QStringList seen;
        int given = 0;
        for (const QString &event : events.split(u' ')) {
            const QStringList parts = event.mid(1).split(u'@');
            const qint64 atNs = qint64(parts.at(1).toDouble() * 1e6);
            if (event.startsWith(u'h')) {
                given += waiting.push(frameAt(parts.at(0).toInt() * 20000), atNs) ? 1 : 0;
                continue;
            }
            const DecodedFrame frame = waiting.take(atNs, qint64(periodMs * 1e6), &given);
            seen << (frame.isValid() ? QString::number(qRound(frame.time() * 50)) : QStringLiteral("-"));
        }
        QCOMPARE(seen.join(u' '), shown);
        QCOMPARE(given, replaced);
    }

    // A receiver that takes frames as they come gets the newest only.
    void takeNewestLeavesNothing()
    {
        WaitingFrames waiting;
        int replaced = 0;
        QVERIFY(!waiting.push(frameAt(0), 0));
        QVERIFY(!waiting.push(frameAt(20000), 1));
        QVERIFY(waiting.push(frameAt(40000), 2));
        QCOMPARE(waiting.takeNewest(&replaced).time(), 0.04);
        QCOMPARE(replaced, 1);
        QVERIFY(waiting.isEmpty());
        QVERIFY(!waiting.takeNewest(&replaced).isValid());
    }
};

OTVP_TEST_MAIN(TestWaitingFrames)
#include "tst_waitingframes.moc"
