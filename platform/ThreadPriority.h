#pragma once
// Scheduling priority of the program's own background threads. A background load
// runs at the lowest priority the system gives, so that it never competes with
// the user's typing, and is raised again when the user-interface thread waits for
// it. Both are requests: a system that refuses them leaves the thread as it is.
#include <thread>

namespace qv {

// Puts the calling thread at idle priority (SCHED_IDLE); false when refused.
bool SetCurrentThreadIdlePriority();
// Puts a thread back at the ordinary time-sharing priority; false when refused
// (an unprivileged process may not be allowed to leave idle scheduling).
bool SetThreadNormalPriority(std::thread& Thread);

} // namespace qv
