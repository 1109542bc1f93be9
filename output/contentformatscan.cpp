/*
 * Turns the sizes and paths of media items into the rich text of the selector's format labels.
 * scan() sorts usable items into videos and pictures, names each one's aspect ratio and collects
 * the distinct ratios per kind. More than one ratio within a kind makes the content mixed, which
 * sets the colours and adds a notice. No state is kept between calls.
 */
#include "output/contentformatscan.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <numeric>

QString ContentFormatScan::aspectText(const QSize &p_size, bool p_reduce)
{
    const int width = p_size.width();
    const int height = p_size.height();
    // Handled first because a zero height would divide by zero below.
    if (width <= 0 || height <= 0)
        return QStringLiteral("—");
    const double ratio = double(width) / double(height);
    // The 1 % tolerance is relative and accepts near misses: 1366 by 768 is about 1.779 and counts
    // as 16:9. The three accepted ranges do not overlap, so the order of the tests does not
    // matter.
    if (std::abs(ratio - 16.0 / 9.0) <= (16.0 / 9.0) * 0.01)
        return QStringLiteral("16:9");
    if (std::abs(ratio - 4.0 / 3.0) <= (4.0 / 3.0) * 0.01)
        return QStringLiteral("4:3");
    if (std::abs(ratio - 1.0) <= 0.01)
        return QStringLiteral("1:1");
    // 1920 by 1200 becomes 8:5 when reduced by 240, or 1920:1200 when not.
    const int divisor = p_reduce ? std::gcd(width, height) : 1;
    return QStringLiteral("%1:%2").arg(width / divisor).arg(height / divisor);
}

// Goes by the extension alone, ignoring case, without opening the file. scan() treats whatever is
// not listed here as video, including a path without extension.
bool ContentFormatScan::isPicture(const QString &p_filePath)
{
    static const QStringList pictures = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("bmp"),  QStringLiteral("gif"),  QStringLiteral("webp"),
                                         QStringLiteral("tif"),  QStringLiteral("tiff")};
    return pictures.contains(QFileInfo(p_filePath).suffix().toLower());
}

QString ContentFormatScan::section(const QString &p_title, const QStringList &p_lines, bool p_warn)
{
    // A kind without items is shown in green with "None", whatever p_warn says.
    if (p_lines.isEmpty())
        return QStringLiteral("<b><span style=\"color:green;\">✓ %1</span></b><br>&nbsp;&nbsp;%2").arg(p_title, tr("None"));
    const QString header = p_warn ? QStringLiteral("<b><span style=\"color:orange;\">⚠ %1</span></b>").arg(p_title)
                                  : QStringLiteral("<b><span style=\"color:green;\">✓ %1</span></b>").arg(p_title);
    return header + QStringLiteral("<br>&nbsp;&nbsp;") + p_lines.join(QStringLiteral(" - "));
}

ContentFormatScan::Texts ContentFormatScan::scan(const QList<Item> &p_items, const QString &p_resolution)
{
    QSet<QString> videoAspects, pictureAspects;
    QStringList videoLines, pictureLines;
    for (const Item &item : p_items) {
        // QSize counts a zero side as valid, so isEmpty() is needed to drop those sizes too.
        if (!item.size.isValid() || item.size.isEmpty())
            continue;
        // Unreduced, so outside the named ratios 1000 by 500 and 2000 by 1000 count as two
        // different formats.
        const QString aspect = aspectText(item.size, false);
        const QString line =
            QStringLiteral("%1 (%2)").arg(aspect, QStringLiteral("%1 x %2").arg(item.size.width()).arg(item.size.height()));
        if (isPicture(item.filePath)) {
            // The set counts distinct ratios, while the list keeps a line for each item, repeats
            // included.
            pictureAspects.insert(aspect);
            pictureLines.append(line);
        } else {
            videoAspects.insert(aspect);
            videoLines.append(line);
        }
    }
    Texts texts;
    if (videoLines.isEmpty() && pictureLines.isEmpty()) {
        texts.resolution = tr("Resolution: —");
        texts.aspect = tr("Format OTVP: —");
        texts.source = tr("Source: No visual content detected");
        qDebug() << "BROADCAST FORMAT SCAN: no visual content";
        return texts;
    }
    // Each kind is judged on its own: 16:9 videos beside 4:3 pictures are compatible. Videos of
    // 1920 by 1080 and 1280 by 720 share 16:9, but adding one of 1024 by 768 makes two ratios and
    // so mixed.
    texts.mixed = videoAspects.size() > 1 || pictureAspects.size() > 1;
    texts.resolution = p_resolution;
    texts.aspect = texts.mixed ? QStringLiteral("<b><span style=\"color:orange;\">%1</span></b>").arg(tr("Format OTVP: MIXED"))
                               : QStringLiteral("<b><span style=\"color:green;\">%1</span></b>").arg(tr("Format OTVP: COMPATIBLE"));
    texts.source = section(tr("Video:"), videoLines, videoAspects.size() > 1) + QStringLiteral("<br><br>")
        + section(tr("Image:"), pictureLines, pictureAspects.size() > 1);
    if (texts.mixed)
        texts.source += QStringLiteral("<br><br><b><span style=\"color:red;\">%1</span></b>")
                            .arg(tr("⚠ Some visual content may require crop or resize."));
    qDebug() << "BROADCAST FORMAT SCAN: videos =" << videoLines.size() << "pictures =" << pictureLines.size()
             << "mixed =" << texts.mixed;
    return texts;
}
