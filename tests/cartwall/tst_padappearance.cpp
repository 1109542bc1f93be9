// Glow animation, title fitting and badge geometry of a pad, and a grab of a
// row of pads in their typical states (saved to OTVP_SCREENSHOT_DIR when set,
// for a look by eye).
#include "cartwall/pad.h"
#include "cartwall/padappearance.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Compares channel by channel, limits included, and ignores alpha. With the default tolerance,
// grey 80 matches anything from 70 to 90 in each channel.
bool near(const QColor &a, const QColor &b, int tolerance = 10)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestPadAppearance : public QObject
{
    Q_OBJECT

private slots:
    void glowSnapsAndDrawsNewTarget();
    void glowMovesTowardTarget_data();
    void glowMovesTowardTarget();
    void glowSwitch();
    void darkColourGlowsLighter();
    void padOnAirCarriesARedTally_data();
    void padOnAirCarriesARedTally();
    void titleFallsBackToBaseName();
    void badgesLineUpFromTheRight();
    void rowOfPadsLooksRight();

private:
    // A plain member, so one environment serves all tests of this class, from before the first
    // until after the last.
    TestEnvironment m_env;
};

void TestPadAppearance::glowSnapsAndDrawsNewTarget()
{
    // The gap of 0.005 is small enough to count as arrived. The level becomes 0.5, the callback
    // supplies 0.9, and a step of 0.02 gives 0.52. The counter makes sure that a new target is
    // drawn exactly once.
    float level = 0.505f;
    float target = 0.5f;
    int draws = 0;
    PadAppearance::advanceGlow(level, target, [&draws]() { ++draws; return 0.9f; });
    QCOMPARE(draws, 1);
    QCOMPARE(target, 0.9f);
    // Snapped to 0.5, then one step toward the new target.
    QVERIFY(qAbs(level - 0.52f) < 1e-5f);
}

void TestPadAppearance::glowMovesTowardTarget_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("target");
    QTest::addColumn<float>("expected");
    QTest::newRow("down") << 1.0f << 0.2f << 0.98f;
    QTest::newRow("up") << 0.1f << 0.6f << 0.12f;
    // The remaining 0.015 is less than a full step of 0.02, so the level must stop at 0.515 and
    // not go on to 0.52.
    QTest::newRow("no overshoot") << 0.5f << 0.515f << 0.515f;
}

void TestPadAppearance::glowMovesTowardTarget()
{
    QFETCH(float, level);
    QFETCH(float, target);
    QFETCH(float, expected);
    // None of the rows may draw a new target. If one did, the 0.0 from the callback would pull the
    // level down and away from the expected value.
    PadAppearance::advanceGlow(level, target, []() { return 0.0f; });
    QVERIFY2(qAbs(level - expected) < 1e-5f, qPrintable(QString::number(level)));
}

void TestPadAppearance::glowSwitch()
{
    pad p;
    QVERIFY(!p.isGlowActive());
    p.setGlowActive(true);
    QVERIFY(p.isGlowActive());
    QCOMPARE(p.glowLevel(), 1.0f);
    // The target lies strictly below the starting level of 1.0, so the first steps have to go
    // down. That is what makes the wait below certain to end on a working timer.
    QVERIFY(p.glowTarget() >= 0.0f && p.glowTarget() < 1.0f);
    // The animation runs on its own timer while the glow is on.
    QTRY_VERIFY_WITH_TIMEOUT(p.glowLevel() < 1.0f, 5000);
    p.setGlowActive(false);
    // Switching off resets level and target at once; there is no fading out to wait for.
    QCOMPARE(p.glowLevel(), 0.0f);
    QCOMPARE(p.glowTarget(), 0.0f);
}

void TestPadAppearance::padOnAirCarriesARedTally_data()
{
    QTest::addColumn<QColor>("colour");
    // None of these colours comes near the tally red, so a red pixel in the grab cannot be the
    // pad's own face.
    QTest::newRow("blue pad") << QColor(0x20, 0x40, 0xc0);
    QTest::newRow("green pad") << QColor(0x20, 0xb0, 0x40);
    QTest::newRow("dark pad") << QColor(0x20, 0x20, 0x20);
}

