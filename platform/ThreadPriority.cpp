/*
 * Switches threads between the SCHED_IDLE and SCHED_OTHER policies, both of which require a static
 * priority of 0.
 */
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace qv {

bool SetCurrentThreadIdlePriority() {
    sched_param Param{};
    Param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &Param) == 0;
}

bool SetThreadNormalPriority(std::thread& Thread) {
    // A joined or detached thread has no handle to act on.
    if (!Thread.joinable()) return false;
    sched_param Param{};
    Param.sched_priority = 0;
    return pthread_setschedparam(Thread.native_handle(), SCHED_OTHER, &Param) == 0;
}

} // namespace qv
