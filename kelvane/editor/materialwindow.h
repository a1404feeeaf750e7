// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialWindow: the editor's window "material", titled "Materials". Top to bottom: a toolbar
// of material commands with the swatch-size slider, the material palette in a scroll box, a
// splitter and the selected material's controls in a second scroll box ("Modify Material").
// It carries the material commands of the main menu (new, import, export, duplicate, clear
// unused, apply, the template material) and keeps the palette's selection by name across an
// undo or redo step. Workspaces save and restore the swatch size (getItemSize/setItemSize).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/autowindow.h"

namespace orvo {

class Button;
class MaterialGroup;
class MaterialPalette;
class MaterialResource;
class PropertiesWindow;
class Scene;
class ScrollBox;
class Separator;

class MaterialWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MATW");

  // The scene getter is asked on every use (null: a scene of no one's, for tools and tests).
  explicit MaterialWindow(std::function<Scene*()> p_scene = nullptr);
  ~MaterialWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setQuad(const GUIQuad& p_quad) override;
  bool onKeyDown(const Input& p_input) override;
  // The delete button follows the selection (dimmed on the default material).
  void animateSelf() override;
  virtual void rememberSelection();
  virtual void restoreSelection();

  // ---- Commands ----
  void newMaterial();
  void duplicateMaterial();
  void showPresetMenu(Control* p_anchor);
  // The preset file imported under label + " N"; the material, or null.
  MaterialResource* loadPreset(const std::string& p_label, const std::string& p_path);
  void newGroup();
  void deleteSelection();
  void applyToSelection();
  void importMaterials();
  // Imports these files (the dialog's answer) in order; the count of files that gave a material.
  int importFiles(const std::vector<std::string>& p_paths);
  void exportMaterial();
  // Writes the selected material to the path; false without a selection or when it fails.
  bool exportTo(const std::string& p_path);
  void deleteUnusedMaterials();
  // False without a selection, when not confirmed or when the file cannot be written.
  bool setTemplateMaterial();
  bool clearTemplateMaterial();
  // A new group of that name in the scene's list; the palette's selected material moves into it
  // unless p_takeSelected is false (a plugin grouping another material).
  MaterialGroup* addMaterialGroup(const std::string& p_name, bool p_takeSelected = true);
  void setSwatchSize(int32_t p_size);
  void onMaterialDeleted();
  void selectObjectsUsingMaterial();

  int32_t getItemSize() const { return m_swatchSize; }
  void setItemSize(int32_t p_size);

  MaterialPalette* getPalette() const { return palette.get(); }
  PropertiesWindow* getProperties() const { return properties.get(); }
  Scene* scene() const;

  SmartReference<MaterialPalette> palette;
  SmartReference<ScrollBox> paletteBox;
  SmartReference<ScrollBox> propertiesBox;
  SmartReference<PropertiesWindow> properties;
  SmartReference<Separator> splitter;
  std::string rememberedName;

 private:
  std::function<Scene*()> m_scene;
  SmartReference<Scene> m_ownScene;
  int32_t m_swatchSize = 2;
  bool m_firstLayoutDone = false;
  Button* m_deleteButton = nullptr;  // a child of this window
};

// Gives every sub-mesh of the scene whose material has left the resource cache the shared
// default material (deletions in the palette and from plugins).
void reassignRemovedMaterials(Scene& r_scene);

}  // namespace orvo
