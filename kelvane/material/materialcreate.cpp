// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialcreate.h"

#include "material/materialanimator.h"
#include "resource/resource.h"

namespace orvo {

const char* const kDefaultMaterialText =
    "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
    "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";

SmartReference<MaterialResource> createMaterial(const char* p_name, const char* p_text, bool p_shared) {
  const char* name = p_name ? p_name : "Default";
  if (p_shared) {
    Resource* cached = findResource(name);
    if (cached && cached->typeCode() == RESOURCE_MATERIAL) return static_cast<MaterialResource*>(cached);
  }
  SmartReference<MaterialResource> material(new MaterialResource());
  if (!material->fromString(p_text ? p_text : kDefaultMaterialText)) return nullptr;
  registerResource(material.get(), name);
  if (MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
  return material;
}

}  // namespace orvo
