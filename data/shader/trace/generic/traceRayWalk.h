// One walk of an instance's mesh BVH, the body of traceInstance (generic/traceRay.comp), which
// includes it with TRACE_LOAD_NODE(i) reading mesh node i. It keeps the node it visits next in a
// register and only the farther child of a node whose two children are entered on the stack, so
// most steps neither push nor pop. The entered leaf children are tested in a loop, the first
// child's triangle before the second's: the software driver runs both sides of a branch anyway
// but leaves a loop once no lane goes round again, so a step tests one triangle per lane and a
// second only when some lane entered two leaves. A lane without an entered leaf reads and tests
// triangle 0 of the mesh and drops the result: a stand-in that stays cached, instead of whatever
// the child's fields point at.
{
  uint stack[TRACE_STACK_SIZE + 1];
  uint sp = 0u;
  uint current = 0u;
  for (;;) {
#define TRACE_WALK_FIRST_HIT return true
#define TRACE_WALK_EMPTY break
#include "traceRayWalkStep.h"
#undef TRACE_WALK_EMPTY
#undef TRACE_WALK_FIRST_HIT
  }
}
