// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The palette's commands: context menus, dragging out and dropping in, deletion, duplication
// and moving a material into a group.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/filetype.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "editor/dragpayloadmaterial.h"
#include "editor/materialpalette.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/desktop.h"
#include "cpr/render.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/guidraw.h"
#include "gui/shell.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/texturesetmaterial.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;
// acceptsDrop and dropAt both test library assets against this kind, so what is accepted while
// hovering and what is taken on release stay in step.
constexpr int32_t kMaterialAsset = 2;

// The drag image: the swatch's thumbnail (owned by the palette entry the drag holds) over the
// control's quad.
class SwatchDragImage : public Control {
 public:
  explicit SwatchDragImage(SmartReference<MaterialPalette::MaterialRef> p_entry) : m_entry(std::move(p_entry)) {}
  void drawSelf() override {
    // An entry that is null or has no valid thumbnail yet draws nothing, so the drag then goes on
    // without a picture.
    if (!m_entry || !m_entry->thumbnail.valid()) return;
    GUIQuad q = quad;
    // The platform's texture orientation decides which way V runs: 0 to 1 when it flips
    // vertically, 1 to 0 otherwise. Platform info is asked for only after the renderer is known to
    // be initialized; without it the unflipped order is used.
    const bool flip = cpr::Render::isInitialized() && cpr::Render::getPlatformInfo().flipVertical;
    q.setUV(0, flip ? 0.0f : 1.0f, 1, flip ? 1.0f : 0.0f);
    GUIDraw::bindProgram(&m_entry->thumbnail, 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }

 private:
  SmartReference<MaterialPalette::MaterialRef> m_entry;
};

// Compares by content, since each listed type is a std::string. addPasteItems uses the answer to
// choose which paste rows a menu gets.
bool clipboardHolds(const char* p_type) {
  for (const std::string& type : clipboardPayloadTypes())
    if (type == p_type) return true;
  return false;
}

}  // namespace

// ---- Deletion, duplication, groups ----

bool MaterialPalette::canDeleteSelection() const {
  // A selected material decides the answer by itself; the selected block is looked at only when no
  // material name is available. The comparison with the default name is exact, including case.
  if (const char* name = getSelectedMaterialName()) return std::strcmp(name, kDefaultMaterialName) != 0;
  return selectedBlockGroup() != nullptr;
}

