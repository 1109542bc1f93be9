/*
 * Tests that the data folder follows the test environment's setting and, with APPDATA unset, falls
 * back to a folder under the user's generic data location.
 */
#include "base/datafolder.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void usesAppDataWhenSet()
    {
        TestEnvironment env;
        QVERIFY(env.isValid());
        QCOMPARE(DataFolder::path(), QDir::cleanPath(env.dataFolderPath()));
        QCOMPARE(DataFolder::filePath("log"), QDir(env.dataFolderPath()).filePath("log"));
        QVERIFY(DataFolder::ensureExists());
        QVERIFY(QDir(env.dataFolderPath()).exists());
    }

    void fallsBackToUserDataLocation()
    {
        const QByteArray saved = qgetenv("APPDATA");
        // Keeps a variable that was unset from being put back as an empty one.
        const bool had = qEnvironmentVariableIsSet("APPDATA");
        qunsetenv("APPDATA");
        const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                     .absoluteFilePath("OrinexTaliverCoVideoPlayer");
        const QString actual = DataFolder::path();
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave APPDATA unset for later code.
        if (had)
            qputenv("APPDATA", saved);
        QCOMPARE(actual, QDir::cleanPath(expected));
        QVERIFY(QDir::isAbsolutePath(actual));
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
