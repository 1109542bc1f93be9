#include "media/thumbnailgenerator.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Owns a generator as a pad does (a widget deletes its children before its
// connections go) and counts what reaches it once its own destructor has run.
class Owner : public QWidget
{
public:
    Owner() : generator(new ThumbnailGenerator(this))
    {
        connect(generator, &ThumbnailGenerator::thumbnailReady, this, &Owner::onAnything);
        connect(generator, &ThumbnailGenerator::thumbnailError, this, &Owner::onAnything);
        connect(generator, &ThumbnailGenerator::videoFormatReady, this, &Owner::onFormat);
        connect(generator, &ThumbnailGenerator::thumbnailDurationReady, this, &Owner::onDuration);
    }
    ~Owner() override { gone = true; }

    void onAnything() { lateCalls += gone ? 1 : 0; }
    void onFormat(const QString &, const QSize &) { lateCalls += gone ? 1 : 0; }
    void onDuration(const QString &, qlonglong) { lateCalls += gone ? 1 : 0; }

    ThumbnailGenerator *generator;
    bool gone = false;
    static inline int lateCalls = 0;
};

} // namespace

// Many pads, broken files and requests that overlap: the generator must end
// every request, let go of its decoder and never crash.
class TestThumbnailRobustness : public QObject
{
    Q_OBJECT

    static QString media(const char *p_name) { return TestMedia::path(QString::fromLatin1(p_name)); }

    static bool holdsPlayer(const ThumbnailGenerator &p_generator)
    {
        return p_generator.findChild<QMediaPlayer *>() != nullptr;
    }

private slots:
    void initTestCase()
    {
        for (const char *name : {TestMedia::Clip2s, TestMedia::Clip25s, TestMedia::Empty, TestMedia::Text,
                                 TestMedia::StillPng, TestMedia::BrokenAudio})
            OTVP_REQUIRE_MEDIA(name);
    }

    void finishedRequestLetsGoOfItsDecoder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        QTest::newRow("video") << media(TestMedia::Clip2s) << "ready";
        QTest::newRow("broken video") << media(TestMedia::Empty) << "error";
        QTest::newRow("picture after a video") << media(TestMedia::StillPng) << "ready";
    }

    void finishedRequestLetsGoOfItsDecoder()
    {
        // A stopped player keeps its decoder threads and frame buffers: kept
        // by every pad of a big board, they add up to gigabytes.
        QFETCH(QString, path);
        QFETCH(QString, result);
        ThumbnailGenerator generator;
        QSignalSpy ready(&generator, &ThumbnailGenerator::thumbnailReady);
        QSignalSpy errors(&generator, &ThumbnailGenerator::thumbnailError);
        generator.generateThumbnail(media(TestMedia::Clip2s));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count() + errors.count(), 1, 30000);
        ready.clear();
        errors.clear();

        generator.generateThumbnail(path);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count() + errors.count(), 1, 30000);
        QCOMPARE(result == QLatin1String("ready") ? ready.count() : errors.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!holdsPlayer(generator), 5000);

        // The next video request gets a decoder again.
        generator.generateThumbnail(media(TestMedia::Clip2s));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count() + errors.count(), 2, 30000);
        QCOMPARE(ready.last().at(0).toString(), media(TestMedia::Clip2s));
    }

    void destroyedWhileDecoding()
    {
        for (int round = 0; round < 6; ++round) {
            auto generator = std::make_unique<ThumbnailGenerator>();
            QSignalSpy duration(generator.get(), &ThumbnailGenerator::thumbnailDurationReady);
            generator->generateThumbnail(media(round % 2 ? TestMedia::Clip25s : TestMedia::BrokenAudio));
            if (round % 3 == 1)
                QTRY_VERIFY_WITH_TIMEOUT(!duration.isEmpty(), 20000);
            generator.reset();
            QCoreApplication::processEvents();
        }
    }

    void ownerDestroyedWhileLoading()
    {
        // Stopping a player that is still loading reports the load at once:
        // that report must not reach the owner, whose destructor already ran.
        for (int round = 0; round < 6; ++round) {
            auto owner = std::make_unique<Owner>();
            QSignalSpy duration(owner->generator, &ThumbnailGenerator::thumbnailDurationReady);
            owner->generator->generateThumbnail(media(round % 2 ? TestMedia::Clip25s : TestMedia::Clip2s));
            if (round % 3 != 0)
                QTRY_VERIFY_WITH_TIMEOUT(!duration.isEmpty(), 20000);
            owner.reset();
            QCOMPARE(Owner::lateCalls, 0);
        }
    }

    void overlappingRequestsEndWithTheLast()
    {
        ThumbnailGenerator generator;
        QSignalSpy ready(&generator, &ThumbnailGenerator::thumbnailReady);
        QSignalSpy errors(&generator, &ThumbnailGenerator::thumbnailError);
        const QStringList files = {media(TestMedia::Clip25s), media(TestMedia::Text), media(TestMedia::BrokenAudio),
                                   media(TestMedia::StillPng), media(TestMedia::Empty), media(TestMedia::Clip2s)};
        for (int round = 0; round < 18; ++round) {
            generator.generateThumbnail(files.at(round % files.size()));
            if (round % 4 == 0)
                QTest::qWait(20);
        }
        const QString last = files.last();
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() && ready.last().at(0).toString() == last, 30000);
        QTest::qWait(200);
        int endsForLast = 0;
        for (const QList<QVariant> &each : ready)
            endsForLast += each.at(0).toString() == last ? 1 : 0;
        for (const QList<QVariant> &each : errors)
            endsForLast += each.at(0).toString() == last ? 1 : 0;
        // The last file was asked for three times; only its final request runs to the end.
        QVERIFY(endsForLast >= 1 && endsForLast <= 3);
        QVERIFY(!generator.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!holdsPlayer(generator), 5000);
    }
};

OTVP_TEST_MAIN(TestThumbnailRobustness)
#include "tst_thumbnailrobustness.moc"
