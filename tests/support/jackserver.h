#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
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
        m_process.setProcessChannelMode(QProcess::MergedChannels);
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
        return QTest::qWaitFor([this] {
            return m_process.state() == QProcess::Running && QProcess::execute(QStringLiteral("jack_lsp"), {}) == 0;
        }, 20000);
    }

    QString name() const { return m_name; }
    QByteArray output() { return m_process.readAll(); }

private:
    QString m_name;
    QProcess m_process;
};
