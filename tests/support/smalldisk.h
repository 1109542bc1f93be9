#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

// A tmpfs of a few megabytes mounted over a folder for the lifetime of the
// object, to meet a really full disk. Needs root; isMounted() says whether the
// mount worked, and error() why not.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &p_path, int p_megabytes = 4)
        : m_path(p_path)
    {
        QDir().mkpath(p_path);
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1m").arg(p_megabytes), QStringLiteral("tmpfs"),
                                              p_path});
        m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit
                 && mount.exitCode() == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(mount.readAll()) + mount.errorString();
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Writes a filler file until the file system refuses a single byte more.
    bool fill()
    {
        const QByteArray path = QFile::encodeName(fillerPath());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(64 * 1024, 'f');
        for (qsizetype size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        }
        const bool full = ::write(fd, "f", 1) < 0;
        ::close(fd);
        return full;
    }
    // Gives the space back.
    bool free() { return QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return QDir(m_path).filePath(QStringLiteral("filler.bin")); }

    QString m_path;
    bool m_mounted = false;
    QString m_error;
};
