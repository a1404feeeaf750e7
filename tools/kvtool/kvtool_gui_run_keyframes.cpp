// kvtool gui run: the "Keyframes" window ("animprops").
//   show animprops          makes the window over the run editor's scene (with the main frame)
//                           and shows it
//   objlock OBJ 0|1         the scene object's lock flag, as the scene window's lock button
//   keyframes material NAME the cached material NAME becomes the material window's selection
//                           ("none" clears it)
//   keyframes newmaterial NAME [FILE]   a new material NAME (FILE's text) in the resource cache
//   keyframes matkey NAME PROPERTY FRAME VALUE   a key on the cached material's animated
//                           property (by name or display name, groups searched too)
//   keyframes copy|paste    the curve editor's copy and paste of the selected keys
//   keyframes slider time|valuezoom V   the slider's value operation (its change action runs,
//                           as a drag does)
//   keyframes playing 0|1   the timeline plays or stands (no pass runs)
//   keyframes select C K    key K of curve C selected alone
//   print keyframes         keyframes={"layout", "zoom", "minZoom", "pan": [t, v], "curves":
//                           [{"object", "group", "property", "label", "locked", "keys":
//                           [[frame, value, mode, selected]...], "rect": [l, b, r, t]}...],
//                           "explorer": {"rows": [{"path", "open", "selected"}...]},
//                           "buttons": {name: pressed}}
//   print knot C K          knot=[x, y]: key K of curve C in the main frame's root space
//   print curvex C FRAME    curvex=X; print curvey C VALUE -> curvey=Y (root space)
// Controls animprops.editor|explorer|linear|spline|step|break|add|delete|deleteall|overlap|
// values|autofit|time|valuezoom|reset; points row:PATH (an explorer row's label, PATH the
// object's name, then group and property names joined by "/").
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/propertygroup.h"
#include "app/editor.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/materialpaletteselection.h"
#include "editor/propertycurveeditor.h"
#include "editor/propertyexplorercontrol.h"
#include "gui/button.h"
#include "gui/popupdock.h"
#include "gui/scrollbox.h"
#include "gui/slider.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace kvtool {

// Lets a script drive and inspect the animated-property window without mouse input. Command
// functions find that window through the window registry, check that it has a scene, and then act
// on its curve editor, sliders or timeline; the material forms work on the resource cache and need
// no window. The print functions read the same editor and explorer and emit JSON-like text, with
// positions converted to root space. A function that returns an empty string has succeeded, and
// other text is the error shown to the script. The macros at the end bind the functions to their
// script names, and the pass hook publishes the window's controls by name.
orvo::Window* makeKeyframesWindow(orvo::Editor& r_editor) {
  // The lambda holds this pointer and asks for the scene at each call, so the window follows the
  // editor when its scene is replaced. The editor must outlive any call of the lambda.
  orvo::Editor* editor = &r_editor;
  return new orvo::AnimatedPropertyEditor([editor]() { return editor->getScene(); });
}

