// The mesh-in-texture-space stage of the raysetup program.
#define BAKE_MESH_CAGE_NORMAL
#include "bakeMesh.vert"
