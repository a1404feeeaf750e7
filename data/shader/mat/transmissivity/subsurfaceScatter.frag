// Volumetric subsurface scattering in the traced passes: the inputs it shares with the
// diffusion (subsurfacetrace.h); the medium adds the phase function's anisotropy.
#include "subsurfacetrace.h"
