#pragma once

// Marks a hand-over from one thread to another through Qt's event queue, whose
// lock lives in the Qt library: a thread sanitizer cannot see it unless Qt was
// built for it, and would report every queued call's data as a race. Outside
// such a build these do nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *p_address);
extern "C" void __tsan_release(void *p_address);
#endif

namespace ThreadHandOver {

// Before queuing: what this thread wrote is handed over with p_token.
inline void release(const void *p_token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(p_token));
#else
    (void)p_token;
#endif
}

// Where the queued call runs: what was handed over with p_token is seen.
inline void acquire(const void *p_token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(p_token));
#else
    (void)p_token;
#endif
}

} // namespace ThreadHandOver
