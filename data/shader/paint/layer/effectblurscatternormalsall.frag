// The seamless blur's passes on the Normal channel: unit vectors averaged and renormalised
// (see blurscatter.h).
#define BLUR_SEAMLESS 1
#define BLUR_NORMALS 1
#include "blurscatter.h"
