// The mesh-in-texture-space stage of the raysetup program.
#include "bakeMesh.vert"
