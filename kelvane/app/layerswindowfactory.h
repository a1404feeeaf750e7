// The run's Layers window over the main editor: its scene, the scene window's outline for
// selecting texture-project objects and the add menu's texture-project command.
#pragma once

#include "gui/window.h"

namespace orvo {

SmartReference<Window> makeLayersWindow();

}  // namespace orvo
