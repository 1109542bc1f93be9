// Draws the compiled-in pictures at build time: the emergency slate and the
// colour bars. Usage: genpictures <emergency.jpg> <colorbars.jpg>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

namespace {

// On Qt's scale of 0 to 100; both pictures are written with it.
constexpr int kJpegQuality = 92;

// Font and pen stay set on the painter after the call, but each call sets both, so the calls do
// not depend on one another. The size is in pixels, which keeps the text the same height whatever
// the screen resolution.
void drawCentredText(QPainter &p_painter, const QRectF &p_area, const QString &p_text, int p_pixelSize,
                     int p_weight, qreal p_spacing, const QColor &p_colour)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(p_pixelSize);
    font.setWeight(QFont::Weight(p_weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, p_spacing);
    p_painter.setFont(font);
    p_painter.setPen(p_colour);
    p_painter.drawText(p_area, Qt::AlignCenter, p_text);
}

QImage emergencySlate()
{
    const int width = 1920;
    const int height = 1080;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The radius is 1248 pixels and the corners lie about 1101 from the centre, so they reach
    // roughly 0.88 of the way to the darker colour.
    QRadialGradient veil(width / 2.0, height / 2.0, width * 0.65);
    veil.setColorAt(0.0, QColor(28, 34, 46));
    veil.setColorAt(1.0, QColor(8, 10, 16));
    painter.fillRect(image.rect(), veil);

    // A thin accent band above and below the message.
    const QColor accent(245, 73, 39);
    // Both bands run from x 560 to 1360, leaving 560 pixels on either side. The text areas between
    // them span y 400 to 570 and 575 to 675; moving one means moving the bands too.
    painter.fillRect(QRectF(560, 380, 800, 6), accent);
    painter.fillRect(QRectF(560, 694, 800, 6), accent);

    drawCentredText(painter, QRectF(0, 400, width, 170), QStringLiteral("PLEASE STAND BY"), 132, 700, 8,
                    QColor(240, 240, 240));
    drawCentredText(painter, QRectF(0, 575, width, 100),
                    QStringLiteral("We will be back in a moment"), 48, 400, 2, QColor(180, 186, 196));
    drawCentredText(painter, QRectF(0, height - 110, width, 60),
                    QStringLiteral("Orinex Taliver Co Video Player"), 26, 400, 1, QColor(110, 116, 128));
    return image;
}

// 75% bars after the usual studio layout: seven bars, a strip of reversed
// bars, then the -I / white / +Q row with a PLUGE group.
QImage colourBars()
{
    const int width = 3960;
    const int height = 2160;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);

    const QColor grey75(191, 191, 191), yellow(191, 191, 0), cyan(0, 191, 191), green(0, 191, 0),
        magenta(191, 0, 191), red(191, 0, 0), blue(0, 0, 191), black(16, 16, 16);
    const QColor top[7] = {grey75, yellow, cyan, green, magenta, red, blue};
    const QColor middle[7] = {blue, black, magenta, black, cyan, black, grey75};
    // Kept fractional at about 565.71 pixels; a whole number of 565 would leave five columns
    // unpainted at the right edge.
    const qreal bar = width / 7.0;
    // The three rows take 1440, 180 and 540 of the 2160 lines.
    const int topHeight = height * 2 / 3;
    const int middleHeight = height / 12;
    for (int i = 0; i < 7; ++i) {
        // Both edges are rounded from the same products, so one bar ends where the next begins: 0
        // to 566, then 566 to 1131, and the last ends at 3960.
        const int x0 = qRound(i * bar);
        const int x1 = qRound((i + 1) * bar);
        painter.fillRect(x0, 0, x1 - x0, topHeight, top[i]);
        painter.fillRect(x0, topHeight, x1 - x0, middleHeight, middle[i]);
    }

    const int bottomY = topHeight + middleHeight;
    const int bottomHeight = height - bottomY;
    // Four wide parts make five bars, the three thirds make one and the last part one more, so the
    // row adds up to seven bars.
    const qreal wide = bar * 5.0 / 4.0;
    const struct { qreal width; QColor colour; } bottom[] = {
        {wide, QColor(0, 33, 76)},        // -I
        {wide, QColor(235, 235, 235)},    // 100% white
        {wide, QColor(50, 0, 106)},       // +Q
        {wide, black},
        {bar / 3.0, QColor(0, 0, 0)},     // PLUGE: below black
        {bar / 3.0, black},
        {bar / 3.0, QColor(26, 26, 26)},  // PLUGE: above black
        {bar, black},
    };
    qreal x = 0;
    for (const auto &part : bottom) {
        const int x0 = qRound(x);
        const int x1 = qRound(x + part.width);
        // The extra pixel of width is painted over by the next part; after the last part it falls
        // outside the image and is clipped.
        painter.fillRect(x0, bottomY, (x1 - x0) + 1, bottomHeight, part.colour);
        x += part.width;
    }
    return image;
}

bool save(const QImage &p_image, const char *p_path)
{
    // The format is named outright, so the extension of the path does not matter.
    if (p_image.save(QString::fromLocal8Bit(p_path), "JPG", kJpegQuality))
        return true;
    std::fprintf(stderr, "genpictures: cannot write %s\n", p_path);
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: genpictures <emergency.jpg> <colorbars.jpg>\n");
        return 2;
    }
    // No display is needed to draw into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text needs the application object for its fonts, and the platform is chosen when
    // that object is built, so the variable must be set first.
    QGuiApplication app(argc, argv);
    // When the first picture cannot be written, the second is not drawn at all and the exit code
    // is 1.
    const bool ok = save(emergencySlate(), argv[1]) && save(colourBars(), argv[2]);
    return ok ? 0 : 1;
}
