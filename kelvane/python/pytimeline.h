// orvo.Timeline: the current scene's animation timeline (pytimeline.cpp).
#pragma once

#include "python/pythonapi.h"

namespace orvo {

void fillTimelineType(PyTypeObject& r_type);

}  // namespace orvo
