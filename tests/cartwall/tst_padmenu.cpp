// The pad's context menu: its entries, the external editor start and deletion.
#include "base/appsettings.h"
#include "cartwall/pad.h"
#include "log/playlog.h"
#include "support/menuanswer.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

class TestPadMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void entriesOfLoadedPad();
    void loopEntryTogglesOwnLoop();
    void editWithoutEditorWarns();
    void editorGetsPathAsOnlyArgument();
    void editorThatCannotStartIsReported_data();
    void editorThatCannotStartIsReported();
    void deleteAsksAndClears_data();
    void deleteAsksAndClears();

private:
    TestEnvironment m_env;
    // Replaced in init() for each test. Declared after m_env, so the last pad is destroyed before
    // the environment.
    std::unique_ptr<pad> m_pad;
};

void TestPadMenu::initTestCase()
{
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    if (!TestMedia::exists(QLatin1String(TestMedia::StillJpeg)))
        QFAIL("test media missing");
}

void TestPadMenu::init()
{
    // The editor setting outlives a single test, so it is removed here. Without this,
    // editWithoutEditorWarns() would depend on which tests ran before it.
    AppSettings::removeVideoEditor();
    m_pad = std::make_unique<pad>();
    m_pad->resize(240, 200);
    m_pad->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pad.get()));
    // Every test starts from a loaded still picture; the menu entries and the deletion checks rely
    // on it.
    m_pad->setMedia(TestMedia::path(TestMedia::StillJpeg));
}

void TestPadMenu::entriesOfLoadedPad()
{
    // Used here for its return value, the texts of all entries in order. The comparison is exact,
    // so a new, renamed or moved entry has to be added here as well.
    const QStringList entries = chooseFromMenu(*m_pad, QString());
    QCOMPARE(entries, (QStringList{"Preview content", "Color", "Assign shortcut", "Playlist designer",
                                   "Edit file", "Loop", "Properties...", "Delete", "Close menu"}));
    // Each of these three states changes the wording of one entry, while the number and order of
    // entries stay the same.
    m_pad->setShortcutKey(Qt::Key_F4);
    m_pad->setPreviewMode(true);
    m_pad->setLoopEnabled(true);
    QCOMPARE(chooseFromMenu(*m_pad, QString()),
             (QStringList{"Discard preview content", "Color", "Remove shortcut", "Playlist designer",
                          "Edit file", "Unloop", "Properties...", "Delete", "Close menu"}));
    chooseFromMenu(*m_pad, QStringLiteral("Remove shortcut"));
    QCOMPARE(m_pad->shortcutKey(), int(Qt::Key_unknown));
}

void TestPadMenu::loopEntryTogglesOwnLoop()
{
    QSignalSpy changed(m_pad.get(), &pad::loopEnabledChanged);
    chooseFromMenu(*m_pad, QStringLiteral("Loop"));
    QVERIFY(m_pad->isLoopEnabled());
    chooseFromMenu(*m_pad, QStringLiteral("Unloop"));
    QVERIFY(!m_pad->isLoopEnabled());
    // One signal for each toggle. As the pad is in no playlist, the entry acts on its own flag.
    QCOMPARE(changed.count(), 2);
}

void TestPadMenu::editWithoutEditorWarns()
{
    MessageBoxRecord record;
    // Has to be set up before the menu entry is chosen: the message box is modal and would
    // otherwise wait for an answer that nobody gives.
    answerNextMessageBox(QStringLiteral("OK"), &record);
    chooseFromMenu(*m_pad, QStringLiteral("Edit file"));
    QTRY_VERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Video Editor"));
    QCOMPARE(record.text, QStringLiteral("No editor configured"));
}

