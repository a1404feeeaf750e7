// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/creatematerial.h"

#include "material/materialresource.h"
#include "resource/resource.h"

namespace orvo {

const char* defaultMaterialText() {
  return "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
         "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
         "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
         "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";
}

SmartReference<MaterialResource> createMaterial(const char* p_text) {
  if (!p_text) {
    Resource* cached = findResource(kSharedDefaultMaterialName);
    if (cached && cached->typeCode() == RESOURCE_MATERIAL)
      return SmartReference<MaterialResource>(static_cast<MaterialResource*>(cached));
  }
  SmartReference<MaterialResource> material = makeReference<MaterialResource>();
  if (!material->fromString(p_text ? p_text : defaultMaterialText())) return SmartReference<MaterialResource>();
  material->compileShaders(0, false);
  if (!p_text) registerResource(material.get(), kSharedDefaultMaterialName);
  return material;
}

}  // namespace orvo
