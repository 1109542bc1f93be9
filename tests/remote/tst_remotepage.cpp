/*
 * Checks the remote control page in a real headless browser, from both ends: what the page shows
 * after a click, and which command or playback that click causes. Most tests serve the page from a
 * fake API that records commands; one uses the RemoteApi inside a real MainWindow and plays a
 * clip. For the fake, openPage() has to come first, since it starts the server, loads the page and
 * waits until the boards have arrived. Page updates come asynchronously, so a check that follows a
 * click first polls for a condition and only then compares values.
 */
#include "app/mainwindow.h"
#include "remote/remoteapi.h"
#include "remote/remotehttpserver.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"
#include "support/mainwindowtestaccess.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"
#include "tst_remotehttpfakeapi.h"
#include "tst_remotepagebrowser.h"

#include <QtTest>

namespace {

// The remaining time the page shows ("-0:03.9"), in ms; -1 when it shows none.
const QString kShownRemainingMs = QStringLiteral(
    "(() => { const m = /^-(\\d+):(\\d\\d)\\.(\\d)$/.exec(document.getElementById('remaining').textContent);"
    " return m ? ((+m[1] * 60 + +m[2]) * 10 + +m[3]) * 100 : -1; })()");

// Where the pad's title text and its "ON AIR" tag meet, or "whole" when
// they do not; the tag wherever the page draws it: an element of its own, or
// the pad's ::after box.
const QString kTitleAgainstTag = QStringLiteral(R"JS((sel => {
  const pad = document.querySelector(sel);
  const title = pad.querySelector('.title');
  const tag = [...pad.querySelectorAll('*')].find(e => e.children.length === 0 && e.textContent === 'ON AIR');
  let box;
  if (tag) {
    box = tag.getBoundingClientRect();
  } else {
    const after = getComputedStyle(pad, '::after');
    if (after.content !== '"ON AIR"') return 'no tag';
    const p = pad.getBoundingClientRect(), own = getComputedStyle(pad), px = v => parseFloat(v) || 0;
    const right = p.right - px(own.borderRightWidth) - px(after.right);
    const top = p.top + px(own.borderTopWidth) + px(after.top);
    box = { left: right - px(after.width) - px(after.paddingLeft) - px(after.paddingRight), right: right,
            top: top, bottom: top + px(after.height) + px(after.paddingTop) + px(after.paddingBottom) };
  }
  const padBox = pad.getBoundingClientRect();
  const walker = document.createTreeWalker(title, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (tag && tag.contains(node)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of range.getClientRects()) {
      if (r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top)
        return `title line ${Math.round(r.left)}-${Math.round(r.right)} x ${Math.round(r.top)}-${Math.round(r.bottom)}`
             + ` under the tag ${Math.round(box.left)}-${Math.round(box.right)} x ${Math.round(box.top)}-${Math.round(box.bottom)}`;
      if (r.right > padBox.right || r.bottom > padBox.bottom) return 'title runs out of its pad';
    }
  }
  return 'whole';
}))JS");

// The selector contains double quotes only, because the scripts here and HeadlessBrowser::click()
// put it between single quotes. For row 1 and column 2 it gives #grid
// .pad[data-row="1"][data-column="2"].
QString padSelector(int p_row, int p_column)
{
    return QStringLiteral("#grid .pad[data-row=\"%1\"][data-column=\"%2\"]").arg(p_row).arg(p_column);
}

} // namespace

class TestRemotePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // QtTest runs the test of the same name once per row added here, with init() and cleanup()
    // around each row, so every token case gets a new server and browser.
    void clickOnAPadPutsItOnAir_data();
    void clickOnAPadPutsItOnAir();
    void tabsShowOtherBoardsAndStopStops();
    void clickPutsThePadOnAirInTheWindow();
    void onAirTagLeavesLongTitlesWhole();

private:
    // Returns false instead of failing the test itself, so callers wrap it in QVERIFY. p_pads is
    // the number of pads expected on the board shown first.
    bool openPage(const QByteArray &p_token, int p_pads = 6);

    // Lives for the whole run, and stays null when initTestCase() skips. The three pointers after
    // it are replaced for every test run.
    TestEnvironment *m_env = nullptr;
    FakeRemoteApi *m_api = nullptr;
    RemoteHttpServer *m_server = nullptr;
    HeadlessBrowser *m_browser = nullptr;
};

void TestRemotePage::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so a machine without the browser
    // reports them as skipped and not as failed.
    if (HeadlessBrowser::executable().isEmpty())
        QSKIP("chromium is not installed: the remote page is not tested in a browser");
    // One test opens and destroys a MainWindow. Without this, closing that last window would ask
    // the application to quit while other tests still need its event loop.
    qApp->setQuitOnLastWindowClosed(false);
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
    m_env->redirectSettings();
}

void TestRemotePage::cleanupTestCase()
{
    delete m_env;
}

