// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/materialassignment.h"

#include <utility>

#include "core/actionnames.h"
#include "core/log.h"
#include "core/path.h"
#include "effects/effectcolormask.h"
#include "gui/control.h"
#include "gui/dragpayloadlayers.h"
#include "gui/dragpayloadlibrary.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "material/materialresource.h"
#include "paint/layerpainter.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/vpguidedragmaterial.h"
#include "viewport/vptoolcolorpicker.h"

namespace orvo {

namespace {

constexpr uint32_t kUpdateTreeAndRecomposite = 0x30;
constexpr int32_t kBlendMultiply = 5;

std::vector<std::string>& assignmentCalls() {
  static std::vector<std::string> s_calls;
  return s_calls;
}

std::string assignmentPathOf(const SceneObject* p_object) {
  std::string path;
  for (const SceneObject* o = p_object; o && o->getParent(); o = o->getParent())
    path = path.empty() ? o->name : o->name + "/" + path;
  return path;
}

void recordAssignment(const char* p_call, const SceneObject* p_target, const std::string& p_what) {
  std::string line(p_call);
  line.push_back(':');
  line.append(assignmentPathOf(p_target));
  if (!p_what.empty()) {
    line.push_back(':');
    line.append(p_what);
  }
  assignmentCalls().push_back(std::move(line));
}

std::string materialNameOf(const MaterialResource* p_material) {
  return p_material && p_material->name() ? std::string(p_material->name()) : std::string();
}

bool isSubMesh(const SceneObject* p_object) { return p_object && p_object->getTypeCode() == fourCC("SMHO"); }

bool insideUnit(float p_u, float p_v) { return p_u >= 0.0f && p_u <= 1.0f && p_v >= 0.0f && p_v <= 1.0f; }

bool isColorSelection(const Layer& p_layer) {
  return p_layer.contentEffect && p_layer.contentEffect->typeTag() == effectTag("gCLS");
}

// A new colour-selection layer in the mask stack of the project's first selected layer, with
// the colour added; false (nothing added) when the project makes none.
bool addColorSelectionMask(LayerProject& r_project, Layer& r_owner, const float p_color[4]) {
  SmartReference<Layer> mask = r_project.addLayer(effectTag("gCLS"), true);
  if (!mask) return false;
  if (auto* selection = dynamic_cast<EffectColorMask*>(mask->contentEffect.get())) selection->addColor(p_color);
  r_owner.maskMode = true;
  r_owner.masksExpanded = true;
  return true;
}

// The fill-layer steps of a drop on the project: the layer, its colour mask, the update, and the
// layer left selected with its content active. The new layer, or null when none was made.
Layer* addFillForDrop(LayerProject& r_project, MaterialResource* p_material, const std::string& p_path,
                      const float* p_color, const char* p_reason) {
  r_project.clearSelection();
  SmartReference<Layer> fill =
      p_material ? r_project.addFillLayerForMaterial(p_material) : r_project.addFillLayerFromFile(p_path);
  if (!fill) {
    // A library file that yields no material (missing, empty, unreadable, a folder) says so, as
    // an import into the Materials window does; the project is left as it was.
    if (!p_material) {
      std::string path = p_path;
      pathExpandMacros(path);
      logError("cannot import material from %s", path.c_str());
    }
    return nullptr;
  }
  if (p_color) addColorSelectionMask(r_project, *fill, p_color);
  r_project.requestUpdate(kUpdateTreeAndRecomposite, p_reason);
  r_project.dirty = true;
  r_project.clearSelection();
  fill->maskMode = false;
  r_project.selectLayer(fill.get());
  return fill.get();
}

// The texture coordinate of the surface point under the pick context's cursor on the target.
bool uvUnderCursor(const ToolInput& p_input, SceneObject* p_target, float& r_u, float& r_v) {
  if (!isSubMesh(p_target)) return false;
  return VPToolColorPicker::sampleUV(p_input, static_cast<SubMeshSceneObject*>(p_target), r_u, r_v);
}

// The layers a layers payload carries, in its order.
std::vector<SmartReference<Layer>> payloadLayers(const SmartReference<DragPayload>& p_payload) {
  std::vector<SmartReference<Layer>> layers;
  if (auto* dragged = dynamic_cast<DragPayloadLayers*>(p_payload.get()))
    for (const SmartReference<SmartReferenceObject>& entry : dragged->layers)
      if (auto* layer = dynamic_cast<Layer*>(entry.get())) layers.emplace_back(layer);
  return layers;
}

bool applyLibraryFile(const std::string& p_path, bool p_smart) {
  LayerProject* project = currentProject();
  if (!project) return false;
  Layer* target = nullptr;
  if (!project->selection.empty()) {
    const std::vector<Layer*> top = topmostLayers(project->selection);
    if (!top.empty()) target = top.front();
  }
  // A smart material is a stack of layers of its own: it goes among the layers, never into the
  // mask stack a selected mask sits in.
  if (p_smart && target && target->isInMaskStack()) {
    std::string path = p_path;
    pathExpandMacros(path);
    logWarning("smart material %s not added: a mask is selected; select a layer to add it at", path.c_str());
    return false;
  }
  const std::vector<SmartReference<Layer>> kept = project->selection;
  project->clearSelection();
  if (target) project->selectLayer(target);
  SmartReference<Layer> added = p_smart ? project->addSmartMaterial(p_path) : project->addFillLayerFromFile(p_path);
  project->requestUpdate(kUpdateTreeAndRecomposite, p_smart ? "Smart material dropped onto project mesh"
                                                             : "Material applied to project as fill layer");
  if (!added) {
    // Nothing was added: said as a drop of the file says it (the smart material's reader says
    // why itself); the selection the user had stays, and the project is not changed.
    if (!p_smart) {
      std::string path = p_path;
      pathExpandMacros(path);
      logError("cannot import material from %s", path.c_str());
    }
    project->clearSelection();
    for (const SmartReference<Layer>& layer : kept) project->selectLayer(layer.get());
    return false;
  }
  project->dirty = true;
  project->clearSelection();
  added->maskMode = false;
  project->selectLayer(added.get());
  return true;
}

}  // namespace

MaterialAssignmentServices& materialAssignmentServices() {
  static MaterialAssignmentServices s_services;
  return s_services;
}

bool MaterialAssignment::materialIdColor(float p_u, float p_v, float r_rgba[4]) {
  LayerProject* project = currentProject();
  TextureResource* map = project ? project->inputMapTexture(kMaterialIdSlot) : nullptr;
  if (!map) return false;
  // An override texture that never reached the GPU has no texel to read.
  if (!map->texture().valid()) {
    logWarning("MaterialAssignment - the Material ID map '%s' is not loaded", map->name() ? map->name() : "");
    return false;
  }
  float rgba[4] = {0, 0, 0, 0};
  TextureResource::sampleColor(SmartReference<TextureResource>(map), p_u, p_v, rgba);
  // A read that failed gives alpha 0 (a texel read gives 1): that colour is no ID.
  if (!(rgba[3] > 0.0f)) {
    logWarning("MaterialAssignment - the Material ID colour at (%g, %g) could not be read", double(p_u), double(p_v));
    return false;
  }
  for (int i = 0; i < 4; ++i) r_rgba[i] = rgba[i];
  return true;
}

PainterSceneObject* MaterialAssignment::findProjectObject(const MaterialResource* p_material) {
  Scene* scene = viewportScene();
  if (!scene || !p_material) return nullptr;
  std::vector<SmartReference<SceneObject>> objects;
  scene->collectObjectsOfType(objects, fourCC("PNTO"));
  for (const SmartReference<SceneObject>& object : objects) {
    auto* painter = static_cast<PainterSceneObject*>(object.get());
    if (!painter->project()) continue;
    for (const SmartReference<MaterialResource>& material : painter->project()->collectMaterials())
      if (material.get() == p_material) return painter;
  }
  return nullptr;
}

bool MaterialAssignment::dragDrop(const ToolInput& p_input, MaterialResource* p_material, const std::string& p_path,
                                  SceneObject* p_target, bool p_applyToProject) {
  if (!p_target) return true;
  SmartReference<SceneObject> keepTarget(p_target);
  SmartReference<MaterialResource> keepMaterial(p_material);
  // The project route: a sub-mesh whose material the current project renders into.
  if (isSubMesh(p_target) && p_applyToProject) {
    PainterSceneObject* owner =
        findProjectObject(static_cast<SubMeshSceneObject*>(p_target)->getMaterial().get());
    LayerProject* project = currentProject();
    if (owner && project && owner->project() == project) {
      float color[4] = {1, 1, 1, 1};
      bool sampled = false;
      if (project->inputMapTexture(kMaterialIdSlot)) {
        float u = 0.0f, v = 0.0f;
        if (!uvUnderCursor(p_input, p_target, u, v)) {
          logWarning("MaterialAssignment::dragDrop - Expect material ID, did not get UVs for target object");
          return true;
        }
        sampled = materialIdColor(u, v, color);
      }
      // A library file's path keeps its folder's macro, so the scene names the fill's material
      // and textures by it and finds them again after the library folder moved.
      addFillForDrop(*project, p_material, p_path, sampled ? color : nullptr, "Material dropped onto project");
      return true;
    }
  }
  // The object route, through the Materials window's palette.
  const MaterialAssignmentServices& services = materialAssignmentServices();
  if (services.applyWithPalette) services.applyWithPalette(p_target, p_material, p_material ? std::string() : p_path);
  return true;
}

bool MaterialAssignment::dropMaterial(const ToolInput& p_input, MaterialResource* p_material, SceneObject* p_target) {
  recordAssignment("dropMaterial", p_target, materialNameOf(p_material));
  return dragDrop(p_input, p_material, std::string(), p_target, false);
}

bool MaterialAssignment::dropLibraryAsset(const ToolInput& p_input, const SmartReference<DragPayload>& p_payload,
                                          SceneObject* p_target) {
  auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload.get());
  recordAssignment("dropLibraryAsset", p_target, asset ? asset->path : std::string());
  if (!asset) return false;
  // A library file is read under its folder's macro, so the scene names its material and
  // textures by the macro and finds them after the folder moved: the macro path goes on as given.
  if (asset->assetKind == kAssetMaterial) return dragDrop(p_input, nullptr, asset->path, p_target, true);
  if (asset->assetKind == kAssetSmartMaterial) {
    float u = 0.0f, v = 0.0f;
    return uvUnderCursor(p_input, p_target, u, v) && dropSmartMaterial(asset->path, u, v);
  }
  return false;
}

