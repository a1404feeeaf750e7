// The mesh-in-texture-space stage of the rayintersection program.
#include "bakeMesh.vert"
