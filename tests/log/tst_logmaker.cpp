/*
 * Drives a LogMaker window through its buttons, item models and signals, and checks what it shows,
 * copies, clears and counts for log files written just before. Most tests follow one order: set up
 * a TestEnvironment, write the log, build the LogMaker, then wait. The order matters because the
 * constructor already starts reading the file, and rows arrive later through the event loop. The
 * helpers flatten tables into string lists, so a whole view is compared at once. Message boxes
 * block their caller, so their answers are armed before the action that opens them.
 */
#include "base/datafolder.h"
#include "cartwall/pad.h"
#include "log/logmaker.h"
#include "log/playlog.h"
#include "cartwall/playloglistener.h"
#include "log/playlogreader.h"
#include "cartwall/universalcomponents.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

// One shared stamp lets the timestamp column be checked against a list of identical strings.
const char *const Stamp = "16/12/2026 08:30:05";

// Builds a well-formed line of three tab-separated fields. The brackets belong to the type field
// and reach the table unchanged, so "Warning" is looked up later as "[Warning]".
QString line(const QString &p_type, const QString &p_action)
{
    // The three-argument form of arg() fills the places in one pass, so a percent sign and digit
    // inside an action would not be taken for a place marker.
    return QStringLiteral("%1\t[%2]\t%3").arg(QLatin1String(Stamp), p_type, p_action);
}

// A show's worth of lines: on-air lines between hover, pre-identification,
// finished and missing-file lines, a two-field line and a blank line.
QStringList showLines()
{
    // Twelve entries: six are PLAYING, ENDED or STOPPED lines, four more show up only in the full
    // view, and the two-field and blank ones appear in neither. The name "Bus Stop | Night.mov"
    // contains the field separator on purpose: the media path must be taken as everything after
    // the second separator, not cut at the next one.
    return {line("Info", "MOUSE HOVER time = 812 ms) | Source=/media/a.mp4"),
            line("Info", "TIME BEFORE BEING PLAYED 420 ms | Source=/media/a.mp4"),
            line("Info", "PLAYING | Single Pad | /media/a.mp4"),
            QStringLiteral("%1\t[Info]").arg(QLatin1String(Stamp)),
            line("Info", "Finished playing \"/media/a.mp4\""),
            line("Info", "ENDED | Single Pad | /media/a.mp4"),
            QString(),
            line("Info", "PLAYING | Playlist | /media/Bus Stop | Night.mov"),
            line("Info", "ENDED | Playlist | /media/Bus Stop | Night.mov"),
            line("Warning", "Video file missing \"/media/gone.mp4\""),
            line("Info", "PLAYING | Single Pad | /media/a.mp4"),
            line("Info", "STOPPED | Single Pad | /media/a.mp4")};
}

// Replaces the whole log with the given lines, an empty string giving a blank line. The file
// closes when the function returns, so the content is on disk before a caller builds its LogMaker.
// A failed QVERIFY leaves only this helper: the test is marked failed, but its body carries on.
void writeLog(const QStringList &p_lines)
{
    QVERIFY(DataFolder::ensureExists());
    QFile file(playLogFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString &text : p_lines)
        file.write(text.toUtf8() + "\r\n");
}

// Returns at once if no read is under way, so it may also be called after an action that might not
// start one.
bool waitLoaded(LogMaker &p_maker)
{
    if (!p_maker.isLoading())
        return true;
    // No events run between the check above and this connection, so a completion delivered by the
    // event loop cannot slip past the spy.
    QSignalSpy loaded(&p_maker, &LogMaker::logLoaded);
    // Gives false after 30 seconds without the signal, and also when the signal came but the maker
    // is loading again.
    return loaded.wait(30000) && !p_maker.isLoading();
}

// The object name is the only link to the form here and in the two lookups below. findChild
// returns null for an unknown name, so a rename in the form has to be repeated in these tests.
QTableView *logTable(LogMaker &p_maker)
{
    return p_maker.findChild<QTableView *>(QStringLiteral("logTable"));
}

QTableWidget *statisticsTable(LogMaker &p_maker)
{
    return p_maker.findChild<QTableWidget *>(QStringLiteral("statisticsTable"));
}

QPushButton *button(LogMaker &p_maker, const char *p_name)
{
    return p_maker.findChild<QPushButton *>(QLatin1String(p_name));
}

