#pragma once

#include "media/programsoundbus.h"

#include <QMutex>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace busrecording {

constexpr double ToneAmplitude = 0.25;

// A 1 kHz stereo tone of ToneAmplitude, p_seconds long, as a WAV file.
inline bool makeTone(const QString &p_path, int p_seconds = 3)
{
    const QString source = QStringLiteral("aevalsrc=%1*sin(2*PI*1000*t):c=stereo:s=48000:d=%2")
                               .arg(ToneAmplitude)
                               .arg(p_seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                            QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), p_path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

// Every sample the bus sent out (left channel), from the first that is not
// silent; fed from a tap, read once the sound has ended.
struct Recording
{
    QMutex lock;
    std::vector<float> left;

    void take(const ProgramSoundBlock &p_block)
    {
        QMutexLocker locker(&lock);
        for (int i = 0; i < p_block.frames; ++i) {
            const float sample = p_block.samples[i * p_block.channels];
            if (left.empty() && sample == 0.0f)
                continue;
            left.push_back(sample);
        }
    }

    // The peak from p_fromMs to p_toMs into the sound; -1 when it was shorter.
    double peak(int p_rate, int p_fromMs, int p_toMs)
    {
        QMutexLocker locker(&lock);
        const size_t from = size_t(qint64(p_rate) * p_fromMs / 1000);
        const size_t to = std::min(left.size(), size_t(qint64(p_rate) * p_toMs / 1000));
        double result = 0.0;
        for (size_t i = from; i < to; ++i)
            result = std::max(result, double(std::fabs(left[i])));
        return to > from ? result : -1.0;
    }
};

inline double toDbOfTone(double p_peak)
{
    return 20.0 * std::log10(p_peak / ToneAmplitude);
}

} // namespace busrecording