// A selected material takes precedence over a selected block and is removed whatever p_withMembers
// says. The flag matters only for a group: true deletes its materials too, false leaves them in
// the cache without a group.
void MaterialPalette::deleteSelection(bool p_withMembers) {
  Scene* s = scene();
  if (SmartReference<MaterialResource> material = getSelectedMaterial()) {
    if (!canDeleteSelection()) {
      logInfo("the %s material cannot be deleted: it is what meshes fall back to", kDefaultMaterialName);
      return;
    }
    // The index is taken before selectAdjacent moves the selection, because the erase further down
    // needs the place of the material being deleted and not that of its neighbour.
    const int32_t index = selectedMaterial;
    const std::string name = materials[size_t(index)]->name;
    setPendingActionNameIfNone("Delete Material (" + name + ")");
    selectAdjacent(-1);
    // An unchanged index means there was nothing to move to in that direction, as with the first
    // cell, so the other direction is tried.
    if (selectedMaterial == index) selectAdjacent(1);
    // The neighbour is remembered by reference and not by index, because the erase shifts later
    // entries: deleting entry 3 while the selection landed on 5 leaves the neighbour at 4. It
    // stays null when neither direction moved, and the selection then ends up at -1.
    SmartReference<MaterialRef> landed;
    if (selectedMaterial != index && selectedMaterial >= 0) landed = materials[size_t(selectedMaterial)];
    // The notice is posted while the material still has its group and its place in the cache. The
    // local reference in `material` keeps the object valid through the steps that follow.
    SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(material.get());
    event->deleted = true;
    postEvent(std::move(event));
    material->setMaterialGroup(nullptr);
    releaseResource(material.get());
    if (onMaterialRemoved) onMaterialRemoved(this);
    // The entry is erased by hand before rebuild, since entries keep their places across rebuilds.
    // The selection can be looked up again only after both steps have settled the indices.
    materials.erase(materials.begin() + index);
    rebuild();
    selectedGroup = -1;
    selectedMaterial = landed ? findEntry(landed->material.get()) : -1;
    showSelection();
    return;
  }
  MaterialGroup* group = selectedBlockGroup();
  if (!group || !s) return;
  // selectedBlockGroup returns a raw pointer. This reference keeps the group alive while its
  // members are detached and the scene's list drops it, as `group` is still compared against
  // during that erase.
  SmartReference<MaterialGroup> keep(group);
  // The scene's list may no longer contain the block's group. In that case neither the member
  // deletion nor the erase from the scene's list runs, and the palette's own lists are just
  // rebuilt.
  const bool listed = std::any_of(s->materialGroups.begin(), s->materialGroups.end(),
                                  [&](const SmartReference<MaterialGroup>& g) { return g.get() == group; });
  if (p_withMembers) {
    // Its materials leave the cache with it: the user is asked first. Nobody to ask (headless,
    // or a desktop that answers boxes itself) and no queued answer means No.
    const std::string question = "Delete the material group \"" + group->name + "\" together with its " +
                                 std::to_string(group->members().size()) + " material(s)?";
    if (!messageBoxAnswerQueued() && (isHeadlessMode() || !getDesktop() || !getDesktop()->asksUser())) {
      logInfo("Delete Material Group: %s (no answer: no)", question.c_str());
      return;
    }
    // Any answer but 1 leaves here, before an action name is set or anything has changed.
    if (messageBox(MESSAGE_BOX_YES_NO, question.c_str(), "Delete Material Group") != 1) return;
    setPendingActionNameIfNone("Delete Material Group (" + group->name + ")");
    if (listed) {
      // The loop walks a copy of the member list, because setMaterialGroup(nullptr) takes each
      // material out of the group while the loop is running.
      const std::vector<MaterialResource*> members = group->members();
      for (MaterialResource* member : members) {
        // Keeps the member alive past releaseResource, since findEntry and the erase still work
        // with its pointer afterwards.
        SmartReference<MaterialResource> hold(member);
        // The notice of a material deleted alone: surfaces and projects that use it let go.
        SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(member);
        event->deleted = true;
        postEvent(std::move(event));
        member->setMaterialGroup(nullptr);
        releaseResource(member);
        // The index is looked up afresh for each member because every erase shifts the entries
        // behind it. A material made since the last cache scan has no entry, and then there is
        // nothing to erase.
        const int32_t entry = findEntry(member);
        if (entry >= 0) materials.erase(materials.begin() + entry);
        if (onMaterialRemoved) onMaterialRemoved(this);
      }
    }
  } else {
    setPendingActionNameIfNone("Disband Material Group (" + group->name + ")");
    // selectedGroup is a valid index here, as selectedBlockGroup has just returned a group for it.
    // The entries are copied so that the loop does not depend on the block's list while
    // memberships change.
    const std::vector<SmartReference<MaterialRef>> entries = groups[size_t(selectedGroup)]->entries;
    for (const SmartReference<MaterialRef>& entry : entries)
      if (entry->material) entry->material->setMaterialGroup(nullptr);
  }
  if (listed)
    s->materialGroups.erase(std::remove_if(s->materialGroups.begin(), s->materialGroups.end(),
                                           [&](const SmartReference<MaterialGroup>& g) { return g.get() == group; }),
                            s->materialGroups.end());
  resetLists();
  rebuild();
}

// The by-value reference keeps the material alive after releaseResource has dropped it from the
// cache, so the caller need not hold one.
void MaterialPalette::deleteMaterial(SmartReference<MaterialResource> p_material) {
  if (!p_material) return;
  // A material made since the last scan of the cache has no entry yet.
  if (findEntry(p_material.get()) < 0) rebuild();
  if (p_material == getSelectedMaterial()) deleteSelection(false);
  const int32_t entry = findEntry(p_material.get());
  if (entry < 0) return;
  // The same step and notice as deleting the selection: projects linked to it let go of it.
  setPendingActionNameIfNone("Delete Material (" + materials[size_t(entry)]->name + ")");
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(p_material.get());
  event->deleted = true;
  postEvent(std::move(event));
  p_material->setMaterialGroup(nullptr);
  releaseResource(p_material.get());
  if (onMaterialRemoved) onMaterialRemoved(this);
  const std::string selected = getSelectedMaterialName() ? getSelectedMaterialName() : "";
  materials.erase(materials.begin() + entry);
  // Entries behind the erased one move down by one, and the selection follows its material: with
  // entry 2 erased, a selection of 5 becomes 4, while a selection of 1 stays.
  if (selectedMaterial > entry) --selectedMaterial;
  else if (selectedMaterial == entry) selectedMaterial = -1;
  rebuild();
}

