// Registers the drawers of this area with the effects that put them in their settings panels
// (the projection drawer of the projected effects). Programs call it once at start-up.
#pragma once

namespace orvo {

void registerLayerPanelBuilders();

}  // namespace orvo