bool MaterialAssignment::dropLayers(const ToolInput& p_input, const SmartReference<DragPayload>& p_payload,
                                    SceneObject* p_target) {
  recordAssignment("dropLayers", p_target, std::string());
  if (!p_target || !p_payload) return false;
  float u = 0.0f, v = 0.0f;
  if (!uvUnderCursor(p_input, p_target, u, v)) return false;
  return addColorMasks(payloadLayers(p_payload), u, v);
}

bool MaterialAssignment::canvasDropMaterial(const CanvasInputParams& p_canvas, MaterialResource* p_material) {
  recordAssignment("canvasDropMaterial", nullptr, materialNameOf(p_material));
  if (!p_material) return false;
  return dropMaterialOnProject(p_canvas, p_material, std::string());
}

bool MaterialAssignment::canvasDropLibraryAsset(const CanvasInputParams& p_canvas,
                                                const SmartReference<DragPayload>& p_payload) {
  auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload.get());
  recordAssignment("canvasDropLibraryAsset", nullptr, asset ? asset->path : std::string());
  if (!asset || !insideUnit(p_canvas.canvasU, p_canvas.canvasV)) return false;
  // Under its folder's macro, as the viewport drop and Load in Scene take it.
  const std::string& path = asset->path;
  if (asset->assetKind == kAssetMaterial) return dropMaterialOnProject(p_canvas, nullptr, path);
  if (asset->assetKind == kAssetSmartMaterial) return dropSmartMaterial(path, p_canvas.canvasU, p_canvas.canvasV);
  return false;
}

