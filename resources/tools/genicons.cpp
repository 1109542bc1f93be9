// Renders the desktop icon's SVG to the PNG sizes of the hicolor theme at
// build time. Usage: genicons <icon.svg> <output-folder> <name> <size>...
// writes <output-folder>/<size>x<size>/apps/<name>.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Returns 2 for wrong arguments, and 1 for an SVG that cannot be used or a PNG that cannot be
// written. Icons written before a failure stay on disk.
int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: genicons <icon.svg> <output-folder> <name> <size>...\n");
        return 2;
    }
    // Has to be set before QGuiApplication is constructed, which loads the platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "genicons: %s is not a valid SVG\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        // toInt() gives 0 for text that is no number, so "48px" is refused just as "0" is.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "genicons: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, which would show through the icon's transparent
        // parts.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        // Both %1 take the same value: 48 gives 48x48/apps.
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!output.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "genicons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
