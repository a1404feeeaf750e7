// Restricting the calling thread to fewer processors, for checks of what sizes itself by the
// processors a process may use. Pin in a fresh process (a death-test child) before the code
// under test first sizes itself.
#pragma once

#include <sched.h>

namespace kvtest {

// The calling thread may run only on the first p_count processors it may use now; false, and
// nothing changed, when it may use fewer.
inline bool pinToProcessors(int p_count) {
  cpu_set_t mask, pinned;
  CPU_ZERO(&pinned);
  if (sched_getaffinity(0, sizeof(mask), &mask) != 0) return false;
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < p_count; ++cpu)
    if (CPU_ISSET(cpu, &mask)) {
      CPU_SET(cpu, &pinned);
      ++taken;
    }
  return CPU_COUNT(&pinned) == p_count && sched_setaffinity(0, sizeof(pinned), &pinned) == 0;
}

}  // namespace kvtest
