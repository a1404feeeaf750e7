/*
 * Fills the Layers window while no texture project is current, listing the scene's texture-project
 * objects as entries above an add button. The build step throws the whole content away and makes
 * it again from a fresh walk of the object tree. It runs from the constructor, on scene-change and
 * project-deletion events, and from animateSelf when a new walk no longer matches the entries. The
 * hooks supply the scene and the add action, and either may be unset.
 */
#include "layerui/minilayerprojectselector.h"

#include <algorithm>

#include "editor/materialpreviewer.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/scrollbox.h"
#include "gui/text.h"
#include "layers/layerprojectevents.h"
#include "layerui/div.h"
#include "layerui/pslistentry.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The start object has depth 0 and the walk stops beyond 10000, which bounds the recursion. An
// object that is no texture project is still descended into, so projects nested below it are
// found.
void collectFrom(SceneObject& r_object, std::vector<SceneObject*>& r_list, int p_depth) {
  if (p_depth > 10000) return;
  if (r_object.getTypeCode() == fourCC("PNTO")) r_list.push_back(&r_object);
  for (const SmartReference<SceneObject>& child : r_object.getChildren())
    if (child) collectFrom(*child, r_list, p_depth + 1);
}

}  // namespace

void collectTextureProjectObjects(const Scene& p_scene, std::vector<SceneObject*>& r_list, SceneObject* p_start) {
  SceneObject* start = p_start ? p_start : p_scene.getRoot();
  if (start) collectFrom(*start, r_list, 0);
}

MiniLayerProjectSelector::MiniLayerProjectSelector(LayersWindowHooks p_hooks)
    : AutoWindow("MiniProjectSelector"), hooks(std::move(p_hooks)) {
  setSpacing(0, 4, 4, 4);
  setStretch(true, true);
  setFrameImage(loadControlImageSRGB("windowframefull.tga"));
  build();
}

void MiniLayerProjectSelector::build() {
  removeAllChildren();
  clear();
  // These pointers hold no reference, so they have to go together with the children removed above.
  entries.clear();
  std::vector<SceneObject*> objects;
  if (Scene* scene = hooks.scene ? hooks.scene() : nullptr) collectTextureProjectObjects(*scene, objects);
  entryScrollBox = nullptr;
  projectCount = int(objects.size());
  if (!objects.empty()) {
    addNew<Text>("Select a Texture Project");
    addRowBreaks(1);
    SmartReference<AutoWindow> list(new AutoWindow());
    list->setSpacing(0, 0, 0, 0);
    list->setStretch(true, true);
    SmartReference<ScrollBox> box(new ScrollBox());
    box->setStretch(true, true);
    box->setContent(SmartReference<Control>(list.get()));
    entryScrollBox = box;
    add(SmartReference<Control>(box.get()));
    addRowBreaks(1);
    // Made with the first entry: a scene without texture projects renders no previews.
    if (!previewer) previewer = SmartReference<MaterialPreviewer>(new MaterialPreviewer());
    for (SceneObject* object : objects) {
      SmartReference<PSListEntry> entry(new PSListEntry(object->uid, hooks, previewer.get()));
      entries.push_back(entry.get());
      list->add(SmartReference<Control>(entry.get()));
      list->addRowBreaks(1);
      list->add(SmartReference<Control>(new Div()));
      list->addRowBreaks(1);
    }
    list->layout();
    box->scrollBy(0);
  }
  Button* button = addNew<Button>("Add Texture Project");
  button->setTooltip("layerproject_add_texture_project", false);
  button->setStretch(true, false);
  button->clickCallback = [this](Button*) {
    if (hooks.addProject) hooks.addProject();
  };
  addProjectButton = button;
  layout();
  needsRelayout = true;
}

// The scroll box keeps its left, right and bottom edges and gets a height 58 units less than the
// window's: 300 gives 242, and anything under 58 gives zero.
void MiniLayerProjectSelector::setQuad(const GUIQuad& p_quad) {
  if (entryScrollBox) {
    const GUIQuad& at = entryScrollBox->getQuad();
    entryScrollBox->setQuad(GUIQuad::rect(at.left(), at.bottom(), at.right(), at.bottom() + std::max(0.0f, p_quad.height() - 58)));
  }
  AutoWindow::setQuad(p_quad);
}

void MiniLayerProjectSelector::animateSelf() {
  // Objects added or removed without an event reaching the window rebuild the list too.
  std::vector<SceneObject*> objects;
  if (Scene* scene = hooks.scene ? hooks.scene() : nullptr) collectTextureProjectObjects(*scene, objects);
  // The size test comes first so that the loop can index both lists with one counter. Uids are
  // compared in order, so a mere reordering in the scene also rebuilds the list.
  bool changed = objects.size() != entries.size();
  for (size_t i = 0; !changed && i < objects.size(); ++i) changed = objects[i]->uid != entries[i]->objectUid;
  if (changed) build();
  if (!needsRelayout) return;
  needsRelayout = false;
  layout();
}

void MiniLayerProjectSelector::handleEvent(Event* p_event) {
  if (dynamic_cast<EventSceneChange*>(p_event) || dynamic_cast<EventLayerProjectDelete*>(p_event)) build();
}

}  // namespace orvo
