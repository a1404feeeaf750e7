// STAND-IN for what the GUI needs of the layer model's texture projects, until the layer model
// lands: the channel names by index and the active texture project, of which there is none
// yet (activeLayerProject answers null, so every channel counts as available).
#pragma once

#include <cstdint>

namespace orvo {

class LayerProject;

constexpr int kLayerChannelCount = 24;

// The texture-project channel names by index 0..23 ("Mask", "Normal", "Albedo", ...); "None"
// for any other index.
const char* channelName(int p_index);
// The texture project being edited; null when there is none.
LayerProject* activeLayerProject();
// Bit i set for each enabled channel i of the project; all bits for a null project.
int32_t layerProjectChannelMask(const LayerProject* p_project);

}  // namespace orvo
