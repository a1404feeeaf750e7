// Subsurface diffusion in the traced passes: its inputs (subsurfacetrace.h).
#include "subsurfacetrace.h"
