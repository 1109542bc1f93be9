/*
 * Turns reported decibel values into a painted stereo meter, keeping one record per channel with
 * its bar level, peak line and clip flag. Feeder calls clamp and store values, and painting only
 * reads them, so any change shows at the next update(). Hold and release times are worked out from
 * clock readings rather than by counting calls, so an irregular feeder does not alter their speed.
 * An optional timer stands in for the feeder once levels stop coming: it feeds in the floor value
 * until both sides are down, then stops until the next level arrives.
 */
#include "vumeter.h"

#include "monitorclock.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor Background(0x15, 0x15, 0x15);
// The bars leave 25 rows free: these 10 above and the 15 below that scaleY() subtracts. Changing
// one means changing paintEvent() and scaleY() with it, or ticks and peak lines drift off the
// bars.
constexpr int BarTop = 10;
constexpr int TickStepDb = 10;
// How often a silent meter moves on its own.
constexpr int SilenceTickMs = 50;

} // namespace

Vumeter::Vumeter(QWidget *p_parent)
    : QWidget(p_parent)
    , m_clock(MonitorClock::monotonicMs)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Vumeter"));
    resize(800, 40);
    setMinimumSize(0, 40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Every pixel is painted on each audio buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Readings outside the scale land on its ends: minus infinity becomes -70 and +3 becomes 0.
// barFill() counts on this, since it does not limit its own result.
float Vumeter::clampDb(float p_db)
{
    return std::clamp(p_db, FloorDb, CeilingDb);
}

void Vumeter::setLevels(float p_leftDb, float p_rightDb)
{
    m_left.level = clampDb(p_leftDb);
    m_right.level = clampDb(p_rightDb);
    // Only levels count as a reading here; peak and clip reports do not put off the silence fall.
    noteReading();
    update();
}

void Vumeter::setFallsWhenSilent(bool p_enabled)
{
    // Switching off leaves the bars where they stand; they then move only on new reports.
    if (!p_enabled) {
        delete m_silenceTimer;
        m_silenceTimer = nullptr;
        return;
    }
    if (m_silenceTimer)
        return;
    m_silenceTimer = new QTimer(this);
    m_silenceTimer->setInterval(SilenceTickMs);
    connect(m_silenceTimer, &QTimer::timeout, this, &Vumeter::onSilenceTick);
    // Counting from now gives the feeder the full SilenceAfterMs before the first fall, instead of
    // measuring from an old or zero stamp.
    m_lastReadingAt = m_clock();
    m_silenceTimer->start();
}

void Vumeter::noteReading()
{
    if (!m_silenceTimer)
        return;
    m_lastReadingAt = m_clock();
    // onSilenceTick() stops the timer once the meter is at rest, so the first level after a
    // silence has to start it again.
    if (!m_silenceTimer->isActive())
        m_silenceTimer->start();
}

// Silence reads as the floor, so the meter falls the way it would for a quiet
// source; it rests once everything is down.
void Vumeter::onSilenceTick()
{
    const qint64 now = m_clock();
    if (now - m_lastReadingAt < SilenceAfterMs)
        return;
    for (Side *side : {&m_left, &m_right}) {
        // The level goes down before holdPeak() runs, because that method never puts the line
        // below the bar; with the old level still set, the line would stick there.
        side->level = FloorDb;
        holdPeak(*side, FloorDb, now);
        holdClip(*side, false, now);
    }
    update();
    if (atRest()) {
        qDebug() << "VUMETER: no sound, meter at the floor";
        m_silenceTimer->stop();
    }
}

bool Vumeter::atRest() const
{
    // holdPeak() ends a fall by storing exactly FloorDb, so these comparisons do become false and
    // the timer can stop.
    for (const Side *side : {&m_left, &m_right})
        if (side->level > FloorDb || side->peak > FloorDb || side->clip)
            return false;
    return true;
}

void Vumeter::setPeaks(float p_leftDb, float p_rightDb)
{
    // One clock reading serves both sides, so equal peaks are held and released in step.
    const qint64 now = m_clock();
    holdPeak(m_left, clampDb(p_leftDb), now);
    holdPeak(m_right, clampDb(p_rightDb), now);
}

// The line stays at the highest peak for PeakHoldMs, then falls from there
// at PeakReleaseDbPerSecond; a higher peak or the bar itself stops it.
void Vumeter::holdPeak(Side &p_side, float p_db, qint64 p_now) const
{
    // The fall is computed afresh from heldPeak and the time since it was raised, never from the
    // last drawn value. A peak of -10 dB raised at 0 ms stands at -10 until 1000 ms and at -20 by
    // 1500 ms, however many calls came between.
    float current = p_side.heldPeak;
    if (p_side.peakRaisedAt >= 0) {
        const qint64 held = p_now - p_side.peakRaisedAt;
        if (held > PeakHoldMs)
            current -= PeakReleaseDbPerSecond * float(held - PeakHoldMs) / 1000.0f;
    }
    // At -20 dB on the way down, a new -15 takes over and starts a new hold, while a -25 changes
    // nothing. An equal value also restarts the hold.
    if (p_db >= current) {
        p_side.peak = p_side.heldPeak = p_db;
        p_side.peakRaisedAt = p_now;
        return;
    }
    p_side.peak = std::max({current, p_side.level, FloorDb});
}

void Vumeter::setClip(bool p_leftClip, bool p_rightClip)
{
    const qint64 now = m_clock();
    holdClip(m_left, p_leftClip, now);
    holdClip(m_right, p_rightClip, now);
    update();
}

void Vumeter::holdClip(Side &p_side, bool p_clip, qint64 p_now) const
{
    if (p_clip) {
        p_side.clip = true;
        p_side.clipReportedAt = p_now;
    }
    // A false report does not put the lamp out by itself; it goes out at the first report or
    // silence tick more than 500 ms after the last clip, and each new clip restarts that time.
    if (p_side.clip && p_side.clipReportedAt >= 0 && p_now - p_side.clipReportedAt > ClipHoldMs)
        p_side.clip = false;
}

void Vumeter::reset()
{
    // Fresh records also unset the time stamps, so the next peak is taken whatever its height. The
    // clock and the silence timer are kept.
    m_left = Side();
    m_right = Side();
    update();
}

void Vumeter::setClock(Clock p_clock)
{
    // An empty function falls back to the monotonic clock, so m_clock can always be called. Stamps
    // already stored are not converted.
    m_clock = p_clock ? std::move(p_clock) : Clock(MonitorClock::monotonicMs);
}

void Vumeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int width = this->width();
    const int height = this->height();
    // This must come before the early return: the widget is declared opaque, so Qt does not clear
    // it and a tiny meter would show stale pixels.
    painter.fillRect(rect(), Background);
    const int barHeight = height - 25;
    // One column separates the bars. A width of 41 gives bars of 20 at columns 0 to 19 and 21 to
    // 40; an even width leaves a spare column at the right.
    const int barWidth = (width - 1) / 2;
    if (width <= 2 || height <= 20 || barHeight <= 2 || barWidth <= 0)
        return;

    const QRect leftBar(0, BarTop, barWidth, barHeight);
    const QRect rightBar(barWidth + 1, BarTop, barWidth, barHeight);
    paintBar(painter, leftBar, m_left.level);
    paintBar(painter, rightBar, m_right.level);
    painter.fillRect(QRect(barWidth, BarTop, 1, barHeight), Background);

    painter.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int leftPeakY = scaleY(height, barHeight, m_left.peak);
    const int rightPeakY = scaleY(height, barHeight, m_right.peak);
    painter.drawLine(0, leftPeakY, barWidth - 1, leftPeakY);
    painter.drawLine(barWidth + 1, rightPeakY, 2 * barWidth, rightPeakY);

    paintTicks(painter, height, barHeight, barWidth);
    const bool clip = m_left.clip || m_right.clip;
    painter.fillRect(QRect(0, 2, width, 5), clip ? QColor(0xff, 0x20, 0x20) : QColor(0x40, 0x18, 0x18));
    painter.setPen(QColor(0x44, 0x44, 0x44));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width - 1, height - 1);
    paintCaptions(painter, height, barWidth);
}

