/*
 * Builds a window for editing animation curves and keeps it in step with the scene. On each
 * animateSelf pass, syncWithScene compares the selection, the palette material and the drawn
 * curves with what was last shown, and rebuilds the explorer's rows only when they differ.
 * refreshCurves then turns the explorer's selected rows into curves, and the mode buttons are lit
 * from the selected keys. Time runs both ways between the slider and the scene's timeline, with
 * m_syncingTime breaking the loop. Child controls are held in "owned", and the plain member
 * pointers refer into it.
 */
#include "editor/animatedpropertyeditor.h"

#include <algorithm>
#include <unordered_map>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/timeline.h"
#include "core/actionnames.h"
#include "editor/materialpaletteselection.h"
#include "editor/propertycurveeditor.h"
#include "editor/propertyeditorselectionstate.h"
#include "editor/propertyexplorercontrol.h"
#include "editor/timelineeditor.h"
#include "editor/timelineview.h"
#include "gui/autocontainer.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/scrollbox.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/windowregistry.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

AnimatedPropertyEditor::AnimatedPropertyEditor(std::function<Scene*()> p_sceneSource)
    : AutoWindow("Keyframes"), sceneSource(std::move(p_sceneSource)) {
  minWidth = 600.0f;
  minHeight = 85.0f;
  preferredWidth = 600.0f;
  preferredHeight = 255.0f;
  setSpacing(3.0f, 3.0f, 4.0f, 4.0f);
  stackedImage = loadControlImageClamped("curveeditorshowstacked.tga");
  overlappedImage = loadControlImageClamped("curveeditorshowoverlapped.tga");
  // Stores a reference in "owned" before handing back the plain pointer, so the member pointers
  // stay valid for as long as the window does, whatever the containers do with their own
  // references.
  auto keep = [this](Control* p_control) {
    owned.push_back(SmartReference<Control>(p_control));
    return p_control;
  };
  // 1.
  curveEditor = static_cast<PropertyCurveEditor*>(keep(new PropertyCurveEditor([this]() { return scene(); })));
  // A plain back pointer that holds no reference; the destructor clears it, and the one in the
  // explorer.
  curveEditor->window = this;
  propertyExplorer = static_cast<PropertyExplorerControl*>(keep(new PropertyExplorerControl([this]() { return scene(); })));
  propertyExplorer->window = this;
  explorerScroll = static_cast<ScrollBox*>(keep(new ScrollBox()));
  explorerScroll->setContent(SmartReference<Control>(propertyExplorer));
  // The frame image sets the natural height, and a missing image counts as 0. The 48 added to the
  // scroll box's height equals the two 24-unit strips that setQuad leaves above and below the
  // curve editor.
  const float h = curveEditor->images[PropertyCurveEditor::IMAGE_FRAME]
                      ? float(curveEditor->images[PropertyCurveEditor::IMAGE_FRAME]->desc().height)
                      : 0.0f;
  explorerScroll->setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, h + 48.0f));
  explorerScroll->setStretch(false, false);
  add(SmartReference<Control>(explorerScroll));
  // 2.
  toolbarContainer = static_cast<AutoContainer*>(keep(new AutoContainer()));
  toolbarContainer->setUndoLabel("Modify Curve");
  toolbarContainer->setQuad(explorerScroll->getQuad());
  // 3.
  auto button = [&](const char* p_icon, const char* p_tooltip, const char* p_undo, std::function<void()> p_action) {
    // A null icon name picks overlappedImage, and a null undo name leaves the undo label unset.
    // The click callback copies p_action, because this lambda and its arguments are gone by the
    // time a click comes.
    Button* b = static_cast<Button*>(keep(new Button()));
    b->setIcon(p_icon ? loadControlImageClamped(p_icon) : overlappedImage);
    b->setTooltip(p_tooltip, false);
    b->setIconMargins(2.0f, 2.0f, 2.0f, 2.0f);
    if (p_undo) b->setUndoLabel(p_undo);
    b->clickCallback = [p_action](Button*) { p_action(); };
    toolbarContainer->add(SmartReference<Control>(b));
    return b;
  };
  // p_mode is captured by value, since the returned action outlives this call. The numbers are the
  // lerptype values counted in refreshInterpolationButtons: 0 linear, 1 spline, 2 step, 3 spline
  // break. The highlights are recounted after the change, so they show what the keys now hold.
  auto mode = [this](int32_t p_mode) {
    return [this, p_mode]() {
      curveEditor->setInterpolation(p_mode);
      refreshInterpolationButtons();
    };
  };
  stepButton = button("animationblendstep.tga", "animated_property_editor_step", "Set Falloff Type", mode(2));
  linearButton = button("animationblendlinear.tga", "animated_property_editor_linear", "Set Falloff Type", mode(0));
  splineButton = button("animationblendspline.tga", "animated_property_editor_spline", "Set Falloff Type", mode(1));
  splineBreakButton =
      button("animationblendsplinebreak.tga", "animated_property_editor_spline_break", "Set Falloff Type", mode(3));
  addKeyButton = button("animationinsertkeyframes.tga", "animated_property_editor_add_keyframe", nullptr,
                        [this]() { curveEditor->addKeyAtCurrentFrame(); });
  deleteKeyButton = button("animationdeletekeyframes.tga", "animated_property_editor_delete_keyframe", nullptr,
                           [this]() { curveEditor->deleteSelectedKeyFrames(); });
  deleteAllButton = button("animationdeleteallkeyframes.tga", "animated_property_editor_delete_all_keyframes", nullptr,
                           [this]() { deleteAllKeyframes(); });
  toolbarContainer->addStretchSpace();
  showOverlappedButton = button(nullptr, "animated_property_editor_show_overlapped", nullptr, [this]() {
    curveEditor->overlapped = !curveEditor->overlapped;
    // The icon shows the view the next click leads to, not the present one: while the curves are
    // overlapped the button carries the stacked image.
    showOverlappedButton->setIcon(curveEditor->overlapped ? stackedImage : overlappedImage);
  });
  showValuesButton = button("curveeditorshowvalues.tga", "animated_property_editor_show_values", nullptr, [this]() {
    curveEditor->showValues = !curveEditor->showValues;
    showValuesButton->setHighlighted(curveEditor->showValues);
  });
  autofitButton = button("curveeditorautofit.tga", "animated_property_editor_autofit", nullptr, [this]() {
    autofit = !autofit;
    autofitButton->setHighlighted(autofit);
  });
  // 4.
  toolbarContainer->add(SmartReference<Control>());
  toolbarContainer->add(SmartReference<Control>(curveEditor));
  toolbarContainer->add(SmartReference<Control>());
  // 5.
  timeSlider = static_cast<Slider*>(keep(new Slider()));
  timeSlider->setRange(0.0f, 1.0f);
  // The slider's value is a time in seconds. The range of 0 to 1 holds only until syncTimeSlider
  // puts the timeline's selected range in its place.
  timeSlider->onChange = [this](Control*) { setTimeFromSlider(timeSlider->value()); };
  toolbarContainer->add(SmartReference<Control>(timeSlider));
  toolbarContainer->add(SmartReference<Control>());
  toolbarContainer->layout();
  // 6.
  valueZoomSlider = static_cast<Slider*>(keep(new Slider()));
  valueZoomSlider->setVertical(true);
  // The lower end is just above zero because setValueZoomFromSlider passes values up to 1 through
  // unchanged, so the slider can't give a zoom of zero.
  valueZoomSlider->setRange(1e-7f, 2.0f);
  valueZoomSlider->onChange = [this](Control*) { setValueZoomFromSlider(valueZoomSlider->value()); };
  valueZoomSlider->setValue(1.0f);
  toolbarContainer->add(SmartReference<Control>(valueZoomSlider));
  resetViewButton = static_cast<Button*>(keep(new Button("")));
  resetViewButton->setIcon(loadControlImageClamped("curveeditorresetview.tga"));
  resetViewButton->setTooltip("animated_property_resetzoompan", false);
  resetViewButton->clickCallback = [this](Button*) {
    valueZoomSlider->setValue(1.0f);
    curveEditor->resetView();
  };
  toolbarContainer->add(SmartReference<Control>(resetViewButton));
  toolbarContainer->add(SmartReference<Control>());
  toolbarContainer->layout();
  // 7.
  add(SmartReference<Control>(toolbarContainer));
  layout();
  // 8.
  autofitButton->setHighlighted(autofit);
  showValuesButton->setHighlighted(curveEditor->showValues);
  // 9.
  setQuad(GUIQuad::rect(0.0f, 0.0f, 1200.0f, h + 74.0f));
}

