/*
 * Holds the tree of rows and answers the Outline base class's questions about it. root owns the
 * rows, while allEntries (every row but the root, parents before children) and selection are lists
 * of raw pointers into that tree and must be emptied or filtered when rows are destroyed.
 * rebuildEntries makes the tree from the scene and carries row states across; describeRow turns a
 * row into an Item whose handle leads back to it through entryOf. A row's selected flag and its
 * place in selection change together, and refreshCurves then lets the window rebuild its curves.
 */
#include "editor/propertyexplorercontrol.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/propertygroup.h"
#include "core/log.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/materialpaletteselection.h"
#include "gui/guidraw.h"
#include "render/light.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The handle is the raw row pointer set by describeRow, so an Item must not be used after its row
// has been destroyed by a rebuild.
PropertyExplorerEntry* entryOf(const Outline::Item& p_item) { return static_cast<PropertyExplorerEntry*>(p_item.handle); }

}  // namespace

// Indexed by the Icon enum: a new icon needs the same position in both, since the constructor
// loads by index and describeRow picks by enum value.
const char* const PropertyExplorerControl::kIconNames[kIconCount] = {
    "outlineiconmesh.tga",      "outlineiconsubmesh.tga",        "outlineicondocument.tga",
    "outlineiconsky.tga",       "outlineiconlight.tga",          "outlineiconcamera.tga",
    "outlineiconexternal.tga",  "outlineiconfog.tga",            "outlineiconbaker.tga",
    "outlineiconbakersrc.tga",  "outlineiconbakerdst.tga",       "outlineiconrender.tga",
    "outlineiconbackdrop.tga",  "animationoutlineicongroup.tga", "animationoutlineiconproperty.tga",
    "animationoutlineiconmaterial.tga",
};

PropertyExplorerControl::PropertyExplorerControl(std::function<Scene*()> p_sceneSource)
    : sceneSource(std::move(p_sceneSource)) {
  lockColumn = false;
  visibilityColumn = false;
  renameEnabled = false;
  relayoutOnRowCountChange = false;
  for (uint32_t i = 0; i < kIconCount; ++i) icons[i] = loadControlImageClamped(kIconNames[i]);
}

PropertyExplorerControl::~PropertyExplorerControl() = default;

void PropertyExplorerControl::setQuad(const GUIQuad& p_quad) { Outline::setQuad(p_quad); }

void PropertyExplorerControl::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 0.0f;
  // m_visibleRows is -1 until the first animateSelf, which would give a negative height without
  // the max.
  r_height = float(std::max(0, m_visibleRows)) * rowHeight;
  r_stretchX = false;
  r_stretchY = true;
}

void PropertyExplorerControl::animateSelf() {
  Outline::animateSelf();
  Item top;
  const int count = getRoot(top) ? countRows(top) : 0;
  if (count == m_visibleRows) return;
  m_visibleRows = count;
  if (Control* p = parentControl()) {
    GUIQuad q = quad;
    // The bottom edge stays and the top moves: 10 rows of height 16 make the quad 160 high.
    q.setPositions(q.left(), q.bottom(), q.right(), q.bottom() + float(count) * rowHeight);
    setQuad(q);
    p->setQuad(p->getQuad());
  }
}

// ---- Tree ----

void PropertyExplorerControl::flattenEntries(PropertyExplorerEntry& r_entry) {
  for (const auto& child : r_entry.children) {
    // Parents go in before their children; saveRowStates keeps this order, so a group is restored
    // before the rows inside it.
    allEntries.push_back(child.get());
    flattenEntries(*child);
  }
}

