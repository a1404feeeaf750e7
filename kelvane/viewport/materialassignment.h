// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialAssignment: what happens when a material, a library asset or layers are dropped on the
// model or on the texture canvas, the library's apply action for materials and smart materials
// while a texture project is current, and the texture the material drag guide shows.
//
// A drop either assigns a material to scene objects through the Materials window's palette (the
// object route), or changes the current texture project (the project route): a fill layer that
// carries the material, a smart material's layers, or colour-selection masks keyed to the colour
// of the project's "Material ID" input map under the cursor. The views find the object and the
// point under the cursor and call the entry points here; nothing is kept between calls.
//
// The palette lives with the editor above the viewports: it installs applyWithPalette. Every
// entry point called from outside is also recorded as one line (its name, the target's path
// below the scene root and the material's name) for tools that follow the drops (takeCalls).
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class Control;
class DragPayload;
class Layer;
class LayerProject;
class MaterialResource;
class PainterSceneObject;
class SceneObject;
class TextureResource;
struct ToolInput;
namespace LayerPainter {
struct CanvasInputParams;
}
using LayerPainter::CanvasInputParams;

struct MaterialAssignmentServices {
  // The palette applies a material to every unlocked sub-mesh in the target's subtree under the
  // undo label "Apply Material" (unless one is pending): the given material (selected in the
  // palette first), or, without one, the file at p_path imported into the palette under its
  // file name. False when there is no palette or the import yields no material.
  std::function<bool(SceneObject* p_target, MaterialResource* p_material, const std::string& p_path)> applyWithPalette;
};
MaterialAssignmentServices& materialAssignmentServices();

class MaterialAssignment {
 public:
  // The library's asset kinds that drops act on.
  static constexpr int32_t kAssetMaterial = 2;
  static constexpr int32_t kAssetSmartMaterial = 5;
  // The input slots the drops and the guide read.
  static constexpr int kMaterialIdSlot = 15;
  static constexpr int kObjectIdSlot = 16;

  // The project route when the target is a sub-mesh whose material belongs to the current
  // project and p_applyToProject is set; otherwise the object route. Always true.
  static bool dragDrop(const ToolInput& p_input, MaterialResource* p_material, const std::string& p_path,
                       SceneObject* p_target, bool p_applyToProject);
  // A palette material dropped on the model: always assigned to the target, never added.
  static bool dropMaterial(const ToolInput& p_input, MaterialResource* p_material, SceneObject* p_target);
  // Kind 2 through dragDrop with the project flag; kind 5 on a sub-mesh as a smart material.
  static bool dropLibraryAsset(const ToolInput& p_input, const SmartReference<DragPayload>& p_payload,
                               SceneObject* p_target);
  // Layers dropped on a sub-mesh get the colour under the cursor as colour-selection masks.
  static bool dropLayers(const ToolInput& p_input, const SmartReference<DragPayload>& p_payload, SceneObject* p_target);

  // The canvas: its normalised position is the texture coordinate under the cursor.
  static bool canvasDropMaterial(const CanvasInputParams& p_canvas, MaterialResource* p_material);
  static bool canvasDropLibraryAsset(const CanvasInputParams& p_canvas, const SmartReference<DragPayload>& p_payload);
  static bool canvasDropLayers(const CanvasInputParams& p_canvas, const SmartReference<DragPayload>& p_payload);
  // A fill layer for the material (or the file at p_path) in the current project, masked to the
  // ID colour at the canvas position; false outside [0, 1], without a project, for a material
  // the project already uses or when no layer results.
  static bool dropMaterialOnProject(const CanvasInputParams& p_canvas, MaterialResource* p_material,
                                    const std::string& p_path);
  static bool dropSmartMaterial(const std::string& p_path, float p_u, float p_v);
  // The top-most of the layers get the ID colour at (u, v): added to each colour-selection mask
  // they have, else in a new first mask blended Multiply. False, nothing changed, without a
  // project or ID map, or when the colour cannot be read.
  static bool addColorMasks(const std::vector<SmartReference<Layer>>& p_layers, float p_u, float p_v);

  // The library's apply action while a project is current: a fill layer from the file, or the
  // smart material's layers, inserted at the first selected layer.
  static bool applyLibraryMaterial(const std::string& p_path);
  static bool applyLibrarySmartMaterial(const std::string& p_path);

  // Each frame of a drag: the texture the guide shows for the payload over the view.
  static void refreshDragGuide(const SmartReference<DragPayload>& p_payload, const Control* p_view);
  // The first drag-material guide of the current scene takes the texture (null clears it).
  static bool updateDragGuide(const SmartReference<TextureResource>& p_texture);
  // The current project's "Material ID" map, else its "Object ID" map, else the white texture;
  // none without a current project or when its material list resolves to no material.
  static SmartReference<TextureResource> dragGuideTexture();
  // The first texture-project object of the current scene whose material list holds the
  // material (by identity), or null.
  static PainterSceneObject* findProjectObject(const MaterialResource* p_material);

  // The colour of the current project's "Material ID" map at (u, v); false when the map is not
  // available, its texture is not on the GPU or its texel cannot be read (logged).
  static bool materialIdColor(float p_u, float p_v, float r_rgba[4]);

  // The calls recorded since the last takeCalls.
  static std::vector<std::string> takeCalls();
};

}  // namespace orvo