int Vumeter::scaleY(int p_height, int p_barHeight, float p_db)
{
    // For a height of 200 the bar has 175 rows, and -20 dB fills 125 of them, giving row 60. At 0
    // dB the result is row 10, the bar's top; at the floor it is the row just under the bar.
    return p_height - barFill(p_barHeight, p_db) - 15;
}

int Vumeter::barFill(int p_barHeight, float p_db)
{
    return static_cast<int>(float(p_barHeight) * (p_db - FloorDb) / -FloorDb);
}

void Vumeter::paintBar(QPainter &p_painter, const QRect &p_bar, float p_db)
{
    p_painter.fillRect(p_bar, QColor(0x25, 0x25, 0x25));
    const int h = p_bar.height();
    const int filled = barFill(h, p_db);
    if (filled <= 0)
        return;
    // The colours split at 70 and 90 percent of the height, which is -21 dB and -7 dB. With 100
    // rows and 95 filled, 70 are green, 20 yellow and 5 red; red takes whatever truncation leaves
    // over.
    const int green = static_cast<int>(0.7 * h);
    const int yellow = static_cast<int>(0.2 * h);
    // QRect::bottom() is the last row inside the bar, so one is added to get the edge the fills
    // are measured up from.
    const int bottom = p_bar.bottom() + 1;
    const int greenHeight = std::min(filled, green);
    p_painter.fillRect(QRect(p_bar.x(), bottom - greenHeight, p_bar.width(), greenHeight),
                       QColor(0x20, 0xc0, 0x60));
    if (filled > green) {
        const int yellowHeight = std::min(filled - green, yellow);
        p_painter.fillRect(QRect(p_bar.x(), bottom - green - yellowHeight, p_bar.width(), yellowHeight),
                           QColor(0xe0, 0xc0, 0x20));
    }
    if (filled > green + yellow) {
        const int redHeight = std::min(filled, h) - green - yellow;
        p_painter.fillRect(QRect(p_bar.x(), bottom - green - yellow - redHeight, p_bar.width(), redHeight),
                           QColor(0xe0, 0x40, 0x40));
    }
}

void Vumeter::paintTicks(QPainter &p_painter, int p_height, int p_barHeight, int p_barWidth)
{
    p_painter.setPen(QColor(0x66, 0x66, 0x66));
    for (int db = int(FloorDb); db <= int(CeilingDb); db += TickStepDb) {
        const int y = scaleY(p_height, p_barHeight, float(db));
        p_painter.drawLine(0, y, 2, y);
        p_painter.drawLine(2 * p_barWidth - 1, y, 2 * p_barWidth, y);
    }
}

void Vumeter::paintCaptions(QPainter &p_painter, int p_height, int p_barWidth)
{
    QFont font = p_painter.font();
    font.setPixelSize(7);
    font.setWeight(QFont::Bold);
    p_painter.setFont(font);
    p_painter.setPen(QColor(0xaa, 0xaa, 0xaa));
    // The caption starts 12 rows above the lower edge, clear of the bars that end 15 rows above it
    // and of the frame on the last row.
    p_painter.drawText(QRect(0, p_height - 12, p_barWidth, 10), Qt::AlignCenter, QStringLiteral("L"));
    p_painter.drawText(QRect(p_barWidth + 1, p_height - 12, p_barWidth, 10), Qt::AlignCenter,
                       QStringLiteral("R"));
}
