/*
 * Keeps the switch table in one process-wide array; an index of kCount or more reads as false and
 * is ignored on writing, so the array bounds hold.
 */
#include "layers/layerrenderswitches.h"

namespace orvo {

namespace {
bool g_switches[LayerRenderSwitches::kCount] = {true,  true,  true,  true,  false, true, false, false,
                                                false, false, false, true,  true,  true, true,  true};
}

bool LayerRenderSwitches::get(uint32_t p_switch) { return p_switch < kCount && g_switches[p_switch]; }

void LayerRenderSwitches::set(uint32_t p_switch, bool p_on) {
  if (p_switch < kCount) g_switches[p_switch] = p_on;
}

}  // namespace orvo
