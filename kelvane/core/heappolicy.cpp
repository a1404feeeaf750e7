#include "core/heappolicy.h"

#include <malloc.h>

namespace orvo {

void keepFreedHeapMemory() {
  // A fixed threshold also stops the heap from adapting it (and the trim threshold) to the
  // sizes freed so far, which left large blocks mapped and unmapped on every use.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

}  // namespace orvo
