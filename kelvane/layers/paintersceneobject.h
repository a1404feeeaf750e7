// The texture-project scene object (PNTO): owns one texture project, writes and reads it with
// the scene, turns project events into update requests and links materials to the project.
#pragma once

#include "core/smartreference.h"
#include "layers/layerproject.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class Effect;
class EventMaterialChange;
class MaterialResource;
class VPTool;

// Makes a viewport tool by type code (installed by the viewport library, which owns the tool
// factory); null leaves the object without tools.
using PainterToolMaker = VPTool* (*)(uint32_t p_code);
void setPainterToolMaker(PainterToolMaker p_make);
// Makes the viewport tools of a selected layer's effect from the effect's requests (the
// projector and direction tools, which live above the layer model); set by the viewports.
struct EffectToolRequest;
using EffectToolMaker = void (*)(const std::vector<EffectToolRequest>& p_requests,
                                 std::vector<SmartReference<VPTool>>& r_tools);
void setEffectToolMaker(EffectToolMaker p_make);

class PainterSceneObject;
// The object's property panel lives in the panel library; the object tells it when the panel
// goes away (deselection, destruction) and when a part of it follows the project again.
enum PainterPanelPart : int {
  PAINTER_PANEL_SETTINGS = 0,
  PAINTER_PANEL_LINKED_MATERIALS = 1,
  PAINTER_PANEL_INPUT_MAPS = 2,
  // The whole panel again, in the window that holds it (its drawers and the edit copies follow
  // settings the project took from elsewhere, such as pasted properties).
  PAINTER_PANEL_ALL = 3,
};
struct PainterPanelHooks {
  void (*release)(PainterSceneObject&, bool p_deselected) = nullptr;
  void (*refresh)(PainterSceneObject&, int p_part) = nullptr;
};
PainterPanelHooks& painterPanelHooks();

class PainterSceneObject : public SceneObject {
 public:
  // With p_createProject a project with Albedo, Roughness, Metalness, Normal, Bump and Ambient
  // Occlusion enabled and Albedo active; without, none until one is read.
  PainterSceneObject(Scene* p_scene, bool p_createProject);
  ~PainterSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("PNTO"); }
  void applyScale(float p_factor, bool p_importedChange) override;
  void setSelected(bool p_selected) override;
  bool getBounds(Bounds& r_box) override;
  void handleEvent(Event& p_event) override;
  // Replaces the offered tools by the selected effect's, or by the eight paint-selection tools
  // when the first selected layer has no effect of its own.
  void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) override;
  // The effect whose tools addViewportTools offers: the first selected layer's active one (its
  // mask in mask mode); null without a selected layer or effect.
  Effect* toolEffect() const;
  bool write(Serializer& p_serializer) override;
  bool writeSubState(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  void readSubState(Serializer& p_serializer) override;
  bool skipsSubState() const override { return false; }
  void collectMaterials(std::vector<SmartReference<MaterialResource>>& r_materials) override;

  // Links the material to the project (flag 2: dropped or picked by the user); nothing
  // without a project.
  void linkMaterial(MaterialResource* p_material, uint32_t p_flags);

  LayerProject* project() const { return m_project.get(); }
  void setProject(const SmartReference<LayerProject>& p_project);

 private:
  // Relinks, re-adds after a rename, prunes after a deletion, follows an assignment to a mesh and
  // lets go of a material another project linked.
  void handleMaterialChange(EventMaterialChange& p_change);

  SmartReference<LayerProject> m_project;
};

// The texture-project object whose project was current when it left the scene (deleted with
// its project current) and has not been deselected in the scene since: an undo or redo that
// brings it back with nothing selected selects it again, so its project is current again. 0
// when there is none or it was in another scene's contents.
uint64_t lostCurrentProjectObject(const Scene& p_scene);
void setLostCurrentProjectObject(const Scene& p_scene, uint64_t p_uid);

// Registers the object kind with the scene's factory (objects read from files get no project
// until their block is read).
void registerLayerObjectKinds();
// A project object as the add menu makes it: named "Texture Project N", under the root, with the
// preferred tangent orientation for new projects.
SmartReference<PainterSceneObject> makeTextureProjectObject(Scene& r_scene);

}  // namespace orvo
