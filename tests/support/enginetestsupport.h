#pragma once

#include "media/mediaengine.h"
#include "support/testmedia.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// What the engine's tests share: the clips' frame time, a private null sink
// and an engine's start on its own device.
namespace enginetest {

constexpr double Frame = 0.04; // every generated clip runs at 25 frames a second
constexpr int FramesIn2s = 50;

// A null sink of the test's own on the running sound server, so that the
// shared one is never touched; removed at the end unless already unloaded.
struct PrivateSink
{
    QString module;
    QAudioDevice device;

    bool load()
    {
        const QString name = QStringLiteral("otvp_engine_test_%1").arg(QCoreApplication::applicationPid());
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                              QStringLiteral("sink_name=") + name});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            return false;
        module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        QMediaDevices devices; // keeps the device list up to date while waiting
        QElapsedTimer waited;
        waited.start();
        while (device.isNull() && waited.elapsed() < 5000) {
            for (const QAudioDevice &output : QMediaDevices::audioOutputs())
                if (output.id() == name.toUtf8())
                    device = output;
            QTest::qWait(20);
        }
        return !device.isNull();
    }
    bool unload()
    {
        const int result = QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
        module.clear();
        return result == 0;
    }
    ~PrivateSink()
    {
        if (!module.isEmpty())
            unload();
    }
};

inline void playCued(MediaEngine *p_engine, const QString &p_file)
{
    QSignalSpy cued(p_engine, &MediaEngine::cued);
    p_engine->cue(TestMedia::path(p_file));
    QVERIFY(cued.wait(10000));
    p_engine->play();
    QCOMPARE(p_engine->state(), MediaEngine::State::Playing);
}

// Gives p_engine the default audio output; false where the machine has none.
inline bool useTheDefaultDevice(MediaEngine *p_engine)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    p_engine->setAudioDevice(device);
    return !device.isNull();
}

} // namespace enginetest
