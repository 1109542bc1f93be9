#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

// A named pipe that notices readers: whenever someone blocks opening it for
// reading, the guard opens and closes the write end, which releases the reader
// with an end of file. A test can then fail instead of hanging for good.
class FifoGuard
{
public:
    explicit FifoGuard(const QString &p_path)
        : m_path(QFile::encodeName(p_path))
    {
        m_created = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_created)
            m_thread = std::thread([this] { watch(); });
    }
    ~FifoGuard()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::unlink(m_path.constData());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    bool isCreated() const { return m_created; }
    // Readers that had blocked on the pipe so far.
    int readersReleased() const { return m_readers.load(); }

private:
    void watch()
    {
        while (!m_stop) {
            // Succeeds only while a reader has the pipe open (or waits in open()).
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ++m_readers;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QByteArray m_path;
    bool m_created = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_readers{0};
    std::thread m_thread;
};
