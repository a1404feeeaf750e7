// The mesh walk of the lane walk (generic/traceRayLanes.h): steps the lane's ray until it is
// done. The driver keeps the loop going while any lane of the group walks, so the group's lanes
// leave it together and start their next rays together.
  while (walking) {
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