// The copy is built from the source's text, so it is a resource of its own that joins the source's
// group. The result is null for a null source, for a given name already in use, or when
// createMaterial fails.
SmartReference<MaterialResource> MaterialPalette::duplicateMaterial(SmartReference<MaterialResource> p_source,
                                                                    const char* p_name) {
  if (!p_source) return nullptr;
  const std::string sourceName = p_source->name() ? p_source->name() : "Material";
  setPendingActionNameIfNone("Duplicate Material (" + sourceName + ")");
  const std::string text = p_source->toString();
  std::string name;
  if (p_name) {
    // A name given by the caller is taken as it is or refused; numbering applies only when no name
    // is given.
    if (findResource(p_name)) return nullptr;
    name = p_name;
  } else {
    // Takes the first free number from 1 up. With "Steel (1)" in use, duplicating "Steel" gives
    // "Steel (2)". The suffix is added to the full source name, so duplicating "Steel (1)" gives
    // "Steel (1) (1)".
    for (int n = 1;; ++n) {
      name = sourceName + " (" + std::to_string(n) + ")";
      if (!findResource(name.c_str())) break;
    }
  }
  SmartReference<MaterialResource> copy = createMaterial(name.c_str(), text.c_str(), true);
  if (!copy) return nullptr;
  copy->setMaterialGroup(p_source->getMaterialGroup());
  rebuild();
  return copy;
}

// With no material selected, duplicateMaterial receives null and does nothing.
void MaterialPalette::duplicateSelected() { duplicateMaterial(getSelectedMaterial(), nullptr); }

void MaterialPalette::assignGroupFromMenu(int32_t p_item) {
  SmartReference<MaterialResource> material = getSelectedMaterial();
  Scene* s = scene();
  if (!material || !s) return;
  MaterialGroup* group = nullptr;
  // The numbers follow the submenu's rows, separators included: New Group 0, separator 1, None 2,
  // separator 3, groups from 4. Item 6 is therefore the scene's group 2. Other values, or a group
  // index past the end of the list, change nothing.
  if (p_item == 2) group = nullptr;
  else if (p_item >= 4 && size_t(p_item - 4) < s->materialGroups.size()) group = s->materialGroups[size_t(p_item - 4)].get();
  else return;
  setPendingActionNameIfNone("Add Material To Group");
  if (material->getMaterialGroup() == group) return;
  material->setMaterialGroup(group);
  resetLists();
  rebuild();
}

// ---- Context menus ----

void MaterialPalette::addPasteItems(ContextMenu& r_menu, bool p_groupMenu) {
  // A single material wins when the clipboard offers both payload types, here and in both menus
  // below.
  const bool single = clipboardHolds("Material"), many = clipboardHolds("Material-Group");
  if (p_groupMenu) {
    // The group menu has one paste row in every case. It reads "Paste Group" only when a group
    // payload is there without a single material; with neither payload it reads "Paste Material"
    // and is disabled.
    const int row = r_menu.addItem(single || !many ? "Paste Material" : "Paste Group", [this](Control*) { paste(false); });
    if (!single && !many) r_menu.setItemEnabledCheck(row, [](int) { return false; });
    return;
  }
  if (single) {
    r_menu.addItem("Paste Material", [this](Control*) { paste(false); });
    // Settings need a material to go into, so this row depends on selectedMaterial.
    // buildContextMenu must therefore settle the selection before it calls this method.
    if (selectedMaterial >= 0) r_menu.addItem("Paste Material Settings", [this](Control*) { paste(true); });
  } else if (many) {
    r_menu.addItem("Paste Group", [this](Control*) { paste(false); });
  } else {
    const int row = r_menu.addItem("Paste Material");
    r_menu.setItemEnabledCheck(row, [](int) { return false; });
  }
}

