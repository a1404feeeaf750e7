// The curvature resolve's stage: the destination mesh in texture space over the whole target.
#define BAKE_MESH_WHOLE_TARGET 1
#include "bakeMesh.vert"
