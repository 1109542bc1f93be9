// What one program frame costs the GPU outside a transition: the deck's
// planes are converted, placed and scaled in the one draw that fills the
// output's back buffer, at the output's size whatever the source's; the PGM
// monitor adds one draw of its own small size.
#include "tst_formatsonair_chain.h"

#include "playout/pgmmonitorpresenter.h"
#include "playout/outputadaptation.h"
#include "support/testmain.h"

#include <QtTest>

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

using namespace onair;

namespace {

struct FrameDeleter
{
    // The const operator can still pass the address of its parameter: av_frame_free nulls only
    // this local copy, and unique_ptr clears its own pointer. The buffers the frame references are
    // released with it.
    void operator()(AVFrame *p_frame) const { av_frame_free(&p_frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Mid-grey 4:2:0 of p_size.
FramePtr greyFrame(const QSize &p_size)
{
    // av_frame_get_buffer sizes the planes from the format, width and height, so all three are set
    // before it is called.
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = p_size.width();
    frame->height = p_size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma has half the rows, rounded up so that an odd height keeps its last chroma row:
        // 576 luma rows give 288, 577 would give 289.
        const int rows = plane == 0 ? p_size.height() : (p_size.height() + 1) / 2;
        // The fill covers linesize bytes a row rather than the visible width, since the allocator
        // may pad each row. Chroma at 128 carries no colour, which leaves the picture grey.
        std::memset(frame->data[plane], plane == 0 ? 126 : 128, size_t(frame->linesize[plane]) * rows);
    }
    return frame;
}

} // namespace

class TestProgramPasses : public QObject
{
    Q_OBJECT

private slots:
    void oneDrawAtTheOutputsSizeAFrame_data();
    void oneDrawAtTheOutputsSizeAFrame();
};

void TestProgramPasses::oneDrawAtTheOutputsSizeAFrame_data()
{
    // QFETCH finds these columns by name and type, so a change here needs the same change in the
    // test function.
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<QString>("adaptation");
    QTest::addColumn<bool>("monitor");
    const QString fit = OutputAdaptation::fitToOutputText();
    QTest::newRow("1080 on 1080") << QSize(1920, 1080) << QSize(1920, 1080) << fit << false;
    // A pass at the source's size would show here: 3840 by 2160 is 8294400 pixels, four times the
    // output's 2073600.
    QTest::newRow("UHD on 1080") << QSize(3840, 2160) << QSize(1920, 1080) << fit << false;
    QTest::newRow("SD on 1080") << QSize(720, 576) << QSize(1920, 1080) << fit << false;
    QTest::newRow("4:3 on 1080, adapted vertically")
        << QSize(1440, 1080) << QSize(1920, 1080) << OutputAdaptation::adaptVerticallyText() << false;
    QTest::newRow("UHD on 1080 with the PGM monitor") << QSize(3840, 2160) << QSize(1920, 1080) << fit << true;
}

void TestProgramPasses::oneDrawAtTheOutputsSizeAFrame()
{
    QFETCH(QSize, source);
    QFETCH(QSize, output);
    QFETCH(QString, adaptation);
    QFETCH(bool, monitor);
    const FramePtr picture = greyFrame(source);
    QVERIFY(picture);
    ProgramOnAir chain;
    QVERIFY(chain.start(QSize(480, 270)));
    gpu::RenderWindow monitorWindow;
    if (monitor) {
        monitorWindow.resize(PgmMonitorPresenter::Width, PgmMonitorPresenter::Height);
        monitorWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitorWindow));
        chain.program->setMonitorSurface(&monitorWindow);
    }
    chain.program->setOutputLayout(output, adaptation);
    // The statistics are read on the program thread, and counted is returned straight after the
    // call, so this relies on the lambda having run by then.
    const auto statistics = [&] {
        gpu::DrawStatistics counted;
        chain.program->runOnProgramThread([&] { counted = chain.program->context()->drawStatistics(); });
        return counted;
    };
    // The first frame pays for what is made once (textures, the layout's program).
    QVERIFY(chain.deliver(DecodedFrame(picture.get(), 0.0, 0.0, FramePeriod, 0)));
    // Both baselines are taken after the first frame, so the differences below belong to the
    // second one alone.
    const gpu::DrawStatistics before = statistics();
    const quint64 presentsBefore = chain.counters().presents;
    QVERIFY(chain.deliver(DecodedFrame(picture.get(), FramePeriod, FramePeriod, FramePeriod, 0)));
    const gpu::DrawStatistics after = statistics();

    QCOMPARE(chain.counters().presents - presentsBefore, quint64(1));
    QCOMPARE(chain.backBuffer().size(), output);
    const quint64 outputPixels = quint64(output.width()) * quint64(output.height());
    const quint64 monitorPixels = monitor ? quint64(PgmMonitorPresenter::Width) * PgmMonitorPresenter::Height : 0;
    QCOMPARE(after.draws - before.draws, quint64(monitor ? 2 : 1));
    // Letterboxed or pillarboxed pictures cover less than the whole buffer; nothing covers more.
    const quint64 drawn = after.pixels - before.pixels;
    QVERIFY2(drawn <= outputPixels + monitorPixels, qPrintable(QString::number(drawn)));
    // The lower bound keeps a tiny or empty draw from passing. For 1920 by 1080 the least accepted
    // is 1555200 of 2073600 pixels, exactly a 1440 by 1080 picture with bars at its sides;
    // equality passes. The monitor's pixels count towards the sum too.
    QVERIFY2(drawn * 4 >= outputPixels * 3, qPrintable(QString::number(drawn)));
}

OTVP_TEST_MAIN(TestProgramPasses)
#include "tst_programpasses.moc"
