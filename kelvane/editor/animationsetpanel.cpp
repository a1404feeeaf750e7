// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/animationsetpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "anim/animationsetgui.h"
#include "anim/sceneobjectanimator.h"
#include "core/filetype.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

// The set's handles are plain pointers; the panel keeps its controls alive while the set may
// still use them (until the next panel of the same set replaces them).
struct PanelRefs {
  // Owns the list box that the set's animationList points to.
  SmartReference<ListBox> list;
  SmartReference<AutoWindow> custom;
  // Loaded at the first rebuild that has a window, then reused for the delete buttons of later
  // rebuilds.
  SmartReference<TextureResource> deleteImage;
  // The controls of the custom panel. The lengthLabel and deleteButton of the ranges point into
  // these, so they are set to null before this is cleared.
  std::vector<SmartReference<Control>> rows;
};

// Keyed by the set's address. Looking up a set for the first time makes an empty entry.
std::map<const AnimationSet*, PanelRefs>& panels() {
  static std::map<const AnimationSet*, PanelRefs> s_panels;
  return s_panels;
}

// One reader shared by all sets, returned by reference so that setAnimationImportReader can
// replace it. While it is empty, importing does nothing.
AnimationFileReader& importReader() {
  static AnimationFileReader s_reader;
  return s_reader;
}

// Null when the set has no owner yet, or when the owner doesn't belong to a scene object; callers
// have to test for it.
SceneObject* modelObject(const AnimationSet& p_set) {
  return p_set.owner ? dynamic_cast<SceneObject*>(p_set.owner->getOwner()) : nullptr;
}

// The model's subtree, depth first with an explicit stack (the last child first).
std::vector<SceneObject*> subtree(SceneObject& r_model) {
  // A parent comes before its children in the result. For a model with children A and B the order
  // is model, B, A, because B was pushed last and is taken first.
  std::vector<SceneObject*> order, stack{&r_model};
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    order.push_back(object);
    for (const SmartReference<SceneObject>& child : object->getChildren()) stack.push_back(child.get());
  }
  return order;
}

void showLength(CustomAnimation& r_range) {
  // A range has no label until the custom panel has made its row; until then there is nothing to
  // write to.
  if (auto* label = static_cast<Text*>(r_range.lengthLabel)) label->setTextFormatted("%.2f", r_range.length);
}

void updateLengths(AnimationSet* p_set) {
  // The lengths are worked out first, since the labels only print the stored value.
  p_set->updateCustomLengths();
  for (CustomAnimation& range : p_set->customAnimations) showLength(range);
}

// Looping decides the clip time past the clip's end (wrapped or held), so the model is posed again.
void loopChanged(AnimationSet* p_set) {
  SceneObject* model = modelObject(*p_set);
  if (!model || !model->getScene()) return;
  const float time = model->getScene()->timeline.getCurrentTime();
  for (SceneObject* object : subtree(*model)) applyAtTime(*object, time, true);
}

// The row boxes are bound to fields of the ranges, which move when a range is added or deleted.
void letGoOfRows(AnimationSet& r_set) {
  // Has to run before customAnimations grows or shrinks, not after: by then the boxes would be
  // bound to memory the vector may have moved or freed.
  if (auto* window = static_cast<AutoWindow*>(r_set.customPanel)) window->releaseBoundItems();
}

void relayout(AnimationSet& r_set) {
  if (auto* window = static_cast<AutoWindow*>(r_set.customPanel)) {
    window->layout();
    // The number of rows may have changed the window's size, so the parent is asked to place its
    // contents again.
    if (Control* parent = window->parentControl()) parent->requestLayout();
  }
}

// The keys of the model's "CurrentAnimation" renumbered by p_renumbered; true when any changed.
bool renumberAnimationKeys(AnimationSet& r_set, const std::function<int32_t(int32_t)>& p_renumbered) {
  SceneObject* model = modelObject(r_set);
  // A model without an animator, a property set or a keyed "CurrentAnimation" leaves keyed null,
  // so the loop doesn't run and the result is false.
  AnimatedPropertySet* properties = model && model->getAnimator() ? model->getAnimator()->getPropertySet() : nullptr;
  AnimatedProperty* keyed = properties ? properties->findAnimatedProperty("CurrentAnimation", nullptr, true) : nullptr;
  bool changed = false;
  for (uint32_t k = 0; keyed && k < keyed->keys.getKeyFrameCount(); ++k) {
    KeyFrame key = keyed->keys.keys()[k];
    // Written as a negation so that NaN is skipped too. Converting NaN or a value beyond the
    // int32_t range to an integer is undefined in C++.
    if (!(std::fabs(key.value) < 2147483647.0)) continue;
    const int32_t index = int32_t(key.value);
    // A key whose index stays the same is not written at all, so a fraction in its value survives.
    // p_renumbered is called twice for one key and has to give the same answer both times.
    if (p_renumbered(index) == index) continue;
    key.value = double(p_renumbered(index));
    // The write stands left of the || so that it still happens once changed is true; the other way
    // round, only the first key would be renumbered.
    changed = keyed->keys.overwriteKeyFrame(k, key) || changed;
  }
  return changed;
}

