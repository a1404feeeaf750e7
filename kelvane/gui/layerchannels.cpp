#include "gui/layerchannels.h"

namespace orvo {

// channelName is the material library's channel table (material/materialchannels.h).

namespace {
CurrentProjectQuery g_current = nullptr;
ProjectMaskQuery g_mask = nullptr;
}  // namespace

LayerProject* activeLayerProject() { return g_current ? g_current() : nullptr; }

int32_t layerProjectChannelMask(const LayerProject* p_project) {
  if (!p_project || !g_mask) return -1;
  return int32_t(g_mask(p_project));
}

void setLayerProjectQueries(CurrentProjectQuery p_current, ProjectMaskQuery p_mask) {
  g_current = p_current;
  g_mask = p_mask;
}

}  // namespace orvo