// Opening the menu moves the selection to what lies under the point: a group header first, then a
// material cell, otherwise nothing. Most commands read the selection when they are chosen and not
// when the menu is built, so this hit test determines what they act on.
ContextMenu* MaterialPalette::buildContextMenu(float p_x, float p_y) {
  ContextMenu* menu = new ContextMenu();
  selectedGroup = -1;
  Rects r;
  for (size_t b = 0; b < groups.size(); ++b)
    if (groups[b]->group && blockRects(b, r) && r.header.contains(p_x, p_y)) {
      selectedGroup = int32_t(b);
      break;
    }
  if (selectedGroup >= 0) {
    // Clearing the material matters for the group commands: deleteSelection looks at a selected
    // material first and would otherwise never reach the group.
    selectedMaterial = -1;
    const size_t block = size_t(selectedGroup);
    // The block index is captured when the menu is built, so it is checked again when the row is
    // chosen, as a rebuild in between may have left fewer blocks.
    menu->addItem("Copy Group", [this, block](Control*) {
      if (block < groups.size()) groups[block]->copyToClipboard();
    });
    addPasteItems(*menu, true);
    menu->addItem("Delete", [this](Control*) { deleteSelection(true); });
    menu->addItem("Ungroup", [this](Control*) { deleteSelection(false); });
    return menu;
  }
  selectedMaterial = -1;
  CellRects c;
  for (size_t i = 0; i < materials.size(); ++i)
    if (cellRects(int32_t(i), c) && c.cell.contains(p_x, p_y)) {
      selectedMaterial = int32_t(i);
      break;
    }
  const bool selected = selectedMaterial >= 0;
  if (selected) {
    // Both copy rows put the same payload on the clipboard. Whether the whole material or just its
    // settings are taken is decided on pasting, by the flag given to paste.
    menu->addItem("Copy Material", [this](Control*) { copyMaterialToClipboard(getSelectedMaterial().get()); });
    menu->addItem("Copy Material Settings", [this](Control*) { copyMaterialToClipboard(getSelectedMaterial().get()); });
  }
  addPasteItems(*menu, false);
  if (!selected) {
    menu->addItem("Add Material", [this](Control*) {
      if (onNewMaterial) onNewMaterial();
    });
    menu->addItem("Import", [this](Control*) { importWithDialog(); });
    return menu;
  }
  const int deleteRow = menu->addItem("Delete", [this](Control*) { deleteSelection(true); });
  // Disables the row for the shared default material, in line with the refusal in deleteSelection.
  menu->setItemEnabledCheck(deleteRow, [this](int) { return canDeleteSelection(); });
  menu->addItem("Duplicate", [this](Control*) { duplicateSelected(); });
  menu->addItem("Apply", [this](Control*) { applyToSelection(); });
  menu->addItem("Export", [this](Control*) { exportSelected(); });
  menu->addSeparator();
  Menu* sub = menu->addSubmenu("Group...");
  sub->addItem("New Group", [this](Control*) {
    if (onNewGroup) onNewGroup();
  });
  sub->addSeparator();
  const int none = sub->addItem("None", [this](Control*) { assignGroupFromMenu(2); });
  MaterialGroup* current = getSelectedMaterial()->getMaterialGroup();
  if (!current) sub->setChecked(none, true);
  if (Scene* s = scene()) {
    if (!s->materialGroups.empty()) sub->addSeparator();
    for (size_t k = 0; k < s->materialGroups.size(); ++k) {
      // The command passes 4 + k itself instead of the row number addItem returns. The group is
      // looked up in the scene's list when the row is chosen, where assignGroupFromMenu checks the
      // index against the list's current size.
      const int row = sub->addItem(s->materialGroups[k]->name.c_str(),
                                   [this, k](Control*) { assignGroupFromMenu(int32_t(4 + k)); });
      if (s->materialGroups[k].get() == current) sub->setChecked(row, true);
    }
  }
  menu->addItem("Create Texture Project", [this](Control*) { createTextureProjectFromMaterial(); });
  return menu;
}

ContextMenu* MaterialPalette::getContextMenu(float p_x, float p_y, const Input&) {
  toPaletteLocal(p_x, p_y);
  return buildContextMenu(p_x, p_y);
}

// ---- Drag and drop ----

// A press on any material cell may drag it: the press itself selects the cell, after the drag
// candidate is chosen, so the selection as it stands before the press cannot decide.
bool MaterialPalette::isDragSource(float p_x, float p_y) {
  toPaletteLocal(p_x, p_y);
  CellRects c;
  for (size_t i = 0; i < materials.size(); ++i)
    if (cellRects(int32_t(i), c) && c.cell.contains(p_x, p_y)) return true;
  // A press outside the cells can still start a drag while a material is selected; the payload is
  // then that material.
  return selectedMaterial >= 0;
}

// The point is ignored: the payload comes from the selection, which the press on a cell has set by
// the time the drag begins. Without a selected material there is no payload.
SmartReference<DragPayload> MaterialPalette::createDragPayload(float, float) {
  SmartReference<MaterialResource> material = getSelectedMaterial();
  if (!material) return nullptr;
  SmartReference<DragPayloadMaterial> payload(new DragPayloadMaterial());
  payload->material = material;
  payload->name = getSelectedMaterialName();
  SmartReference<SwatchDragImage> image(new SwatchDragImage(materials[size_t(selectedMaterial)]));
  const float s = thumbnailSize();
  image->setQuad(GUIQuad::rect(0.0f, 0.0f, s, s));
  payload->preview = SmartReference<Control>(image.get());
  return SmartReference<DragPayload>(payload.get());
}

