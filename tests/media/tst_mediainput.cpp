// A media path is only ever a local file name: never a protocol of FFmpeg's
// that would read other files or the network.
#include "media/mediainput.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

class TestMediaInput : public QObject
{
    Q_OBJECT

private slots:
    void pathIsAFileName_data();
    void pathIsAFileName();
};

void TestMediaInput::pathIsAFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("copyClipThere");
    QTest::addColumn<bool>("opens");
    const QString clip = TestMedia::path(TestMedia::Clip3s);
    QTest::newRow("absolute path") << clip << false << true;
    // As a protocol this would read the clip from elsewhere.
    QTest::newRow("concat of another file") << QStringLiteral("concat:") + clip << false << false;
    QTest::newRow("subfile of another file")
        << QStringLiteral("subfile,,start,0,end,0,,:") + clip << false << false;
    // As a protocol this would look for "absent.mp4" and fail.
    QTest::newRow("local file with a colon") << QStringLiteral("concat:absent.mp4") << true << true;
}

void TestMediaInput::pathIsAFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, copyClipThere);
    QFETCH(bool, opens);
    if (!TestMedia::exists(TestMedia::Clip3s))
        QFAIL("test media missing");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    if (copyClipThere)
        QVERIFY(QFile::copy(TestMedia::path(TestMedia::Clip3s), folder.filePath(name)));

    AVFormatContext *format = nullptr;
    const int result = openLocalMediaInput(&format, name);
    QDir::setCurrent(previous);
    QCOMPARE(result >= 0 && format != nullptr, opens);
    if (format)
        avformat_close_input(&format);
}

QTEST_GUILESS_MAIN(TestMediaInput)
#include "tst_mediainput.moc"
