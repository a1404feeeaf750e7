// Materials painted in a texture project, exported with the project's output maps: every
// output map is written into the export's resources folder, and a copy of the material (a new
// registered material under a unique name) gets subroutines that read those files.
//
// The output maps and their rendering come from the project's export settings. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class LayerProject;
class MaterialResource;
class PainterSceneObject;
class Scene;
struct USDExportSettings;

// One output map as the export reads it: the file name suffix and extension, the packing kind
// (3 "R+G+B" and 4 "R+G+B+A" keep every channel linear) and the content of r, g, b and a as
// channel types (1 normal, 2 albedo, ... 23 glint roughness; 0 unused).
struct ProjectExportMap {
  std::string suffix;
  std::string extension = "png";
  uint32_t kind = 0;
  int32_t contents[4] = {0, 0, 0, 0};
};

// What the export reads of a project.
struct ProjectExportInfo {
  std::string baseName = "output";
  std::vector<ProjectExportMap> maps;
  uint32_t channelTypes = 0;    // one bit per channel type the project holds
  uint32_t workflow = 0;        // 0 metalness, 1 specular
  bool heightParallax = false;  // height as parallax, else displacement
  int32_t normalOrientation = 0;  // 1: the normal map's Y is flipped
};

using ProjectMapRenderer = Function<ImageHandle(const ProjectExportMap&)>;

// The first texture-project object of the scene whose project lists the material; null when
// none does.
PainterSceneObject* findMaterialProjectObject(Scene* p_scene, const MaterialResource* p_material);

// The project's export settings.
ProjectExportInfo projectExportInfo(const LayerProject& p_project);
// One output map of the project rendered into an image; empty when it cannot be rendered.
ImageHandle renderProjectOutputMap(const LayerProject& p_project, const ProjectExportMap& p_map);

// The material with the project's output maps (see above); the source material when no
// project of p_settings.scene links it.
SmartReference<MaterialResource> exportProjectMaterial(SmartReference<MaterialResource> p_material,
                                                       const USDExportSettings& p_settings);
// The same from a given description and renderer.
SmartReference<MaterialResource> exportProjectMaterial(SmartReference<MaterialResource> p_material,
                                                       const USDExportSettings& p_settings,
                                                       const ProjectExportInfo& p_info,
                                                       const ProjectMapRenderer& p_render);

}  // namespace orvo
