// The mesh walk of the lane walk (generic/traceRayLanes.h): steps every walking lane until no
// lane walks, or fewer than TRACE_LANES_REFILL do while some lane wants a ray
// (TRACE_LANES_WANT_RAY, defined by the includer).
  for (;;) {
    uint walkers_ = WaveActiveCountBits(walking);
    if (walkers_ == 0u) break;
    if (walkers_ < uint(TRACE_LANES_REFILL) && WaveActiveAnyTrue(TRACE_LANES_WANT_RAY)) break;
    if (walking) {
#ifdef TraceSplitNodes
#define TRACE_LOAD_NODE(p_index) traceLoadNode(p_index)
#else
#define TRACE_LOAD_NODE(p_index) traceLoadNode0(p_index)
#endif
#define TRACE_WALK_FIRST_HIT \
  {                          \
    walking = false;         \
    break;                   \
  }
#define TRACE_WALK_EMPTY walking = false
#include "traceRayWalkStep.h"
#undef TRACE_WALK_EMPTY
#undef TRACE_WALK_FIRST_HIT
#undef TRACE_LOAD_NODE
    }
  }
