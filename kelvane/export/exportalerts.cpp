// collectExportAlerts: what the web viewer cannot reproduce of the scene, or may show slowly,
// for the exporter window's alert list.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "export/viewerexport.h"
#include "anim/animationdeformer.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "mesh/mesh.h"
#include "render/light.h"
#include "scene/fourcc.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

constexpr int32_t kSlotDisplacement = 0;
constexpr int32_t kSlotSurface = 1;
constexpr int32_t kSlotDiffusion = 3;
constexpr int32_t kSlotTransmission = 4;

const std::string kTransmissionSubsurface = "SRTransmissionSubsurface";

// An empty slot yields an empty string, which matches none of the class names compared below, so
// callers need no null test.
std::string className(const MaterialResource* p_material, int32_t p_slot) {
  const SmartReference<MaterialSubroutine> sub = p_material->getSubroutine(p_slot);
  return sub ? sub->getClassName() : std::string();
}

}  // namespace

// Puts higher severities first. The sort is stable, so alerts of equal severity stay in the order
// in which they were added.
void sortExportAlerts(std::vector<ExportAlert>& r_alerts) {
  std::stable_sort(r_alerts.begin(), r_alerts.end(),
                   [](const ExportAlert& a, const ExportAlert& b) { return a.severity > b.severity; });
}

// Appends to r_alerts without clearing it. The checks gather flags over the whole scene first and
// add their text afterwards, so a problem shared by many objects is listed once.
void collectExportAlerts(std::vector<ExportAlert>& r_alerts, const Scene& p_scene, bool p_exportAnimations) {
  auto add = [&](int32_t p_severity, const std::string& p_text) {
    r_alerts.emplace_back();
    r_alerts.back().severity = p_severity;
    r_alerts.back().text.assign(p_text.data(), p_text.size());
  };

  uint64_t triangles = 0;
  bool displacement = false, parallax = false, microfiberScatter = false;
  for (const SubMeshDrawItem* item : p_scene.subMeshDrawList) {
    if (!item) continue;
    // Counts per draw item, three indices to a triangle, so geometry drawn by two items counts
    // twice.
    triangles += item->currentRange.indexCount / 3;
    const MaterialResource* material = item->material.get();
    if (!material) continue;
    displacement = displacement || bool(material->getSubroutine(kSlotDisplacement));
    parallax = parallax || className(material, kSlotSurface) == "SRSurfaceParallaxMap";
    const SmartReference<MaterialSubroutine> transmission = material->getSubroutine(kSlotTransmission);
    // Both shaders must sit in the same material. rfind with position 0 is a prefix test, so class
    // names that extend the subsurface name match too.
    microfiberScatter = microfiberScatter || (className(material, kSlotDiffusion) == "SRDiffusionMicrofiber" && transmission &&
                                              transmission->getClassName().rfind(kTransmissionSubsurface, 0) == 0);
  }
  if (triangles > 500000) {
    // Whole hundredths of a million counted in integers: 570000 / 1e6 * 100 falls just short of
    // 57 in doubles and read 0.56.
    const double x = double(triangles / 10000u) / 100.0;
    std::ostringstream text;
    text << "This scene has a high triangle count (" << x << " million), "
         << "which may result in lengthy load times or poor performance on some devices.";
    add(0, text.str());
  }
  if (displacement) add(0, "Displacement shaders are not supported. Materials will export without displacement.");
  if (parallax) add(0, "Parallax mapping shaders are not supported. Materials will export without parallax effects.");
  if (microfiberScatter)
    add(0,
        "Simultaneous use of Microfiber and Scatter shaders in one Material is not supported. Microfiber settings will "
        "be discarded in this case.");

  uint32_t shadowCasters = 0;
  bool omniShadows = false, gels = false, areas = false;
  for (const Light* light : p_scene.lights) {
    if (!light) continue;
    // Omni lights are left out of the count and flagged on their own. A scene whose shadow casters
    // are all omni thus gets two warnings: no shadow casting lights, and omni shadows not
    // supported.
    if (light->castShadows && light->type != LIGHT_OMNI) ++shadowCasters;
    omniShadows = omniShadows || (light->castShadows && light->type == LIGHT_OMNI);
    gels = gels || bool(light->gelTexture);
    // One positive dimension is enough to make a light an area light here.
    areas = areas || light->lengthX > 0.0f || light->lengthY > 0.0f || light->size > 0.0f;
  }
  // The two limits exclude each other; one to three casters pass without an alert.
  if (shadowCasters == 0) add(1, "This scene has no shadow casting lights. No shadows will be visible.");
  else if (shadowCasters > 3)
    add(1, "This scene has more than the limit of 3 shadow casting lights. Additional lights will not cast shadows.");
  if (omniShadows) add(1, "Shadows cast from 'Omni' lights are not supported.");
  if (gels) add(1, "Light gels are not supported.");
  if (areas) add(0, "Area lights are not supported in raster mode.");
  if (p_scene.lights.size() > 8) add(0, "This scene contains a large number of lights, which may perform poorly.");

  bool blendShapes = false, vertexCache = false;
  std::vector<SmartReference<SceneObject>> meshObjects;
  p_scene.collectObjectsOfType(meshObjects, fourCC("MSHO"));
  for (const SmartReference<SceneObject>& object : meshObjects) {
    // Once a flag is set, the short circuit skips further lookups of that deformer kind.
    blendShapes = blendShapes || getAnimationDeformer(*object, DEFORMER_BLEND_SHAPES);
    vertexCache = vertexCache || getAnimationDeformer(*object, DEFORMER_VERTEX_CACHE);
  }
  if (blendShapes) add(1, "Morphing objects (using blend shapes) will be exported as rigid meshes.");
  if (vertexCache) add(1, "Morphing objects (using Alembic vertex cache) will be exported as static meshes.");

  const std::vector<SceneObject*> catchers = ViewerExport::collectShadowCatchers(p_scene, p_exportAnimations);
  if (catchers.size() > 1) add(1, "Only the first visible shadow catcher will be exported");
  if (!catchers.empty()) {
    const std::vector<SceneObject*> meshes = ViewerExport::collectCatcherMeshes(catchers[0], p_exportAnimations);
    // Looks at the first catcher alone, the one the alert above says is exported. A single mesh
    // flagged SOF_SHADOW_PLANE is already a plane and gives no alert, and neither does a catcher
    // without meshes; two meshes, or one without the flag, do.
    if (meshes.size() > 1 || (meshes.size() == 1 && !(meshes[0]->flags & SOF_SHADOW_PLANE)))
      add(1, "Shadow catcher custom meshes will be exported as simple plane mesh");
  }
  // Must follow all the checks, since it tests whether the list is still empty. Entries the caller
  // put in beforehand also suppress the placeholder.
  if (r_alerts.empty()) add(0, "(none)");
  sortExportAlerts(r_alerts);
}

}  // namespace orvo
