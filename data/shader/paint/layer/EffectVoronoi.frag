// The Voronoi effect: smoothed cells whose value runs from uStartValue - 1 at each feature
// point to uEndValue - 1 at the border (see cellpattern.h).
#define CELL_PATTERN_VORONOI
#include "cellpattern.h"
