// The screen-shape selections in a scene viewport: the project's meshes in texture space.
#define TEXTURE_SPACE_SHIFT float2(0.0, 0.0)
#include "texturespace.h"
