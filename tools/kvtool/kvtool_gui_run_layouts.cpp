// kvtool gui run: viewport layouts.
//   print vplayout VIEWPORTS   vplayout={"root": NODE, "separators": [[x, y, w, h]...],
//                              "maximized": name or null}; NODE = {"x", "y", "w", "h",
//                              "viewport": name or null, "first": NODE or null, "second": ...}
//   print state VIEWPORT       state={...}: the view state record the viewport saves
//   loadstate VIEWPORT FILE    loads such a record (the JSON print state writes)
//   print strip VIEWPORT       strip={"camera": LABEL, "viewMode": LABEL, "disabled": [names]}: the
//                              camera and view-mode lists' labels and the strip controls that are
//                              disabled (by the suffixes below)
// The context menu's editor commands log viewport.context:LABEL (print log) until the run has
// its editor (made by the scene window and history lines); then they run the editor's commands.
// After every pass the strip controls of every registered scene viewport get their harness
// names (VIEWPORT.camera, .cameralist, .viewmode, .options, .layout, .maximize, .undock,
// .active, .progress), so viewports made by splits and undocking can be driven too.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <type_traits>

#include "cJSON.h"
#include "gui/button.h"
#include "core/framelayout.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "viewport/viewportscene.h"
#include "viewport/vprenderprogress.h"
#include "viewportcontainer/viewportcontainer.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// The position in this table is the link between a suffix and its control: printStrip and
// nameViewportStrips each build a parts array in this same order and index both with one counter.
// A suffix inserted or moved here without the same change in both arrays would give controls the
// wrong names, for example index 1 must stay cameraList for "cameralist".
const char* const kStripSuffixes[] = {"camera", "cameralist", "viewmode", "options", "layout",
                                      "maximize", "undock", "active", "progress"};

// Wraps a name in JSON quotes and puts a backslash before each quote or backslash, so a"b becomes
// "a\"b". Other characters pass through unchanged, and empty text gives a pair of quotes.
std::string quoted(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// JSON has no NaN or infinity, so those become null; readState turns a null number back into NaN.
// %g keeps six significant digits: 1234.567 prints as 1234.57, and 1234567 as 1.23457e+06, which
// is still a JSON number. The longest such text is far below 32 characters.
std::string number(float p_value) {
  if (!std::isfinite(p_value)) return "null";
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(p_value));
  return buffer;
}

// Writes the node and, by recursion, both of its subtrees. A null child ends the recursion as the
// word null, so a node without children still carries both keys and a reader finds the same six at
// each level. The y value is the bottom edge of the quad, not the top.
std::string nodeJson(orvo::ViewportNode* p_node) {
  if (!p_node) return "null";
  const orvo::GUIQuad& q = p_node->getQuad();
  std::string out = "{\"x\": " + number(q.left()) + ", \"y\": " + number(q.bottom()) + ", \"w\": " + number(q.width()) +
                    ", \"h\": " + number(q.height());
  orvo::Viewport* viewport = p_node->viewport();
  out += ", \"viewport\": " + (viewport ? quoted(viewport->getName()) : std::string("null"));
  out += ", \"first\": " + nodeJson(p_node->first());
  out += ", \"second\": " + nodeJson(p_node->second()) + "}";
  return out;
}

// Print handlers get the whole line as tokens, so "print vplayout NAME" has three and the name is
// at index 2. The returned text is the error message; an empty string means success, and the
// result itself goes out through r_state.print.
std::string printLayout(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print vplayout VIEWPORTS";
  // The cast gives null both for an unknown name and for a window of another type, so the one test
  // below covers both cases.
  auto* container = dynamic_cast<orvo::ViewportContainer*>(orvo::WindowRegistry::findWindow(p_t[2].c_str()));
  if (!container) return "no viewport container '" + p_t[2] + "'";
  std::string line = "vplayout={\"root\": " + nodeJson(container->root()) + ", \"separators\": [";
  // Tracks whether a comma is due: it goes before each separator but the first, so no separators
  // at all gives an empty array.
  bool firstOne = true;
  for (const SmartReference<orvo::ViewportSeparator>& s : container->separators()) {
    if (!firstOne) line += ", ";
    firstOne = false;
    const orvo::GUIQuad& q = s->getQuad();
    line += '[';
    line += number(q.left());
    line += ", ";
    line += number(q.bottom());
    line += ", ";
    line += number(q.width());
    line += ", ";
    line += number(q.height());
    line += ']';
  }
  line += "], \"maximized\": ";
  line += container->maximizedViewport() ? quoted(container->maximizedViewport()->getName()) : std::string("null");
  r_state.print(line + "}");
  return "";
}

