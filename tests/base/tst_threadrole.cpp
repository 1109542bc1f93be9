/*
 * Checks that ThreadRole runs work on the thread its object lives in, in posting order, and
 * refuses it when there is no object or the thread has ended. Work is posted to a Worker's event
 * loop or to the test's own, and leaves its results in local variables. Most of these have no
 * lock, so a test reads them only after the work is done: an empty postAndWait() queued last
 * returns once everything posted before it has run.
 */
#include "base/threadrole.h"

#include <QThread>
#include <QtTest>

#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A thread with its own event loop and an object living there.
struct Worker
{
    // The object is made on the calling thread, and only that thread may push it over to the new
    // one.
    Worker()
    {
        thread.start();
        object.moveToThread(&thread);
    }
    ~Worker()
    {
        // The loop must have ended before the members go: destroying a running QThread aborts the
        // program. Both calls do no harm when the thread has already finished.
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject object;
};

} // namespace

class TestThreadRole : public QObject
{
    Q_OBJECT

private slots:
    void postedWorkRunsOnTheObjectsThreadInOrder()
    {
        Worker worker;
        QVERIFY(!ThreadRole::isOn(&worker.object));
        std::vector<int> order;
        // Atomic because the worker writes it, although the wait below already orders the final
        // read.
        std::atomic<bool> everyOnItsThread{true};
        for (int each = 0; each < 100; ++each) {
            // The number is captured by value, since the loop changes it before the work runs. The
            // rest is by reference and outlives the wait.
            ThreadRole::post(&worker.object, [&, each] {
                if (!ThreadRole::isOn(&worker.object))
                    everyOnItsThread = false;
                order.push_back(each);
            });
        }
        QVERIFY(ThreadRole::postAndWait(&worker.object, [] {}));
        QVERIFY(everyOnItsThread);
        QCOMPARE(int(order.size()), 100);
        // With the count at 100, sorted order means 0 to 99 with none lost or swapped.
        QVERIFY(std::is_sorted(order.begin(), order.end()));
    }

    // Posted work keeps its place among the thread's queued calls, so moving a
    // queued call onto the helper does not reorder it against the others.
    void postedWorkKeepsItsPlaceAmongQueuedCalls()
    {
        Worker worker;
        std::vector<int> order;
        for (int each = 0; each < 50; ++each) {
            // Odd numbers go through Qt's own queued call and even ones through post(). A separate
            // queue for posted work could give 0, 2, 4 before 1, and the order would not be
            // sorted.
            if (each % 2)
                QMetaObject::invokeMethod(&worker.object, [&order, each] { order.push_back(each); },
                                          Qt::QueuedConnection);
            else
                ThreadRole::post(&worker.object, [&order, each] { order.push_back(each); });
        }
        QVERIFY(ThreadRole::postAndWait(&worker.object, [] {}));
        QCOMPARE(int(order.size()), 50);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
    }

    // Only the work of the object asked for runs ahead, in order; the rest
    // waits for the event loop.
    void runPostedRunsOnlyThatObjectsWork()
    {
        QObject mine;
        QObject other;
        std::vector<int> order;
        std::thread poster([&] {
            ThreadRole::post(&mine, [&order] { order.push_back(1); });
            ThreadRole::post(&other, [&order] { order.push_back(100); });
            ThreadRole::post(&mine, [&order] { order.push_back(2); });
        });
        // Both objects live on the test's thread, whose loop doesn't run during join(), so nothing
        // has run yet.
        poster.join();
        ThreadRole::runPosted(&mine);
        QCOMPARE(order, (std::vector<int>{1, 2}));
        QTRY_COMPARE(order, (std::vector<int>{1, 2, 100}));
        // The queued calls of the work run ahead find nothing left to run.
        QCoreApplication::processEvents();
        QCOMPARE(order, (std::vector<int>{1, 2, 100}));
    }

    void postAndWaitReturnsAfterTheWorkRan()
    {
        Worker worker;
        int value = 0;
        QThread *ranOn = nullptr;
        QVERIFY(ThreadRole::postAndWait(&worker.object, [&] {
            // The pause gives a call that returned too early time to show, with value still 0.
            QThread::msleep(20);
            value = 42;
            ranOn = QThread::currentThread();
        }));
        QCOMPARE(value, 42);
        QCOMPARE(ranOn, &worker.thread);
    }

    void postAndWaitOnTheOwnThreadRunsAtOnce()
    {
        QObject here;
        QVERIFY(ThreadRole::isOn(&here));
        bool ran = false;
        // Queueing and then waiting would hang here, because the thread that waits is the one that
        // would have to run the work.
        QVERIFY(ThreadRole::postAndWait(&here, [&] { ran = true; }));
        QVERIFY(ran);
    }

    void postToTheGuiThreadRunsInItsLoop()
    {
        QObject here;
        bool ran = false;
        std::thread poster([&] { ThreadRole::post(&here, [&] { ran = true; }); });
        poster.join();
        // join() doesn't run the event loop, so the work is still queued.
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void workForADeletedObjectIsDropped()
    {
        Worker worker;
        auto *doomed = new QObject;
        doomed->moveToThread(&worker.thread);
        QSemaphore held;
        // The worker is held while everything is queued: the deletion runs first.
        ThreadRole::post(&worker.object, [&held] { held.acquire(); });
        ThreadRole::post(&worker.object, [doomed] { delete doomed; });
        bool ran = false;
        // The object is still alive at this point only because the worker is held; its deletion is
        // queued ahead of this work.
        ThreadRole::post(doomed, [&ran] { ran = true; });
        held.release();
        // Waits on another object of the same thread, as the first one is gone by then.
        QVERIFY(ThreadRole::postAndWait(&worker.object, [] {}));
        QVERIFY(!ran);
    }

    void aThreadThatEndedIsNotWaitedFor()
    {
        auto worker = std::make_unique<Worker>();
        worker->thread.quit();
        QVERIFY(worker->thread.wait(5000));
        bool ran = false;
        // The object still exists, but no loop is left to run its work, so waiting would never
        // end; the call must give false instead.
        QVERIFY(!ThreadRole::postAndWait(&worker->object, [&ran] { ran = true; }));
        QVERIFY(!ran);
    }

    void nullContextsAreRefused()
    {
        // With no object there is no thread to choose, so the work is dropped, not run on the
        // caller's.
        ThreadRole::post(nullptr, [] { QFAIL("ran without a context"); });
        QVERIFY(!ThreadRole::postAndWait(nullptr, [] {}));
        QVERIFY(!ThreadRole::isOn(nullptr));
    }
};

// A QCoreApplication is enough for the event loop these tests need, so they run without a display.
QTEST_GUILESS_MAIN(TestThreadRole)
#include "tst_threadrole.moc"
