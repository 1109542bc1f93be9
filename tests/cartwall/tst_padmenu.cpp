// The pad's context menu: its entries, the external editor start and deletion.
#include "app/appsettings.h"
#include "cartwall/pad.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"

#include <QFile>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {

// Opens the pad's menu, records its entries and chooses the one with the given
// text (or closes the menu when the text is empty).
QStringList chooseFromMenu(pad &p, const QString &choice)
{
    auto entries = std::make_shared<QStringList>();
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, entries, choice] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QAction *target = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            *entries << action->text();
            if (action->text() == choice)
                target = action;
        }
        if (!target) {
            menu->close();
            return;
        }
        menu->setActiveAction(target);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
    p.findChild<QToolButton *>(QStringLiteral("settingsButton"))->click();
    return *entries;
}

} // namespace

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
    void deleteAsksAndClears_data();
    void deleteAsksAndClears();

private:
    TestEnvironment m_env;
    std::unique_ptr<pad> m_pad;
};

void TestPadMenu::initTestCase()
{
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    if (!TestMedia::exists(QLatin1String(TestMedia::StillJpeg)))
        QSKIP("test media missing");
}

void TestPadMenu::init()
{
    AppSettings::removeVideoEditor();
    m_pad = std::make_unique<pad>();
    m_pad->resize(240, 200);
    m_pad->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pad.get()));
    m_pad->setMedia(TestMedia::path(TestMedia::StillJpeg));
}

void TestPadMenu::entriesOfLoadedPad()
{
    const QStringList entries = chooseFromMenu(*m_pad, QString());
    QCOMPARE(entries, (QStringList{"Preview content", "Color", "Assign shortcut", "Playlist designer",
                                   "Edit file", "Loop", "Delete", "Close menu"}));
    m_pad->setShortcutKey(Qt::Key_F4);
    m_pad->setPreviewMode(true);
    m_pad->setLoopEnabled(true);
    QCOMPARE(chooseFromMenu(*m_pad, QString()),
             (QStringList{"Discard preview content", "Color", "Remove shortcut", "Playlist designer",
                          "Edit file", "Unloop", "Delete", "Close menu"}));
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
    QCOMPARE(changed.count(), 2);
}

void TestPadMenu::editWithoutEditorWarns()
{
    MessageBoxRecord record;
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
    const QString media = dir + QStringLiteral("/clip $(touch pwned) ; name.jpg");
    QVERIFY(QFile::copy(TestMedia::path(TestMedia::StillJpeg), media));
    const QString output = dir + QStringLiteral("/editor-args.txt");
    const QString editor = dir + QStringLiteral("/editor.sh");
    QFile script(editor);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(output).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    AppSettings::setVideoEditor(editor);

    m_pad->setMedia(media);
    chooseFromMenu(*m_pad, QStringLiteral("Edit file"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output) && QFile(output).size() > 0, 10000);
    QFile result(output);
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(result.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{"1", media}));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/pwned")));
}

void TestPadMenu::deleteAsksAndClears_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cleared");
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
    QCOMPARE(record.defaultButton, QStringLiteral("&No"));
    QCOMPARE(m_pad->hasMedia(), !cleared);
    QCOMPARE(m_pad->filePath().isEmpty(), cleared);
    QCOMPARE(m_pad->thumbnail().isNull(), cleared);
}

QTEST_MAIN(TestPadMenu)
#include "tst_padmenu.moc"