void PropertyExplorerControl::rebuildEntries(Scene& r_scene) {
  // 1.
  std::vector<ExplorerRowState> states;
  // Taken while allEntries still lists the old rows; after the clear there would be nothing left
  // to carry over.
  saveRowStates(states);
  // 2.
  allEntries.clear();
  // Both lists point into the tree, so they are emptied before the root frees its rows.
  selection.clear();
  root.reset();
  // 3.
  MaterialResource* material = paletteSelectedMaterial();
  // 4.
  root.reset(new PropertyExplorerEntry("Keyframes"));
  // 5.
  for (const auto& object : r_scene.selection) {
    if (!object) continue;
    PropertyExplorerEntry* entry = root->addChild(std::unique_ptr<PropertyExplorerEntry>(new PropertyExplorerEntry()));
    // Filled after addChild, because the depths and hashes of the rows below are computed from the
    // attached entry.
    if (entry) entry->loadRecursive(*object);
  }
  // 6.
  if (material) root->addMaterialEntry(material);
  // 7.
  flattenEntries(*root);
  // Entries whose property was saved as selected join the selection list.
  for (PropertyExplorerEntry* entry : allEntries)
    if (entry->selected) selection.push_back(entry);
  // 8.
  restoreRowStates(states);
  // 9.
  refreshCurves();
}

bool PropertyExplorerControl::saveRowStates(std::vector<ExplorerRowState>& r_states) const {
  for (const PropertyExplorerEntry* entry : allEntries) {
    // A closed, unselected row is not recorded, so after a rebuild it keeps the collapsed state it
    // was built with.
    if (entry->collapsed && !entry->selected) continue;
    ExplorerRowState state;
    state.name = entry->name;
    state.objectId = entry->objectId;
    state.collapsed = entry->collapsed;
    state.selected = entry->selected;
    state.indexInParent = entry->indexInParent;
    state.depth = entry->depth;
    state.pathHash = entry->pathHash;
    r_states.push_back(state);
  }
  return !r_states.empty();
}

void PropertyExplorerControl::restoreRowStates(const std::vector<ExplorerRowState>& p_states) {
  // Rows by path hash, and the selection as a set: thousands of saved rows each searched the
  // whole tree and the selection, and refreshed every curve, so an undo with many rows selected
  // stalled the program for minutes. The curves are refreshed once, after every row.
  std::unordered_map<uint64_t, std::vector<PropertyExplorerEntry*>> byHash;
  byHash.reserve(allEntries.size());
  for (PropertyExplorerEntry* entry : allEntries) byHash[entry->pathHash].push_back(entry);
  std::unordered_set<const PropertyExplorerEntry*> selected(selection.begin(), selection.end());
  bool reselected = false;
  for (const ExplorerRowState& state : p_states) {
    // The hash stands for the row's position and the name confirms it, so a saved row whose place
    // was taken by one of another name is passed over.
    PropertyExplorerEntry* found = nullptr;
    const auto rows = byHash.find(state.pathHash);
    if (rows != byHash.end())
      for (PropertyExplorerEntry* entry : rows->second)
        if (entry->name == state.name) {
          found = entry;
          break;
        }
    if (!found) continue;
    // 1.
    if (state.selected && !found->selected && !selected.count(found)) {
      // For a group, setSubtreeSelected appends the rows inside it but not the group, whose flag
      // is already set by then. The old size marks where those new rows start, so that the set can
      // be brought level with the list; the group itself follows after them.
      const size_t before = selection.size();
      found->selected = true;
      if (found->isGroup()) setSubtreeSelected(*found, true);
      for (size_t i = before; i < selection.size(); ++i) selected.insert(selection[i]);
      if (!selected.count(found)) {
        selection.push_back(found);
        selected.insert(found);
      }
      // Opens the row itself too. The saved collapsed flag is written after this, so a row saved
      // as both selected and closed ends up closed.
      openAncestors(*found);
      reselected = true;
    }
    // 2.
    found->collapsed = state.collapsed;
  }
  if (reselected) refreshCurves();
}

void PropertyExplorerControl::openAncestors(PropertyExplorerEntry& r_entry) {
  for (PropertyExplorerEntry* e = &r_entry; e; e = e->parent) e->collapsed = false;
}