// The controls are reference counted and may outlive the window if something else still holds
// them. This body runs before "owned" is destroyed, so both pointers can still be followed here.
AnimatedPropertyEditor::~AnimatedPropertyEditor() {
  if (curveEditor) curveEditor->window = nullptr;
  if (propertyExplorer) propertyExplorer->window = nullptr;
}

// Compares the name exactly, case included, and gives null for an unknown one. The table is built
// on each call, so it holds the current pointers.
Control* AnimatedPropertyEditor::control(const std::string& p_name) const {
  const std::pair<const char*, Control*> names[] = {
      {"editor", curveEditor},       {"explorer", propertyExplorer}, {"linear", linearButton},
      {"spline", splineButton},      {"step", stepButton},           {"break", splineBreakButton},
      {"add", addKeyButton},         {"delete", deleteKeyButton},    {"deleteall", deleteAllButton},
      {"overlap", showOverlappedButton}, {"values", showValuesButton}, {"autofit", autofitButton},
      {"time", timeSlider},          {"valuezoom", valueZoomSlider}, {"reset", resetViewButton},
      {"scroll", explorerScroll},
  };
  for (const auto& [name, c] : names)
    if (p_name == name) return c;
  return nullptr;
}

void AnimatedPropertyEditor::setHidden(bool p_hidden) { AutoWindow::setHidden(p_hidden); }

