// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialcreate.h"

#include <optional>

#include "material/materialanimator.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"

namespace orvo {

const char* const kDefaultMaterialText =
    "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
    "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";

const char* const kDefaultMaterialName = "Default";

namespace {

std::string& templateText() {
  static std::string text = kDefaultMaterialText;
  return text;
}

std::string& templateFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

const std::string& templateMaterialText() { return templateText(); }

const std::string& templateMaterialFolder() { return templateFolder(); }

void setTemplateMaterialText(const std::string& p_text, const std::string& p_folder) {
  templateText() = p_text;
  templateFolder() = p_folder;
}

SmartReference<MaterialResource> createMaterial(const char* p_name, const char* p_text, bool p_shared) {
  const char* name = p_name ? p_name : kDefaultMaterialName;
  if (p_shared) {
    Resource* cached = findResource(name);
    if (cached && cached->typeCode() == RESOURCE_MATERIAL) return static_cast<MaterialResource*>(cached);
  }
  // A copy: parsing may run code that changes the template.
  const std::string text = p_text ? std::string(p_text) : templateMaterialText();
  SmartReference<MaterialResource> material = makeReference<MaterialResource>();
  {
    // The template file's texture paths are relative to its own folder, not to the folder of
    // whatever is being read or made when the template is used.
    const std::string folder = p_text ? std::string() : templateMaterialFolder();
    std::optional<ResourceFolderScope> scope;
    if (!folder.empty()) scope.emplace(folder);
    if (!material->fromString(text.c_str())) return SmartReference<MaterialResource>();
  }
  if (p_shared) {
    // An entry of another kind under the name gives way to the material.
    if (findResource(name)) releaseResourceByName(name);
    registerResource(material.get(), name);
    if (MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
  } else {
    renameResource(material.get(), name);
  }
  return material;
}

}  // namespace orvo
