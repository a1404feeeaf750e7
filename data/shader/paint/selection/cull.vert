// The selection's culling pass: the project's meshes in texture space, shifted by uUVShift.
uniform float2 uUVShift;
#define TEXTURE_SPACE_SHIFT uUVShift
#include "texturespace.h"
