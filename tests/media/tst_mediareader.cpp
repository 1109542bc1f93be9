// The engine's reader against the file: what libav says while it demuxes,
// seeks and decodes.
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "support/manualclock.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QtTest>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr double Frame = 0.04; // the generated clips run at 25 frames a second

// Warnings and errors of libav, whichever thread prints them.
struct LibavComplaints
{
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static void record(void *p_context, int p_level, const char *p_format, va_list p_args)
    {
        if (p_level > AV_LOG_WARNING)
            return;
        char text[1024];
        int prefix = 1;
        va_list copy;
        va_copy(copy, p_args);
        av_log_format_line(p_context, p_level, p_format, copy, text, sizeof text, &prefix);
        va_end(copy);
        std::lock_guard<std::mutex> lock(mutex());
        lines() << QString::fromUtf8(text).trimmed();
    }
    static QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return std::exchange(lines(), {});
    }
};

} // namespace

class TestMediaReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_callback(&LibavComplaints::record); }
    void cleanupTestCase() { av_log_set_callback(&av_log_default_callback); }

    void seeksBackToTheStartDecodeCleanly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("pictures in packet order") << QString(TestMedia::Clip6s);
        QTest::newRow("B-frames") << QStringLiteral("bframes_4s.mp4");
    }

    void seeksBackToTheStartDecodeCleanly()
    {
        // A deck's stop goes back to 0, and so does each reload of the same clip.
        QFETCH(QString, file);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ManualClock clock;
        MediaEngine engine;
        engine.setClock(&clock);
        QSignalSpy frames(&engine, &MediaEngine::frameReady);
        QSignalSpy cued(&engine, &MediaEngine::cued);
        LibavComplaints::take();
        engine.cue(TestMedia::path(file));
        QVERIFY(cued.wait(10000));
        engine.play();
        for (int round = 0; round < 12; ++round) {
            // Stopped after a different number of pictures each time, the decoder mid-stream.
            const int shown = round % 4 * 3 + 1;
            for (int i = 1; i <= shown; ++i) {
                clock.setSeconds(i * Frame + 0.0001);
                QVERIFY2(frames.wait(5000), qPrintable(QStringLiteral("round %1 frame %2").arg(round).arg(i)));
            }
            frames.clear();
            engine.seek(0);
            QVERIFY2(frames.wait(5000), qPrintable(QStringLiteral("round %1: no picture after the seek").arg(round)));
            QCOMPARE(frames.last().at(0).value<DecodedFrame>().time(), 0.0);
            frames.clear();
            engine.play();
        }
        const QStringList complaints = LibavComplaints::take();
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
    }

    void aClosedReaderFinishesThePacketItIsReading()
    {
        // A deck's stop and unload close the reader while it reads: the file
        // comes through a pipe that stops in the middle of a packet, and goes
        // on only once the reader is closed.
        const QString file = QStringLiteral("bframes_hd_1s.mp4");
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        QFile source(TestMedia::path(file));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // Its first picture is about 90 KB: the pipe stops 1 KB into it, and the
        // rest is more than one read of a pipe (64 KB) can give at once.
        const qsizetype cut = bytes.indexOf("mdat") + 4 + 1000;
        QVERIFY(cut > 1000 && cut < bytes.size());
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("clip.mp4"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        std::signal(SIGPIPE, SIG_IGN); // a reader that gives up closes the pipe under the writer
        std::promise<void> goOn;
        std::thread writer([&, rest = goOn.get_future()]() mutable {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
            writeAll(fd, bytes.constData(), cut);
            rest.wait();
            writeAll(fd, bytes.constData() + cut, bytes.size() - cut);
            ::close(fd);
        });
        LibavComplaints::take();
        {
            MediaEngine engine;
            ManualClock clock;
            engine.setClock(&clock);
            engine.cue(pipe);
            QTest::qWait(500); // the reader now waits for the rest of the packet
            engine.close();
            goOn.set_value();
            QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 5000);
        }
        writer.join();
        const QStringList complaints = LibavComplaints::take();
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
    }

private:
    static void writeAll(int p_fd, const char *p_data, qsizetype p_size)
    {
        while (p_fd >= 0 && p_size > 0) {
            const ssize_t written = ::write(p_fd, p_data, size_t(p_size));
            if (written <= 0)
                return;
            p_data += written;
            p_size -= written;
        }
    }
};

OTVP_TEST_MAIN(TestMediaReader)
#include "tst_mediareader.moc"
