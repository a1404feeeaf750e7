// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The toolbar image of a viewport tool, from the control images; null without a GPU (the bar
// then shows the tool name's first letter).
#pragma once

#include "cpr/render.h"
#include "gui/guidraw.h"
#include "resource/textureresource.h"

namespace orvo {

inline SmartReference<TextureResource> loadToolIcon(const char* p_name) {
  return cpr::Render::isInitialized() ? loadControlImageSRGB(p_name) : SmartReference<TextureResource>();
}

}  // namespace orvo
