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
