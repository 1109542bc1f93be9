#pragma once

#include <QObject>

#include <functional>

// The one way work crosses from one thread to another. Work posted to an object
// runs on that object's thread, in the order posted, and is dropped when the
// object is gone by then. Each task is handed over through a queue whose lock a
// thread sanitizer sees, so what the poster wrote before posting is seen by the
// work without a suppression (Qt's own event queue locks inside libQt6Core).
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

} // namespace ThreadRole
