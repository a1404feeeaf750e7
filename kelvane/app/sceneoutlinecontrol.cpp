/*
 * Feeds the scene's object tree to the Outline base class and turns the outline's edits into
 * SceneOutline calls. Rows are made on demand by fillRow, which stores the object's pointer in the
 * item's handle; objectOf reads it back when the outline returns the item. The scene is asked for
 * anew on each call and may be null, in which case queries answer false or zero and edits do
 * nothing. The object panel is brought up to date in a separate step, selectionChanged, which
 * reads the scene's selection list.
 */
#include "app/sceneoutlinecontrol.h"

#include <algorithm>
#include <cmath>

#include "app/editor.h"
#include "editor/propertieswindow.h"
#include "core/actionnames.h"
#include "gui/guidraw.h"
#include "gui/lockablecontrol.h"
#include "gui/textbox.h"
#include "render/light.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "viewport/toolbar.h"

namespace orvo {

namespace {

// Icon files in index order; the table of type codes below points into it.
const char* const kIconFiles[SceneOutlineControl::kIconCount] = {
    "outlineiconmesh.tga",     "outlineiconsubmesh.tga",     "outlineicongroup.tga",
    "outlineicondocument.tga", "outlineiconsky.tga",         "outlineiconlight.tga",
    "outlineiconcamera.tga",   "outlineiconexternal.tga",    "outlineiconfog.tga",
    "outlineiconbaker.tga",    "outlineiconbakersrc.tga",    "outlineiconbakerdst.tga",
    "outlineiconbakerdstcage.tga", "outlineiconrender.tga",  "outlineiconbackdrop.tga",
    "outlineiconshadowcatcher.tga", "outlineiconturntable.tga", "outlineiconpaintproject.tga",
};
constexpr unsigned kGroupIcon = 2;
// fillRow casts an object to a light on the strength of this index, so only the light type code
// may map to it in iconIndexOf.
constexpr unsigned kLightIcon = 5;

// An empty item has a null handle and gives null, which the callers test for.
SceneObject* objectOf(const Outline::Item& p_item) { return static_cast<SceneObject*>(p_item.handle); }

}  // namespace

// The panel and the veil are held as plain pointers and are not owned; either may be null, and the
// methods that use them check.
SceneOutlineControl::SceneOutlineControl(Function<Scene*()> p_scene, PropertiesWindow* p_properties,
                                         LockableControl* p_veil)
    : m_scene(std::move(p_scene)), m_properties(p_properties), m_veil(p_veil) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  // Clamped so that filtering at an icon's border does not blend in texels from the opposite edge.
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  for (unsigned i = 0; i < kIconCount; ++i) m_icons[i] = loadControlImage(kIconFiles[i], desc);
}

SceneOutlineControl::~SceneOutlineControl() = default;

Scene* SceneOutlineControl::scene() const { return m_scene ? m_scene() : nullptr; }

unsigned SceneOutlineControl::iconIndexOf(uint32_t p_typeCode) {
  static const struct {
    uint32_t code;
    unsigned icon;
  } table[] = {
      {fourCC("BAKO"), 9},  {fourCC("BDRO"), 14}, {fourCC("BKCO"), 12}, {fourCC("BKDO"), 11}, {fourCC("BKSO"), 10}, {fourCC("CAMO"), 6},
      {fourCC("DOCO"), 3},  {fourCC("EXTO"), 7},  {fourCC("FOGO"), 8},  {fourCC("LITO"), 5},  {fourCC("MSHO"), 0},  {fourCC("PNTO"), 17},
      {fourCC("RNDO"), 13}, {fourCC("SCAO"), 15}, {fourCC("SKYO"), 4},  {fourCC("SMHO"), 1},  {fourCC("TTBL"), 16},
  };
  for (const auto& row : table)
    if (row.code == p_typeCode) return row.icon;
  // Groups take this path too: their code "GRPO" has no entry in the table.
  return kGroupIcon;
}

const char* SceneOutlineControl::iconFileOf(unsigned p_index) {
  return p_index < kIconCount ? kIconFiles[p_index] : kIconFiles[kGroupIcon];
}

