/*
 * Exercises two playlist widgets from outside: what a list puts into its drag data, and what a row
 * signals when someone types into it or clicks its button. The first two tests are table-driven: a
 * _data function declares columns, and its partner fetches them by the same name and runs once per
 * row. Each test builds its own widgets, so no state passes between them.
 */
#include "cartwall/pad.h"
#include "playlist/playlistlistwidget.h"
#include "playlist/playlistrowwidget.h"
#include "support/testmain.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestPlaylistWidgets : public QObject
{
    Q_OBJECT

private slots:
    void dragDataCarriesTheRemoveFormat_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::newRow("one item") << 1;
        QTest::newRow("two items") << 2;
    }

    void dragDataCarriesTheRemoveFormat()
    {
        QFETCH(int, dragged);
        PlaylistListWidget list;
        QModelIndexList indexes;
        for (int i = 0; i < 3; ++i) {
            auto *item = new QListWidgetItem(QStringLiteral("item %1").arg(i), &list);
            item->setData(Qt::UserRole, QStringLiteral("/media/%1.mp4").arg(i));
            // All three items are in the list but only the first ones are indexed, so drag data
            // built from the whole list would show up as a count of 3.
            if (i < dragged)
                indexes << list.model()->index(i, 0);
        }
        // The model asks the view for the drag data, as a drag does.
        std::unique_ptr<QMimeData> data(list.model()->mimeData(indexes));
        QVERIFY(data);
        QVERIFY(data->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist")));
        // The payload is the same "1" for one and for two items: it is a flag, not a count.
        QCOMPARE(data->data(QLatin1String(pad::PlaylistRemoveMimeType)), QByteArray("1"));

        // The standard part still holds every dragged item.
        PlaylistListWidget target;
        // Dropping into a second, empty list makes its count equal to the dropped items alone.
        QVERIFY(target.model()->dropMimeData(data.get(), Qt::CopyAction, 0, 0, QModelIndex()));
        QCOMPARE(target.count(), dragged);
        // Rows count from 0, so with two dragged items, item 1 must carry /media/1.mp4.
        QCOMPARE(target.item(dragged - 1)->data(Qt::UserRole).toString(),
                 QStringLiteral("/media/%1.mp4").arg(dragged - 1));
    }

    void rowReportsFinishedEdits_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("reports");

        QTest::newRow("picture, valid text") << true << QStringLiteral("1:05.5") << 1;
        QTest::newRow("picture, text unchecked") << true << QStringLiteral("nonsense") << 1;
        QTest::newRow("video") << false << QStringLiteral("1:05.5") << 0;
    }

    void rowReportsFinishedEdits()
    {
        QFETCH(bool, editable);
        QFETCH(QString, typed);
        QFETCH(int, reports);

        QWidget window;
        // The window owns both children, so neither is deleted here.
        auto *row = new PlaylistRowWidget(QStringLiteral("intro.mp4"), QStringLiteral("00:10.00"), editable, &window);
        auto *other = new QLineEdit(&window);
        other->move(0, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy changed(row, &PlaylistRowWidget::durationChanged);
        QLineEdit *edit = row->findChild<QLineEdit *>();
        QVERIFY(edit);
        QCOMPARE(edit->isReadOnly(), !editable);
        // A video's field is blocked by read-only and focus policy, not by disabling it.
        QVERIFY(edit->isEnabled());
        QCOMPARE(edit->focusPolicy(), editable ? Qt::StrongFocus : Qt::NoFocus);

        edit->setFocus();
        // With everything selected, typing replaces 00:10.00; otherwise the reported text would be
        // a mix of both.
        edit->selectAll();
        // QTest sends keys straight to the widget whatever its focus policy, so the video row
        // really tests that typing there reports nothing.
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // Text set by code never counts as an edit.
        edit->setText(QStringLiteral("02:00.00"));
        // Counting after setText() covers both rules at once: one report for the typing, none for
        // the code.
        QCOMPARE(changed.count(), reports);
        if (reports > 0)
            QCOMPARE(changed.first().first().toString(), typed);
    }

    void removeButtonAsksForRemoval()
    {
        PlaylistRowWidget row(QStringLiteral("intro.mp4"), QStringLiteral("00:10.00"), false);
        QSignalSpy removal(&row, &PlaylistRowWidget::removeRequested);
        QPushButton *button = row.findChild<QPushButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QString(QChar(0x00D7)));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(removal.count(), 1);
    }
};

OTVP_TEST_MAIN(TestPlaylistWidgets)
#include "tst_playlistwidgets.moc"
