// The plain blur's passes in texture space (see blurscatter.h).
#include "blurscatter.h"