void PropertyExplorerControl::refreshCurves() {
  if (window) window->refreshCurves();
}

void PropertyExplorerControl::setSubtreeSelected(PropertyExplorerEntry& r_entry, bool p_on) {
  auto it = std::find(selection.begin(), selection.end(), &r_entry);
  // Flag and list are both tested, so a row already on the list is not added twice.
  if (p_on && !r_entry.selected && it == selection.end()) selection.push_back(&r_entry);
  if (!p_on && r_entry.selected && it != selection.end()) selection.erase(it);
  r_entry.selected = p_on;
  for (const auto& child : r_entry.children) setSubtreeSelected(*child, p_on);
}

void PropertyExplorerControl::selectEntry(PropertyExplorerEntry* p_entry, bool p_additive, bool p_toggle) {
  if (!p_entry) return;
  // 1.
  if (!p_additive) {
    selection.clear();
    for (PropertyExplorerEntry* entry : allEntries) entry->selected = false;
    // The root is not in allEntries and needs its own reset.
    if (root) root->selected = false;
  }
  // 2.
  if (std::find(selection.begin(), selection.end(), p_entry) != selection.end()) {
    // Reached with p_additive only, since a plain click has just emptied the list. With p_toggle
    // the row is switched off; without it nothing changes.
    if (p_additive && p_toggle) deselectEntry(p_entry);
    return;
  }
  // 3.
  if (p_entry->isGroup() || p_entry == root.get()) {
    // Clearing the flag lets setSubtreeSelected treat the row as new; it is then taken out and
    // appended again, so the chosen row comes last. Group G with unselected rows A and B gives G,
    // A, B and finally A, B, G.
    p_entry->selected = false;
    setSubtreeSelected(*p_entry, true);
    auto it = std::find(selection.begin(), selection.end(), p_entry);
    if (it != selection.end()) selection.erase(it);
  }
  p_entry->selected = true;
  selection.push_back(p_entry);
  // 4.
  openAncestors(*p_entry);
  // 5.
  refreshCurves();
}

void PropertyExplorerControl::deselectEntry(PropertyExplorerEntry* p_entry) {
  if (!p_entry) return;
  p_entry->selected = false;
  auto it = std::find(selection.begin(), selection.end(), p_entry);
  if (it != selection.end()) selection.erase(it);
  refreshCurves();
}

// Adds to the selection without refreshing the curves, which is left to the caller. False means no
// property, no tree, no row for the property, or a row that is already selected.
bool PropertyExplorerControl::selectAnimatedPropertyEntry(const AnimatedProperty* p_property) {
  if (!p_property || !root) return false;
  for (PropertyExplorerEntry* entry : allEntries) {
    if (entry->property != p_property) continue;
    if (entry->selected || std::find(selection.begin(), selection.end(), entry) != selection.end()) {
      logWarning("PropertyExplorerControl::selectAnimatedPropertyEntry was already selected");
      return false;
    }
    entry->selected = true;
    selection.push_back(entry);
    if (entry->parent) openAncestors(*entry->parent);
    return true;
  }
  return false;
}

// ---- Rows ----

