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
// made-up timeline: "h3@17" hands frame 3 over at 17 ms, due as it comes;
// "h3@17d40" hands it over at 17 ms, due at 40 ms; "r@20" is a refresh.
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
        // Handed out ahead: due times that wobble around the refreshes still
        // give one frame each (a frame due up to half a period on is taken).
        QTest::newRow("ahead, due around the refreshes")
            << "h0@10d40.5 h1@30d59.6 r@40 h2@50d80.4 r@60 h3@70d99.7 r@80 h4@90d120.6 r@100 r@120" << 20.0
            << "0 1 2 3 4" << 0;
        QTest::newRow("ahead, half a period off the refreshes, wobbling")
            << "h0@0d29 h1@10d51 h2@30d69 r@20 r@40 h3@50d91 r@60 h4@70d109 r@80 r@100" << 20.0 << "0 1 2 3 4"
            << 0;
        QTest::newRow("ahead, 25 frames a second on 50 Hz") << "h0@0d20 h1@0d60 h2@0d100 r@20 r@40 r@60 r@80 r@100"
                                                            << 20.0 << "0 - 1 - 2" << 0;
        QTest::newRow("a frame more than half a period early waits") << "h0@0d35 r@20 r@40" << 20.0 << "- 0" << 0;
        QTest::newRow("after a stall, the frame due now") << "h0@0d20 h1@0d40 h2@0d60 h3@0d80 r@80 r@100" << 20.0
                                                         << "3 -" << 3;
        QTest::newRow("when only late frames wait, the newest")
            << "h0@0d20 h1@0d40 h2@0d60 r@20 r@80" << 20.0 << "0 2" << 1;
        QTest::newRow("a frame back in time replaces those ahead of it")
            << "h4@0d40 h5@1d60 h1@5 r@20 r@40" << 20.0 << "1 -" << 2;
        QTest::newRow("the same frame again only takes its place") << "h0@1 h0@2 r@20" << 20.0 << "0" << 0;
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
            if (event.startsWith(u'h')) {
                DecodedFrame frame = frameAt(parts.at(0).toInt() * 20000);
                const QStringList arrivalAndDue = parts.at(1).split(u'd');
                if (arrivalAndDue.size() == 2)
                    frame.setDueNs(qint64(arrivalAndDue.at(1).toDouble() * 1e6));
                given += waiting.push(frame, qint64(arrivalAndDue.at(0).toDouble() * 1e6));
                continue;
            }
            const qint64 atNs = qint64(parts.at(1).toDouble() * 1e6);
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
        QCOMPARE(waiting.push(frameAt(0), 0), 0);
        QCOMPARE(waiting.push(frameAt(20000), 1), 0);
        QCOMPARE(waiting.push(frameAt(40000), 2), 1);
        QCOMPARE(waiting.takeNewest(&replaced).time(), 0.04);
        QCOMPARE(replaced, 1);
        QVERIFY(waiting.isEmpty());
        QVERIFY(!waiting.takeNewest(&replaced).isValid());
    }

    // A deck handing out more than the refreshes take loses its oldest.
    void aFullQueueGivesUpItsOldest()
    {
        WaitingFrames waiting;
        int given = 0;
        for (int index = 0; index <= WaitingFrames::Capacity; ++index) {
            DecodedFrame frame = frameAt(index * 20000);
            frame.setDueNs((index + 1) * 20000000);
            given += waiting.push(frame, 1);
        }
        QCOMPARE(given, 1);
        int replaced = 0;
        QCOMPARE(waiting.take((WaitingFrames::Capacity + 1) * 20000000, 20000000, &replaced).time(),
                 WaitingFrames::Capacity * 0.02);
        QCOMPARE(replaced, WaitingFrames::Capacity - 1);
    }
};

OTVP_TEST_MAIN(TestWaitingFrames)
#include "tst_waitingframes.moc"