void SceneOutlineControl::lightTint(float p_brightness, const float* p_colour, float* r_rgba) {
  // log10 of a zero or negative brightness is -inf or NaN: both mean the darkest level.
  float level = (std::log10(p_brightness) + 6.0f) * 0.0625f;
  // Written as a negated test because each comparison with NaN is false: a plain "level < 0" would
  // let NaN through to the colour.
  if (!(level > 0.0f)) level = 0.0f;
  level = std::min(level, 1.0f);
  const float s = std::sqrt(level) * 0.65f + 0.35f;
  for (int i = 0; i < 3; ++i) r_rgba[i] = p_colour[i] * s * 0.8f + 0.2f;
  r_rgba[3] = 1.0f;
}

void SceneOutlineControl::fillRow(SceneObject* p_object, Item& r_out) {
  // Reset first, so a null object leaves an empty item and no values of an earlier row survive in
  // a reused record.
  r_out = Item();
  if (!p_object) return;
  const unsigned icon = iconIndexOf(p_object->getTypeCode());
  r_out.label = p_object->name.c_str();
  r_out.icon = m_icons[icon].get();
  if (icon == kLightIcon) {
    if (Light* light = static_cast<LightSceneObject*>(p_object)->getLight()) {
      float colour[3];
      light->getColor(colour);
      lightTint(light->brightness, colour, r_out.iconColor);
    }
  }
  r_out.handle = p_object;
  r_out.childCount = p_object->getChildCount();
  if (Scene* s = scene())
    r_out.selected = std::find(s->selection.begin(), s->selection.end(), p_object) != s->selection.end();
  r_out.collapsed = p_object->flags & SOF_COLLAPSED;
  r_out.locked = p_object->flags & SOF_LOCKED;
  r_out.visible = !(p_object->flags & SOF_HIDDEN);
  r_out.keepParent = p_object->flags & SOF_FIXED_PARENT;
  r_out.fixed = p_object->flags & SOF_NOT_DRAGGABLE;
}

bool SceneOutlineControl::getRoot(Item& r_out) {
  Scene* s = scene();
  SceneObject* root = s ? s->getRoot() : nullptr;
  // Called even for a null root, so that the caller's item is emptied when false is returned.
  fillRow(root, r_out);
  return root != nullptr;
}

bool SceneOutlineControl::getChild(const Item& p_parent, unsigned p_index, Item& r_out) {
  SceneObject* parent = objectOf(p_parent);
  // The count is checked against the object as it is now, since the item may have been filled
  // before children were removed.
  if (!parent || p_index >= parent->getChildCount()) return false;
  fillRow(parent->getChild(p_index).get(), r_out);
  return true;
}

bool SceneOutlineControl::getParent(const Item& p_item, Item& r_out) {
  SceneObject* object = objectOf(p_item);
  SceneObject* parent = object ? object->getParent() : nullptr;
  if (!parent) return false;
  fillRow(parent, r_out);
  return true;
}

bool SceneOutlineControl::moveItem(const Item& p_newParent, const Item& p_item, int p_index) {
  Scene* s = scene();
  if (!s) return false;
  // Every negative index is sent as the same value, the largest uint32_t; a plain cast would give
  // -1 and -2 different meanings.
  return SceneOutline(*s).moveRow(objectOf(p_newParent), objectOf(p_item),
                                  p_index < 0 ? ~0u : static_cast<uint32_t>(p_index));
}

bool SceneOutlineControl::getSelected(Item& r_out, unsigned p_index) {
  Scene* s = scene();
  // Indices follow the order of the scene's selection list, not the order of rows in the tree.
  if (!s || p_index >= s->selection.size()) return false;
  fillRow(s->selection[p_index].get(), r_out);
  return true;
}

unsigned SceneOutlineControl::getSelectedCount() {
  Scene* s = scene();
  return s ? static_cast<unsigned>(s->selection.size()) : 0u;
}

void SceneOutlineControl::select(const Item& p_item, bool p_additive, bool p_toggle) {
  // An empty item is ignored here, because passing null on to selectObject would clear the
  // selection instead.
  if (SceneObject* object = objectOf(p_item)) selectObject(object, p_additive, p_toggle);
}

void SceneOutlineControl::deselect(const Item& p_item) {
  if (SceneObject* object = objectOf(p_item)) deselectObject(object);
}

// Clearing is a non-additive selection of nothing, so it also commits an open rename box on the
// way.
void SceneOutlineControl::clearSelection() { selectObject(nullptr, false, false); }

