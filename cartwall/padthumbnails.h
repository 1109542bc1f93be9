#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class pad;

// Asks the pad's thumbnail generator about its file and hands each answer to
// the pad that holds the content the request was made for, which a swap
// during the load may have moved. Holds only a back pointer.
class PadThumbnails
{
public:
    explicit PadThumbnails(pad *owner);

    // Asks for the pad's current file, thumbnail scaled to what the pad paints.
    void request();
    // Before the generator takes a new file: a request whose content moved to
    // another pad is asked again by that pad's own generator.
    void handOnPendingRequest();

private:
    QSize bound() const;
    pad *target(const QString &filePath) const;
    void onReady(const QString &filePath, const QImage &image);
    void onError(const QString &filePath, const QString &error);
    void onDuration(const QString &filePath, qlonglong duration);
    void onFormat(const QString &filePath, const QSize &size);
    void onProbed(const QString &filePath, int kind);
    static void show(pad *p, const QImage &image);

    pad *m_pad;
};