void TestPadMenu::editorGetsPathAsOnlyArgument()
{
    // A file name full of shell syntax must reach the editor unchanged, as one argument.
    const QString dir = m_env.appDataPath();
    // If the path went through a shell, $(...) would run touch, the semicolon would end the
    // command and the spaces would split the name into several arguments.
    const QString media = dir + QStringLiteral("/clip $(touch pwned) ; name.jpg");
    QVERIFY(QFile::copy(TestMedia::path(TestMedia::StillJpeg), media));
    const QString output = dir + QStringLiteral("/editor-args.txt");
    const QString editor = dir + QStringLiteral("/editor.sh");
    QFile script(editor);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes the number of its arguments and then each one on its own line. A correct
    // call yields "1" followed by the full path.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(output).toUtf8());
    // Closing writes the buffered text to disk, and Linux refuses to execute a file that is still
    // open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    AppSettings::setVideoEditor(editor);

    m_pad->setMedia(media);
    chooseFromMenu(*m_pad, QStringLiteral("Edit file"));
    // The shell creates the output file before printf fills it, so existence alone could mean
    // reading an empty file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output) && QFile(output).size() > 0, 10000);
    QFile result(output);
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(result.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{"1", media}));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/pwned")));
}

void TestPadMenu::editorThatCannotStartIsReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << "not found";
    QTest::newRow("folder") << "folder" << "is a folder";
    QTest::newRow("not executable") << "plain file" << "not executable";
    // A name without a slash is looked up on PATH, so it takes a different route from the missing
    // absolute path but ends with the same reason.
    QTest::newRow("bare name not on PATH") << "bare name" << "not found";
}

void TestPadMenu::editorThatCannotStartIsReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString dir = m_env.appDataPath();
    // Default for the "missing" row: the path is never created. The other rows replace it.
    QString editor = dir + QStringLiteral("/no-such-editor");
    if (kind == QLatin1String("folder")) {
        editor = dir + QStringLiteral("/editor-folder");
        QVERIFY(QDir().mkpath(editor));
    } else if (kind == QLatin1String("plain file")) {
        editor = dir + QStringLiteral("/editor.txt");
        QFile file(editor);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content would be a valid script; only the execute permission is absent, which
        // singles out that reason.
        file.write("#!/bin/sh\n");
    } else if (kind == QLatin1String("bare name")) {
        editor = QStringLiteral("otvp-editor-that-is-nowhere");
    }
    AppSettings::setVideoEditor(editor);
    const QString playLog = playLogFilePath();
    // Existence and size are both recorded because QFileInfo reports size 0 for a missing file, so
    // the size alone would not reveal a newly created empty log.
    const bool logExisted = QFile::exists(playLog);
    const qint64 logSize = QFileInfo(playLog).size();

    MessageBoxRecord record;
    answerNextMessageBox(QStringLiteral("OK"), &record);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("editor cannot start")));
    chooseFromMenu(*m_pad, QStringLiteral("Edit file"));
    QTRY_VERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Video Editor"));
    // The message has to name the configured editor as well as the reason, and the full text is
    // printed on failure.
    QVERIFY2(record.text.contains(editor) && record.text.contains(reason), qPrintable(record.text));
    // A failed start is reported to the user and as a warning, but must leave the play log
    // untouched.
    QCOMPARE(QFile::exists(playLog), logExisted);
    QCOMPARE(QFileInfo(playLog).size(), logSize);
}

void TestPadMenu::deleteAsksAndClears_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cleared");
    // The ampersand marks the keyboard mnemonic and is part of the button text, so the answer has
    // to include it.
    QTest::newRow("yes") << QStringLiteral("&Yes") << true;
    QTest::newRow("no") << QStringLiteral("&No") << false;
}

void TestPadMenu::deleteAsksAndClears()
{
    QFETCH(QString, answer);
    QFETCH(bool, cleared);
    MessageBoxRecord record;
    answerNextMessageBox(answer, &record);
    chooseFromMenu(*m_pad, QStringLiteral("Delete"));
    QTRY_VERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Delete pad"));
    QCOMPARE(record.text, QStringLiteral("Do you really want to delete this pad?"));
    // With No as the default, pressing Enter by habit does not delete the pad.
    QCOMPARE(record.defaultButton, QStringLiteral("&No"));
    // One flag drives all three checks: after yes, media, path and thumbnail are gone together;
    // after no, all of them are still there.
    QCOMPARE(m_pad->hasMedia(), !cleared);
    QCOMPARE(m_pad->filePath().isEmpty(), cleared);
    QCOMPARE(m_pad->thumbnail().isNull(), cleared);
}

OTVP_TEST_MAIN(TestPadMenu)
#include "tst_padmenu.moc"