// As in the three methods after it, a missing scene or an empty item makes the call do nothing.
// The SceneOutline is a short-lived helper made over the current scene for this one change.
void SceneOutlineControl::setCollapsed(const Item& p_item, bool p_collapsed) {
  Scene* s = scene();
  if (s && objectOf(p_item)) SceneOutline(*s).setRowCollapsed(objectOf(p_item), p_collapsed);
}

void SceneOutlineControl::setLocked(const Item& p_item, bool p_locked) {
  Scene* s = scene();
  if (s && objectOf(p_item)) SceneOutline(*s).setRowLocked(objectOf(p_item), p_locked);
}

void SceneOutlineControl::setVisible(const Item& p_item, bool p_visible) {
  Scene* s = scene();
  if (s && objectOf(p_item)) SceneOutline(*s).setRowVisible(objectOf(p_item), p_visible);
}

void SceneOutlineControl::rename(const Item& p_item, const char* p_name) {
  Scene* s = scene();
  if (s && objectOf(p_item)) SceneOutline(*s).renameRow(objectOf(p_item), p_name);
}

uint64_t SceneOutlineControl::itemKey(const Item& p_item) {
  const SceneObject* object = objectOf(p_item);
  // 0 stands for an empty item.
  return object ? object->uid : 0;
}

uint64_t SceneOutlineControl::itemScope() {
  const Scene* s = scene();
  return s ? s->contents : 0;
}

void SceneOutlineControl::selectObject(SceneObject* p_object, bool p_additive, bool p_toggle) {
  if (isRenaming()) commitRename(renameBox.get(), this);
  if (Scene* s = scene()) SceneOutline(*s).selectObject(p_object, p_additive, p_toggle);
}

void SceneOutlineControl::deselectObject(SceneObject* p_object) {
  if (Scene* s = scene()) SceneOutline(*s).deselectObject(p_object);
}

void SceneOutlineControl::deleteSelection() {
  Scene* s = scene();
  if (!s) return;
  // The part of a stroke painted before the delete is its own step: undoing the delete brings
  // the object back with it.
  if (Editor::Main && Editor::Main->getScene() == s) Editor::Main->finishPaintWork();
  // Deletes whatever the scene's selection holds at this moment, after any paint work was finished
  // above.
  SceneOutline(*s).deleteSelection();
}

void SceneOutlineControl::selectionChanged() {
  Scene* s = scene();
  const size_t count = s ? s->selection.size() : 0;
  // Only a single selected object has its panel shown; with none or several, a placeholder takes
  // its place.
  if (count == 1) {
    showSelectedProperties();
  } else {
    if (m_properties) {
      m_properties->showPlaceholder(count == 0 ? "No Selection" : "Multiple Selections");
      refitProperties();
    }
    // The veil may still be closed from a locked object shown before; with no object in the panel
    // there is nothing for it to guard.
    if (m_veil) m_veil->setLocked(false);
  }
  // The texture preview guide and the animated-property tree join with their subsystems.
  ToolBar::toolsChanged = true;
}

void SceneOutlineControl::showSelectedProperties() {
  Scene* s = scene();
  if (!s || s->selection.empty() || !m_properties) return;
  // Takes the first entry of the list, which is the only one when selectionChanged calls this.
  SceneObject* object = s->selection.front().get();
  const std::string label = "Modify " + object->name;
  m_properties->setUndoLabel(label.c_str());
  // The old drawers and the placeholder have to go before the object adds its own drawers, or both
  // would stand in the panel together. The layout then follows, so that refitProperties has the
  // holder measure the new contents and not the old ones.
  m_properties->clear();
  m_properties->clearPlaceholder();
  object->placeGUIDrawer(*m_properties);
  m_properties->layout();
  refitProperties();
  if (m_veil) m_veil->setLocked(object->flags & SOF_LOCKED);
}

void SceneOutlineControl::refitProperties() {
  // The scroll box around the panel measures it again: it kept the height of the panel shown
  // before, so a taller one could not be scrolled to its lower drawers, and a shorter one stayed
  // scrolled past its contents.
  if (Control* holder = m_properties ? m_properties->parentControl() : nullptr) holder->requestLayout();
}

SceneObject* SceneOutlineControl::objectAtPoint(float p_x, float p_y) {
  Item item;
  // pickRow can fill the item for other zones of a row as well, so the zone decides. acceptsDrop
  // relies on this: a drag beside the label finds no object and marks no drop row.
  if (pickRow(p_x, p_y, &item) != ZONE_LABEL) return nullptr;
  return objectOf(item);
}

}  // namespace orvo
