// The mesh-in-texture-space stage of the cagesetup program.
#include "bakeMesh.vert"
