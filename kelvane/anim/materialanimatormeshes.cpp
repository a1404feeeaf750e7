// Switching the meshes a displacement material deforms to dynamic vertex buffers.
//
// STAND-IN until mesh and sub-mesh objects land: the scene holds no mesh objects to switch,
// so there is nothing to do; the walk over the current scene replaces this.
#include "anim/materialanimator.h"

namespace orvo {

void makeDisplacedMeshesDynamic() {}

}  // namespace orvo
