/*
 * Reads one chosen file into memory on a detached thread while the calling thread waits in a local
 * event loop. The thread opens, measures, reads and parses the file, then publishes its result
 * through an atomic flag; the caller polls that flag and returns a deadline error if it stays
 * unset. Both sides hold the shared state through a shared_ptr, so it lives as long as either
 * needs it.
 */
#include "project/projectimport.h"

#include "project/projectfilereader.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PollIntervalMs = 20;

// Shared by the caller and the reading thread; the thread writes the result
// before it sets done, the caller reads it only after seeing done.
struct Pending
{
    std::atomic<bool> done{false};
    ProjectImport::Result result;
};

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

ProjectImport::Result ProjectImport::readOnThread(const QString &p_path)
{
    Result result;
    // Non-blocking: opening a named pipe with no writer would wait for ever.
    const int fd = ::open(QFile::encodeName(p_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = systemError();
        return result;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        result.error = systemError();
    } else if (!S_ISREG(status.st_mode)) {
        result.error = QObject::tr("It is not a regular file.");
    } else if (status.st_size > ProjectFileReader::MaxFileBytes) {
        result.error = QObject::tr("The file is too large for a project (%1 bytes).").arg(status.st_size);
    } else {
        // The size is fixed here: bytes added to the file later are not read, and an empty file
        // skips the loop and is judged by the parser.
        result.bytes.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        while (done < result.bytes.size()) {
            const ssize_t got = ::read(fd, result.bytes.data() + done, size_t(result.bytes.size() - done));
            // A signal interrupted the read before any byte arrived; trying again loses nothing,
            // as done has not moved.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                result.error = got < 0 ? systemError() : QObject::tr("The file ended before its size.");
                break;
            }
            done += got;
        }
    }
    ::close(fd);
    if (!result.error.isEmpty())
        return result;
    ProjectFileReader reader;
    if (!reader.readBytes(result.bytes)) {
        result.error = QObject::tr("It is not a project: %1").arg(reader.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

ProjectImport::Result ProjectImport::read(const QString &p_path, int p_deadlineMs)
{
    auto pending = std::make_shared<Pending>();
    std::thread([pending, p_path] {
        pending->result = readOnThread(p_path);
        // The release here pairs with the acquire in read(), so a caller that sees done also sees
        // the finished result.
        pending->done.store(true, std::memory_order_release);
    }).detach();

    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(p_deadlineMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pending->done.load(std::memory_order_acquire) || deadline.hasExpired())
            loop.quit();
    });
    if (!pending->done.load(std::memory_order_acquire)) {
        poll.start(PollIntervalMs);
        loop.exec();
    }
    // Asked again instead of relying on why the loop ended: a result that came in just at the
    // deadline is still used.
    if (!pending->done.load(std::memory_order_acquire)) {
        qWarning() << "[PROJECT MANAGER] import source did not answer within" << p_deadlineMs << "ms:" << p_path;
        Result late;
        late.error = QObject::tr("The file did not answer within %1 seconds.").arg(p_deadlineMs / 1000.0);
        return late;
    }
    return pending->result;
}