bool MaterialAssignment::canvasDropLayers(const CanvasInputParams& p_canvas,
                                          const SmartReference<DragPayload>& p_payload) {
  recordAssignment("canvasDropLayers", nullptr, std::string());
  if (!p_payload || !insideUnit(p_canvas.canvasU, p_canvas.canvasV)) return false;
  return addColorMasks(payloadLayers(p_payload), p_canvas.canvasU, p_canvas.canvasV);
}

bool MaterialAssignment::dropMaterialOnProject(const CanvasInputParams& p_canvas, MaterialResource* p_material,
                                               const std::string& p_path) {
  const float u = p_canvas.canvasU, v = p_canvas.canvasV;
  if (!insideUnit(u, v)) return false;
  LayerProject* project = currentProject();
  if (!project) return false;
  SmartReference<MaterialResource> keep(p_material);
  float color[4] = {1, 1, 1, 1};
  const bool sampled = materialIdColor(u, v, color);
  // A material the project renders into gets no fill layer of its own.
  if (p_material && project->usesMaterial(p_material)) return false;
  return addFillForDrop(*project, p_material, p_path, sampled ? color : nullptr, "Material dropped onto project") !=
         nullptr;
}

bool MaterialAssignment::dropSmartMaterial(const std::string& p_path, float p_u, float p_v) {
  LayerProject* project = currentProject();
  if (!project) return false;
  project->clearSelection();
  SmartReference<Layer> layer = project->addSmartMaterial(p_path);
  if (!layer) return false;
  project->selectLayer(layer.get());
  float color[4] = {1, 1, 1, 1};
  if (materialIdColor(p_u, p_v, color)) addColorSelectionMask(*project, *layer, color);
  project->requestUpdate(kUpdateTreeAndRecomposite, "Smart Material Assigned To Layer");
  project->dirty = true;
  project->clearSelection();
  layer->maskMode = false;
  project->selectLayer(layer.get());
  return true;
}