// Null when no window has the name or when the window is not a viewport. The result may be any
// kind of viewport; printStrip narrows it further to scene viewports.
orvo::Viewport* findViewport(const std::string& p_name) {
  return dynamic_cast<orvo::Viewport*>(orvo::WindowRegistry::findWindow(p_name.c_str()));
}

// p_values must hold at least p_count floats. The values 0 and 1.5 give [0, 1.5]; a value that is
// not finite becomes null inside the array, which the array reader in readState accepts.
std::string floats(const float* p_values, int p_count) {
  std::string out = "[";
  for (int i = 0; i < p_count; ++i) out += (i ? ", " : "") + number(p_values[i]);
  return out + "]";
}

// The keys and array lengths here are a contract with readState, which looks them up by the same
// spelling and refuses an array of another length. A field added or renamed here needs the same
// change there, or loadstate will pass over it without an error, since unknown keys are not looked
// at.
std::string stateJson(const orvo::ViewportNodeState& s) {
  const float position[3] = {s.camX, s.camY, s.camZ};
  const float rotation[3] = {s.camRotateX, s.camRotateY, s.camRotateZ};
  const float wireframe[3] = {s.wireframeR, s.wireframeG, s.wireframeB};
  const float scaleRef[4] = {s.scaleRefR, s.scaleRefG, s.scaleRefB, s.scaleRefA};
  std::string out = "{\"cameraId\": " + std::to_string(s.cameraID);
  out += ", \"cameraName\": " + quoted(s.cameraName);
  out += ", \"viewName\": " + quoted(s.virtualCamera);
  out += ", \"position\": " + floats(position, 3);
  out += ", \"rotation\": " + floats(rotation, 3);
  out += ", \"orthographicSize\": " + number(s.camOrthoScale);
  out += ", \"fieldOfView\": " + number(s.fieldOfView);
  out += ", \"orbitDistance\": " + number(s.camOrbitRadius);
  out += ", \"resolution\": " + std::to_string(s.resolutionMode);
  out += ", \"antiAliasing\": " + std::to_string(s.antiAliasing);
  out += std::string(", \"wireframe\": ") + (s.wireframe ? "true" : "false");
  out += ", \"wireframeColour\": " + floats(wireframe, 3);
  out += ", \"wireframeStrength\": " + number(s.wireframeA);
  out += ", \"selectionBehavior\": " + std::to_string(s.selectionMode);
  out += std::string(", \"showGuides\": ") + (s.showGuides ? "true" : "false");
  out += std::string(", \"showScaleReference\": ") + (s.showScaleRef ? "true" : "false");
  out += ", \"scaleReferenceColour\": " + floats(scaleRef, 4);
  out += ", \"viewMode\": " + std::to_string(s.renderPass);
  out += std::string(", \"independentCenter\": ") + (s.independentCenter ? "true" : "false");
  out += std::string(", \"independentScale\": ") + (s.independentScale ? "true" : "false");
  out += ", \"channel\": " + std::to_string(s.channelID);
  out += std::string(", \"composite\": ") + (s.showComposite ? "true" : "false");
  out += std::string(", \"canvas\": ") + (s.isCanvas ? "true" : "false");
  // Built as a local array because floats needs adjacent values, while the record holds the two as
  // separate members; the arrays at the top serve the same purpose.
  const float canvasPan[2] = {s.canvasPanX, s.canvasPanY};
  out += ", \"canvasPan\": " + floats(canvasPan, 2);
  out += ", \"canvasZoom\": " + number(s.canvasZoom);
  // The three integers are positional: readState takes them back by index in this order.
  out += ", \"upscaling\": [" + std::to_string(s.imageUpscaleAdaptiveResolution) + ", " +
         std::to_string(s.imageUpscaleAlgorithm) + ", " + std::to_string(s.dlssMode) + "]";
  return out + "}";
}