void PropertyExplorerControl::describeRow(PropertyExplorerEntry& r_entry, Item& r_out) {
  r_out = Item();
  r_out.label = r_entry.name.c_str();
  r_out.handle = &r_entry;
  if (r_entry.isObject()) {
    // Looked up by id on each call, since an object can be gone while its row remains; such a row
    // gets no icon.
    Scene* s = scene();
    SceneObject* object = s ? s->findObjectById(r_entry.objectId) : nullptr;
    if (object) {
      static const struct {
        uint32_t code;
        Icon icon;
      } kTypes[] = {{fourCC("MSHO"), ICON_MESH},     {fourCC("SMHO"), ICON_SUBMESH},
                    {fourCC("DOCO"), ICON_DOCUMENT}, {fourCC("SKYO"), ICON_SKY},
                    {fourCC("LITO"), ICON_LIGHT},    {fourCC("CAMO"), ICON_CAMERA},
                    {fourCC("EXTO"), ICON_EXTERNAL}, {fourCC("FOGO"), ICON_FOG},
                    {fourCC("BAKO"), ICON_BAKER},    {fourCC("BKSO"), ICON_BAKER_SOURCE},
                    {fourCC("BKDO"), ICON_BAKER_DESTINATION}, {fourCC("RNDO"), ICON_RENDER},
                    {fourCC("BDRO"), ICON_BACKDROP}};
      // Type codes that are not in the table keep the group icon.
      Icon icon = ICON_GROUP;
      const uint32_t code = object->getTypeCode();
      for (const auto& type : kTypes)
        if (code == type.code) icon = type.icon;
      r_out.icon = icons[icon].get();
      if (code == fourCC("LITO")) {
        if (Light* light = static_cast<LightSceneObject*>(object)->getLight()) {
          float c[3] = {1.0f, 1.0f, 1.0f};
          light->getColor(c);
          const float b = light->brightness;
          // Squeezes any brightness from 0 upwards into the range 0 to 1. A white light gets 0.3
          // at brightness 0 and 0.75 * 0.7 + 0.3 = 0.825 at brightness 1, so a dark light still
          // has a visible icon.
          const float k = 3.0f * b / (3.0f * b + 1.0f);
          for (int i = 0; i < 3; ++i) r_out.iconColor[i] = c[i] * k * 0.7f + 0.3f;
        }
      }
    }
  } else if (r_entry.isGroup() || r_entry.isRoot()) {
    r_out.icon = icons[ICON_GROUP].get();
  } else if (r_entry.isProperty()) {
    r_out.icon = icons[ICON_PROPERTY].get();
    const float* tint = nullptr;
    static const float kRed[3] = {1.0f, 0.3f, 0.3f}, kGreen[3] = {0.3f, 1.0f, 0.3f}, kBlue[3] = {0.3f, 0.3f, 1.0f};
    if (r_entry.name == "R") tint = kRed;
    else if (r_entry.name == "G") tint = kGreen;
    else if (r_entry.name == "B") tint = kBlue;
    if (tint)
      for (int i = 0; i < 3; ++i) r_out.iconColor[i] = tint[i];
  } else if (r_entry.materialRoot) {
    // Tested last, because fillGroupContent sets materialRoot on the group and property rows of a
    // material as well.
    r_out.icon = icons[ICON_MATERIAL].get();
  }
  r_out.childCount = uint32_t(r_entry.children.size());
  r_out.selected = r_entry.selected;
  r_out.collapsed = r_entry.collapsed;
  r_out.locked = r_entry.locked;
  r_out.visible = false;
  // Rows are never dragged: drops do not land inside, rows keep their parent and stay fixed.
  r_out.noDropInto = true;
  r_out.keepParent = r_entry.children.empty();
  r_out.fixed = true;
}

void PropertyExplorerControl::mergeMaterialGroups(PropertyExplorerEntry& r_entry, const PropertyGroup& p_group) {
  // The entry's group rows come out into a side list; its property rows stay.
  std::vector<std::unique_ptr<PropertyExplorerEntry>> side, kept;
  for (auto& child : r_entry.children) (child->isGroup() ? side : kept).push_back(std::move(child));
  r_entry.children = std::move(kept);
  // Walks the live groups in their own order and takes each matching row back from the side list
  // with its open and selected state. Rows without a live group stay there and are destroyed on
  // return.
  for (PropertyGroup* group : p_group.children) {
    if (!group || (group->properties.empty() && group->children.empty())) continue;
    auto match = std::find_if(side.begin(), side.end(), [&](const std::unique_ptr<PropertyExplorerEntry>& p_entry) {
      return p_entry && p_entry->name == group->getName();
    });
    if (match != side.end()) {
      // Moved out before the erase, which would otherwise destroy the row and everything below it.
      std::unique_ptr<PropertyExplorerEntry> again = std::move(*match);
      side.erase(match);
      // The kept row may still hold the pointer of an earlier group, and setCollapsed and
      // lockEntry write through it.
      again->group = group;
      PropertyExplorerEntry* attached = r_entry.addChild(std::move(again));
      if (attached) mergeMaterialGroups(*attached, *group);
    } else {
      std::unique_ptr<PropertyExplorerEntry> entry(new PropertyExplorerEntry(group->getName()));
      entry->group = group;
      if (PropertyExplorerEntry* added = r_entry.addChild(std::move(entry))) added->fillFromMaterialGroup(*group);
    }
  }
}