bool MaterialAssignment::addColorMasks(const std::vector<SmartReference<Layer>>& p_layers, float p_u, float p_v) {
  const std::vector<Layer*> top = topmostLayers(p_layers);
  std::vector<SmartReference<Layer>> layers(top.begin(), top.end());
  LayerProject* project = currentProject();
  if (!project) return false;
  const std::vector<SmartReference<Layer>> remembered = project->selection;
  if (!project->inputMapTexture(kMaterialIdSlot)) return false;
  float color[4] = {1, 1, 1, 1};
  // An ID colour that cannot be read adds no mask.
  if (!materialIdColor(p_u, p_v, color)) return false;
  setPendingActionNameIfNone("Add Color Mask");
  for (const SmartReference<Layer>& layer : layers) {
    // Only layers of this project's tree take masks here.
    const Layer* root = layer.get();
    while (root->parent) root = root->parent;
    if (root != project->root.get() || layer.get() == root) continue;
    bool found = false;
    for (const SmartReference<Layer>& mask : layer->masks)
      if (mask && isColorSelection(*mask)) {
        found = true;
        if (auto* selection = dynamic_cast<EffectColorMask*>(mask->contentEffect.get())) selection->addColor(color);
      }
    if (found) continue;
    const bool maskMode = layer->maskMode, expand = layer->masksExpanded, groupExpanded = layer->groupExpanded;
    // The new mask is made in the stack of the layer it is for (that layer alone selected), as
    // the first mask of the stack.
    project->clearSelection();
    project->selectLayer(layer.get());
    SmartReference<Layer> mask = project->addLayer(effectTag("gCLS"), true);
    if (mask) {
      mask->blendMode[0] = kBlendMultiply;
      if (auto* selection = dynamic_cast<EffectColorMask*>(mask->contentEffect.get())) selection->addColor(color);
    }
    layer->maskMode = maskMode;
    layer->masksExpanded = expand;
    layer->groupExpanded = groupExpanded;
  }
  project->requestUpdate(kUpdateTreeAndRecomposite, "Added Color Mask");
  project->dirty = true;
  project->clearSelection();
  for (const SmartReference<Layer>& layer : remembered) project->selectLayer(layer.get());
  return true;
}

bool MaterialAssignment::applyLibraryMaterial(const std::string& p_path) {
  recordAssignment("applyLibraryMaterial", nullptr, p_path);
  return applyLibraryFile(p_path, false);
}

bool MaterialAssignment::applyLibrarySmartMaterial(const std::string& p_path) {
  recordAssignment("applyLibrarySmartMaterial", nullptr, p_path);
  return applyLibraryFile(p_path, true);
}

SmartReference<TextureResource> MaterialAssignment::dragGuideTexture() {
  LayerProject* project = currentProject();
  if (!project || project->collectMaterials().empty()) return nullptr;
  if (TextureResource* id = project->inputMapTexture(kMaterialIdSlot)) return SmartReference<TextureResource>(id);
  if (TextureResource* id = project->inputMapTexture(kObjectIdSlot)) return SmartReference<TextureResource>(id);
  return getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
}

void MaterialAssignment::refreshDragGuide(const SmartReference<DragPayload>& p_payload, const Control* p_view) {
  SmartReference<TextureResource> texture;
  const bool canvas = p_view && p_view->typeCode() == controlCode("VPCV");
  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload.get())) {
    if (asset->assetKind == kAssetMaterial || asset->assetKind == kAssetSmartMaterial) texture = dragGuideTexture();
  } else if (dynamic_cast<DragPayloadLayers*>(p_payload.get())) {
    texture = dragGuideTexture();
  } else if (p_payload && canvas) {
    // A palette material over the canvas; over the 3D view it shows nothing.
    SmartReference<MaterialResource> material;
    const ViewportLink& link = viewportLink();
    if (link.materialPayload && link.materialPayload(*p_payload, material)) texture = dragGuideTexture();
  }
  updateDragGuide(texture);
}

bool MaterialAssignment::updateDragGuide(const SmartReference<TextureResource>& p_texture) {
  Scene* scene = viewportScene();
  if (!scene) return true;
  for (const SmartReference<VPGuide>& guide : scene->viewportGuides)
    if (guide && guide->getTypeCode() == fourCC("DGMT")) {
      static_cast<VPGuideDragMaterial*>(guide.get())->dragTexture = p_texture;
      break;
    }
  return true;
}

std::vector<std::string> MaterialAssignment::takeCalls() { return std::exchange(assignmentCalls(), {}); }

}  // namespace orvo