std::string printState(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print state VIEWPORT";
  orvo::Viewport* viewport = findViewport(p_t[2]);
  if (!viewport) return "no viewport '" + p_t[2] + "'";
  // Starts from the record's defaults, so whatever saveViewState does not set prints as its
  // default value.
  orvo::ViewportNodeState state;
  viewport->saveViewState(state);
  r_state.print("state=" + stateJson(state));
  return "";
}

// Reads the fields print state writes; a missing field keeps the record default, a field of the
// wrong type is an error.
std::string readState(const cJSON* p_json, orvo::ViewportNodeState& r_state) {
  // Holds the error found last: the helpers below write to it and carry on, so with two bad fields
  // the later one is reported. A helper that finds a wrong type leaves its target as it was.
  std::string problem;
  // For the float fields, the counterpart of number(): null means not finite and is read as NaN.
  // The remove_reference is needed because decltype of a reference parameter is itself a reference
  // type, and the cast has to produce a plain value.
  auto num = [&](const char* p_key, auto& r_value) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_json, p_key);
    if (!item) return;
    if (cJSON_IsNull(item)) {
      r_value = static_cast<std::remove_reference_t<decltype(r_value)>>(NAN);
      return;
    }
    if (!cJSON_IsNumber(item)) problem = std::string("loadstate: ") + p_key + " is not a number";
    else r_value = static_cast<std::remove_reference_t<decltype(r_value)>>(item->valuedouble);
  };
  // Differs from num in that null is an error here, since an integer field has no NaN to hold it.
  // The cast drops a fraction: 2.7 is stored as 2 in an integer field.
  auto integer = [&](const char* p_key, auto& r_value) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_json, p_key);
    if (!item) return;
    if (!cJSON_IsNumber(item)) problem = std::string("loadstate: ") + p_key + " is not a number";
    else r_value = static_cast<std::remove_reference_t<decltype(r_value)>>(item->valuedouble);
  };
  auto flag = [&](const char* p_key, bool& r_value) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_json, p_key);
    if (!item) return;
    if (!cJSON_IsBool(item)) problem = std::string("loadstate: ") + p_key + " is not true or false";
    else r_value = cJSON_IsTrue(item);
  };
  // The assignment copies the characters into the std::string, so the record stays valid after
  // runLoadState deletes the JSON tree.
  auto text = [&](const char* p_key, std::string& r_value) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_json, p_key);
    if (!item) return;
    if (!cJSON_IsString(item)) problem = std::string("loadstate: ") + p_key + " is not a string";
    else r_value = item->valuestring;
  };
  // Takes pointers to separate members and fills them in list order. The count must match exactly:
  // a "position" with two values gives "loadstate: position needs 3 numbers" and changes none of
  // them. An element that is not a number, such as the null written by floats, becomes NaN.
  auto array = [&](const char* p_key, std::initializer_list<float*> p_values) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_json, p_key);
    if (!item) return;
    if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != static_cast<int>(p_values.size())) {
      problem = std::string("loadstate: ") + p_key + " needs " + std::to_string(p_values.size()) + " numbers";
      return;
    }
    int i = 0;
    for (float* value : p_values) {
      const cJSON* element = cJSON_GetArrayItem(item, i++);
      *value = cJSON_IsNumber(element) ? static_cast<float>(element->valuedouble) : NAN;
    }
  };
  // Read as a double first so the sign can be tested before the conversion to an unsigned type,
  // which is undefined for a value such as -5. Zero, a negative number and a missing key all end
  // as 0.
  double id = 0.0;
  integer("cameraId", id);
  r_state.cameraID = id > 0.0 ? static_cast<uint64_t>(id) : 0;
  text("cameraName", r_state.cameraName);
  text("viewName", r_state.virtualCamera);
  array("position", {&r_state.camX, &r_state.camY, &r_state.camZ});
  array("rotation", {&r_state.camRotateX, &r_state.camRotateY, &r_state.camRotateZ});
  num("orthographicSize", r_state.camOrthoScale);
  num("fieldOfView", r_state.fieldOfView);
  num("orbitDistance", r_state.camOrbitRadius);
  integer("resolution", r_state.resolutionMode);
  integer("antiAliasing", r_state.antiAliasing);
  flag("wireframe", r_state.wireframe);
  array("wireframeColour", {&r_state.wireframeR, &r_state.wireframeG, &r_state.wireframeB});
  num("wireframeStrength", r_state.wireframeA);
  integer("selectionBehavior", r_state.selectionMode);
  flag("showGuides", r_state.showGuides);
  flag("showScaleReference", r_state.showScaleRef);
  array("scaleReferenceColour", {&r_state.scaleRefR, &r_state.scaleRefG, &r_state.scaleRefB, &r_state.scaleRefA});
  integer("viewMode", r_state.renderPass);
  flag("independentCenter", r_state.independentCenter);
  flag("independentScale", r_state.independentScale);
  integer("channel", r_state.channelID);
  flag("composite", r_state.showComposite);
  flag("canvas", r_state.isCanvas);
  array("canvasPan", {&r_state.canvasPanX, &r_state.canvasPanY});
  num("canvasZoom", r_state.canvasZoom);
  // Handled apart from the array helper because these targets are integers, not floats. A wrong
  // shape returns at once, in place of any problem noted earlier.
  const cJSON* upscaling = cJSON_GetObjectItemCaseSensitive(p_json, "upscaling");
  if (upscaling) {
    if (!cJSON_IsArray(upscaling) || cJSON_GetArraySize(upscaling) != 3) return "loadstate: upscaling needs 3 numbers";
    r_state.imageUpscaleAdaptiveResolution = static_cast<int32_t>(cJSON_GetArrayItem(upscaling, 0)->valuedouble);
    r_state.imageUpscaleAlgorithm = static_cast<int32_t>(cJSON_GetArrayItem(upscaling, 1)->valuedouble);
    r_state.dlssMode = static_cast<int32_t>(cJSON_GetArrayItem(upscaling, 2)->valuedouble);
  }
  return problem;
}