void TestRemotePage::init()
{
    m_api = new FakeRemoteApi(this);
    // Also the upper bound that clickOnAPadPutsItOnAir() sets for the first remaining time it
    // reads.
    m_api->fireDurationMs = 4000;
    m_server = new RemoteHttpServer(m_api, this);
    m_browser = new HeadlessBrowser;
}

// Goes backwards through init(): the browser ends while its server still exists, and the server
// goes before the API it was built on.
void TestRemotePage::cleanup()
{
    delete m_browser;
    delete m_server;
    delete m_api;
}

bool TestRemotePage::openPage(const QByteArray &p_token, int p_pads)
{
    // Port 0 lets the system pick a free port, so runs side by side do not collide; serverPort()
    // then tells which one it is.
    if (!m_server->listen(QHostAddress::LocalHost, 0, p_token))
        return false;
    QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort()));
    // The page gets the token through its own address; with an empty token the query is left out
    // altogether.
    if (!p_token.isEmpty())
        url.setQuery(QStringLiteral("token=") + QString::fromLatin1(p_token));
    if (!m_browser->open(url)) {
        qWarning() << m_browser->error();
        return false;
    }
    // The stream has delivered the boards once the pads are there.
    return m_browser->waitFor("document.querySelectorAll('#grid .pad').length", p_pads)
           && m_browser->waitFor("document.getElementById('link').classList.contains('up')", true);
}

void TestRemotePage::clickOnAPadPutsItOnAir_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("no token") << QByteArray();
    QTest::newRow("token") << QByteArray("s3cret-token");
}

void TestRemotePage::clickOnAPadPutsItOnAir()
{
    QFETCH(QByteArray, token);
    QVERIFY(openPage(token));

    QCOMPARE(m_browser->evaluate("document.querySelectorAll('#tabs button').length"), QJsonValue(2));
    // A computed colour comes back in rgb() form whatever notation the page used, so the expected
    // value is written that way.
    QCOMPARE(m_browser->evaluate(QStringLiteral("getComputedStyle(document.querySelector('%1')).backgroundColor")
                                     .arg(padSelector(0, 1))),
             QJsonValue("rgb(224, 192, 32)"));
    QCOMPARE(m_browser->evaluate("document.querySelectorAll('#grid .pad.onair').length"), QJsonValue(0));
    // -1 is the script's answer for "no time shown", so nothing counts down before the first
    // click.
    QCOMPARE(m_browser->evaluate(kShownRemainingMs), QJsonValue(-1));

    QVERIFY(m_browser->click(padSelector(1, 2)));
    // The command travels from the page through the server to the API, so its arrival is polled
    // for. The indices are the zero-based ones of the selector.
    QTRY_COMPARE_WITH_TIMEOUT(m_api->commands.size(), 1, 10000);
    QCOMPARE(m_api->commands.first().first,
             (QJsonObject{{"command", "fire"}, {"board", 0}, {"row", 1}, {"column", 2}}));
    QVERIFY(m_api->commands.first().second.startsWith("http 127.0.0.1:"));

    // Marked on air: that pad and no other.
    QVERIFY(m_browser->waitFor(QStringLiteral("document.querySelector('%1').classList.contains('onair')")
                                   .arg(padSelector(1, 2)),
                               true));
    QCOMPARE(m_browser->evaluate("document.querySelectorAll('#grid .pad.onair').length"), QJsonValue(1));

    // The remaining time counts down.
    QVERIFY(m_browser->waitFor(QStringLiteral("%1 > 0").arg(kShownRemainingMs), true));
    // A shown "-0:03.9" becomes ((0 * 60 + 3) * 10 + 9) * 100 = 3900, which lies within the 4000
    // ms set in init().
    const int first = m_browser->evaluate(kShownRemainingMs).toInt();
    QVERIFY2(first > 0 && first <= 4000, qPrintable(QString::number(first)));
    // The "> 0" is needed as well as the "<": once the time disappears the script yields -1, which
    // is below any first sample and would pass for counting down.
    QVERIFY(m_browser->waitFor(QStringLiteral("%1 > 0 && %1 < %2").arg(kShownRemainingMs).arg(first), true));
    QCOMPARE(m_api->commands.size(), 1);
}

void TestRemotePage::tabsShowOtherBoardsAndStopStops()
{
    QVERIFY(openPage(QByteArray()));
    QVERIFY(m_browser->click("#tabs button[data-board=\"1\"]"));
    QVERIFY(m_browser->waitFor("document.querySelectorAll('#grid .pad').length", 1));
    // This board's single pad is the empty one, so its button must be disabled.
    QCOMPARE(m_browser->evaluate("document.querySelector('#grid .pad').disabled"), QJsonValue(true));
    QCOMPARE(m_browser->evaluate("document.querySelector('#tabs button.shown').textContent"), QJsonValue("Sport"));
    // An empty pad fires nothing.
    QVERIFY(m_browser->click("#grid .pad"));
    QVERIFY(m_browser->click("#tabs button[data-board=\"0\"]"));
    QVERIFY(m_browser->waitFor("document.querySelectorAll('#grid .pad').length", 6));
    // Covers both tab changes as well as the click on the empty pad: none of them may reach the
    // API as a command.
    QVERIFY(m_api->commands.isEmpty());
    // The stop button is the one command besides the pads.
    QVERIFY(m_browser->click("#stop"));
    QTRY_COMPARE_WITH_TIMEOUT(m_api->commands.size(), 1, 10000);
    QCOMPARE(m_api->commands.first().first, (QJsonObject{{"command", "stop"}}));
}

