// The screen-shape selections on the texture canvas: the project's meshes in texture space.
#define TEXTURE_SPACE_SHIFT float2(0.0, 0.0)
#include "texturespace.h"