// Here the command word is token 0, so the viewport is at index 1 and the file at index 2, one
// lower than in the print handlers. The record is filled completely before the viewport sees it:
// any error returns before loadViewState, and the view stays as it was.
std::string runLoadState(RunState&, const Tokens& p_t) {
  if (p_t.size() != 3) return "loadstate VIEWPORT FILE.json";
  orvo::Viewport* viewport = findViewport(p_t[1]);
  if (!viewport) return "no viewport '" + p_t[1] + "'";
  std::ifstream file(p_t[2], std::ios::binary);
  if (!file) return "loadstate: cannot read '" + p_t[2] + "'";
  std::stringstream text;
  text << file.rdbuf();
  cJSON* json = cJSON_Parse(text.str().c_str());
  // Covers text that does not parse as well as valid JSON of another kind, such as [1, 2].
  // cJSON_Delete accepts null, so both cases share one exit.
  if (!json || !cJSON_IsObject(json)) {
    cJSON_Delete(json);
    return "loadstate: '" + p_t[2] + "' is not a JSON object";
  }
  orvo::ViewportNodeState state;
  const std::string problem = readState(json, state);
  // The tree can go before the problem is tested, because both the record and the message own
  // their text. Deleting it here covers both exits below.
  cJSON_Delete(json);
  if (!problem.empty()) return problem;
  viewport->loadViewState(state);
  return "";
}

