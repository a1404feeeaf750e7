// The cellular effect: three times the distance between the nearest and the second-nearest
// feature points, bright around the points and dark along the cell borders (see cellpattern.h).
#include "cellpattern.h"