// Reads one column from top to bottom as text, for comparison with a plain list.
QStringList column(QAbstractItemModel *p_model, int p_column, int p_role = Qt::DisplayRole)
{
    QStringList texts;
    for (int row = 0; row < p_model->rowCount(); ++row) {
        const QVariant value = p_model->index(row, p_column).data(p_role);
        // Colours become "#rrggbb" names. A cell without a colour of its own gives an empty
        // string, which is what the missing-file row is expected to have.
        texts << (p_role == Qt::ForegroundRole ? (value.isValid() ? value.value<QColor>().name() : QString())
                                               : value.toString());
    }
    return texts;
}

// Joins the media, playback count and played-through count of a row, giving for example
// "/media/a.mp4|2|2". Rows come in the order now shown, so the result checks sorting as well as
// counts. The first three cells of a row must exist, as their items are used directly.
QStringList statisticsRows(LogMaker &p_maker)
{
    QStringList rows;
    QTableWidget *table = statisticsTable(p_maker);
    for (int row = 0; row < table->rowCount(); ++row)
        rows << QStringLiteral("%1|%2|%3").arg(table->item(row, 0)->text(), table->item(row, 1)->text(),
                                               table->item(row, 2)->text());
    return rows;
}

// Shows a spare box, so an answer that was waiting for a box that never came is used up.
void consumePendingAnswer()
{
    QMessageBox spare(QMessageBox::Information, QStringLiteral("spare"), QStringLiteral("spare"), QMessageBox::Ok);
    spare.exec();
}

