// The Layers window's content while no texture project is current: one entry per texture-project
// object of the scene (depth first, parents before children) and the "Add Texture Project"
// button.
#pragma once

#include <vector>

#include "editor/materialpreviewer.h"
#include "gui/autowindow.h"
#include "gui/scrollbox.h"
#include "layerui/newlayerwindow.h"

namespace orvo {

class PSListEntry;
class Scene;
class SceneObject;

class MiniLayerProjectSelector : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MLPS");

  explicit MiniLayerProjectSelector(LayersWindowHooks p_hooks);
  uint32_t typeCode() const override { return kTypeCode; }

  void build();
  // The entry list's scroll box takes the height the title and the button leave.
  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  void handleEvent(Event* p_event) override;

  const std::vector<PSListEntry*>& getEntries() const { return entries; }
  Control* addButton() const { return addProjectButton; }

  LayersWindowHooks hooks;
  SmartReference<ScrollBox> entryScrollBox;  // null without texture projects
  SmartReference<MaterialPreviewer> previewer;
  int projectCount = 0;
  bool needsRelayout = false;

 private:
  std::vector<PSListEntry*> entries;  // owned by the inner window
  Control* addProjectButton = nullptr;
};

// Appends every texture-project object from p_start (the scene's root when null), depth first,
// each object before its children.
void collectTextureProjectObjects(const Scene& p_scene, std::vector<SceneObject*>& r_list,
                                  SceneObject* p_start = nullptr);

}  // namespace orvo
