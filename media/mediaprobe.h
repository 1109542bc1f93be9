#pragma once

#include <QSize>
#include <QString>

class MediaDecoder;

// What a file holds, as far as the cartwall cares.
struct MediaInfo
{
    enum Kind {
        Missing = 0,    // no such file
        NotRegular = 1, // a directory, FIFO, device or socket: never opened
        Unsupported = 2,
        Video = 3,      // at least one decodable video stream (cover art does not count)
        Audio = 4,
        Image = 5       // a still picture
    };

    Kind kind = Missing;
    QString mimeName;
    qint64 durationMs = 0;
    QSize videoSize;
    // The container could be opened and its streams read.
    bool readable = false;
};

// The one classification of media files: by content, never by name. The cheap
// steps (fileKind, headerKind) may run on the GUI thread; probe opens the
// container and belongs on a worker thread.
class MediaProbe
{
public:
    // A stat only: Missing, NotRegular, or Unsupported for a regular file.
    static MediaInfo::Kind fileKind(const QString &p_path);
    // What the MIME type is decided from, as the MIME database itself reads.
    static constexpr qint64 HeaderBytes = 16384;
    // MIME type by content; reads only the first bytes, and only of regular files.
    static QString mimeName(const QString &p_path);
    // The same for the GUI thread: the header is read on a thread of its own and
    // waited for at most p_waitMs; empty when the file does not answer in time
    // (that read is left to end on its own). While such a read is still
    // outstanding, the next calls do not wait at all.
    static QString mimeNameWithin(const QString &p_path, int p_waitMs);
    // Header reads that did not answer in time and have not ended yet.
    static int outstandingHeaderReads();
    // What the MIME type suggests before the streams are read.
    static MediaInfo::Kind kindFromMime(const QString &p_mimeName);
    // Full classification. With a decoder, a video or audio container is left
    // open in it for the caller. Gives up after p_timeoutMs of reading.
    static MediaInfo probe(const QString &p_path, int p_timeoutMs, MediaDecoder *p_decoder = nullptr);
};