// What showLines() must add up to. The capital B sorts before the small a, so the order expected
// is by character code rather than alphabetical without regard to case.
const QStringList ShowStatistics{"/media/Bus Stop | Night.mov|1|1", "/media/a.mp4|2|2"};

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data supplies the rows
// for the slot of the same name. The TestEnvironment is declared first in a test body so that it
// is destroyed last, after local windows and files that depend on it.
class TestLogMaker : public QObject
{
    Q_OBJECT

private slots:
    void formFollowsTheLayout()
    {
        // No log is written here, so the form is seen with an empty table and nothing has to be
        // waited for.
        TestEnvironment env;
        LogMaker maker;
        QCOMPARE(maker.objectName(), QStringLiteral("LogMaker"));
        QCOMPARE(maker.windowTitle(), QStringLiteral("LogViewer"));
        QCOMPARE(maker.size(), QSize(900, 500));
        QVERIFY(button(maker, "logViewButton")->isChecked());
        QVERIFY(!button(maker, "statisticsViewButton")->isChecked());
        QVERIFY(!button(maker, "showHoveredPadsButton")->isChecked());
        QCOMPARE(column(logTable(maker)->model(), 0).size(), 0);
        QStringList headers;
        for (int section = 0; section < 3; ++section)
            headers << logTable(maker)->model()->headerData(section, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Timestamp", "Type", "Action"}));
        // The window is never shown in this test, so isVisible() would be false for its children
        // whatever their state. isHidden() looks at the widget's own flag.
        QVERIFY(statisticsTable(maker)->isHidden());
        QVERIFY(statisticsTable(maker)->isSortingEnabled());
        QCOMPARE(statisticsTable(maker)->horizontalHeader()->sectionSize(1), 130);
        QCOMPARE(logTable(maker)->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void showsOnAirLinesOrAll_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("colours");

        // The colour does not follow from the first word alone: ENDED is #5599ff for the single
        // pad line but #ff5555 for the playlist line.
        QTest::newRow("on-air lines") << false
                                      << QStringList{"PLAYING | Single Pad | /media/a.mp4",
                                                     "ENDED | Single Pad | /media/a.mp4",
                                                     "PLAYING | Playlist | /media/Bus Stop | Night.mov",
                                                     "ENDED | Playlist | /media/Bus Stop | Night.mov",
                                                     "PLAYING | Single Pad | /media/a.mp4",
                                                     "STOPPED | Single Pad | /media/a.mp4"}
                                      << QStringList{"#55dd55", "#5599ff", "#ff5555", "#ff5555", "#55dd55", "#ff5555"};
        // Ten of the twelve lines written, in file order; the two-field and blank lines stay out
        // even here.
        QTest::newRow("all lines") << true
                                   << QStringList{"MOUSE HOVER time = 812 ms) | Source=/media/a.mp4",
                                                  "TIME BEFORE BEING PLAYED 420 ms | Source=/media/a.mp4",
                                                  "PLAYING | Single Pad | /media/a.mp4",
                                                  "Finished playing \"/media/a.mp4\"",
                                                  "ENDED | Single Pad | /media/a.mp4",
                                                  "PLAYING | Playlist | /media/Bus Stop | Night.mov",
                                                  "ENDED | Playlist | /media/Bus Stop | Night.mov",
                                                  "Video file missing \"/media/gone.mp4\"",
                                                  "PLAYING | Single Pad | /media/a.mp4",
                                                  "STOPPED | Single Pad | /media/a.mp4"}
                                   << QStringList{"#ffff00", "#ffa500", "#55dd55", "#5599ff", "#5599ff", "#ff5555",
                                                  "#ff5555", "", "#55dd55", "#ff5555"};
    }

    // The statistics count every line, shown or not.
    void showsOnAirLinesOrAll()
    {
        QFETCH(bool, all);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, colours);
        TestEnvironment env;
        writeLog(showLines());
        LogMaker maker;
        QVERIFY(waitLoaded(maker));
        if (all) {
            button(maker, "showHoveredPadsButton")->click();
            // The rows are compared only once a read set off by the click has ended; if none was
            // started, this returns immediately.
            QVERIFY(waitLoaded(maker));
        }
        QAbstractItemModel *model = logTable(maker)->model();
        QCOMPARE(column(model, 2), actions);
        QCOMPARE(column(model, 2, Qt::ForegroundRole), colours);
        QCOMPARE(column(model, 0), QStringList(QList<QString>(actions.size(), QLatin1String(Stamp))));
        // The missing-file line is the sole warning written, so it counts once in the full view
        // and is absent from the on-air view.
        QCOMPARE(column(model, 1).count("[Warning]"), all ? 1 : 0);
        // The same totals are expected for both data rows, which shows that the filter changes the
        // table but not the counts.
        QCOMPARE(statisticsRows(maker), ShowStatistics);
    }

    void statisticsSortNumerically()
    {
        TestEnvironment env;
        QStringList lines;
        // Ten against two is chosen because text order and number order differ: as text "10" comes
        // before "2", so an ascending text sort would leave often.mp4 on top.
        for (int i = 0; i < 10; ++i)
            lines << line("Info", "PLAYING | Single Pad | /media/often.mp4");
        lines << line("Info", "PLAYING | Single Pad | /media/twice.mp4")
              << line("Info", "PLAYING | Single Pad | /media/twice.mp4");
        writeLog(lines);
        LogMaker maker;
        QVERIFY(waitLoaded(maker));
        // Before a sort is asked for, the rows stand by media name, "often" before "twice".
        QCOMPARE(statisticsRows(maker), QStringList({"/media/often.mp4|10|0", "/media/twice.mp4|2|0"}));
        statisticsTable(maker)->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(statisticsRows(maker), QStringList({"/media/twice.mp4|2|0", "/media/often.mp4|10|0"}));
    }

    void copiesTheViewShown_data()
    {
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<QString>("text");
        const QString stamp = QLatin1String(Stamp);
        // The log copy has no header line, unlike the statistics copy, and its last row also ends
        // in a line break.
        QTest::newRow("log") << false
                             << QString(stamp + "\t[Info]\tPLAYING | Single Pad | /media/a.mp4\n" + stamp
                                        + "\t[Info]\tENDED | Single Pad | /media/a.mp4\n" + stamp
                                        + "\t[Info]\tPLAYING | Playlist | /media/Bus Stop | Night.mov\n" + stamp
                                        + "\t[Info]\tENDED | Playlist | /media/Bus Stop | Night.mov\n" + stamp
                                        + "\t[Info]\tPLAYING | Single Pad | /media/a.mp4\n" + stamp
                                        + "\t[Info]\tSTOPPED | Single Pad | /media/a.mp4\n");
        QTest::newRow("statistics") << true
                                    << QStringLiteral("Media\tPut in playback\tPlayed through\n"
                                                      "/media/Bus Stop | Night.mov\t1\t1\n"
                                                      "/media/a.mp4\t2\t2\n");
    }

    void copiesTheViewShown()
    {
        QFETCH(bool, statistics);
        QFETCH(QString, text);
        TestEnvironment env;
        writeLog(showLines());
        LogMaker maker;
        QVERIFY(waitLoaded(maker));
        if (statistics)
            button(maker, "statisticsViewButton")->click();
        // Emptied first so that text left by an earlier data row cannot satisfy the comparison.
        QApplication::clipboard()->clear();
        button(maker, "copyLogButton")->click();
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    // With no rows to copy, the header line must still reach the clipboard, including its closing
    // line break.
    void copiesEmptyStatisticsAsHeaderOnly()
    {
        TestEnvironment env;
        LogMaker maker;
        maker.showStatistics();
        maker.copyLog();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Media\tPut in playback\tPlayed through\n"));
    }

    void switchesViews()
    {
        TestEnvironment env;
        LogMaker maker;
        maker.show();
        // The isVisible() checks below need the window itself on screen, since a child of an
        // unshown window is never visible.
        QVERIFY(QTest::qWaitForWindowExposed(&maker));
        // These belong to the log view alone and must disappear with it, while the copy button
        // serves both views and stays.
        const QList<QWidget *> logOnly{logTable(maker), button(maker, "clearLogButton"),
                                       button(maker, "updateLogButton"), button(maker, "showHoveredPadsButton")};
        button(maker, "statisticsViewButton")->click();
        QVERIFY(statisticsTable(maker)->isVisible());
        for (QWidget *widget : logOnly)
            QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
        QVERIFY(button(maker, "statisticsViewButton")->isChecked());
        QVERIFY(!button(maker, "logViewButton")->isChecked());
        QVERIFY(button(maker, "copyLogButton")->isVisible());

        // A click on the checked button keeps it checked.
        button(maker, "logViewButton")->click();
        button(maker, "logViewButton")->click();
        QVERIFY(!statisticsTable(maker)->isVisible());
        for (QWidget *widget : logOnly)
            QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
        QVERIFY(button(maker, "logViewButton")->isChecked());
        QVERIFY(!button(maker, "statisticsViewButton")->isChecked());
    }

    void writerLinesReadBack()
    {
        TestEnvironment env;
        UniversalComponents components;
        pad source;
        // The listener has to be connected before the signals are emitted, since it is what turns
        // them into log lines for the maker to read.
        installPlayLogListener(&components);
        // The source number 7 yields an empty label, so the line reads "PLAYING |  | " with
        // nothing between the separators and must still be recognised as on-air and counted.
        emit components.playing(&source, "/media/x.mp4", UniversalSourceLabel(7), SingleDeck, DeckAOnly, 0,
                                pad::Unknown);
        // The path holds backslashes and a line break. Written raw, the break would split the
        // entry in two, so the test requires writer and reader together to restore it as one row.
        emit components.ended(&source, "C:\\show\\a\nb.mov", SinglePad);
        LogMaker maker;
        QVERIFY(waitLoaded(maker));
        QCOMPARE(column(logTable(maker)->model(), 2),
                 QStringList({"PLAYING |  | /media/x.mp4", "ENDED | Single Pad | C:\\show\\a\nb.mov"}));
        QCOMPARE(statisticsRows(maker), QStringList({"/media/x.mp4|1|0", "C:\\show\\a\nb.mov|0|1"}));
        // A line break in a cell stays inside its row in the copy.
        maker.copyLog();
        // Two rows give two line breaks, one closing each row. A third would mean that the break
        // inside the path had been copied as it is.
        QCOMPARE(QApplication::clipboard()->text().count('\n'), 2);
    }

    void updateRereadsAndMissingFileKeepsStatistics()
    {
        TestEnvironment env;
        writeLog(showLines());
        LogMaker maker;
        QVERIFY(waitLoaded(maker));
        logInfo("PLAYING | Emergency | /emergency.jpg");
        button(maker, "updateLogButton")->click();
        QVERIFY(waitLoaded(maker));
        // Six on-air lines from the file plus the one just logged.
        QCOMPARE(logTable(maker)->model()->rowCount(), 7);
        // The new entry is first because "/emergency.jpg" sorts before the names beginning with
        // "/media".
        QCOMPARE(statisticsRows(maker).value(0), QStringLiteral("/emergency.jpg|1|0"));

        QVERIFY(QFile::remove(playLogFilePath()));
        maker.updateLog();
        // A missing file is dealt with inside the call, without starting a read, so there is
        // nothing to wait for.
        QVERIFY(!maker.isLoading());
        QCOMPARE(logTable(maker)->model()->rowCount(), 0);
        // The log table empties, but the counts for the two show media and the emergency picture
        // stay from the previous read.
        QCOMPARE(statisticsRows(maker).size(), 3);
    }

    void unreadableFileWarns()
    {
        TestEnvironment env;
        // A folder in place of the file exists but cannot be read as a file.
        QVERIFY(QDir().mkpath(playLogFilePath()));
        MessageBoxRecord record;
        // Armed before the maker is built because its constructor opens the log and shows the
        // warning; with nothing armed, the modal box would hold up the test there.
        answerNextMessageBox(QMessageBox::Ok, &record);
        LogMaker maker;
        QVERIFY(record.seen);
        QCOMPARE(record.title, QStringLiteral("LogViewer"));
        QCOMPARE(record.text, "Unable to open log file:\n" + playLogFilePath());
        QVERIFY(!maker.isLoading());
        QCOMPARE(logTable(maker)->model()->rowCount(), 0);
    }

    void clear_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("warning");
        // Six is the number of on-air lines, meaning the table is untouched, and zero means it was
        // cleared. An empty warning text stands for no second box.
        QTest::newRow("yes") << "&Yes" << true << 0 << "";
        QTest::newRow("no") << "&No" << true << 6 << "";
        // The user agrees, but the data folder has been removed, so clearing fails and the rows
        // already loaded must remain.
        QTest::newRow("folder gone") << "&Yes" << false << 6 << "Unable to clear the log.";
    }

    void clear()
    {
        QFETCH(QString, answer);
        QFETCH(bool, fileThere);
        QFETCH(int, rowsAfter);
        QFETCH(QString, warning);
        TestEnvironment env;
        writeLog(showLines());
        LogMaker maker;
        QVERIFY(waitLoaded(maker));
        // Done only after loading has finished, so the table already holds its rows when the file
        // disappears.
        if (!fileThere)
            QVERIFY(QDir(DataFolder::path()).removeRecursively());

        MessageBoxRecord question;
        MessageBoxRecord failure;
        // Handles two boxes in a row: the confirmation, answered by button text, and a possible
        // failure warning, answered with Ok. Both may open within the single click below, which
        // leaves no chance to arm the second answer in between.
        answerNextMessageBoxWith(
            [answer, &failure](QMessageBox *box) -> QAbstractButton * {
                // Armed while the confirmation is still open, because a failure warning can follow
                // as soon as that box closes.
                answerNextMessageBox(QMessageBox::Ok, &failure);
                for (QAbstractButton *candidate : box->buttons()) {
                    // Button texts are compared with their mnemonic mark, so the data rows say
                    // "&Yes" and not "Yes".
                    if (candidate->text() == answer)
                        return candidate;
                }
                return nullptr;
            },
            &question);
        button(maker, "clearLogButton")->click();

        QVERIFY(question.seen);
        QCOMPARE(question.title, QStringLiteral("Clear Log"));
        QCOMPARE(question.text, QStringLiteral("Do you really want to clear the entire log?"));
        // The default must be the harmless choice, so that pressing Enter does not wipe the log.
        QCOMPARE(question.defaultButton, QStringLiteral("&No"));
        QCOMPARE(failure.seen, !warning.isEmpty());
        if (failure.seen) {
            QCOMPARE(failure.title, QStringLiteral("Clear Log"));
            QCOMPARE(failure.text, warning);
        } else {
            // The second answer was armed whether or not a warning came. Left waiting, it would
            // answer a box in a later test and still hold the address of this function's local
            // record.
            consumePendingAnswer();
        }
        QCOMPARE(logTable(maker)->model()->rowCount(), rowsAfter);
        QCOMPARE(statisticsRows(maker).size(), rowsAfter ? 2 : 0);
        // Ties file and table together: the file is empty exactly when the table is. QFileInfo
        // also reports size 0 for a file that does not exist.
        if (fileThere)
            QCOMPARE(QFileInfo(playLogFilePath()).size() == 0, rowsAfter == 0);
    }

    // Broken lines anywhere in a long file are passed over and never end the
    // reading; the lines reach the views in several slices.
    void longLogArrivesInSlicesPastBrokenLines()
    {
        TestEnvironment env;
        // Seventeen lines beyond three full turns force a fourth one, whatever the value of
        // LinesPerTurn.
        const int count = 3 * PlayLogReader::LinesPerTurn + 17;
        QStringList lines;
        int playing = 0;
        for (int i = 0; i < count; ++i) {
            // True for i = 0, 97, 194 and so on, so broken lines stand at the very start as well
            // as throughout the file.
            if (i % 97 == 0) {
                lines << QStringLiteral("broken\t[Info]");
                // The length is given because the string contains a zero character, at which it
                // would otherwise end. It has a single tab and therefore too few fields.
                lines << QString::fromLatin1("\xff\x00\t", 3);
            }
            lines << line("Info", QStringLiteral("PLAYING | Single Pad | /media/%1.mp4").arg(i % 5));
            ++playing;
        }
        writeLog(lines);

        LogMaker maker;
        auto *reader = maker.findChild<PlayLogReader *>();
        QVERIFY(reader);
        // The spies are attached before the event loop runs again, so slices delivered by it are
        // counted from the first one.
        QSignalSpy slices(reader, &PlayLogReader::entriesRead);
        QSignalSpy finished(reader, &PlayLogReader::finished);
        QVERIFY(waitLoaded(maker));
        QVERIFY2(slices.count() >= 4, qPrintable(QString::number(slices.count())));
        QCOMPARE(finished.count(), 1);
        // The first argument counts the lines read, broken ones included; the second, checked
        // next, counts those passed over.
        QCOMPARE(finished.at(0).at(0).toLongLong(), qint64(lines.size()));
        QCOMPARE(finished.at(0).at(1).toLongLong(), qint64(lines.size() - playing));
        QCOMPARE(logTable(maker)->model()->rowCount(), playing);
        // The last row proves that reading went on to the end and kept the file order.
        QCOMPARE(logTable(maker)->model()->index(playing - 1, 2).data().toString(),
                 QStringLiteral("PLAYING | Single Pad | /media/%1.mp4").arg((count - 1) % 5));
        // The playing lines are spread over five media names, so only the sum of their counts can
        // be compared with the number of lines.
        int total = 0;
        for (int row = 0; row < statisticsTable(maker)->rowCount(); ++row)
            total += statisticsTable(maker)->item(row, 1)->data(Qt::DisplayRole).toInt();
        QCOMPARE(total, playing);
    }

    // An update while a read is under way starts over: no line is shown twice.
    void updateDuringReadStartsOver()
    {
        TestEnvironment env;
        QStringList lines;
        // Each line names a different file, so a line read twice would show as an extra log row
        // and as a count of 2 in the statistics.
        for (int i = 0; i < 4 * PlayLogReader::LinesPerTurn; ++i)
            lines << line("Info", QStringLiteral("ENDED | Playlist | /media/%1.mov").arg(i));
        writeLog(lines);
        LogMaker maker;
        // Confirms that the read is still running; otherwise the two calls below would not
        // interrupt anything.
        QVERIFY(maker.isLoading());
        maker.updateLog();
        // Interrupts a second time, through the filter. The expected row count is the same in both
        // views, as the file holds only ENDED lines.
        maker.toggleHoveredPads(true);
        QVERIFY(waitLoaded(maker));
        QCOMPARE(logTable(maker)->model()->rowCount(), lines.size());
        QCOMPARE(statisticsTable(maker)->rowCount(), lines.size());
        // Checks the count as well as the rows, because a repeated line would raise this number
        // without adding a statistics row.
        QCOMPARE(statisticsTable(maker)->item(0, 2)->text(), QStringLiteral("1"));
    }

    void closingDuringReadStopsTheReader()
    {
        TestEnvironment env;
        QStringList lines;
        for (int i = 0; i < 2 * PlayLogReader::LinesPerTurn; ++i)
            lines << line("Info", "PLAYING | Single Pad | /media/a.mp4");
        writeLog(lines);
        // Created on the heap so that it can be destroyed at a chosen moment, in the middle of the
        // read.
        auto *maker = new LogMaker;
        QVERIFY(maker->isLoading());
        // Lets events run briefly so that the read can get going before the window is deleted.
        QTest::qWait(1);
        delete maker;
        // Hand-overs posted by the stopped reader must find nothing to run.
        QCoreApplication::processEvents();
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file:
// its generated code must be compiled where the class definition is visible.
OTVP_TEST_MAIN(TestLogMaker)
#include "tst_logmaker.moc"
