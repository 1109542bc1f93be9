#pragma once

#include <QByteArray>
#include <QColor>
#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

// A clip whose every frame shows its number as a flat grey (40 + 6n), at
// 25 fps unless asked, so the frame on air is read back from a pixel.
namespace counterclip {

constexpr int FrameCount = 30;
constexpr int FrameMs = 40;

inline int greyOf(int p_frame)
{
    return 40 + 6 * p_frame;
}

// The frame a presented colour is, or -1 for none (black).
inline int frameOf(const QColor &p_colour)
{
    if (!p_colour.isValid() || p_colour.red() < 25)
        return -1;
    return int(std::lround((p_colour.red() - 40) / 6.0));
}

inline bool run(const QString &p_program, const QStringList &p_arguments, QByteArray *p_output = nullptr)
{
    QProcess process;
    process.start(p_program, p_arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning().noquote() << p_program << "failed:" << process.readAllStandardError();
        return false;
    }
    if (p_output)
        *p_output = process.readAllStandardOutput();
    return true;
}

// p_codec: the encoder's arguments. With p_toneAmplitude > 0 the clip also
// carries a 1 kHz stereo tone of that amplitude over its whole length.
inline bool make(const QString &p_path, const QStringList &p_codec, double p_toneAmplitude = 0.0, int p_rate = 25)
{
    const double seconds = double(FrameCount) / p_rate;
    const QString grey = QStringLiteral("'40+6*N'");
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("color=c=black:s=160x90:r=%1:d=%2").arg(p_rate).arg(seconds)};
    if (p_toneAmplitude > 0.0)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("aevalsrc=%1*sin(2*PI*1000*t):c=stereo:s=48000:d=%2").arg(p_toneAmplitude).arg(seconds)
                  << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
    arguments << QStringLiteral("-vf") << QStringLiteral("format=gbrp,geq=r=%1:g=%1:b=%1").arg(grey);
    return run(QStringLiteral("ffmpeg"), arguments + p_codec + QStringList{p_path});
}

// The picture types in display order ("I", "P", "B" per line).
inline QByteArray pictureTypes(const QString &p_path)
{
    QByteArray types;
    run(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
         QStringLiteral("-show_entries"), QStringLiteral("frame=pict_type"), QStringLiteral("-of"),
         QStringLiteral("csv=p=0"), p_path},
        &types);
    return types;
}

// H.264 with a key frame every 12 frames and 3 B-frames between references.
inline QStringList longGop()
{
    return {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-g"), QStringLiteral("12"), QStringLiteral("-bf"), QStringLiteral("3")};
}

} // namespace counterclip
