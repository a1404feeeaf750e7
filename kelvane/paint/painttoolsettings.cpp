// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/painttoolsettings.h"

#include "layers/projectchannels.h"

namespace orvo {

// Sets up a tool by using one index as both project and surface channel, copying three of the four
// default values across.
PaintToolSettings::PaintToolSettings() {
  for (int channel = 0; channel < MATERIAL_SURFACE_CHANNELS; ++channel) {
    float rgba[4];
    defaultChannelValue(channel, false, rgba);
    material.setChannelColor(channel, rgba[0], rgba[1], rgba[2]);
  }
  material.projector.surfaceMode = 2;
}

}  // namespace orvo