// Whatever its colour, the pad on air has a red frame and a red tag; off
// air neither.
void TestPadAppearance::padOnAirCarriesARedTally()
{
    QFETCH(QColor, colour);
    OTVP_REQUIRE_MEDIA(TestMedia::Clip6s);
    pad p;
    p.resize(240, 200);
    p.setColor(colour);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.setMedia(TestMedia::path(TestMedia::Clip6s));
    QTRY_COMPARE_WITH_TIMEOUT(p.mediaType(), pad::Video, 20000);
    const QColor tally(0xff, 0x1a, 0x1a);
    // Sample points in pad coordinates, tied to the 240x200 size set above: one at the left edge
    // halfway down, one at y = 6 + 36 + 8 = 50 near the left. A change to the pad's layout means
    // moving them.
    const QPoint frame(8, 100);
    const QPoint tag(20, 6 + 36 + 8);
    // Hides the function of the same name with a tighter limit of 8. For the tally (255, 26, 26)
    // green and blue must lie between 18 and 34, so an orange glow does not pass for red.
    auto near = [](const QColor &p_a, const QColor &p_b) {
        return qAbs(p_a.red() - p_b.red()) <= 8 && qAbs(p_a.green() - p_b.green()) <= 8 && qAbs(p_a.blue() - p_b.blue()) <= 8;
    };
    // The reference grab is taken with the clip already loaded, so that the later grab differs by
    // the on-air state and not by the media.
    QImage off = p.grab().toImage();
    QVERIFY(!near(off.pixelColor(frame), tally));
    QVERIFY(!near(off.pixelColor(tag), tally));

    p.setGlowActive(true);
    p.markPlaybackStarted();
    const QImage on = p.grab().toImage();
    QVERIFY2(near(on.pixelColor(frame), tally), qPrintable(on.pixelColor(frame).name()));
    QVERIFY2(near(on.pixelColor(tag), tally), qPrintable(on.pixelColor(tag).name()));

    // Both switches are taken back before the last grab, which must show a frame without red
    // again.
    p.markPlaybackStopped();
    p.setGlowActive(false);
    QVERIFY(!near(p.grab().toImage().pixelColor(frame), tally));
}

// The dark grey is raised from 40 to 64 in each channel, 1.6 times as bright, while a colour that
// is bright enough comes back unchanged.
void TestPadAppearance::darkColourGlowsLighter()
{
    QCOMPARE(PadAppearance::glowColorFor(QColor(40, 40, 40)), QColor(64, 64, 64));
    QCOMPARE(PadAppearance::glowColorFor(QColor(200, 30, 30)), QColor(200, 30, 30));
}

void TestPadAppearance::titleFallsBackToBaseName()
{
    const QFont font;
    const QFontMetrics metrics(font);
    const QString path = QStringLiteral("/media/clips/clip.final.mov");
    // The widths are measured with the same metrics that are passed in, so the limits hold for
    // whatever default font the platform has.
    const int full = metrics.horizontalAdvance(QStringLiteral("clip.final.mov"));
    const int base = metrics.horizontalAdvance(QStringLiteral("clip.final"));
    QCOMPARE(PadAppearance::fittedTitle(path, metrics, full), QStringLiteral("clip.final.mov"));
    // One pixel too narrow for the full name drops the last suffix only: clip.final.mov becomes
    // clip.final, not clip. A title exactly as wide as the space still counts as fitting.
    QCOMPARE(PadAppearance::fittedTitle(path, metrics, full - 1), QStringLiteral("clip.final"));
    const QString elided = PadAppearance::fittedTitle(path, metrics, base - 1);
    QVERIFY(elided != QStringLiteral("clip.final"));
    // U+2026 is the single ellipsis character, not three dots. The shortened title including it
    // must still fit the width.
    QVERIFY(elided.endsWith(QChar(0x2026)));
    QVERIFY(metrics.horizontalAdvance(elided) <= base - 1);
}

void TestPadAppearance::badgesLineUpFromTheRight()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::StillJpeg)))
        QFAIL("test media missing");
    pad p;
    p.resize(240, 200);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.setMedia(TestMedia::path(TestMedia::StillJpeg));
    p.setShortcutKey(Qt::Key_F5);
    p.setLoopEnabled(true);
    auto *eye = p.findChild<QToolButton *>(QStringLiteral("previewButton"));
    auto *shortcut = p.findChild<QLabel *>(QStringLiteral("shortcutLabel"));
    auto *loop = p.findChild<QToolButton *>(QStringLiteral("loopButton"));
    // The row starts 16 pixels from the right edge: 240 - 16 = 224, less 24 for the badge gives
    // 200. Each further badge moves left by 24 plus a gap of 4, hence 172 and 144.
    QCOMPARE(eye->geometry(), QRect(200, 12, 24, 24));
    QCOMPARE(shortcut->geometry(), QRect(172, 12, 24, 24));
    QCOMPARE(loop->geometry(), QRect(144, 12, 24, 24));

    // Without the eye the cursor starts at width - 16.
    eye->hide();
    // The key is set after the eye is hidden, and the shortcut badge then takes the freed place at
    // 200.
    p.setShortcutKey(Qt::Key_F6);
    QCOMPARE(shortcut->geometry(), QRect(200, 12, 24, 24));

    // A longer key name widens its badge to the left, whole.
    p.setShortcutKey(Qt::Key_F10);
    QCOMPARE(shortcut->text(), QStringLiteral("F10"));
    QVERIFY2(shortcut->width() >= shortcut->fontMetrics().horizontalAdvance(shortcut->text()) + 2,
             qPrintable(QString::number(shortcut->width())));
    // QRect::right() is left + width - 1, so 200 + 24 - 1 = 223. The right edge stays where it was
    // and the extra width goes to the left, where the loop badge has to make way.
    QCOMPARE(shortcut->geometry().right(), 223);
    QVERIFY(loop->geometry().right() < shortcut->geometry().left());
}