void importFromModel(AnimationSet* p_set) {
  if (!importReader()) return;
  std::vector<std::string> paths;
  FileTypeSet types{uint8_t(FILE_TYPE_FBX)};
  if (!showOpenFileDialog(types, false, paths) || paths.empty()) return;
  // Taken before the import, because the number of clips is also the index of the base pose, the
  // first entry that will move.
  const int32_t before = int32_t(p_set->importedSet.animationCount());
  if (!p_set->importAnimationsFromFile(paths.front(), importReader())) return;
  // The new clips come before the base pose and the custom ranges in the list: keys of
  // "CurrentAnimation" that named those move with them.
  const int32_t added = int32_t(p_set->importedSet.animationCount()) - before;
  renumberAnimationKeys(*p_set,
                        [before, added](int32_t p_index) { return p_index >= before ? p_index + added : p_index; });
  rebuildAnimationSetCustomPanel(*p_set);
  relayout(*p_set);
  // Shows the last of the imported clips. This comes after the rebuild, so the list already has a
  // row for it.
  p_set->setCurrentAnimation(int32_t(p_set->importedSet.animationCount()) - 1);
  if (auto* list = static_cast<ListBox*>(p_set->animationList)) list->selectIndex(p_set->currentAnimation, false);
  if (SceneObject* model = modelObject(*p_set))
    if (Scene* scene = model->getScene()) scene->applyTimeToSubtree(scene->timeline.getCurrentTime(), model);
}

}  // namespace

void setAnimationImportReader(AnimationFileReader p_reader) { importReader() = std::move(p_reader); }

// Makes p_index the animation shown and poses the model's subtree with it at the current time.
// Choosing the index already shown does nothing.
void chooseAnimation(AnimationSet& r_set, int32_t p_index) {
  if (p_index == r_set.currentAnimation) return;
  r_set.currentAnimation = p_index;
  if (SceneObject* model = modelObject(r_set))
    if (Scene* scene = model->getScene()) {
      const uint32_t frame = scene->timeline.frame;
      const float time = scene->timeline.getCurrentTime();
      for (SceneObject* object : subtree(*model)) {
        // The model itself is passed over: "CurrentAnimation" is keyed in its own set, and only
        // the objects below it are posed here.
        if (object == model) continue;
        // The keys are brought to the current frame before applyAtTime poses the object. An object
        // without an animator or a set is still posed.
        if (SceneObjectAnimator* animator = object->getAnimator())
          if (AnimatedPropertySet* set = animator->getPropertySet()) set->updateKeysAtFrame(frame);
        applyAtTime(*object, time, true);
      }
    }
  // Outside the scene test, so the length follows the choice even for a set whose model is in no
  // scene.
  r_set.currentLength = r_set.getAnimationLength(p_index);
}

// Fills the list in the order that animation indices follow: imported clips, then the base pose,
// then the custom ranges. With 3 clips, 0 to 2 are clips, 3 is the base pose and 4 is the first
// range. importFromModel and deleteCustomRange count on this order.
void refreshAnimationSetList(AnimationSet& r_set) {
  auto* list = static_cast<ListBox*>(r_set.animationList);
  if (!list) return;
  // Kept aside because emptying and refilling the list may report a selection change, which would
  // go through chooseAnimation and alter currentAnimation.
  const int32_t current = r_set.currentAnimation;
  list->clear();
  for (uint32_t i = 0; i < r_set.importedSet.animationCount(); ++i)
    if (const ImportedAnimation* clip = r_set.importedSet.getAnimation(i)) list->addLabel(clip->name.c_str());
  list->addLabel("Base Pose(None)");
  for (const CustomAnimation& range : r_set.customAnimations) list->addLabel(range.name.c_str());
  // Put back before the row is selected: if the selection is reported, chooseAnimation finds the
  // same index and returns.
  r_set.currentAnimation = current;
  list->selectIndex(current, false);
}

