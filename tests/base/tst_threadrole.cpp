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
    Worker()
    {
        thread.start();
        object.moveToThread(&thread);
    }
    ~Worker()
    {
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
        std::atomic<bool> everyOnItsThread{true};
        for (int each = 0; each < 100; ++each) {
            ThreadRole::post(&worker.object, [&, each] {
                if (!ThreadRole::isOn(&worker.object))
                    everyOnItsThread = false;
                order.push_back(each);
            });
        }
        QVERIFY(ThreadRole::postAndWait(&worker.object, [] {}));
        QVERIFY(everyOnItsThread);
        QCOMPARE(int(order.size()), 100);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
    }

    void postAndWaitReturnsAfterTheWorkRan()
    {
        Worker worker;
        int value = 0;
        QThread *ranOn = nullptr;
        QVERIFY(ThreadRole::postAndWait(&worker.object, [&] {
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
        QVERIFY(ThreadRole::postAndWait(&here, [&] { ran = true; }));
        QVERIFY(ran);
    }

    void postToTheGuiThreadRunsInItsLoop()
    {
        QObject here;
        bool ran = false;
        std::thread poster([&] { ThreadRole::post(&here, [&] { ran = true; }); });
        poster.join();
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
        ThreadRole::post(doomed, [&ran] { ran = true; });
        held.release();
        QVERIFY(ThreadRole::postAndWait(&worker.object, [] {}));
        QVERIFY(!ran);
    }

    void aThreadThatEndedIsNotWaitedFor()
    {
        auto worker = std::make_unique<Worker>();
        worker->thread.quit();
        QVERIFY(worker->thread.wait(5000));
        bool ran = false;
        QVERIFY(!ThreadRole::postAndWait(&worker->object, [&ran] { ran = true; }));
        QVERIFY(!ran);
    }

    void nullContextsAreRefused()
    {
        ThreadRole::post(nullptr, [] { QFAIL("ran without a context"); });
        QVERIFY(!ThreadRole::postAndWait(nullptr, [] {}));
        QVERIFY(!ThreadRole::isOn(nullptr));
    }
};

QTEST_GUILESS_MAIN(TestThreadRole)
#include "tst_threadrole.moc"
