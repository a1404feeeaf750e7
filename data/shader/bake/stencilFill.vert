// The mesh-in-texture-space stage of the stencilFill program.
#include "bakeMesh.vert"