// This is a coarse test for the hover. Multi-asset and file payloads are accepted unseen and
// sorted out in dropAt, so a drop of nothing but text files is accepted here and then refused
// there with false.
bool MaterialPalette::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  DragPayload* payload = p_payload.get();
  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(payload)) return asset->assetKind == kMaterialAsset;
  return dynamic_cast<DragPayloadMaterial*>(payload) || dynamic_cast<DragPayloadLibraryMulti*>(payload) ||
         dynamic_cast<DragPayloadFiles*>(payload);
}

void MaterialPalette::onDragOver(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  if (!dynamic_cast<DragPayloadMaterial*>(p_payload.get())) return;
  toPaletteLocal(p_x, p_y);
  // Both hover marks are cleared first, so a point over no target leaves nothing highlighted. With
  // dragHover off, only the headers of real groups count; with it on, the whole block does,
  // including the ungrouped one.
  hoveredMaterial = -1;
  hoveredGroup = -1;
  Rects r;
  for (size_t b = 0; b < groups.size(); ++b)
    if (blockRects(b, r) && ((groups[b]->group && r.header.contains(p_x, p_y)) || (dragHover && r.block.contains(p_x, p_y))))
      hoveredGroup = int32_t(b);
}

void MaterialPalette::onDragLeave(float, float, SmartReference<DragPayload>) { hoveredGroup = -1; }

bool MaterialPalette::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  toPaletteLocal(p_x, p_y);
  return dropAt(p_x, p_y, p_payload.get());
}

bool MaterialPalette::dropAt(float p_x, float p_y, DragPayload* p_payload) {
  dragHover = false;
  if (dynamic_cast<DragPayloadMaterial*>(p_payload)) {
    Rects r;
    for (size_t b = 0; b < groups.size(); ++b) {
      if (!blockRects(b, r) || !r.block.contains(p_x, p_y)) continue;
      // The material that moves is the palette's current selection, from which createDragPayload
      // also takes its material. Dropping on the ungrouped block passes a null group and so takes
      // the material out of its group. A material drop counts as handled even when it hits no
      // block.
      SmartReference<MaterialResource> material = getSelectedMaterial();
      if (!material) continue;
      setPendingActionNameIfNone("Add Material To Group");
      material->setMaterialGroup(groups[b]->group.get());
      rebuild();
      break;
    }
    return true;
  }
  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload)) {
    if (asset->assetKind != kMaterialAsset) return false;
    importMaterial(asset->path.c_str(), nullptr);
    return true;
  }
  if (auto* assets = dynamic_cast<DragPayloadLibraryMulti*>(p_payload)) {
    // Assets of other kinds are skipped without failing the drop, which counts as handled even if
    // none of the entries was a material.
    for (const DragPayloadLibraryMulti::Entry& entry : assets->entries)
      if (entry.assetKind == kMaterialAsset) importMaterial(entry.path.c_str(), nullptr);
    return true;
  }
  if (auto* files = dynamic_cast<DragPayloadFiles*>(p_payload)) {
    // Files of neither kind are skipped, and the first usable one ends the loop: from "a.txt",
    // "b.png" and "c.png" only "b.png" is taken. If none is usable, the drop is refused.
    for (const std::string& path : files->files) {
      const bool materialKind = pathHasFileType(path.c_str(), materialFileTypes());
      const bool imageKind = pathHasFileType(path.c_str(), imageFileTypes());
      if (!materialKind && !imageKind) continue;
      CursorScope wait(kWaitCursor);
      // An image dropped on a material's cell fills that material's textures; dropped anywhere
      // else, it falls through to importMaterial like a material file.
      if (imageKind) {
        CellRects c;
        for (size_t i = 0; i < materials.size(); ++i)
          if (cellRects(int32_t(i), c) && c.cell.contains(p_x, p_y) && materials[i]->material) {
            MaterialResource& material = *materials[i]->material;
            // The text before and after is what tells whether the texture set changed anything,
            // and so whether an action is named or a warning logged.
            const std::string before = material.toString();
            applyTextureSet(material, path.c_str(), false);
            // The step is the material's edit, named as the edits in its panel are; a set that
            // fills no empty field (damaged files, no sibling named by a known suffix) is no edit.
            if (material.toString() != before)
              setPendingActionNameIfNone("Modify Material");
            else
              logWarning("texture set: %s fills no empty texture field of material %s", path.c_str(),
                         material.name() ? material.name() : "");
            refreshThumbnail(*materials[i]);
            showSelection();
            return true;
          }
      }
      importMaterial(path.c_str(), nullptr);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace orvo
