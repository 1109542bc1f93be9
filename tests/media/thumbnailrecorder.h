/*
 * Gathers four different signals of one generator into a single list, so that a test can check
 * their order across signals as well as what they carried. The constructor makes the connections,
 * the handlers append to events, and the query methods search that list from the front. Signals
 * sent before the recorder exists are not in it.
 */
#pragma once

#include "media/thumbnailgenerator.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

// Records every signal of a generator in arrival order.
class ThumbnailRecorder : public QObject
{
public:
    // The handlers fill name and filePath by position, so these two must stay first. The other
    // members keep their defaults unless the signal carries them.
    struct Event
    {
        QString name;
        QString filePath;
        qlonglong duration = 0;
        QSize size;
        QImage image;
        QString error;
    };

    explicit ThumbnailRecorder(ThumbnailGenerator *p_generator)
    {
        connect(p_generator, &ThumbnailGenerator::thumbnailReady, this,
                [this](const QString &p_path, const QImage &p_image) {
                    Event e{"ready", p_path};
                    e.image = p_image;
                    events << e;
                });
        connect(p_generator, &ThumbnailGenerator::thumbnailDurationReady, this,
                [this](const QString &p_path, qlonglong p_duration) {
                    Event e{"duration", p_path};
                    e.duration = p_duration;
                    events << e;
                });
        connect(p_generator, &ThumbnailGenerator::thumbnailError, this,
                [this](const QString &p_path, const QString &p_error) {
                    Event e{"error", p_path};
                    e.error = p_error;
                    events << e;
                });
        connect(p_generator, &ThumbnailGenerator::videoFormatReady, this,
                [this](const QString &p_path, const QSize &p_size) {
                    Event e{"format", p_path};
                    e.size = p_size;
                    events << e;
                });
    }

    // Number of requests ended (ready or error).
    int ends() const
    {
        // Format and duration events do not end a request: format, duration, ready counts as 1.
        int n = 0;
        for (const Event &e : events)
            n += (e.name == "ready" || e.name == "error") ? 1 : 0;
        return n;
    }

    // Gives the first match or null. The pointer leads into events, and appending may move the
    // elements, so use it before another signal arrives.
    const Event *find(const QString &p_name) const
    {
        for (const Event &e : events) {
            if (e.name == p_name)
                return &e;
        }
        return nullptr;
    }

    int indexOf(const QString &p_name) const
    {
        for (int i = 0; i < events.size(); ++i) {
            if (events.at(i).name == p_name)
                return i;
        }
        // -1 is smaller than every real index, so an order check with < also passes when the first
        // event is absent.
        return -1;
    }

    QStringList names() const
    {
        QStringList list;
        for (const Event &e : events)
            list << e.name;
        return list;
    }

    QList<Event> events;
};
