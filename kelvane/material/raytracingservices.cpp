// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/raytracingservices.h"

#include "resource/shaderdefines.h"

namespace orvo {

namespace {
bool g_radianceTexture = false;
}

void addRayTracingDefines(ShaderDefines& r_defines) {
  if (g_radianceTexture) r_defines.addDefine({"RT_RADIANCE_TEXTURE", "", ""});
}

void setRayTracingRadianceTexture(bool p_enabled) { g_radianceTexture = p_enabled; }

void bindTraceFrameResources(SceneRenderContext&) {}

}  // namespace orvo
