/*
 * Starts Chromium with a temporary profile, finds the debugging socket of its page and drives that
 * page with numbered JSON requests. open() must succeed before anything else: it reads the port
 * from the profile, asks the browser for its list of pages and connects to the matching one.
 * Evaluating, waiting and clicking all end in call(), which sends a request and waits for the
 * reply that the handler from open() files in m_results under the same id. The waits keep the
 * event loop turning, so a server living in the test's own thread can answer the page meanwhile.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

// Debian's Chromium, headless, with one page driven over the DevTools
// protocol: scripts evaluated in the page and real mouse clicks.
class HeadlessBrowser
{
public:
    ~HeadlessBrowser() { stop(); }

    // Empty when no such program is in the search path, which lets a test skip itself before
    // creating a browser.
    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Starts the browser on p_url and connects to that page; false with
    // error() set when it cannot.
    bool open(const QUrl &p_url)
    {
        m_process.setProgram(executable());
        // Debugging port 0 makes the browser choose a free one. The profile directory belongs to
        // this object alone, so the port file found in it comes from this process.
        m_process.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                "--no-default-browser-check", "--disable-extensions", "--disable-sync",
                                "--disable-background-networking", "--no-proxy-server",
                                "--remote-allow-origins=*", "--remote-debugging-port=0",
                                "--window-size=1280,800", "--user-data-dir=" + m_profile.path(),
                                p_url.toString()});
        // Its log goes to the test's output only when the page cannot be reached.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return fail("chromium did not start: " + m_process.errorString());
        // The browser writes its DevTools port into the profile once it listens.
        QFile portFile(QDir(m_profile.path()).filePath("DevToolsActivePort"));
        // The file can exist before its content is written, so a size above zero is required too.
        if (!QTest::qWaitFor([&] { return portFile.exists() && portFile.size() > 0; }, 30000))
            return fail("chromium wrote no DevTools port");
        portFile.open(QIODevice::ReadOnly);
        // The port is the first line of the file; the rest is not needed.
        const int port = portFile.readLine().trimmed().toInt();
        const QString pageUrl = pageSocketUrl(port, p_url);
        if (pageUrl.isEmpty())
            return fail("chromium lists no page for " + p_url.toString());
        // Set up before the socket opens, so the signal cannot be missed.
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString &p_text) {
                             const QJsonObject message = QJsonDocument::fromJson(p_text.toUtf8()).object();
                             // Replies carry the id of their request. Messages without one are
                             // events that nobody waits for, and they are dropped.
                             if (message.contains("id"))
                                 m_results.insert(message.value("id").toInt(), message);
                         });
        m_socket.open(QUrl(pageUrl));
        if (!connected.wait(10000))
            return fail("no DevTools connection to the page");
        return true;
    }

    // May be called more than once: the destructor calls it again, and a process that has already
    // ended is left alone.
    void stop()
    {
        m_socket.close();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // The browser gets ten seconds to end by itself before it is killed. The wait after
            // that collects a killed process, and returns at once when it is already gone.
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
        // Its helper processes may write into the profile while they end.
        QTest::qWaitFor([this] { return !m_profile.isValid() || m_profile.remove(); }, 10000);
    }

    QString error() const { return m_error; }

    // The value of a script in the page (returned by value), or an undefined
    // value when the call fails.
    QJsonValue evaluate(const QString &p_script)
    {
        const QJsonObject result = call("Runtime.evaluate",
                                        {{"expression", p_script}, {"returnByValue", true}});
        // The outer "result" is the protocol's reply, the inner one describes the script's value:
        // {"id":1,"result":{"result":{"type":"number","value":6}}} yields 6. A missing level reads
        // as an empty object, so a failed call ends as undefined.
        return result.value("result").toObject().value("result").toObject().value("value");
    }

    // Waits, with the event loop turning, until the script yields p_expected.
    bool waitFor(const QString &p_script, const QJsonValue &p_expected, int p_timeoutMs = 15000)
    {
        // The comparison includes the JSON type: a script yielding 1 never equals true, so
        // conditions must yield real booleans. A failed call just counts as "not yet".
        return QTest::qWaitFor([&] { return evaluate(p_script) == p_expected; }, p_timeoutMs);
    }

    // A left click with the mouse at the centre of the element p_selector names.
    bool click(const QString &p_selector)
    {
        // p_selector goes between single quotes and must not contain one. The rectangle is
        // relative to the viewport, as the mouse events expect; an element at x 100 with width 40
        // is clicked at x 120.
        const QJsonObject box = QJsonDocument::fromJson(
            evaluate(QStringLiteral("(() => { const r = document.querySelector('%1').getBoundingClientRect();"
                                    " return JSON.stringify({x: r.x + r.width / 2, y: r.y + r.height / 2}); })()")
                         .arg(p_selector))
                .toString().toUtf8()).object();
        // When nothing matches, the script throws and no JSON text comes back, which leaves the
        // box empty.
        if (box.isEmpty())
            return false;
        const QJsonObject at{{"x", box.value("x")}, {"y", box.value("y")}, {"button", "left"}, {"clickCount", 1}};
        QJsonObject press = at;
        press.insert("type", "mousePressed");
        QJsonObject release = at;
        release.insert("type", "mouseReleased");
        return !call("Input.dispatchMouseEvent", press).contains("error")
               && !call("Input.dispatchMouseEvent", release).contains("error");
    }

private:
    // Always returns false, so open() can report and leave in one statement. Reading the output
    // here adds the browser's log so far to the message.
    bool fail(const QString &p_error)
    {
        m_error = p_error + "\n" + QString::fromLocal8Bit(m_process.readAll());
        return false;
    }

    // Blocks for up to ten seconds; without a reply the result is an empty object. Taking the
    // reply removes it, so m_results does not grow with each request.
    QJsonObject call(const QString &p_method, const QJsonObject &p_params)
    {
        const int id = ++m_lastId;
        m_socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"id", id}, {"method", p_method}, {"params", p_params}})
                .toJson(QJsonDocument::Compact)));
        QTest::qWaitFor([&] { return m_results.contains(id); }, 10000);
        return m_results.take(id);
    }

    QString pageSocketUrl(int p_port, const QUrl &p_pageUrl)
    {
        QNetworkAccessManager network;
        QString found;
        // The browser may list the page only some time after it opens its port, so the list is
        // fetched again until the page shows up or 20 seconds have passed.
        QTest::qWaitFor([&] {
            QNetworkReply *reply = network.get(
                QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(p_port))));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(5000);
            const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
            reply->deleteLater();
            // Other targets can be listed as well, hence the check of type and address. A listed
            // address may be longer than p_pageUrl, but must start with it.
            for (const QJsonValue &target : targets)
                if (target.toObject().value("type") == "page"
                    && target.toObject().value("url").toString().startsWith(p_pageUrl.toString()))
                    found = target.toObject().value("webSocketDebuggerUrl").toString();
            return !found.isEmpty();
        }, 20000);
        return found;
    }

    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    // Replies by request id, from their arrival until call() takes them.
    QHash<int, QJsonObject> m_results;
    int m_lastId = 0;
    QString m_error;
};