void buildAnimationSetPanel(AnimationSet& r_set, SceneObjectAnimator& r_model, AutoWindow& r_window) {
  // Set before the early return, so modelObject can find the model even for a set without clips.
  r_set.owner = &r_model;
  if (!r_set.hasImportedAnimations()) return;
  AnimationSet* set = &r_set;
  PanelRefs& refs = panels()[set];
  r_window.add(SmartReference<Control>(new Text("Current Animation:")));
  // Assigning the new list box drops the panel's reference to the one from an earlier build, so
  // animationList is pointed at the new one straight after.
  refs.list = new ListBox;
  refs.list->setTooltip("select_current_animation", false);
  r_set.animationList = refs.list.get();
  ListBox* list = refs.list.get();
  // The callback holds a plain pointer to the list; a counted reference stored inside the list
  // itself would keep it alive for good.
  refs.list->onChange = [set, list](Control*) { chooseAnimation(*set, list->selectedIndex()); };
  r_window.add(SmartReference<Control>(refs.list.get()));
  r_window.addRowBreaks(1);
  SmartReference<Spinner> spinner(new Spinner("Playback Speed"));
  spinner->bindFloat(&r_set.playbackSpeed);
  spinner->setTooltip("object_playback_speed", false);
  spinner->changeCallback = [set](Control*) { updateLengths(set); };
  r_window.add(SmartReference<Control>(spinner.get()));
  SmartReference<TextBox> speed(new TextBox);
  // The spinner and this box are bound to the same field, and an edit in either one recalculates
  // the lengths of the custom ranges.
  speed->bindFloat(&r_set.playbackSpeed);
  speed->setTooltip("object_playback_speed", false);
  speed->onChange = [set](Control*) { updateLengths(set); };
  r_window.add(SmartReference<Control>(speed.get()));
  SmartReference<CheckBox> loop(new CheckBox("Loop"));
  loop->bindBool(&r_set.loop);
  loop->setTooltip("object_loop_animation", false);
  loop->clickCallback = [set](Control*) { loopChanged(set); };
  r_window.add(SmartReference<Control>(loop.get()));
  r_window.addRowBreaks(1);
  refreshAnimationSetList(r_set);
}

void buildAnimationSetCustomPanel(AnimationSet& r_set, AutoWindow& r_window) {
  if (!r_set.hasImportedAnimations()) return;
  PanelRefs& refs = panels()[&r_set];
  refs.custom = SmartReference<AutoWindow>(&r_window);
  // Has to be set before the rebuild, which finds its window through customPanel and stops early
  // without one.
  r_set.customPanel = &r_window;
  rebuildAnimationSetCustomPanel(r_set);
}

// Makes the rows anew from customAnimations. The order matters: bindings are released, the handles
// into the old rows are set to null, and only then are the old controls dropped. Without a window,
// the list is still refreshed and the handles are still cleared.
void rebuildAnimationSetCustomPanel(AnimationSet& r_set) {
  letGoOfRows(r_set);
  refreshAnimationSetList(r_set);
  // The old rows go: a button of theirs that is still pressed in this pass names no range.
  for (CustomAnimation& range : r_set.customAnimations) range.lengthLabel = range.deleteButton = nullptr;
  auto* window = static_cast<AutoWindow*>(r_set.customPanel);
  if (!window) return;
  AnimationSet* set = &r_set;
  PanelRefs& refs = panels()[set];
  window->clear();
  refs.rows.clear();
  if (!refs.deleteImage)
    refs.deleteImage = getTextureResource("data/gui/control/textureboxclear.tga", cpr::TextureDesc(), 0, true);
  r_set.deleteImage = refs.deleteImage.get();
  // The panel's rows and the window each take a reference, so the plain pointers stored in the
  // ranges stay good until the next rebuild.
  auto add = [&](Control* p_control) {
    refs.rows.push_back(SmartReference<Control>(p_control));
    window->add(SmartReference<Control>(p_control));
  };
  add(new Text("Name"));
  window->addSpacer(60.0f);
  add(new Text("Start"));
  window->addSpacer(9.0f);
  add(new Text("End"));
  window->addSpacer(14.0f);
  add(new Text("Length"));
  window->addRowBreaks(1);
  // The absolute value keeps the rate positive when the playback speed is negative: 30 frames per
  // second at a speed of -2 gives 60.
  const float rate = std::fabs(r_set.sceneFrameRate * r_set.playbackSpeed);
  // Taken by reference, because the boxes below are bound to the fields of the range itself; a
  // copy would be gone after one pass.
  for (CustomAnimation& range : r_set.customAnimations) {
    auto* name = new TextBox("");
    name->setFixedWidth(100.0f);
    name->bindString(&range.name);
    name->setTooltip("custom_animation_name", false);
    name->onChange = [set](Control*) { refreshAnimationSetList(*set); };
    add(name);
    for (uint32_t* frame : {&range.startFrame, &range.endFrame}) {
      auto* box = new TextBox;
      box->setFixedWidth(40.0f);
      box->bindUnsigned(frame);
      box->setTooltip(frame == &range.startFrame ? "custom_animation_start_frame" : "custom_animation_end_frame", false);
      box->onChange = [set](Control*) { updateLengths(set); };
      add(box);
    }
    range.updateLength(rate);
    auto* length = new Text;
    length->setTooltip("custom_animation_length", false);
    // Set before showLength, which writes through this pointer and would otherwise leave the new
    // label empty.
    range.lengthLabel = length;
    showLength(range);
    add(length);
    window->addSpacer(7.0f);
    auto* remove = new Button;
    remove->setIcon(refs.deleteImage);
    remove->setTooltip("delete_custom_animation", false);
    // The button's address is what ties it to its range. deleteCustomRange searches for it, so the
    // callback needs no index that could go out of date.
    range.deleteButton = remove;
    remove->clickCallback = [set](Button* p_button) { deleteCustomRange(*set, p_button); };
    add(remove);
    window->addSpacer(3.0f);
    window->addRowBreaks(1);
  }
  auto* addSet = new Button("Add New Set");
  addSet->setCompact(true);
  addSet->setTooltip("add_new_custom_animation", false);
  addSet->clickCallback = [set](Button*) { addCustomRange(*set); };
  add(addSet);
  auto* import = new Button("Import From Model");
  import->setCompact(true);
  import->setTooltip("import_animation_data", false);
  import->clickCallback = [set](Button*) { importFromModel(set); };
  add(import);
  r_set.updateCurrentAnimationRange();
}

