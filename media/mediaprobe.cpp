#include "mediaprobe.h"

#include "mediadecoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

MediaInfo::Kind MediaProbe::fileKind(const QString &p_path)
{
    const QFileInfo info(p_path);
    if (!info.exists())
        return MediaInfo::Missing;
    // Follows symbolic links; a FIFO would block the first reader until a writer appears.
    return info.isFile() ? MediaInfo::Unsupported : MediaInfo::NotRegular;
}

QString MediaProbe::mimeName(const QString &p_path)
{
    const QMimeDatabase database;
    // For anything but a regular file the database answers from a stat (inode/...).
    if (!QFileInfo(p_path).isFile())
        return database.mimeTypeForFile(p_path, QMimeDatabase::MatchContent).name();
    // The header is read here and not by the database, which reads under a lock
    // that every lookup of the process shares: one file that stops answering
    // would hold up every other lookup, the GUI thread's too.
    QFile file(p_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "MEDIA PROBE: cannot read" << p_path << file.errorString();
        return database.mimeTypeForName(QStringLiteral("application/octet-stream")).name();
    }
    return database.mimeTypeForData(file.read(HeaderBytes)).name();
}

namespace {

std::atomic<int> s_outstandingReads{0};

// One header read that its caller may stop waiting for.
struct HeaderRead
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    QString mimeName;
};

} // namespace

QString MediaProbe::mimeNameWithin(const QString &p_path, int p_waitMs)
{
    if (s_outstandingReads.load() > 0) {
        qDebug() << "MEDIA PROBE: a header read is still outstanding, not waiting for" << p_path;
        return QString();
    }
    auto read = std::make_shared<HeaderRead>();
    std::thread([read, p_path] {
        const QString name = mimeName(p_path);
        std::lock_guard<std::mutex> lock(read->mutex);
        read->mimeName = name;
        read->finished = true;
        if (read->abandoned)
            --s_outstandingReads;
        read->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(read->mutex);
    if (read->done.wait_for(lock, std::chrono::milliseconds(p_waitMs), [&read] { return read->finished; }))
        return read->mimeName;
    read->abandoned = true;
    ++s_outstandingReads;
    qWarning() << "MEDIA PROBE: no header from" << p_path << "within" << p_waitMs << "ms";
    return QString();
}

int MediaProbe::outstandingHeaderReads()
{
    return s_outstandingReads.load();
}

MediaInfo::Kind MediaProbe::kindFromMime(const QString &p_mimeName)
{
    if (p_mimeName.startsWith(QLatin1String("image/")))
        return MediaInfo::Image;
    if (p_mimeName.startsWith(QLatin1String("video/")))
        return MediaInfo::Video;
    if (p_mimeName.startsWith(QLatin1String("audio/")))
        return MediaInfo::Audio;
    return MediaInfo::Unsupported;
}

MediaInfo MediaProbe::probe(const QString &p_path, int p_timeoutMs, MediaDecoder *p_decoder)
{
    MediaInfo info;
    info.kind = fileKind(p_path);
    if (info.kind != MediaInfo::Unsupported) {
        info.mimeName = info.kind == MediaInfo::Missing ? QString() : mimeName(p_path);
        return info;
    }
    info.mimeName = mimeName(p_path);
    // A picture is recognised by its header, as the picture readers do.
    if (kindFromMime(info.mimeName) == MediaInfo::Image) {
        info.kind = MediaInfo::Image;
        return info;
    }

    MediaDecoder local;
    MediaDecoder *decoder = p_decoder ? p_decoder : &local;
    if (!decoder->open(p_path, p_timeoutMs)) {
        qDebug() << "MEDIA PROBE:" << p_path << "MIME =" << info.mimeName << "not readable:"
                 << decoder->errorString();
        return info;
    }
    info.readable = true;
    info.durationMs = decoder->durationMs();
    if (decoder->hasVideo()) {
        info.kind = MediaInfo::Video;
        info.videoSize = decoder->videoSize();
    } else if (decoder->hasAudio()) {
        info.kind = MediaInfo::Audio;
    }
    qDebug() << "MEDIA PROBE:" << p_path << "MIME =" << info.mimeName << "kind =" << int(info.kind)
             << "duration =" << info.durationMs << "size =" << info.videoSize;
    return info;
}
