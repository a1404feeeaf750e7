// How much more memory the process can take before the system refuses it or ends the process.
//
// Linux hands out address space freely and only finds out that the pages are missing when they
// are first touched, at which point the out-of-memory killer ends the process: a large
// allocation does not fail where it is made. Work whose size is known beforehand (a deep
// subdivision level) asks here first and refuses itself instead. This does not reserve anything
// and is not exact; it is a bound to check an estimate against.
#pragma once

#include <cstdint>

namespace orvo {

// The smallest of: the physical memory the system can still give without swapping
// ("MemAvailable" of /proc/meminfo), what the process's memory control group still allows (its
// limit less its usage) and what its address-space limit leaves (RLIMIT_AS less the address
// space in use). UINT64_MAX when none of them is known.
uint64_t availableProcessMemory();

// What the process's address-space limit (RLIMIT_AS) leaves of the address space, less what is in
// use. UINT64_MAX when there is no limit or it cannot be read.
uint64_t availableAddressSpace();

}  // namespace orvo