// The base class goes first, and the rest adjusts what it placed. Heights come from the window,
// while widths and left edges mostly come from the flow. With y growing upwards, a window 255 high
// gives a container from 0 to 249 and a curve editor from 24 to 225, with the time slider in the
// strip below and the buttons in the strip above.
void AnimatedPropertyEditor::setQuad(const GUIQuad& p_quad) {
  AutoWindow::setQuad(p_quad);
  // Both pointers are null until the constructor has made the controls; a quad set before then
  // still reaches the base class.
  if (!toolbarContainer || !curveEditor) return;
  const float H = quad.height();
  // The explorer's scroll box on the left.
  const GUIQuad scroll = explorerScroll->getQuad();
  explorerScroll->setQuad(GUIQuad::rect(3.0f, 3.0f, 3.0f + scroll.width(), std::max(3.0f, H - 3.0f)));
  // The container as the flow placed it, from 0 to H - 6.
  const GUIQuad c = toolbarContainer->getQuad();
  toolbarContainer->setQuad(GUIQuad::rect(c.left(), 0.0f, c.right(), std::max(0.0f, H - 6.0f)));
  const float ch = toolbarContainer->getQuad().height();
  GUIQuad editor = curveEditor->getQuad();
  // R is the editor's right edge before it is narrowed. This counts on the flow having just placed
  // the editor: on a quad that was already narrowed, another 16 units would come off.
  const float R = editor.right();
  // The floor of 24 keeps the editor from turning inside out in a low window: a container 40 high
  // would give 16, below the editor's bottom edge, so the height becomes zero instead.
  const float editorTop = std::max(24.0f, ch - 24.0f);
  curveEditor->setQuad(GUIQuad::rect(editor.left(), 24.0f, R - 16.0f, editorTop));
  // With R at 600 the zoom slider spans 580 to 599, and the reset button below it takes the same
  // columns.
  valueZoomSlider->setQuad(GUIQuad::rect(R - 20.0f, 24.0f, R - 1.0f, editorTop));
  GUIQuad time = timeSlider->getQuad();
  const float th = time.height();
  timeSlider->setQuad(GUIQuad::rect(time.left(), 3.0f, time.right() - 21.0f, 3.0f + th));
  resetViewButton->setQuad(GUIQuad::rect(R - 20.0f, 3.0f, R - 1.0f, 3.0f + th));
}

void AnimatedPropertyEditor::animateSelf() {
  AutoWindow::animateSelf();
  // Read before syncWithScene, which sets m_built. Without a scene nothing is built, so the first
  // pass with a scene still counts as the first and sets up the time slider.
  const bool first = !m_built;
  syncWithScene(false);
  // The timeline window keeps the slider in step; without one the window follows the
  // timeline's changes itself (and once at the start).
  Scene* s = scene();
  if (!s) return;
  const bool alone = !WindowRegistry::findWindow("timeline");
  if (first || (alone && s->timeline.changed)) syncTimeSlider();
  // The flag is cleared only when no timeline window exists; otherwise it is left for that window
  // to see.
  if (alone) s->timeline.changed = false;
}

