#pragma once

#include <QString>

struct AVFormatContext;

// Opens a local file for demuxing and reads its stream information. The name
// always goes through FFmpeg's "file:" protocol, so a path read from a project
// such as "concat:a|b" or "subfile,,...:x" is only ever a file name, never a
// protocol that reads other files. A caller's interrupt callback set on an
// allocated *p_format stays in force. Returns FFmpeg's result: when opening
// fails *p_format is null; when the stream information fails it stays open for
// the caller to close.
int openLocalMediaInput(AVFormatContext **p_format, const QString &p_path);

// The same on a new context whose every read first asks p_interrupted(p_opaque):
// a non-zero answer abandons the read, so a file that stops answering can be given up.
int openLocalMediaInput(AVFormatContext **p_format, const QString &p_path, int (*p_interrupted)(void *),
                        void *p_opaque);

// FFmpeg's text for one of its error codes.
QString mediaErrorText(int p_code);
