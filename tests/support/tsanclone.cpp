// Built into the tests of a thread-sanitizer build only.
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): the child runs
// in the parent's memory until it execs. The sanitizer's clone interceptor
// then runs its after-fork code in the child, on state it shares with the
// parent, so the parent takes itself for a child of a multi-threaded fork: it
// stops seeing its own locks (every later hand-over of its stack reads as a
// race) and dies at its next new thread. Started as a plain fork instead, the
// child has its own copy of that state; Qt's start copes with either.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*p_function)(void *), void *p_stack, int p_flags, void *p_argument, ...)
{
    va_list rest;
    va_start(rest, p_argument);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    // The sanitizer's own clone, which handles a fork.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((p_flags & CLONE_VM) && (p_flags & CLONE_VFORK))
        p_flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(p_function, p_stack, p_flags, p_argument, parentTid, tls, childTid);
}
