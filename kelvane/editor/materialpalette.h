// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialPalette: the swatch grid of the Materials window. Every material of the resource
// cache is a thumbnail cell with its name, in blocks: first the materials of no group, then one
// block per material group of the scene (its header collapses the block). The palette keeps in
// step with the cache by itself (a scan every 1/8 s from animateSelf), keeps the selected
// material or group, renames in place, moves the selection with the arrow keys, and carries the
// commands of its context menus: clipboard payloads "Material" and "Material-Group", import by
// file kind under unique names, export, apply to objects, delete, duplicate and regroup.
//
// Indices of materials (selected, hovered) index `materials`, whose entries keep their places
// across rebuilds; display positions come from the blocks' name-sorted lists.
//
// Layout coordinates are palette-local with y measured downward from the top edge.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/smartreference.h"
#include "cpr/output.h"
#include "cpr/texture.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class AutoWindow;
class ContextMenu;
class EventMaterialChange;
class MaterialGroup;
class MaterialPreviewer;
class MaterialResource;
class Menu;
class Scene;
class SceneObject;
class TextBox;

// True when a sorts before b: case-insensitive, the raw codes deciding where only the case
// differs; a prefix sorts first; equal names give false.
bool compareMaterialNames(const std::string& p_a, const std::string& p_b);

// Puts the material on the clipboard as a "Material" payload (nothing for null).
void copyMaterialToClipboard(MaterialResource* p_material);
// The material's text into a material file at p_path (through a temporary file beside it);
// false with the error "cannot write material file to PATH" when it cannot be written.
bool exportMaterialFile(SmartReference<MaterialResource> p_material, const char* p_path);
// The material on every unlocked sub-mesh in the object's subtree, with a change event each.
void applyMaterialToObject(SceneObject* p_object, MaterialResource* p_material);

