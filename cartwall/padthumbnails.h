#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class pad;
class ThumbnailGenerator;

// Asks the pad's thumbnail generator about its file and hands each answer to
// the pad that holds the content the request was made for, which a swap
// during the load may have moved. What an answer changes on that pad goes
// through the pad's ThumbnailAnswer functions.
class PadThumbnails
{
public:
    // p_generator: the pad's own, which outlives this.
    PadThumbnails(pad *owner, ThumbnailGenerator *p_generator);
    ~PadThumbnails();

    // Asks for the pad's current file, thumbnail scaled to what the pad paints.
    void request();
    // Before the generator takes a new file: a request whose content moved to
    // another pad is asked again by that pad's own generator.
    void handOnPendingRequest();
    // The content goes: no answer is for this pad any more.
    void forgetRequest() { m_request = 0; }
    // A swap moves each content's request with it.
    static void swapRequests(PadThumbnails &p_one, PadThumbnails &p_other);

private:
    QSize bound() const;
    // The live one whose pad's content p_request was made for, or null.
    static PadThumbnails *holderOf(quint64 p_request);
    pad *target(const QString &filePath) const;
    void onReady(const QString &filePath, const QImage &image);
    void onError(const QString &filePath, const QString &error);
    void onDuration(const QString &filePath, qlonglong duration);
    void onFormat(const QString &filePath, const QSize &size);
    void onProbed(const QString &filePath, int kind);

    pad *m_pad;
    ThumbnailGenerator *m_generator;
    // The generator's request made for the pad's current content (0: none).
    quint64 m_request = 0;
};
