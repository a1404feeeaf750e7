// What the GUI reads of the layer model's texture projects: the channel names by index and the
// project being edited. The layer model lies above the GUI, so it installs the two queries
// through setLayerProjectQueries when a project first becomes current; until then no project
// is current and every channel counts as available.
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

using CurrentProjectQuery = LayerProject* (*)();
using ProjectMaskQuery = uint32_t (*)(const LayerProject* p_project);
void setLayerProjectQueries(CurrentProjectQuery p_current, ProjectMaskQuery p_mask);

}  // namespace orvo
