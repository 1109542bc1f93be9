#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryFile>
#include <QtTest>

// A JACK server with the dummy driver, under a name of its own so that tests
// running at once never meet; every JACK client of this process finds it
// through JACK_DEFAULT_SERVER.
class JackServer
{
public:
    JackServer()
        : m_name(QStringLiteral("otvp-test-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->generate() % 1000000))
    {
        qputenv("JACK_DEFAULT_SERVER", m_name.toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        // Into a file, not a pipe: under load the server reports every late
        // cycle, and once an unread pipe is full it blocks in that write and
        // stops answering its clients.
        m_log.open();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_log.fileName());
        m_process.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), m_name,
                                                  QStringLiteral("-d"), QStringLiteral("dummy"),
                                                  QStringLiteral("-r"), QStringLiteral("48000"),
                                                  QStringLiteral("-p"), QStringLiteral("256")});
    }

    ~JackServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Up and answering clients.
    bool waitUntilReady()
    {
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::Running && answers(); }, ReadyTimeoutMs);
    }

    QString name() const { return m_name; }
    // The last of what the server wrote.
    QByteArray output()
    {
        QFile log(m_log.fileName());
        if (!log.open(QIODevice::ReadOnly))
            return QByteArray();
        if (log.size() > OutputTailBytes)
            log.seek(log.size() - OutputTailBytes);
        return log.readAll();
    }

private:
    static constexpr int ReadyTimeoutMs = 60000;
    static constexpr int ListTimeoutMs = 10000;
    static constexpr qint64 OutputTailBytes = 4000;

    // One listing by a client of its own, given up (and ended) when the
    // server does not answer it in time.
    static bool answers()
    {
        QProcess list;
        list.start(QStringLiteral("jack_lsp"), {});
        if (!list.waitForFinished(ListTimeoutMs)) {
            list.kill();
            list.waitForFinished(ListTimeoutMs);
            return false;
        }
        return list.exitStatus() == QProcess::NormalExit && list.exitCode() == 0;
    }

    QString m_name;
    QTemporaryFile m_log;
    QProcess m_process;
};