// Runs the whole chain with the real window. The fake API and server from init() stay idle; a
// local server on the window's own RemoteApi takes their place.
void TestRemotePage::clickPutsThePadOnAirInTheWindow()
{
    QVERIFY(TestMedia::exists("clip_10s.mp4"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *boards = window.findChild<BoardSelector *>();
    auto *components = window.findChild<UniversalComponents *>();
    auto *crossfader = window.findChild<Crossfader *>();
    auto *api = window.findChild<RemoteApi *>();
    QVERIFY(boards && components && crossfader && api);
    if (boards->boardCount() == 0)
        boards->addBoard(QStringLiteral("Remote"));
    SoundBoard *board = boards->currentBoard();
    // The grid needs at least one row and three columns, so that padAt(0, 1) exists.
    board->ensureGridSize(1, 3);
    pad *target = board->padAt(0, 1);
    target->setMedia(TestMedia::path("clip_10s.mp4"));

    RemoteHttpServer server(api, nullptr);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0, QByteArray()));
    QVERIFY(m_browser->open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
    // The pad may be drawn before its clip is known to the page, so this waits for the filled
    // state; clicking earlier could hit an empty pad.
    QVERIFY(m_browser->waitFor(QStringLiteral("!!document.querySelector('%1:not(.empty)')").arg(padSelector(0, 1)), true));

    QList<pad *> playing;
    // Collects every pad reported as playing. The comparison below therefore proves that the click
    // started the target, and started it once.
    connect(components, &UniversalComponents::playing, this, [&playing](pad *p_source) { playing << p_source; });
    QVERIFY(m_browser->click(padSelector(0, 1)));
    QTRY_VERIFY_WITH_TIMEOUT(!playing.isEmpty(), 20000);
    QCOMPARE(playing, QList<pad *>{target});

    QVERIFY(m_browser->waitFor(QStringLiteral("document.querySelector('%1').classList.contains('onair')")
                                   .arg(padSelector(0, 1)),
                               true));
    QCOMPARE(m_browser->evaluate("document.querySelectorAll('#grid .pad.onair').length"), QJsonValue(1));
    QVERIFY(m_browser->waitFor(QStringLiteral("%1 > 0").arg(kShownRemainingMs), true));
    const int first = m_browser->evaluate(kShownRemainingMs).toInt();
    // The bound is 10000 ms here and not the fake's 4000, as the window plays the clip itself.
    QVERIFY2(first > 0 && first <= 10000, qPrintable(QString::number(first)));
    QVERIFY(m_browser->waitFor(QStringLiteral("%1 > 0 && %1 < %2").arg(kShownRemainingMs).arg(first), true));

    // The browser leaves before the server closes, and playback is stopped and the programme
    // source cleared while the window still exists. cleanup() later stops the browser again, which
    // stop() allows.
    m_browser->stop();
    server.close();
    crossfader->stop();
    MainWindowTestAccess::setCurrentPGMSource(window, nullptr);
}

// A title long enough to reach the tag flows around it.
void TestRemotePage::onAirTagLeavesLongTitlesWhole()
{
    // Set before openPage(), so that the boards reach the page with this title.
    m_api->title = QStringLiteral("Evening news opening titles with the sponsor credit");
    QVERIFY(openPage(QByteArray()));
    QVERIFY(m_browser->click(padSelector(0, 2)));
    QVERIFY(m_browser->waitFor(QStringLiteral("document.querySelector('%1').classList.contains('onair')")
                                   .arg(padSelector(0, 2)),
                               true));
    // The script is a function in parentheses, called here with the selector. The two-argument
    // arg() fills both markers in one pass, so nothing inside the inserted script can be mistaken
    // for a marker.
    QCOMPARE(m_browser->evaluate(QStringLiteral("%1('%2')").arg(kTitleAgainstTag, padSelector(0, 2))), QJsonValue("whole"));
    // The geometry check would also pass for a title that was cut short, so the end of the text
    // must be present too.
    QCOMPARE(m_browser->evaluate("document.querySelector('#grid .pad.onair .title').innerText.includes('sponsor credit')"),
             QJsonValue(true));
}

OTVP_TEST_MAIN(TestRemotePage)
#include "tst_remotepage.moc"
