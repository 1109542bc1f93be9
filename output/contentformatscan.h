#pragma once

#include <QCoreApplication>
#include <QList>
#include <QSize>
#include <QString>

// Whether the visual content of a project shares one picture format: the
// texts of the selector's format labels, from each pad's size and file.
class ContentFormatScan
{
    Q_DECLARE_TR_FUNCTIONS(ContentFormatScan)

public:
    struct Item
    {
        QSize size;
        QString filePath;
    };
    struct Texts
    {
        QString resolution;
        QString aspect;
        QString source;
        bool mixed = false;
    };

    // Items without a valid size are left out; resolution stays
    // p_resolution unless nothing is left.
    static Texts scan(const QList<Item> &p_items, const QString &p_resolution);

    // "16:9", "4:3" or "1:1" within their tolerances; otherwise width:height,
    // reduced by their greatest common divisor when p_reduce; "—" for an empty size.
    static QString aspectText(const QSize &p_size, bool p_reduce);
    static bool isPicture(const QString &p_filePath);

private:
    static QString section(const QString &p_title, const QStringList &p_lines, bool p_warn);
};