void addCustomRange(AnimationSet& r_set) {
  char name[32];
  // The number is the count of ranges plus one, so with two ranges the new one is "Custom #3". It
  // is only a label: ranges are found by index or by button.
  std::snprintf(name, sizeof(name), "Custom #%i", int(r_set.customAnimations.size()) + 1);
  letGoOfRows(r_set);
  // The range goes at the end of the list, so the existing indices keep their meaning and no keys
  // need renumbering. Growing the vector may move the ranges, which is why the rows are released
  // first.
  r_set.customAnimations.emplace_back(name, 0);
  rebuildAnimationSetCustomPanel(r_set);
  relayout(r_set);
}

// Returns true when a range had this button. A null p_button matches nothing, although a range
// without a row has a null deleteButton.
bool deleteCustomRange(AnimationSet& r_set, const void* p_button) {
  for (size_t i = 0; p_button && i < r_set.customAnimations.size(); ++i)
    if (r_set.customAnimations[i].deleteButton == p_button) {
      // The ranges after it move up one index: the animation shown, and every key of
      // "CurrentAnimation", keeps naming the same range. One that named the deleted range names
      // the range that takes its place in the list, or the one before it (the base pose when
      // no range is left) when it was the last.
      const int32_t removed = int32_t(r_set.importedSet.animationCount()) + 1 + int32_t(i);
      // The last index left after the deletion, worked out while the vector still has its old
      // size. With 2 clips and 3 ranges at 3, 4 and 5, deleting the middle one gives removed = 4
      // and last = 4 + 2 - 2 = 4, so 5 becomes 4 and 4 stays. Deleting the only range gives
      // removed = 3 and last = 2, the base pose.
      const int32_t last = removed + int32_t(r_set.customAnimations.size() - i) - 2;
      const auto renumbered = [removed, last](int32_t p_index) {
        return p_index > removed ? p_index - 1 : p_index == removed ? std::min(removed, last) : p_index;
      };
      letGoOfRows(r_set);
      r_set.customAnimations.erase(r_set.customAnimations.begin() + ptrdiff_t(i));
      const int32_t current = renumbered(r_set.currentAnimation);
      bool moved = current != r_set.currentAnimation;
      r_set.currentAnimation = current;
      // The keys are renumbered on the left of the || so that it happens even when the shown index
      // has already moved.
      moved = renumberAnimationKeys(r_set, renumbered) || moved;
      SceneObject* model = modelObject(r_set);
      // Comes after currentAnimation is corrected, because the rebuild selects that index in the
      // refilled list.
      rebuildAnimationSetCustomPanel(r_set);
      relayout(r_set);
      // The model is posed again only when the shown index or a key was renumbered.
      if (moved && model)
        if (Scene* scene = model->getScene()) scene->applyTimeToSubtree(scene->timeline.getCurrentTime(), model);
      r_set.currentLength = r_set.getAnimationLength(r_set.currentAnimation);
      return true;
    }
  return false;
}

// Points the hooks of the animation code at the functions here, so that code can build and refresh
// these panels without calling them by name.
void installAnimationSetPanels() {
  AnimationSetGuiHooks& hooks = animationSetGuiHooks();
  hooks.buildPanel = buildAnimationSetPanel;
  hooks.buildCustomPanel = buildAnimationSetCustomPanel;
  hooks.rebuildCustomPanel = rebuildAnimationSetCustomPanel;
  hooks.refreshAnimationList = refreshAnimationSetList;
}

}  // namespace orvo