namespace {

using orvo::SmartReference;

// Names understood by the window's own control lookup. A name it does not know is skipped in
// nameKeyframesControls, so an entry here does no harm while its control is missing.
const char* const kKeyframeControls[] = {"editor", "explorer", "linear", "spline",  "step",      "break", "add",  "delete",
                                 "deleteall", "overlap", "values", "autofit", "time", "valuezoom", "reset"};
// The subset whose pressed state print keyframes reports. A name listed here should belong to a
// Button, since anything else prints as false.
const char* const kKeyframeButtons[] = {"linear", "spline", "step", "break", "overlap", "values", "autofit"};

// Gives null both when no window is registered under this name and when the registered one has
// another type, so callers need just one test.
orvo::AnimatedPropertyEditor* keyframesWindow() {
  return dynamic_cast<orvo::AnimatedPropertyEditor*>(orvo::WindowRegistry::findWindow("animprops"));
}

// Runs as the pass hook. For example, the control "linear" becomes "animprops.linear" in the run's
// control map, and a repeated pass overwrites the entry with the control found now.
void nameKeyframesControls(RunState& r_state) {
  orvo::AnimatedPropertyEditor* w = keyframesWindow();
  if (!w) return;
  for (const char* name : kKeyframeControls)
    if (orvo::Control* c = w->control(name))
      r_state.controls[std::string("animprops.") + name] = SmartReference<orvo::Control>(c);
}

// Callers must judge by the returned text, not by r_window: a window that has no scene still
// leaves a non-null pointer there together with the error. An empty result guarantees both the
// window and its scene.
std::string needKeyframes(orvo::AnimatedPropertyEditor*& r_window) {
  r_window = keyframesWindow();
  return r_window && r_window->scene() ? "" : "no keyframes window (show animprops)";
}

// A path match wins over a name match; the plain name is tried just when no object sits at that
// path.
orvo::SceneObject* findKeyframedObject(orvo::Scene& r_scene, const std::string& p_name) {
  orvo::SceneObject* object = r_scene.findObjectByPath(p_name);
  return object ? object : r_scene.findObjectByName(p_name);
}

// Converts from the space of the editor's parent, which is the space graphRect is treated as being
// in. Without a parent the coordinates stay as they are.
void keyframeToRoot(const orvo::PropertyCurveEditor& p_editor, float& r_x, float& r_y) {
  if (orvo::Control* parent = p_editor.parentControl()) orvo::Control::toRoot(parent, r_x, r_y);
}

// On true the curve has a property, so callers can read its keys without another null test. On
// false r_curve may still have been set, to a curve without a property, and must not be used.
bool keyframeCurveArg(orvo::PropertyCurveEditor& r_editor, const std::string& p_text, orvo::GraphCurveData*& r_curve) {
  int c = 0;
  // The sign is tested before the cast, because -1 as uint32_t would read as 4294967295. With 3
  // curves, 0 to 2 pass and 3 is refused.
  if (!runInt(p_text, c) || c < 0 || uint32_t(c) >= r_editor.curveCount()) return false;
  r_curve = r_editor.curves[uint32_t(c)].get();
  return r_curve->property != nullptr;
}

// Any non-zero integer locks and 0 unlocks; text that is not an integer gives the usage line and
// leaves the object untouched.
std::string runObjLock(RunState& r_state, const Tokens& p_t) {
  int on = 0;
  if (p_t.size() != 3 || !runInt(p_t[2], on)) return "objlock OBJ 0|1";
  orvo::SceneObject* object = findKeyframedObject(runScene(r_state), p_t[1]);
  if (!object) return "no scene object '" + p_t[1] + "'";
  // Just the lock bit changes here and in the else branch, so the object's other flags survive.
  if (on) object->flags |= orvo::SOF_LOCKED;
  else object->flags &= ~uint32_t(orvo::SOF_LOCKED);
  return "";
}

// Run-state extension that keeps a reference to the materials made by "keyframes newmaterial", so
// they stay alive after the command's local reference ends.
struct KeyframeMaterials {
  std::vector<SmartReference<orvo::MaterialResource>> made;
};

// Accepts a full name or its tail, so "brick" finds "mat/brick" but also "redbrick". The first hit
// in the cache's iteration order is returned, so a script should give enough of the name to single
// one out.
orvo::MaterialResource* cachedMaterial(const std::string& p_name) {
  SmartReference<orvo::ResourceCacheIterator> it;
  const char* name = nullptr;
  while (orvo::Resource* resource = orvo::nextResource(it, &name)) {
    // This test is what makes the static_cast below valid, since the cache holds resources of
    // other types too.
    if (resource->typeCode() != orvo::RESOURCE_MATERIAL) continue;
    auto* material = static_cast<orvo::MaterialResource*>(resource);
    const std::string n = material->name() ? material->name() : "";
    // The length check keeps the subtraction from wrapping below zero. For "mat/brick" and "brick"
    // the sizes are 9 and 5, so the 5 characters from index 4 are compared.
    if (n == p_name || (n.size() > p_name.size() && n.compare(n.size() - p_name.size(), p_name.size(), p_name) == 0))
      return material;
  }
  return nullptr;
}

// The material forms come first because they must work before the window exists. The forms after
// needKeyframes report a missing window before anything else, so even a misspelt subcommand gives
// that error while no window is shown.
std::string runKeyframes(RunState& r_state, const Tokens& p_t) {
  const char* usage =
      "keyframes material NAME|newmaterial NAME [FILE]|matkey NAME PROPERTY FRAME VALUE|copy|paste|select C K|"
      "slider time|valuezoom V|playing 0|1";
  if (p_t.size() < 2) return usage;
  if (p_t[1] == "newmaterial" && (p_t.size() == 3 || p_t.size() == 4)) {
    // This local reference owns the material while the file is read. A file that cannot be opened
    // or parsed returns early, and the material is then not added to KeyframeMaterials.
    SmartReference<orvo::MaterialResource> material(new orvo::MaterialResource());
    orvo::registerResource(material.get(), p_t[2].c_str());
    if (p_t.size() == 4) {
      // Binary mode keeps the bytes as they are, with no newline translation before the parser
      // sees them.
      std::ifstream in(p_t[3], std::ios::binary);
      if (!in) return "cannot open " + p_t[3];
      std::stringstream text;
      text << in.rdbuf();
      // The text is passed as a C string, so parsing ends at the first zero byte if the file
      // contains one.
      if (!material->fromString(text.str().c_str())) return "the material text of " + p_t[3] + " is refused";
    }
    if (orvo::MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
    r_state.ext<KeyframeMaterials>().made.push_back(material);
    return "";
  }
  if (p_t[1] == "matkey" && p_t.size() == 6) {
    orvo::MaterialResource* material = cachedMaterial(p_t[2]);
    // Each link may be null, and a null carries through to the single error below. An unknown
    // material and one without an animator or property set therefore give the same message.
    orvo::MaterialAnimator* animator = material ? material->getAnimator() : nullptr;
    orvo::AnimatedPropertySet* set = animator ? animator->getPropertySet() : nullptr;
    if (!set || !set->getRootGroup()) return "no cached material '" + p_t[2] + "' with properties";
    // The two lookups differ just in their last flag, and the second runs only if the first finds
    // nothing, so a hit in the first has priority.
    orvo::AnimatedProperty* property = set->getRootGroup()->findProperty(p_t[3].c_str(), true, false);
    if (!property) property = set->getRootGroup()->findProperty(p_t[3].c_str(), true, true);
    int frame = 0;
    float value = 0.0f;
    if (!property) return "material '" + p_t[2] + "' has no property '" + p_t[3] + "'";
    // Checked after the property lookup, so a wrong property name is reported before a bad number.
    // Negative frames are refused here because the cast to uint32_t below would turn -1 into
    // 4294967295.
    if (!runInt(p_t[4], frame) || frame < 0 || !runFloat(p_t[5], value)) return usage;
    // The key takes the property's own default mode; the command offers no way to choose another.
    property->keys.setKeyFrame(double(value), uint32_t(frame), property->defaultKeyMode);
    return "";
  }
  if (p_t[1] == "material" && p_t.size() == 3) {
    // "none" is a reserved word tested before the cache lookup, so it clears the selection even if
    // a material has that name.
    if (p_t[2] == "none") {
      orvo::setPaletteSelectedMaterial(nullptr);
      return "";
    }
    orvo::MaterialResource* material = cachedMaterial(p_t[2]);
    if (!material) return "no cached material '" + p_t[2] + "'";
    orvo::setPaletteSelectedMaterial(material);
    return "";
  }
  orvo::AnimatedPropertyEditor* w = nullptr;
  const std::string problem = needKeyframes(w);
  if (!problem.empty()) return problem;
  orvo::PropertyCurveEditor& editor = *w->getCurveEditor();
  if (p_t[1] == "slider" && p_t.size() == 4 && (p_t[2] == "time" || p_t[2] == "valuezoom")) {
    float value = 0.0f;
    // The words accepted above double as control names, so a further slider needs its name in that
    // condition and in the window's lookup.
    auto* slider = dynamic_cast<orvo::Slider*>(w->control(p_t[2]));
    if (!slider || !runFloat(p_t[3], value)) return usage;
    slider->setValue(value);
    return "";
  }
  if (p_t[1] == "playing" && p_t.size() == 3) {
    // Exactly "1" starts the timeline and any other text stops it; there is no error for a bad
    // value.
    w->scene()->timeline.playing = p_t[2] == "1";
    return "";
  }
  if (p_t[1] == "copy" && p_t.size() == 2) {
    editor.copySelectedKeys();
    return "";
  }
  if (p_t[1] == "paste" && p_t.size() == 2) {
    editor.pasteKeys();
    return "";
  }
  if (p_t[1] == "select" && p_t.size() == 4) {
    orvo::GraphCurveData* curve = nullptr;
    int k = 0;
    // The order matters: keyframeCurveArg fills in curve before the key count is read through it,
    // and k is known to be non-negative before it is cast.
    if (!keyframeCurveArg(editor, p_t[2], curve) || !runInt(p_t[3], k) || k < 0 ||
        uint32_t(k) >= curve->property->keys.getKeyFrameCount())
      return "keyframes select: no curve " + p_t[2] + " key " + p_t[3];
    // Clears the old selection first, so the chosen key ends up selected alone.
    editor.selectAll(false, false);
    // Selection is stored by frame number, not by key index, so the index K is translated to its
    // frame here.
    curve->setFrameSelected(curve->property->keys.keys()[k].frame, true);
    // The selection was changed directly rather than through the window's input, so the buttons
    // are refreshed by hand; a following print keyframes then reads their current state.
    w->refreshInterpolationButtons();
    return "";
  }
  return usage;
}

// Builds the curves, rows and buttons as separate strings and joins them at the end. In each, the
// separator goes before an element unless the string is still empty, so an empty list prints as []
// with no stray comma.
std::string printKeyframes(RunState& r_state, const Tokens& p_t) {
  (void)r_state;
  if (p_t.size() != 2) return "print keyframes";
  orvo::AnimatedPropertyEditor* w = nullptr;
  const std::string problem = needKeyframes(w);
  if (!problem.empty()) return problem;
  orvo::PropertyCurveEditor& editor = *w->getCurveEditor();
  orvo::Scene& scene = *w->scene();
  std::string curves;
  for (const auto& curve : editor.curves) {
    // The material name is the starting value. For an object curve the object's name replaces it,
    // unless the id no longer finds an object in the scene.
    std::string owner = curve->materialName;
    if (!curve->isMaterialCurve)
      if (orvo::SceneObject* object = scene.findObjectById(curve->objectId)) owner = object->name;
    std::string group;
    orvo::AnimatedPropertySet* set = curve->getPropertySet();
    // The && binds tighter than the conditional, so the set is queried just when both it and the
    // property exist; otherwise the group prints as an empty string.
    if (orvo::PropertyGroup* g = set && curve->property ? set->findGroupOfProperty(curve->property) : nullptr)
      group = g->getName();
    std::string keys;
    // The frames must be sorted for the binary_search below, which decides the selected flag of
    // each key.
    const std::vector<uint32_t> selected = curve->sortedSelectedFrames();
    // A curve without a property still gets its entry, with an empty key list and an empty
    // property name.
    if (curve->property)
      for (uint32_t k = 0; k < curve->property->keys.getKeyFrameCount(); ++k) {
        const orvo::KeyFrame& key = curve->property->keys.keys()[k];
        const bool on = std::binary_search(selected.begin(), selected.end(), key.frame);
        keys += std::string(keys.empty() ? "" : ", ") + "[" + std::to_string(key.frame) + ", " + runNum(key.value) + ", " +
                std::to_string(key.lerptype) + ", " + runBool(on) + "]";
      }
    float l = curve->graphRect.left(), b = curve->graphRect.bottom(), r = curve->graphRect.right(),
          t = curve->graphRect.top();
    // The conversion rewrites both coordinates it is given, so the lower left and upper right
    // corners are passed as two separate points.
    keyframeToRoot(editor, l, b);
    keyframeToRoot(editor, r, t);
    curves += std::string(curves.empty() ? "" : ", ") + "{\"object\": " + guiJsonString(owner) +
              ", \"group\": " + guiJsonString(group) + ", \"property\": " +
              guiJsonString(curve->property ? curve->property->name : "") + ", \"label\": " + guiJsonString(curve->label) +
              ", \"locked\": " + runBool(!curve->isEditable()) + ", \"keys\": [" + keys + "], \"rect\": [" + runNum(l) +
              ", " + runNum(b) + ", " + runNum(r) + ", " + runNum(t) + "]}";
  }
  std::string rows;
  orvo::PropertyExplorerControl& explorer = *w->getExplorer();
  auto row = [&](const orvo::PropertyExplorerEntry& p_entry) {
    rows += std::string(rows.empty() ? "" : ", ") + "{\"path\": " +
            guiJsonString(orvo::PropertyExplorerControl::pathOf(p_entry)) + ", \"open\": " + runBool(!p_entry.collapsed) +
            ", \"selected\": " + runBool(p_entry.selected) + "}";
  };
  // The root is held apart from allEntries, so it is written first, and left out when there is
  // none.
  if (explorer.root) row(*explorer.root);
  for (const orvo::PropertyExplorerEntry* entry : explorer.allEntries) row(*entry);
  std::string buttons;
  for (const char* name : kKeyframeButtons) {
    // A control that is missing or is no Button gives a null pointer here and prints as false
    // instead of failing the command.
    auto* button = dynamic_cast<orvo::Button*>(w->control(name));
    buttons += std::string(buttons.empty() ? "" : ", ") + guiJsonString(name) + ": " +
               runBool(button && button->isHighlighted());
  }
  r_state.print(std::string("keyframes={\"layout\": ") + (editor.overlapped ? "\"overlapped\"" : "\"stacked\"") +
                ", \"zoom\": " + runNum(editor.zoom) + ", \"minZoom\": " + runNum(editor.minZoom) + ", \"pan\": [" +
                runNum(editor.panX) + ", " + runNum(editor.panY) + "], \"curves\": [" + curves +
                "], \"explorer\": {\"rows\": [" + rows + "]}, \"buttons\": {" + buttons + "}}");
  return "";
}

// Serves three print names and tells them apart by p_t[1]. Both coordinates are computed in each
// case, but only the ones asked for are printed.
std::string printKnot(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "print " + p_t[1] + " C " + (p_t[1] == "knot" ? "K" : p_t[1] == "curvex" ? "FRAME" : "VALUE");
  orvo::AnimatedPropertyEditor* w = nullptr;
  const std::string problem = needKeyframes(w);
  if (!problem.empty()) return problem;
  orvo::PropertyCurveEditor& editor = *w->getCurveEditor();
  orvo::GraphCurveData* curve = nullptr;
  if (!keyframeCurveArg(editor, p_t[2], curve)) return "no curve " + p_t[2];
  // The coordinate that is not asked for stays 0: curvex sets just the frame and curvey just the
  // value, while knot takes both from the key.
  float frame = 0.0f, value = 0.0f;
  if (p_t[1] == "knot") {
    int k = 0;
    if (!runInt(p_t[3], k) || k < 0 || uint32_t(k) >= curve->property->keys.getKeyFrameCount())
      return "curve " + p_t[2] + " has no key " + p_t[3];
    frame = float(curve->property->keys.keys()[k].frame);
    value = float(curve->property->keys.keys()[k].value);
  } else if (!runFloat(p_t[3], p_t[1] == "curvex" ? frame : value)) {
    return "not a number: " + p_t[3];
  }
  // nx and ny give fractions of the graph rectangle. With left 100, width 400 and a fraction of
  // 0.25 the point lies at 200, still in the space of the editor's parent until keyframeToRoot
  // moves it.
  float x = curve->graphRect.left() + curve->nx(double(frame)) * curve->graphRect.width();
  float y = curve->graphRect.bottom() + curve->ny(double(value)) * curve->graphRect.height();
  keyframeToRoot(editor, x, y);
  if (p_t[1] == "knot") r_state.print("knot=[" + runNum(x) + ", " + runNum(y) + "]");
  else if (p_t[1] == "curvex") r_state.print("curvex=" + runNum(x));
  else r_state.print("curvey=" + runNum(y));
  return "";
}

std::string pointOfRow(RunState& r_state, const std::string& p_rest, orvo::UIFrame*& r_frame, float& r_x, float& r_y) {
  (void)r_state;
  orvo::AnimatedPropertyEditor* w = keyframesWindow();
  orvo::PropertyExplorerControl* explorer = w ? w->getExplorer() : nullptr;
  if (!explorer) return "no keyframes window (show animprops)";
  // Done before the rows are visited and the height is read, so any change this step makes to the
  // explorer is already in the numbers used below.
  explorer->animateSelf();
  int row = -1, depth = -1, index = 0;
  // index counts the visited items, including those without a handle, so row is the position on
  // display. The test for row < 0 keeps the first match when paths repeat.
  explorer->visitRows([&](const orvo::Outline::Item& p_item, int p_depth) {
    const auto* entry = static_cast<const orvo::PropertyExplorerEntry*>(p_item.handle);
    if (row < 0 && entry && orvo::PropertyExplorerControl::pathOf(*entry) == p_rest) {
      row = index;
      depth = p_depth;
    }
    ++index;
  });
  if (row < 0) return "no displayed explorer row '" + p_rest + "'";
  const float rh = explorer->rowHeight;
  // A row outside the scroll box's view is scrolled into it first, as a user would.
  if (auto* scroll = dynamic_cast<orvo::ScrollBox*>(w->control("scroll"))) {
    // Rows are laid out from the top while y grows upward. With height 200, row height 20 and row
    // 3, top is 140 and bottom is 120.
    float top = explorer->getQuad().height() - float(row) * rh, bottom = top - rh, zero = 0.0f;
    orvo::Control::toRoot(explorer, zero, top);
    // toRoot has just written to zero as well, so it must be reset before the second point; sx
    // below is reset for the same reason.
    zero = 0.0f;
    orvo::Control::toRoot(explorer, zero, bottom);
    float viewBottom = scroll->getQuad().bottom(), viewTop = scroll->getQuad().top(), sx = 0.0f;
    if (orvo::Control* parent = scroll->parentControl()) {
      orvo::Control::toRoot(parent, sx, viewBottom);
      sx = 0.0f;
      orvo::Control::toRoot(parent, sx, viewTop);
    }
    // Scrolls one row further than needed, so the row does not end flush with the edge. With the
    // view's bottom at 100, the row's bottom at 90 and rows of 20, the call gets -30; the case for
    // the top edge mirrors this with a positive amount.
    if (bottom < viewBottom) scroll->scrollBy(-(viewBottom - bottom + rh));
    if (top > viewTop) scroll->scrollBy(top - viewTop + rh);
  }
  float x = rowLabelX(*explorer, row, depth) + rh + 4.0f;
  // The half row aims at the row's middle: for height 200, row height 20 and row 3 this gives 130,
  // between the edges 140 and 120.
  float y = explorer->getQuad().height() - (float(row) + 0.5f) * rh;
  // Converted after the scrolling, so the root position takes the explorer's new place into
  // account.
  orvo::Control::toRoot(explorer, x, y);
  r_frame = orvo::frameOfControl(explorer);
  r_x = x;
  r_y = y;
  // The coordinates are written even when no frame is found, so the caller has to look at the
  // returned text before using them.
  return r_frame ? "" : "the explorer is in no frame";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("objlock", runObjLock);
KVTOOL_GUI_RUN_COMMAND("keyframes", runKeyframes);
KVTOOL_GUI_RUN_PRINT("keyframes", printKeyframes);
// The three names share one function, which treats anything other than "knot" and "curvex" as
// "curvey". A new name bound to it needs its own case there.
KVTOOL_GUI_RUN_PRINT("knot", printKnot);
KVTOOL_GUI_RUN_PRINT("curvex", printKnot);
KVTOOL_GUI_RUN_PRINT("curvey", printKnot);
KVTOOL_GUI_RUN_POINT("row", pointOfRow);
KVTOOL_GUI_RUN_PASS_HOOK(nameKeyframesControls);

}  // namespace kvtool
