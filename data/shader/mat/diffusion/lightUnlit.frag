// Unlit: the light pass shows the albedo (and emission) as it is.
#include "../matcommon.h"

#define MATERIAL_DIFFUSION_UNLIT 1
