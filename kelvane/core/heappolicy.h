// How the process's heap hands memory back to the system.
#pragma once

namespace orvo {

// Makes freed heap blocks of up to 32 MiB stay in the process for the next allocations instead
// of going back to the system at once. A program that opens scenes, reads undo steps and imports
// models frees and allocates blocks of tens of MiB over and over; a block the system gives anew
// has every page faulted in and cleared on first touch, which costs more than filling it. The
// heap still returns free memory at its top beyond 512 MiB. Call once, early, on the main thread.
void keepFreedHeapMemory();

}  // namespace orvo
