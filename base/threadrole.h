#pragma once

#include <QObject>

#include <functional>

// The one way work crosses from one thread to another. Work posted to an object
// runs on that object's thread, in the order posted and in its place among the
// thread's other events, and is dropped when the object is gone by then. Each
// task is handed over through a queue whose lock a thread sanitizer sees, so
// what the poster wrote before posting is seen by the work without a
// suppression (Qt's own event queue locks inside libQt6Core).
namespace ThreadRole {

// True when the caller runs on p_object's thread: for Q_ASSERT where an object
// must only be touched from its own thread.
bool isOn(const QObject *p_object);

// Queues p_work to run on p_context's thread and returns at once.
void post(QObject *p_context, std::function<void()> p_work);

// Runs p_work on p_context's thread and returns once it ran; runs it at once
// when called there. False when p_context was gone, its thread had no event
// loop left to run it, or p_context is null.
bool postAndWait(QObject *p_context, std::function<void()> p_work);

// On p_context's thread: runs now, in the order posted, the work posted to
// p_context so far, ahead of its place in the thread's event queue.
void runPosted(QObject *p_context);

// For a hand-over that does not go through post(): a task given to a thread
// pool, a direct connection made on one thread and called on another. The
// synchronisation of those lives inside Qt, where a thread sanitizer cannot
// see it; these tell it. handOver() after the last write and before handing
// p_token over; takeOver() where the other thread starts, before it reads
// anything of it. Outside a sanitizer build they do nothing.
void handOver(const void *p_token);
void takeOver(const void *p_token);

} // namespace ThreadRole
