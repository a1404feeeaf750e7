// The seamless blur's passes on every channel but Normal (see blurscatter.h).
#define BLUR_SEAMLESS 1
#include "blurscatter.h"