void AnimatedPropertyEditor::syncWithScene(bool p_force) {
  Scene* s = scene();
  if (!s || !propertyExplorer) return;
  // The uids are kept in selection order, so the same objects selected in another order also count
  // as a change.
  std::vector<uint64_t> shown;
  for (const auto& object : s->selection)
    if (object) shown.push_back(object->uid);
  const void* material = paletteSelectedMaterial();
  // The material is compared by address only. p_force and a first call skip the comparison, and
  // with it the curve check below, whose loop ends as soon as something is stale.
  bool stale = p_force || !m_built || shown != m_shownSelection || material != m_shownMaterial;
  // A curve whose property left its set (its object was deleted or rebuilt) is never drawn.
  // The owners are looked up in one walk of the scene: a search of the scene for each of many
  // curves (a plugin keying a thousand objects shows their every keyed property) took most of
  // every frame, and of every key a plugin set.
  std::unordered_map<uint64_t, SceneObject*> owners;
  // The walk waits for the first object curve, so a view with only material curves, or one already
  // known to be stale, doesn't pay for it.
  bool ownersFound = false;
  for (uint32_t i = 0; i < curveEditor->curveCount() && !stale; ++i) {
    GraphCurveData* curve = curveEditor->curves[i].get();
    AnimatedPropertySet* set = nullptr;
    if (curve->isMaterialCurve) {
      set = curve->getPropertySet();
    } else {
      if (!ownersFound) {
        s->visitSceneObjects([&owners](SceneObject& r_object) { owners.emplace(r_object.uid, &r_object); });
        ownersFound = true;
      }
      const auto owner = owners.find(curve->objectId);
      // An objectId of 0 never counts as an owner. A curve without an owner gets a null set, which
      // the test below treats as stale.
      set = owner != owners.end() && curve->objectId != 0 ? owner->second->getPropertySet() : nullptr;
    }
    if (!set || !set->containsProperty(curve->property)) stale = true;
  }
  if (!stale) return;
  m_shownSelection = shown;
  m_shownMaterial = material;
  m_built = true;
  propertyExplorer->rebuildEntries(*s);
}

// Rebuilds the curves from the explorer's selected rows. Without a scene the old curves are still
// cleared, and the mode buttons go dark because no selected keys are left to count.
void AnimatedPropertyEditor::refreshCurves() {
  Scene* s = scene();
  // 1.
  curveEditor->clearCurves();
  // 2.
  MaterialResource* material = paletteSelectedMaterial();
  // 3.
  if (s) {
    curveEditor->beginCurveBatch();
    for (PropertyExplorerEntry* entry : propertyExplorer->selection) {
      // Rows that carry no property, such as the parent rows climbed through below, draw no curve
      // of their own.
      if (!entry || !entry->property) continue;
      // Climbs to the nearest ancestor whose object really holds the property. An ancestor object
      // without it doesn't end the climb, so a row nested under several objects finds its true
      // owner, and the break stops a second curve for one further up.
      for (PropertyExplorerEntry* a = entry->parent; a; a = a->parent) {
        if (!a->objectId) continue;
        SceneObject* object = s->findObjectById(a->objectId);
        AnimatedPropertySet* set = object ? object->getPropertySet() : nullptr;
        if (set && set->containsProperty(entry->property)) {
          curveEditor->addObjectCurve(entry->property, *object);
          break;
        }
      }
      // A separate climb for material rows. The first material root ends it, even when no material
      // is selected and so no curve is added.
      for (PropertyExplorerEntry* a = entry->parent; a; a = a->parent) {
        if (!a->materialRoot) continue;
        if (material) curveEditor->addMaterialCurve(entry->property, *material);
        break;
      }
    }
    curveEditor->endCurveBatch();
  }
  // 4.
  refreshInterpolationButtons();
}

