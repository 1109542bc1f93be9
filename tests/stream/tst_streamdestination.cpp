#include "stream/streamdestination.h"
#include "support/testmain.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
StreamDestination srtCaller()
{
    StreamDestination d;
    d.id = QStringLiteral("a1");
    d.name = QStringLiteral("Gallery");
    d.kind = StreamDestination::Srt;
    d.host = QStringLiteral("192.0.2.7");
    d.port = 9001;
    d.latencyMs = 200;
    d.passphrase = QStringLiteral("correct horse battery");
    return d;
}

StreamDestination rtmp()
{
    StreamDestination d;
    d.id = QStringLiteral("b2");
    d.name = QStringLiteral("Platform");
    d.kind = StreamDestination::Rtmp;
    d.url = QStringLiteral("rtmps://live.example.net/app");
    d.streamKey = QStringLiteral("sk-live-0123456789");
    return d;
}
} // namespace

class TestStreamDestination : public QObject
{
    Q_OBJECT

private slots:
    void settingsKeepEveryFieldAndOnlyTheOwnerReadsThem()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        StreamDestination file;
        file.id = QStringLiteral("c3");
        file.name = QStringLiteral("Master");
        file.kind = StreamDestination::File;
        file.folder = dir.path();
        file.namePattern = QStringLiteral("show_%date%_%time%");
        file.container = StreamDestination::MovProRes;
        StreamDestination listener = srtCaller();
        listener.id = QStringLiteral("d4");
        listener.srtMode = StreamDestination::Listener;
        listener.host.clear();
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            StreamDestinations::save(settings, {srtCaller(), rtmp(), file, listener});
        }
        QSettings settings(path, QSettings::IniFormat);
        const QList<StreamDestination> loaded = StreamDestinations::load(settings);
        QCOMPARE(loaded.size(), 4);
        QCOMPARE(loaded[0].passphrase, srtCaller().passphrase);
        QCOMPARE(loaded[0].latencyMs, 200);
        QCOMPARE(loaded[0].host, QStringLiteral("192.0.2.7"));
        QCOMPARE(loaded[1].streamKey, rtmp().streamKey);
        QCOMPARE(loaded[1].url, rtmp().url);
        QCOMPARE(loaded[2].container, StreamDestination::MovProRes);
        QCOMPARE(loaded[2].namePattern, file.namePattern);
        QCOMPARE(loaded[3].srtMode, StreamDestination::Listener);
        QCOMPARE(loaded[3].id, QStringLiteral("d4"));
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    void secretsNeverReachTheLogText_data()
    {
        QTest::addColumn<StreamDestination>("destination");
        QTest::addColumn<QString>("secret");
        QTest::newRow("SRT passphrase") << srtCaller() << srtCaller().passphrase;
        QTest::newRow("RTMP stream key") << rtmp() << rtmp().streamKey;
        StreamDestination inUrl = rtmp();
        inUrl.url = QStringLiteral("rtmp://user:hunter2hunter2@live.example.net/app?token=hunter2hunter2");
        inUrl.streamKey.clear();
        QTest::newRow("credentials in the URL") << inUrl << QStringLiteral("hunter2hunter2");
    }

    void secretsNeverReachTheLogText()
    {
        QFETCH(StreamDestination, destination);
        QFETCH(QString, secret);
        QVERIFY(!destination.describe().contains(secret));
        QVERIFY(!destination.urlForLog().contains(secret));
        // The secret still reaches FFmpeg.
        QList<QPair<QByteArray, QByteArray>> options;
        QString opened = destination.openUrl(QDateTime::currentDateTime(), &options);
        for (const auto &each : options)
            opened += QString::fromUtf8(each.second);
        QVERIFY(opened.contains(secret));
    }

    void problemsAreExplained_data()
    {
        QTest::addColumn<StreamDestination>("destination");
        QTest::addColumn<bool>("usable");
        QTest::newRow("SRT caller") << srtCaller() << true;
        StreamDestination shortPass = srtCaller();
        shortPass.passphrase = QStringLiteral("short");
        QTest::newRow("SRT passphrase too short") << shortPass << false;
        StreamDestination noHost = srtCaller();
        noHost.host.clear();
        QTest::newRow("SRT caller without address") << noHost << false;
        StreamDestination badPort = srtCaller();
        badPort.kind = StreamDestination::Udp;
        badPort.port = 70000;
        QTest::newRow("UDP port out of range") << badPort << false;
        StreamDestination http = rtmp();
        http.url = QStringLiteral("http://example.net/live");
        QTest::newRow("RTMP URL of another scheme") << http << false;
        StreamDestination missing;
        missing.kind = StreamDestination::File;
        missing.folder = QStringLiteral("/nonexistent/recordings");
        QTest::newRow("file into a missing folder") << missing << false;
    }

    void problemsAreExplained()
    {
        QFETCH(StreamDestination, destination);
        QFETCH(bool, usable);
        QCOMPARE(destination.problem().isEmpty(), usable);
    }

    void fileNamesCarryDateAndTime()
    {
        StreamDestination d;
        d.kind = StreamDestination::File;
        d.folder = QStringLiteral("/rec");
        d.namePattern = QStringLiteral("show_%date%_%time%");
        const QDateTime at(QDate(2027, 1, 4), QTime(10, 15, 30));
        QCOMPARE(d.filePath(at), QStringLiteral("/rec/show_2027-01-04_10-15-30.mp4"));
        d.container = StreamDestination::MovProRes;
        QCOMPARE(d.filePath(at), QStringLiteral("/rec/show_2027-01-04_10-15-30.mov"));
        QCOMPARE(d.formatName(), QByteArray("mov"));
    }
};

OTVP_TEST_GUILESS_MAIN(TestStreamDestination)
#include "tst_streamdestination.moc"
