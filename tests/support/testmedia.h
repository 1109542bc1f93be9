#pragma once

#include <QString>
#include <QtTest>

// Paths of the media files that tests/media/generate-media.sh writes into the
// build tree before the tests run.
namespace TestMedia {

QString dir();
QString path(const QString &fileName);
bool exists(const QString &fileName);

// Names of the generated files.
inline constexpr const char *Clip6s = "clip_6s.mp4";          // H.264 + AAC, 320x180, 25 fps
inline constexpr const char *Clip10s = "clip_10s.mp4";
inline constexpr const char *Clip25s = "clip_25s.mp4";
inline constexpr const char *Clip60s = "clip_60s.mp4";
inline constexpr const char *Clip2s = "clip_2s.mp4";
inline constexpr const char *Clip3s = "clip_3s.mp4";
inline constexpr const char *SolidRed1s = "solid_red_1s.mp4";  // one solid colour (255, 0, 0)
inline constexpr const char *SolidBlue1s = "solid_blue_1s.mp4";
inline constexpr const char *NoAudio2s = "noaudio_2s.mp4";     // video only
inline constexpr const char *Tone2s = "tone_2s.mp4";           // 1 kHz sine, amplitude 0.5, stereo
inline constexpr const char *ToneNoLayout = "tone_3ch_nolayout.mkv"; // the same on 3 channels, no layout, with a small picture
inline constexpr const char *BrokenAudio = "audio_broken.mp4"; // middle third overwritten with garbage
inline constexpr const char *ProRes = "prores_2s.mov";
inline constexpr const char *HevcMain10 = "colour_hevc_main10.mkv"; // 10-bit planar frames, 640x360
inline constexpr const char *StillJpeg = "still.jpg";          // 640x360
inline constexpr const char *StillPng = "still.png";
inline constexpr const char *Wav = "tone.wav";                 // 1 kHz sine, amplitude 0.5
inline constexpr const char *Mp3 = "tone.mp3";
inline constexpr const char *JpegAsMp4 = "picture_named_video.mp4";
inline constexpr const char *Empty = "empty.mp4";
inline constexpr const char *Text = "notes.txt";
inline constexpr const char *VideoMkv = "video_2s.mkv";       // 320x180 test pattern, 2 s
inline constexpr const char *VideoMxf = "video_2s.mxf";       // MPEG-2 video, PCM audio
inline constexpr const char *VideoMov = "video_2s.mov";
inline constexpr const char *VideoTs = "video_2s.ts";
inline constexpr const char *VideoWebm = "video_2s.webm";     // VP8 + Opus
inline constexpr const char *VideoAvi = "video_2s.avi";       // MPEG-4 part 2
inline constexpr const char *AudioOnlyMp4 = "audio_only.mp4"; // AAC, 3 s, no video stream
inline constexpr const char *AudioOnlyMkv = "audio_only.mkv";
inline constexpr const char *CoverArtMp3 = "cover_art.mp3";   // MP3 with an attached 300x300 picture
inline constexpr const char *CoverArtM4a = "cover_art.m4a";   // AAC with an attached picture
inline constexpr const char *SubtitlesOnly = "subtitles_only.mkv"; // one subtitle stream, nothing to play

} // namespace TestMedia

// A file the generation did not write fails the calling test: a test that
// checks nothing must never pass.
#define OTVP_REQUIRE_MEDIA(p_fileName)                                                                      \
    QVERIFY2(TestMedia::exists(p_fileName),                                                                \
             qPrintable(QStringLiteral("test media missing: %1").arg(TestMedia::path(p_fileName))))