void PropertyExplorerControl::refreshMaterialsBranch() {
  if (!root || root->children.size() != 2 || root->children[1]->name != "Materials") return;
  PropertyExplorerEntry& branch = *root->children[1];
  // The rows are set aside and put back one by one, so the branch ends up in the order of the
  // cache with one row per cached material.
  std::vector<std::unique_ptr<PropertyExplorerEntry>> side = std::move(branch.children);
  branch.children.clear();
  SmartReference<ResourceCacheIterator> it;
  const char* cachedName = nullptr;
  while (Resource* resource = nextResource(it, &cachedName)) {
    if (resource->typeCode() != RESOURCE_MATERIAL) continue;
    auto* material = static_cast<MaterialResource*>(resource);
    const std::string name = material->name() ? material->name() : "";
    AnimatedPropertySet* set = material->getAnimator() ? material->getAnimator()->getPropertySet() : nullptr;
    auto match = std::find_if(side.begin(), side.end(), [&](const std::unique_ptr<PropertyExplorerEntry>& p_entry) {
      return p_entry && p_entry->name == name;
    });
    if (match != side.end()) {
      std::unique_ptr<PropertyExplorerEntry> again = std::move(*match);
      side.erase(match);
      PropertyExplorerEntry* attached = branch.addChild(std::move(again));
      if (attached && set && set->getRootGroup()) mergeMaterialGroups(*attached, *set->getRootGroup());
    } else {
      std::unique_ptr<PropertyExplorerEntry> entry(new PropertyExplorerEntry(name));
      entry->materialRoot = true;
      PropertyExplorerEntry* added = branch.addChild(std::move(entry));
      if (added && set && set->getRootGroup()) added->fillFromMaterialGroup(*set->getRootGroup());
    }
  }
  // Rows left in the side list are destroyed with it; the flat list and the selection follow.
  allEntries.clear();
  flattenEntries(*root);
  // Rows dropped by mergeMaterialGroups are already destroyed here, so pointers are compared but
  // not followed. The root is kept explicitly because allEntries leaves it out.
  selection.erase(std::remove_if(selection.begin(), selection.end(),
                                 [&](PropertyExplorerEntry* p_entry) {
                                   return p_entry != root.get() &&
                                          std::find(allEntries.begin(), allEntries.end(), p_entry) == allEntries.end();
                                 }),
                  selection.end());
}

// Asking for the root is what triggers the materials update, which can destroy rows, so Items
// obtained earlier may be stale after this call.
bool PropertyExplorerControl::getRoot(Item& r_out) {
  if (!root) return false;
  refreshMaterialsBranch();
  describeRow(*root, r_out);
  return true;
}

bool PropertyExplorerControl::getChild(const Item& p_parent, unsigned p_index, Item& r_out) {
  PropertyExplorerEntry* entry = entryOf(p_parent);
  if (!entry || p_index >= entry->children.size() || !entry->children[p_index]) return false;
  describeRow(*entry->children[p_index], r_out);
  return true;
}

bool PropertyExplorerControl::getParent(const Item& p_item, Item& r_out) {
  PropertyExplorerEntry* entry = entryOf(p_item);
  if (!entry || !entry->parent) return false;
  describeRow(*entry->parent, r_out);
  return true;
}

