#include "media/thumbnailcache.h"
#include "media/thumbnailgenerator.h"
#include "support/testmain.h"
#include "support/testmedia.h"
#include "thumbnailrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

// Decoding on a loaded machine can take a while; nothing here measures speed.
static constexpr int EndTimeoutMs = 60000;

class TestThumbnailCache : public QObject
{
    Q_OBJECT

private:
    static QString media(const char *p_name) { return TestMedia::path(QString::fromLatin1(p_name)); }

    // Every signal of one request for the file, in order.
    static QList<ThumbnailRecorder::Event> answersFor(const QString &p_path, const QSize &p_bound)
    {
        ThumbnailGenerator generator;
        ThumbnailRecorder recorder(&generator);
        generator.setThumbnailBound(p_bound);
        generator.generateThumbnail(p_path);
        if (!QTest::qWaitFor([&recorder] { return recorder.ends() == 1; }, EndTimeoutMs))
            return {};
        QTest::qWait(50); // nothing may follow the end
        return recorder.events;
    }

    static QStringList names(const QList<ThumbnailRecorder::Event> &p_events)
    {
        QStringList list;
        for (const auto &event : p_events)
            list << event.name;
        return list;
    }

    static QImage solid(const QColor &p_colour, const QSize &p_size)
    {
        QImage image(p_size, QImage::Format_RGB32);
        image.fill(p_colour);
        return image;
    }

private slots:
    void init() { ThumbnailCache::instance().clear(); }

    void aRepeatedRequestGetsTheSameAnswers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("video") << QString::fromLatin1(TestMedia::Clip6s);
        QTest::newRow("picture") << QString::fromLatin1(TestMedia::StillJpeg);
    }

    // A board of pads on one file, a clone, a reopened project: the second pad
    // is told what the first was, in the same order, and the file is read once.
    void aRepeatedRequestGetsTheSameAnswers()
    {
        QFETCH(QString, file);
        OTVP_REQUIRE_MEDIA(qPrintable(file));
        const QString path = TestMedia::path(file);
        const QList<ThumbnailRecorder::Event> first = answersFor(path, QSize(320, 180));
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.last().name, QStringLiteral("ready"));
        QCOMPARE(ThumbnailCache::instance().count(), 1);

        const QList<ThumbnailRecorder::Event> second = answersFor(path, QSize(320, 180));
        QCOMPARE(names(second), names(first));
        QCOMPARE(ThumbnailCache::instance().count(), 1);
        for (int i = 0; i < first.size(); ++i) {
            QCOMPARE(second.at(i).filePath, path);
            QCOMPARE(second.at(i).duration, first.at(i).duration);
            QCOMPARE(second.at(i).size, first.at(i).size);
            QCOMPARE(second.at(i).image, first.at(i).image);
        }
    }

    // A pad of another size is not given a picture made for another bound.
    void anotherBoundIsReadAgain()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::StillJpeg);
        const QString path = media(TestMedia::StillJpeg);
        const auto small = answersFor(path, QSize(160, 90));
        const auto large = answersFor(path, QSize(640, 360));
        QVERIFY(!small.isEmpty() && !large.isEmpty());
        QCOMPARE(small.last().image.size(), QSize(160, 90));
        QCOMPARE(large.last().image.size(), QSize(640, 360));
        QCOMPARE(ThumbnailCache::instance().count(), 2);
    }

    void aChangedFileIsReadAgain_data()
    {
        QTest::addColumn<bool>("sameSize");
        QTest::newRow("other size") << false;
        // Same byte count: only the time of change tells the files apart.
        QTest::newRow("same size, later change") << true;
    }

    void aChangedFileIsReadAgain()
    {
        QFETCH(bool, sameSize);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(solid(Qt::red, QSize(64, 36)).save(path, "BMP"));
        const qint64 redBytes = QFileInfo(path).size();
        struct utimbuf earlier{1700000000, 1700000000};
        QCOMPARE(utime(QFile::encodeName(path).constData(), &earlier), 0);
        const auto red = answersFor(path, QSize(320, 180));
        QVERIFY(!red.isEmpty());
        QCOMPARE(red.last().image.pixelColor(10, 10), QColor(Qt::red));

        QVERIFY(solid(Qt::blue, sameSize ? QSize(64, 36) : QSize(80, 45)).save(path, "BMP"));
        QCOMPARE(QFileInfo(path).size() == redBytes, sameSize);
        const auto blue = answersFor(path, QSize(320, 180));
        QVERIFY(!blue.isEmpty());
        QCOMPARE(blue.last().name, QStringLiteral("ready"));
        QCOMPARE(blue.last().image.pixelColor(10, 10), QColor(Qt::blue));
    }

    // Only pictures are kept: a failed read is tried again next time.
    void aFailureIsNotKept()
    {
        OTVP_REQUIRE_MEDIA(TestMedia::Text);
        const auto first = answersFor(media(TestMedia::Text), QSize(320, 180));
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.last().name, QStringLiteral("error"));
        QCOMPARE(ThumbnailCache::instance().count(), 0);
    }
};

OTVP_TEST_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
