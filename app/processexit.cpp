#include "processexit.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ProcessExit {

void leave(int p_exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    // The leak check would otherwise run in the teardown that is skipped.
    __lsan_do_leak_check();
#endif
    std::_Exit(p_exitCode);
}

} // namespace ProcessExit