std::string printStrip(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print strip VIEWPORT";
  // Narrower than findViewport: a viewport that is not a ViewportScene, such as a texture canvas,
  // is refused because renderProgress is read below.
  auto* viewport = dynamic_cast<orvo::ViewportScene*>(findViewport(p_t[2]));
  if (!viewport) return "no scene viewport '" + p_t[2] + "'";
  // Same order as kStripSuffixes, since the loop below names part i by suffix i.
  const orvo::Control* const parts[] = {viewport->cameraButton.get(),     viewport->cameraList.get(),
                                        viewport->viewModeList.get(),     viewport->optionsButton.get(),
                                        viewport->layoutMenuButton.get(), viewport->maximizeButton.get(),
                                        viewport->undockButton.get(),     viewport->activeMarker.get(),
                                        viewport->renderProgress.get()};
  std::string disabled;
  for (size_t i = 0; i < std::size(kStripSuffixes); ++i) {
    // A part that does not exist is skipped, so it is not listed as disabled.
    if (!parts[i] || parts[i]->isEnabled()) continue;
    disabled += (disabled.empty() ? "" : ", ") + quoted(kStripSuffixes[i]);
  }
  r_state.print("strip={\"camera\": " + quoted(viewport->cameraList->selectedLabel()) +
                ", \"viewMode\": " + quoted(viewport->viewModeList->selectedLabel()) + ", \"disabled\": [" + disabled +
                "]}");
  return "";
}

// Gives the pass hook a function of its own in this file, while nameViewportStrips keeps external
// linkage.
void afterPass(RunState& r_state) { nameViewportStrips(r_state); }

}  // namespace

// Works in two steps: first it removes strip names whose viewport is no longer registered, then it
// writes the names of the viewports that are. Assigning by key replaces an earlier entry, so a
// name follows its control when a viewport is made anew under the same name.
void nameViewportStrips(RunState& r_state) {
  // Names of viewports that are gone are dropped.
  for (auto it = r_state.controls.begin(); it != r_state.controls.end();) {
    const std::string& name = it->first;
    const size_t dot = name.find('.');
    // The map is shared with other windows' controls, so a name counts only with one of these
    // prefixes and a dot; "layersettings.scroll" fails the prefix test. For "viewport2.camera" the
    // dot is at 9 and the registry is asked for "viewport2". The dot test must come before substr
    // is used for the lookup.
    if ((name.compare(0, 8, "viewport") == 0 || name.compare(0, 6, "canvas") == 0) && dot != std::string::npos &&
        !dynamic_cast<orvo::Viewport*>(orvo::WindowRegistry::findWindow(name.substr(0, dot).c_str()))) {
      // Only names ending in a known suffix are dropped; another control that shares the viewport
      // prefix keeps its entry.
      bool strip = false;
      for (const char* suffix : kStripSuffixes) strip |= name.compare(dot + 1, std::string::npos, suffix) == 0;
      if (strip) {
        // erase returns the next element, so the loop continues without the increment below, which
        // would skip one. The reference name is dead from here on.
        it = r_state.controls.erase(it);
        continue;
      }
    }
    ++it;
  }
  for (const auto& [name, window] : orvo::WindowRegistry::windows()) {
    auto* viewport = dynamic_cast<orvo::Viewport*>(window.get());
    if (!viewport) continue;
    // A texture canvas has the strip without the render progress.
    auto* scene = dynamic_cast<orvo::ViewportScene*>(viewport);
    // Must follow the order of kStripSuffixes. The last slot is null for a viewport that is no
    // scene, and the loop below passes over null parts, so such a viewport gets no ".progress"
    // name.
    orvo::Control* const parts[] = {viewport->cameraButton.get(),      viewport->cameraList.get(),
                                    viewport->viewModeList.get(),      viewport->optionsButton.get(),
                                    viewport->layoutMenuButton.get(),  viewport->maximizeButton.get(),
                                    viewport->undockButton.get(),      viewport->activeMarker.get(),
                                    scene ? scene->renderProgress.get() : nullptr};
    for (size_t i = 0; i < std::size(kStripSuffixes); ++i)
      if (parts[i]) r_state.controls[name + "." + kStripSuffixes[i]] = SmartReference<orvo::Control>(parts[i]);
  }
}

KVTOOL_GUI_RUN_PRINT("vplayout", printLayout);
KVTOOL_GUI_RUN_PRINT("state", printState);
KVTOOL_GUI_RUN_PRINT("strip", printStrip);
KVTOOL_GUI_RUN_COMMAND("loadstate", runLoadState);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