bool PropertyExplorerControl::getSelected(Item& r_out, unsigned p_index) {
  if (p_index >= selection.size()) return false;
  describeRow(*selection[p_index], r_out);
  return true;
}

void PropertyExplorerControl::select(const Item& p_item, bool p_additive, bool p_toggle) {
  selectEntry(entryOf(p_item), p_additive, p_toggle);
}

void PropertyExplorerControl::deselect(const Item& p_item) { deselectEntry(entryOf(p_item)); }

void PropertyExplorerControl::clearSelection() {
  selection.clear();
  for (PropertyExplorerEntry* entry : allEntries) entry->selected = false;
  if (root) root->selected = false;
  refreshCurves();
}

void PropertyExplorerControl::setCollapsed(const Item& p_item, bool p_collapsed) {
  PropertyExplorerEntry* entry = entryOf(p_item);
  if (!entry) return;
  entry->collapsed = p_collapsed;
  // shown is the inverse of collapsed. fillGroupContent reads it when rows are built, so a group
  // closed here is closed again after a rebuild.
  if (entry->group) entry->group->shown = p_collapsed ? 0 : 1;
}

void PropertyExplorerControl::lockEntry(PropertyExplorerEntry& r_entry, bool p_locked) {
  r_entry.locked = p_locked;
  if (r_entry.group) r_entry.group->locked = p_locked ? 1 : 0;
  if (r_entry.property) r_entry.property->locked = p_locked ? 1 : 0;
  if (r_entry.isObject()) {
    Scene* s = scene();
    SceneObject* object = s ? s->findObjectById(r_entry.objectId) : nullptr;
    // A std::function rather than a plain lambda, because it calls itself to lock or unlock the
    // whole object subtree.
    std::function<void(SceneObject&)> mark = [&](SceneObject& r_object) {
      if (p_locked) r_object.flags |= SOF_LOCKED;
      else r_object.flags &= ~uint32_t(SOF_LOCKED);
      for (const auto& child : r_object.getChildren())
        if (child) mark(*child);
    };
    if (object) mark(*object);
  }
}

void PropertyExplorerControl::setLocked(const Item& p_item, bool p_locked) {
  if (PropertyExplorerEntry* entry = entryOf(p_item)) lockEntry(*entry, p_locked);
}

void PropertyExplorerControl::setVisible(const Item& p_item, bool p_visible) {
  PropertyExplorerEntry* entry = entryOf(p_item);
  Scene* s = scene();
  SceneObject* object = entry && entry->isObject() && s ? s->findObjectById(entry->objectId) : nullptr;
  if (object) object->setHidden(!p_visible, true);
}

void PropertyExplorerControl::rename(const Item& p_item, const char* p_name) {
  PropertyExplorerEntry* entry = entryOf(p_item);
  Scene* s = scene();
  SceneObject* object = entry && entry->isObject() && s ? s->findObjectById(entry->objectId) : nullptr;
  // Only the scene object is renamed; the row shows the new name once loadRecursive has read it
  // again.
  if (object && p_name) object->name = p_name;
}

std::string PropertyExplorerControl::pathOf(const PropertyExplorerEntry& p_entry) {
  std::string path;
  // Stops below the root, so R in group Color of object Lamp gives Lamp/Color/R. The root itself
  // yields an empty path and falls back to its name.
  for (const PropertyExplorerEntry* e = &p_entry; e && e->parent; e = e->parent)
    path = path.empty() ? e->name : e->name + "/" + path;
  return path.empty() ? p_entry.name : path;
}

PropertyExplorerEntry* PropertyExplorerControl::findByPath(const std::string& p_path) const {
  // The root is missing from allEntries and is therefore tested by itself; of several rows with
  // the same path the first in tree order is returned.
  if (root && p_path == root->name) return root.get();
  for (PropertyExplorerEntry* entry : allEntries)
    if (pathOf(*entry) == p_path) return entry;
  return nullptr;
}

}  // namespace orvo
