#pragma once

#include <QFile>
#include <QString>

#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A copy of a media file that stops answering, as a file on a network share
// that went away: a child process holds a write lease on it, so every open
// for reading blocks until the lease is let go (or the kernel breaks it after
// /proc/sys/fs/lease-break-time, 45 s by default).
class LeasedFile
{
public:
    LeasedFile(const QString &p_source, const QString &p_path)
    {
        if (!QFile::copy(p_source, p_path))
            return;
        const QByteArray path = QFile::encodeName(p_path);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            ::signal(SIGIO, SIG_IGN);
            const int fd = ::open(path.constData(), O_RDWR);
            const char held = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 1 : 0;
            (void)!::write(ready[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        m_held = m_child > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
    }
    ~LeasedFile() { release(); }
    LeasedFile(const LeasedFile &) = delete;
    LeasedFile &operator=(const LeasedFile &) = delete;

    bool isHeld() const { return m_held; }

    // The lease goes with the process, and the blocked readers go on.
    void release()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        m_child = -1;
        m_held = false;
    }

private:
    pid_t m_child = -1;
    bool m_held = false;
};
