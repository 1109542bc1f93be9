#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe that gives its reader a file's bytes only as far as the test
// allows, as a share that stops answering or trickles does: the reader's
// read blocks in the kernel until more is allowed. Once everything is given
// the write end closes and the reader sees the end; any later reader is let
// go at once with an end of file, so no test can hang on it.
class StallingPipe
{
public:
    StallingPipe(const QByteArray &p_content, const QString &p_path)
        : m_content(p_content), m_path(QFile::encodeName(p_path))
    {
        m_created = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_created)
            m_thread = std::thread([this] { run(); });
    }
    ~StallingPipe()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::unlink(m_path.constData());
    }
    StallingPipe(const StallingPipe &) = delete;
    StallingPipe &operator=(const StallingPipe &) = delete;

    bool isCreated() const { return m_created; }
    // The reader may have p_bytes from the start, in all; more than the
    // content gives it all.
    void allow(qint64 p_bytes)
    {
        m_trickle = 0;
        m_allowed = p_bytes;
    }
    // From now on what is allowed grows by p_bytesPerSecond.
    void trickle(qint64 p_bytesPerSecond)
    {
        m_trickleFrom = nowMs();
        m_trickle = p_bytesPerSecond;
    }
    qint64 written() const { return m_written.load(); }
    // A reader opened the pipe.
    bool isOpened() const { return m_opened.load(); }

private:
    static qint64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    qint64 limit() const
    {
        const qint64 grown = m_trickle > 0 ? m_trickle * (nowMs() - m_trickleFrom) / 1000 : 0;
        return std::min<qint64>(m_content.size(), m_allowed + grown);
    }

    void run()
    {
        // A reader that goes away must not end the test with SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        int fd = -1;
        bool done = false;
        while (!m_stop) {
            if (fd < 0) {
                // Succeeds only while a reader has the pipe open or waits in its open.
                fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0 && done) {
                    ::close(fd);
                    fd = -1;
                } else if (fd >= 0) {
                    m_opened = true;
                }
            }
            if (fd >= 0 && !done)
                done = give(fd);
            if (fd >= 0 && done) {
                ::close(fd);
                fd = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd >= 0)
            ::close(fd);
    }

    // Writes what is allowed; true once all is given or the reader has gone.
    bool give(int p_fd)
    {
        while (m_written < limit()) {
            const qint64 at = m_written;
            const ssize_t wrote = ::write(p_fd, m_content.constData() + at, size_t(std::min<qint64>(limit() - at, 4096)));
            if (wrote < 0)
                return errno != EAGAIN && errno != EINTR;
            m_written += wrote;
        }
        return m_written >= m_content.size();
    }

    const QByteArray m_content;
    const QByteArray m_path;
    bool m_created = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::atomic<qint64> m_allowed{0};
    std::atomic<qint64> m_trickle{0};
    std::atomic<qint64> m_trickleFrom{0};
    std::atomic<qint64> m_written{0};
    std::thread m_thread;
};