class MaterialPalette : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MPAL");

  struct MaterialRef : public SmartReferenceObject {
    cpr::Texture thumbnail;
    cpr::Output output;
    std::string name;
    SmartReference<MaterialResource> material;
    float hoverGlow = 0.0f;
    bool thumbnailPending = true;
    // What the thumbnail was last rendered from: the number of events posted when its render
    // began, the texel generation of textures then (textureContentsGeneration) and the
    // material's state (its text and the texture objects its fields show).
    bool rendered = false;
    uint64_t renderedEvents = 0;
    uint64_t renderedTexels = 0;
    std::string renderedState;
  };

  struct GroupRef : public SmartReferenceObject {
    SmartReference<MaterialGroup> group;
    std::vector<SmartReference<MaterialRef>> entries;
    // The block as a "Material-Group" payload on the clipboard.
    void copyToClipboard() const;
  };

  // A rectangle in palette-local coordinates, y downward: x0 <= x < x1, y0 <= y < y1.
  struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float p_x, float p_y) const { return p_x >= x0 && p_x < x1 && p_y >= y0 && p_y < y1; }
  };
  struct Rects {
    Box block, header, label;
  };
  struct CellRects {
    Box cell, thumbnail, label;
  };

  // The scene is asked for on every use (the editor may replace its scene).
  MaterialPalette(AutoWindow* p_hostPanel, std::function<Scene*()> p_scene);
  ~MaterialPalette() override;

  uint32_t typeCode() const override { return kTypeCode; }

  // ---- Lists and selection ----
  void rebuild();
  void resetLists();
  void setSizeMode(int32_t p_mode);
  int32_t getSizeMode() const { return sizeMode; }
  SmartReference<MaterialResource> getSelectedMaterial() const;
  const char* getSelectedMaterialName() const;
  SmartReference<MaterialGroup> getSelectedGroup() const;
  // The selected block's group only (null for none or the ungrouped block).
  MaterialGroup* selectedBlockGroup() const;
  bool selectMaterialByName(const char* p_name, float* r_outTop = nullptr);
  void selectGroup(MaterialGroup* p_group);
  void clearSelection();
  void showSelection();
  void selectAdjacent(int p_direction);
  void selectVertical(int p_direction);
  // One pass of the cache scan (animateSelf runs it every 1/8 s).
  void scanResourceCache();
  void refreshThumbnail(MaterialRef& r_entry);
  // True when the entry's thumbnail already shows what the change event announces: it was
  // rendered after the event was posted, or the event claims no edit of its own (a subroutine
  // replaced, a field or a live edit) and nothing the thumbnail is made from changed since.
  bool thumbnailCurrent(const MaterialRef& p_entry, const EventMaterialChange& p_change) const;
  int32_t findEntry(const MaterialResource* p_material) const;
  int32_t findEntryByName(const std::string& p_name) const;

  // ---- Geometry (palette-local, y downward) ----
  float thumbnailSize() const;
  int32_t columns() const;
  float blockHeight(size_t p_block) const;
  bool blockRects(size_t p_block, Rects& r_rects) const;
  bool cellRects(int32_t p_entry, CellRects& r_rects) const;
  float width() const { return m_width; }
  void setWidth(float p_width) { m_width = p_width; }

  // ---- Renaming ----
  void startRename(bool p_group);
  // Commits p_text (the box's text when null) as the new name of the selected material or group.
  void onRenameCommitted(const char* p_text = nullptr);
  bool renaming() const;

  // ---- Clipboard, import, export, apply ----
  // True when something was pasted; a payload whose counts or texts do not fit its bytes is
  // refused ("clipboard data is not a material group") with nothing added.
  bool paste(bool p_settingsOnly);
  void pasteSlotSettings(int32_t p_slot);
  SmartReference<MaterialResource> importMaterial(const char* p_path, const char* p_name = nullptr);
  void importWithDialog();
  void exportSelected();
  void applyToSelection();
  void applyMaterial(SceneObject* p_object);
  void createTextureProjectFromMaterial();

  // ---- Commands ----
  // False when there is nothing deleteSelection would remove: no selection, or the shared
  // default material, which every sub-mesh losing its material falls back to (deleting it would
  // only bring it back at once with the template's settings in place of its own).
  bool canDeleteSelection() const;
  void deleteSelection(bool p_withMembers);
  void deleteMaterial(SmartReference<MaterialResource> p_material);
  void duplicateSelected();
  SmartReference<MaterialResource> duplicateMaterial(SmartReference<MaterialResource> p_source, const char* p_name);
  // Item index in the "Group..." submenu: 2 no group, 4 + k the scene's group k.
  void assignGroupFromMenu(int32_t p_item);
  // The context menu at a palette-local point (the root-space override converts first).
  ContextMenu* buildContextMenu(float p_localX, float p_localYDown);

  // ---- Control ----
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  bool onKeyDown(const Input& p_input) override;
  void handleEvent(Event* p_event) override;
  bool acceptsTabFocus() override { return true; }
  bool isDragSource(float p_x, float p_y) override;
  SmartReference<DragPayload> createDragPayload(float p_x, float p_y) override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onDragOver(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onDragLeave(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  void setHovered(bool p_hovered) override;

  // A press at a palette-local point (y downward), as onMouseDown handles it.
  void pressAt(MouseButton p_button, float p_x, float p_yDown, double p_now);
  // Handles an arrow key; false when not handled.
  bool arrowKey(int32_t p_key, bool p_modifier);
  // The drop at a palette-local point.
  bool dropAt(float p_x, float p_yDown, DragPayload* p_payload);

  Scene* scene() const { return m_scene ? m_scene() : nullptr; }
  AutoWindow* hostPanel() const { return m_host; }
  MaterialPreviewer* previewer();

  Function<void(MaterialPalette*)> onMaterialRemoved;
  Function<void(MaterialPalette*)> onActivate;
  // The Materials window's new-material and new-group commands, offered by the context menu.
  Function<void()> onNewMaterial;
  Function<void()> onNewGroup;
  // Shows no selection in the host panel (the host's placeholder); without one the panel is
  // emptied.
  Function<void(AutoWindow*)> showNoSelection;
  // Thumbnails are rendered only while a GPU device is up; tests and tools may switch it off.
  bool renderThumbnails = true;
  // Thumbnail renders since the palette was made (what a swatch costs is a render: checks read it).
  uint64_t thumbnailRenders = 0;

  int32_t sizeMode = 2;
  bool dragHover = false;
  double nextScanTime = 0.0;
  double lastClickTime = -1.0;
  std::vector<SmartReference<MaterialRef>> materials;
  std::vector<SmartReference<GroupRef>> groups;
  int32_t selectedGroup = -1;
  int32_t hoveredGroup = -1;
  int32_t selectedMaterial = -1;
  int32_t hoveredMaterial = -1;

 private:
  // The block of the entry's material's group; -1 when that group is not listed.
  int32_t blockOf(const MaterialRef& p_entry) const;
  // Block and position of an entry in display order; false when it has no cell.
  bool displayPosition(int32_t p_entry, size_t& r_block, size_t& r_position) const;
  void toPaletteLocal(float& r_x, float& r_y) const;
  void hoverAt(float p_x, float p_yDown);
  void addPasteItems(ContextMenu& r_menu, bool p_groupMenu);

  AutoWindow* m_host = nullptr;
  std::function<Scene*()> m_scene;
  SmartReference<TextBox> m_renameBox;
  std::string m_renameText;
  bool m_renamingGroup = false;
  SmartReference<MaterialPreviewer> m_previewer;
  SmartReference<TextureResource> m_images[16];
  float m_width = 300.0f;
};

}  // namespace orvo