void TestPadAppearance::rowOfPadsLooksRight()
{
    for (const char *name : {TestMedia::Clip6s, TestMedia::Clip10s, TestMedia::StillJpeg, TestMedia::Wav}) {
        if (!TestMedia::exists(QLatin1String(name)))
            QFAIL("test media missing");
    }
    QWidget row;
    row.setAutoFillBackground(true);
    QPalette palette = row.palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    row.setPalette(palette);
    auto *layout = new QHBoxLayout(&row);
    // Without margins and spacing the pads sit edge to edge, and pad i starts at x = 240 * i.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QList<pad *> pads;
    for (int i = 0; i < 6; ++i) {
        // The row owns the pads as their parent and deletes them when it goes out of scope.
        auto *p = new pad(&row);
        p->setFixedSize(240, 200);
        layout->addWidget(p);
        pads.append(p);
    }
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));

    pad *video = pads[0];
    pad *picture = pads[1];
    pad *audio = pads[2];
    pad *empty = pads[3];
    pad *missing = pads[4];
    pad *onAir = pads[5];
    video->setMedia(TestMedia::path(TestMedia::Clip6s));
    video->setColor(QColor(40, 90, 160));
    video->setShortcutKey(Qt::Key_F1);
    picture->setMedia(TestMedia::path(TestMedia::StillJpeg));
    picture->setColor(QColor(60, 130, 70));
    picture->setLoopEnabled(true);
    audio->setMedia(TestMedia::path(TestMedia::Wav));
    audio->setColor(QColor(120, 70, 150));
    missing->setMedia(TestMedia::path(QStringLiteral("missing_clip.mp4")));
    onAir->setMedia(TestMedia::path(TestMedia::Clip10s));
    onAir->setColor(QColor(230, 120, 20));
    onAir->setShortcutKey(Qt::Key_F2);
    // Thumbnails and durations come in later. Grabbing before they are there would show pads that
    // are only half filled.
    QTRY_VERIFY_WITH_TIMEOUT(video->isThumbnailLoaded() && onAir->isThumbnailLoaded(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(onAir->durationMs() > 0 && audio->durationMs() > 0, 30000);
    onAir->markPlaybackStarted();
    // Switched on after the waits and right before the grab: the glow falls from full level as
    // soon as the event loop runs, which would make the pixel check below depend on timing.
    onAir->setGlowActive(true);

    const QImage shot = row.grab().toImage();
    const QString dir = qEnvironmentVariable("OTVP_SCREENSHOT_DIR");
    // Saving is optional; the pixel checks below work on the image in memory either way.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        const QString file = QDir(dir).filePath(QStringLiteral("pads.png"));
        QVERIFY(shot.save(file));
        qInfo() << "screenshot:" << file;
    }

    // The grab is in device pixels while the points are in widget coordinates. At a ratio of 2,
    // point (3, 100) of the sixth pad is (1203, 100) in the row and (2406, 200) in the image.
    const qreal ratio = shot.devicePixelRatio();
    auto pixel = [&](pad *p, int x, int y) {
        const QPoint at = p->mapTo(&row, QPoint(x, y));
        return shot.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
    };
    // Empty face between the bands, the bands themselves, and the background outside.
    QVERIFY(near(pixel(empty, 30, 70), QColor(80, 80, 80)));
    QVERIFY(near(pixel(empty, 120, 20), Qt::black));
    QVERIFY(near(pixel(empty, 120, 185), Qt::black));
    QVERIFY(near(pixel(empty, 2, 100), QColor(30, 30, 30)));
    // The picture fills the middle of its pad.
    QVERIFY(!near(pixel(picture, 120, 100), QColor(60, 130, 70), 4));
    // The on-air pad glows orange just outside its face; the others do not.
    const QColor glow = pixel(onAir, 3, 100);
    // The grey background has equal red and blue and so fails the second condition; only a clearly
    // warm colour passes. The thresholds are loose because the glow is blended and not the plain
    // pad colour.
    QVERIFY2(glow.red() > 80 && glow.red() > glow.blue() + 40,
             qPrintable(glow.name()));
    QVERIFY(near(pixel(video, 3, 100), QColor(30, 30, 30)));
}

// As the class with Q_OBJECT is defined in this source file, its moc output is included right
// after the main macro.
OTVP_TEST_MAIN(TestPadAppearance)
#include "tst_padappearance.moc"
