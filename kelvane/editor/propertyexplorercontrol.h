// PropertyExplorerControl: the tree on the left of the "Keyframes" window. Under one root row
// "Keyframes" it lists every selected scene object with its animated properties (by property
// group, then its child objects) and the material selected in the material window. Selecting
// property rows makes the window rebuild its curves, one per selected property. The tree is
// rebuilt from the scene whenever the selection, the scene or the materials change and keeps
// open rows and the selection across rebuilds (matched by row position and name) and undo.
// Main thread only; scene objects are kept by id and looked up each time.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "editor/propertyexplorerentry.h"
#include "gui/outline.h"

namespace orvo {

class AnimatedPropertyEditor;
class Scene;

class PropertyExplorerControl : public Outline {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PEXP");
  enum Icon : uint32_t {
    ICON_MESH, ICON_SUBMESH, ICON_DOCUMENT, ICON_SKY, ICON_LIGHT, ICON_CAMERA, ICON_EXTERNAL, ICON_FOG,
    ICON_BAKER, ICON_BAKER_SOURCE, ICON_BAKER_DESTINATION, ICON_RENDER, ICON_BACKDROP, ICON_GROUP,
    ICON_PROPERTY, ICON_MATERIAL, kIconCount
  };
  static const char* const kIconNames[kIconCount];

  explicit PropertyExplorerControl(std::function<Scene*()> p_sceneSource = nullptr);
  ~PropertyExplorerControl() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;

  bool getRoot(Item& r_out) override;
  bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) override;
  bool getParent(const Item& p_item, Item& r_out) override;
  bool moveItem(const Item&, const Item&, int) override { return false; }
  bool getSelected(Item& r_out, unsigned p_index) override;
  unsigned getSelectedCount() override { return unsigned(selection.size()); }
  void select(const Item& p_item, bool p_additive, bool p_toggle) override;
  void deselect(const Item& p_item) override;
  void clearSelection() override;
  void setCollapsed(const Item& p_item, bool p_collapsed) override;
  void setLocked(const Item& p_item, bool p_locked) override;
  void setVisible(const Item& p_item, bool p_visible) override;
  void rename(const Item& p_item, const char* p_name) override;

  void rebuildEntries(Scene& r_scene);
  void flattenEntries(PropertyExplorerEntry& r_entry);
  bool saveRowStates(std::vector<ExplorerRowState>& r_states) const;
  void restoreRowStates(const std::vector<ExplorerRowState>& p_states);
  void selectEntry(PropertyExplorerEntry* p_entry, bool p_additive, bool p_toggle);
  void deselectEntry(PropertyExplorerEntry* p_entry);
  bool selectAnimatedPropertyEntry(const AnimatedProperty* p_property);
  void describeRow(PropertyExplorerEntry& r_entry, Item& r_out);
  void lockEntry(PropertyExplorerEntry& r_entry, bool p_locked);
  // A tree whose root has exactly two children, the second named "Materials", keeps that
  // branch in step with the cached materials (rows of the same name kept, with their state).
  void refreshMaterialsBranch();
  void mergeMaterialGroups(PropertyExplorerEntry& r_entry, const PropertyGroup& p_group);
  // "NAME/GROUP/PROPERTY": the entry's names from below the root, joined by "/".
  static std::string pathOf(const PropertyExplorerEntry& p_entry);
  PropertyExplorerEntry* findByPath(const std::string& p_path) const;

  Scene* scene() const { return sceneSource ? sceneSource() : nullptr; }
  AnimatedPropertyEditor* window = nullptr;
  std::function<Scene*()> sceneSource;
  std::unique_ptr<PropertyExplorerEntry> root;
  std::vector<PropertyExplorerEntry*> allEntries;
  std::vector<PropertyExplorerEntry*> selection;
  SmartReference<TextureResource> icons[kIconCount];

 private:
  void setSubtreeSelected(PropertyExplorerEntry& r_entry, bool p_on);
  void openAncestors(PropertyExplorerEntry& r_entry);
  void refreshCurves();
  int m_visibleRows = -1;
};

}  // namespace orvo