// Lights a button for each mode found among the selected keys, so a mixed selection lights
// several: two linear keys and one spline key give counts of 2, 1, 0, 0 and light both linear and
// spline.
void AnimatedPropertyEditor::refreshInterpolationButtons() {
  uint32_t counts[4] = {};
  for (uint32_t c = 0; c < curveEditor->curveCount(); ++c) {
    GraphCurveData* curve = curveEditor->curves[c].get();
    if (!curve->property) continue;
    for (uint32_t i = 0; i < curve->selectionCount(); ++i) {
      uint32_t index = 0;
      if (!curve->selectedKnotKeyFrameIndex(i, index)) continue;
      const int32_t mode = curve->property->keys.getKeyFrame(index).lerptype;
      // The mode is used as an index into counts, so a value outside 0 to 3 must not get through.
      if (mode >= 0 && mode <= 3) ++counts[mode];
    }
  }
  linearButton->setHighlighted(counts[0] != 0);
  splineButton->setHighlighted(counts[1] != 0);
  stepButton->setHighlighted(counts[2] != 0);
  splineBreakButton->setHighlighted(counts[3] != 0);
}

// Returns true only when the user agreed and the keys were cleared. With nothing selected in
// either the scene or the palette it returns before asking.
bool AnimatedPropertyEditor::deleteAllKeyframes() {
  // 1.
  setPendingActionNameIfNone("Delete All Keyframes");
  // 2.
  Scene* s = scene();
  MaterialResource* material = paletteSelectedMaterial();
  // 3.
  if ((!s || s->selection.empty()) && !material) return false;
  // 4.
  const int answer = messageBox(MESSAGE_BOX_YES_NO_CANCEL,
                                "Warning: This will delete ALL keyframes for the selected item(s), including tracks that "
                                "may not currently be displayed.\n\nAre you sure you want to do this?",
                                "Delete all keyframes?");
  // Both "No" and "Cancel" leave the keys as they are.
  if (answer != 1) return false;
  // 5.
  curveEditor->deleteSelectedKeyFrames();
  // A locked object keeps its keys, as its curves refuse every other edit.
  if (s)
    for (const auto& object : s->selection)
      if (AnimatedPropertySet* set = object && !(object->flags & SOF_LOCKED) ? object->getPropertySet() : nullptr)
        set->clearAllKeys();
  if (material && material->getAnimator())
    if (AnimatedPropertySet* set = material->getAnimator()->getPropertySet()) set->clearAllKeys();
  // The keys behind the curves have just gone, so the frame indices are brought up to date before
  // the change is posted.
  curveEditor->refreshFrameIndices();
  curveEditor->postChange();
  return true;
}

void AnimatedPropertyEditor::syncTimeSlider() {
  Scene* s = scene();
  if (!s) return;
  const Timeline& t = s->timeline;
  const float step = 1.0f / t.usableFps();
  // The end works out as selectedEnd * step, the time of the last selected frame itself. At 25
  // frames per second, frames 0 to 100 give a step of 0.04 and a range of 0 to 4 seconds.
  timeSlider->setRange(float(t.selectedStart) * step, float(t.selectedEnd + 1) * step - step);
  // Setting the value can call the slider's onChange, and so setTimeFromSlider. The flag makes
  // that call return, so the timeline's own time isn't rounded and written back to it.
  m_syncingTime = true;
  timeSlider->setValue(t.getCurrentTime());
  m_syncingTime = false;
  curveEditor->clampView();
}

void AnimatedPropertyEditor::setTimeFromSlider(float p_seconds) {
  Scene* s = scene();
  // During playback the timeline leads and the slider can't move it.
  if (!s || s->timeline.playing || m_syncingTime) return;
  // The time snaps to a whole frame: 0.4 seconds at 25 frames per second is frame 10.
  s->timeline.setCurrentFrame(Timeline::roundFrame(p_seconds, s->timeline.usableFps()));
}

void AnimatedPropertyEditor::setValueZoomFromSlider(float p_value) {
  // The lower half of the slider is the zoom itself, and the upper half stretches 1 to 2 over 1 to
  // maxValueZoom. With a maximum of 5, a value of 1.5 gives 4 * 0.5 + 1 = 3 and 2 gives 5. Both
  // parts give 1 at 1, so the zoom doesn't jump there.
  curveEditor->valueZoom = p_value <= 1.0f ? p_value : (maxValueZoom - 1.0f) * (p_value - 1.0f) + 1.0f;
}

void AnimatedPropertyEditor::saveCurveStates() {
  // Curves of objects that went away since the last frame are dropped first.
  syncWithScene(false);
  PropertyEditorSelectionState::saveStateData(*this);
}

void AnimatedPropertyEditor::restoreCurveStates() {
  PropertyEditorSelectionState::restoreStateData(*this);
  // The keys selected again after the curves were rebuilt.
  refreshInterpolationButtons();
}

}  // namespace orvo
