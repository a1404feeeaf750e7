// kvtool gui run: the run's scene, scene viewports and their frames.
//   scene FILE [--material NAME=FILE]...   FILE (".qxscene" or a scene run script, with the
//                                          materials as render scene takes them) becomes the
//                                          run's scene (it gets the standard guides)
//   scenecmd TOKEN...                      one scene run command on the run's scene
//   viewports NAME [size W H]              a viewport container NAME holding one scene viewport
//                                          filling it, registered "viewport"+N; with size the
//                                          window asks for W x H and is not stretched
//   draw [N]                               N passes that also draw every open frame offscreen
//   viewopt VIEWPORT FIELD VALUE           a view option, written as its settings control does
//   viewcamera VIEWPORT OBJ                the viewport views a scene camera
//   lookthrough VIEWPORT OBJ               the viewport looks through an object
//   rendersetting TAG VALUE                a setting of the scene's render object by its tag
//   select NAME,...|none                   the scene outline's selection
//   print camera VIEWPORT, print view VIEWPORT, print passes VIEWPORT, print undo,
//   print selection
//   canvas NAME [size W H]                 as viewports, with one texture canvas registered
//                                          "canvas"+N
//   viewmode VIEWPORT next|previous|reset  the viewport's view-mode cycling
//   shownmap CANVAS N|composite|layer      a choice of the canvas's view-mode list
//   print canvas CANVAS                    -> canvas={"shownMap", "showComposite", "pan", "zoom",
//                                             "wireframe": {"shown", "color", "strength"},
//                                             "label", "viewmodeLabel"}
// Every pass hands the undo step name pending after it to "print undo" (the editor's per-frame
// bookkeeping records a step under that name; the same name in consecutive passes is one step).
#include <cstdio>
#include <cstring>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "gui/button.h"
#include "gui/desktop.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/editorservices.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessframe.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_scenescript.h"
#include "gui/uiframe.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "material/texturepreview.h"
#include "viewport/standardguides.h"
#include "layers/layerproject.h"
#include "paint/paintsurfacecontext.h"
#include "tools/painttooltarget.h"
#include "tools/vptoolpaintbase.h"
#include "tools/vptoolpaintselect.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewport/vpguidetexturepreview.h"
#include "viewport/vprenderprogress.h"
#include "viewportcontainer/eventviewportset.h"
#include "viewportcontainer/viewportcontainer.h"

namespace kvtool {

namespace {

using orvo::SmartReference;
using orvo::ViewportScene;

// Set while a run holds its scene state: only then do passes record undo step names.
bool s_recordUndo = false;

struct SceneState {
  SceneState() { s_recordUndo = true; }
  SmartReference<orvo::Scene> scene;
  // Scenes a later "scene" line replaced, kept to the end of the run: objects of theirs that a
  // panel still holds ask their scene when they go.
  std::vector<SmartReference<orvo::Scene>> replaced;
  std::vector<std::string> undo;
  std::string lastStep;  // the step named in the last pass
  int viewports = 0;

  ~SceneState() {
    s_recordUndo = false;
    orvo::setTexturePreviewAction(orvo::TexturePreviewAction());
    orvo::viewportLink() = orvo::ViewportLink();
    if (scene) {
      scene->toolSlot.saved.release();
      scene->toolSlot.current.release();
    }
    scene.release();
    replaced.clear();
    ViewportScene::releaseCameraScene();
  }
};

SceneState& sceneState(RunState& r_state) {
  SceneState& state = r_state.ext<SceneState>();
  if (!state.scene) {
    state.scene = new orvo::Scene(true);
    orvo::addStandardGuides(*state.scene);
    orvo::viewportLink().currentScene = [&state] { return state.scene.get(); };
    // A material texture field's viewport-preview button shows on the run's scene, as the
    // editor's windows route it to the editor's.
    orvo::setTexturePreviewAction([&state](const orvo::TexturePreviewRequest& p_request) {
      if (state.scene) orvo::toggleMaterialTexturePreview(*state.scene, p_request);
    });
    // The run's window registered as "scene" (a panel of the run) is its scene window until
    // the run's editor installs its own.
    orvo::viewportLink().sceneWindow = [] { return orvo::WindowRegistry::findWindow("scene"); };
    // The context menu's editor commands are logged as viewport.context:LABEL while the run has no
    // editor; the run's editor, once made, installs its own commands.
    orvo::viewportLink().contextCommand = [&r_state](const std::string& p_label) {
      r_state.logEvent("viewport", "context:" + p_label);
    };
  }
  return state;
}

ViewportScene* findViewport(const std::string& p_name) {
  return dynamic_cast<ViewportScene*>(orvo::WindowRegistry::findWindow(p_name.c_str()));
}

std::string needViewport(const std::string& p_name, ViewportScene*& r_viewport) {
  r_viewport = findViewport(p_name);
  return r_viewport ? "" : "no scene viewport '" + p_name + "'";
}

std::string jsonText(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
      out += buffer;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string hex64(uint64_t p_value) {
  char buffer[24];
  std::snprintf(buffer, sizeof(buffer), "\"0x%016llx\"", static_cast<unsigned long long>(p_value));
  return buffer;
}

// Loading a scene script runs a scene session with an editor of its own: it must not see the
// run's desktop (no main frame of its own), and the run's windows, editor services, viewport
// link and main editor come back.
template <class F>
auto shielded(F p_load) {
  orvo::Editor* const editor = orvo::Editor::Main;
  const std::map<std::string, SmartReference<orvo::Window>> windows = orvo::WindowRegistry::windows();
  const orvo::EditorServices services = orvo::editorServices();
  const orvo::ViewportLink link = orvo::viewportLink();
  orvo::Desktop* desktop = orvo::getDesktop();
  orvo::setDesktop(nullptr);
  auto result = p_load();
  orvo::Editor::Main = editor;
  orvo::setDesktop(desktop);
  orvo::editorServices() = services;
  orvo::viewportLink() = link;
  for (const auto& [name, window] : windows)
    if (!orvo::WindowRegistry::findWindow(name.c_str())) orvo::WindowRegistry::registerWindow(name, window);
  return result;
}

std::string runSceneFile(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "scene FILE [--material NAME=FILE]...";
  // "scene new" and "scene save FILE" (a file named "new" or "save" is written ./new).
  if (p_t.size() == 2 && p_t[1] == "new") {
    SceneState& state = sceneState(r_state);
    SmartReference<orvo::Scene> scene(new orvo::Scene(true));
    orvo::addStandardGuides(*scene);
    scene->toolSlot.current = state.scene->toolSlot.current;
    scene->toolSlot.saved = state.scene->toolSlot.saved;
    state.scene->toolSlot.current.release();
    state.scene->toolSlot.saved.release();
    state.replaced.push_back(state.scene);
    state.scene = scene;
    runSceneReplaced(r_state);
    // With the editor this is its new scene: its preferences and history apply.
    if (orvo::Editor* editor = runEditorIfAny()) editor->newScene(false);
    return "";
  }
  if (p_t.size() == 3 && p_t[1] == "save") {
    if (orvo::Editor* editor = runEditorIfAny()) {
      const bool saved = editor->saveScene(p_t[2], orvo::SCENE_SAVE_NORMAL, true);
      r_state.print(std::string("saved=") + (saved ? "1" : "0"));
      return "";
    }
    // As scene run's save: the file's paths are written relative to its own folder.
    std::string error;
    const bool saved = saveSceneFile(*sceneState(r_state).scene, p_t[2], error);
    r_state.print(std::string("saved=") + (saved ? "1" : "0"));
    return "";
  }
  std::vector<std::string> materials;
  for (size_t i = 2; i < p_t.size(); ++i) {
    if (p_t[i] != "--material" || i + 1 >= p_t.size()) return "scene: unexpected '" + p_t[i] + "'";
    materials.push_back(p_t[++i]);
  }
  SceneState& state = sceneState(r_state);
  SmartReference<orvo::Scene> scene = shielded([&] { return loadRenderScene(p_t[1], materials); });
  if (!scene) return "scene: cannot load '" + p_t[1] + "'";
  orvo::addStandardGuides(*scene);
  // The current tool moves to the new scene.
  scene->toolSlot.current = state.scene->toolSlot.current;
  scene->toolSlot.saved = state.scene->toolSlot.saved;
  state.scene->toolSlot.current.release();
  state.scene->toolSlot.saved.release();
  state.replaced.push_back(state.scene);
  state.scene = scene;
  runSceneReplaced(r_state);
  return "";
}

std::string runSceneCmd(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "scenecmd TOKEN...";
  SceneState& state = sceneState(r_state);
  const Tokens tokens(p_t.begin() + 1, p_t.end());
  std::string error;
  const bool ok = shielded([&] { return runSceneLineOn(state.scene, tokens, error); });
  // An edit moves the scene's change counter, as the editor's undo bookkeeping does.
  ++state.scene->generation;
  return ok ? "" : "scenecmd: " + error;
}

std::string runViewports(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 && !(p_t.size() == 5 && p_t[2] == "size")) return "viewports NAME [size W H]";
  const std::string& name = p_t[1];
  if (orvo::WindowRegistry::findWindow(name.c_str()) || r_state.controls.count(name))
    return "the name '" + name + "' is taken";
  SceneState& state = sceneState(r_state);
  SmartReference<ViewportScene> viewport(new ViewportScene());
  viewport->recordPasses = true;
  const std::string viewportName = orvo::nextViewportName();
  ++state.viewports;
  viewport->setName(viewportName);
  orvo::WindowRegistry::registerWindow(viewportName, SmartReference<orvo::Window>(viewport.get()));
  SmartReference<orvo::ViewportContainer> host(new orvo::ViewportContainer());
  host->setName(name);
  host->setSingleViewport(SmartReference<orvo::Viewport>(viewport.get()));
  if (p_t.size() == 5) {
    float w = 0.0f, h = 0.0f;
    if (!runFloat(p_t[3], w) || !runFloat(p_t[4], h) || !(w > 0.0f) || !(h > 0.0f))
      return "viewports: size takes two numbers above 0";
    host->setPreferredWidth(w);
    host->setPreferredHeight(h);
    host->setMinWidth(w);
    host->setMinHeight(h);
    host->setStretch(false, false);
  }
  orvo::WindowRegistry::registerWindow(name, SmartReference<orvo::Window>(host.get()));
  nameViewportStrips(r_state);
  return "";
}

// 7.8: a window holding one texture canvas registered "canvas"+N.
std::string runCanvas(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 && !(p_t.size() == 5 && p_t[2] == "size")) return "canvas NAME [size W H]";
  const std::string& name = p_t[1];
  if (orvo::WindowRegistry::findWindow(name.c_str()) || r_state.controls.count(name))
    return "the name '" + name + "' is taken";
  sceneState(r_state);
  // The paint target's project becomes the project being edited, as selecting it would.
  orvo::PaintToolTarget* target = orvo::PaintToolTarget::active();
  if (target && target->project() && !orvo::currentProject()) orvo::setCurrentProject(target->project());
  // Escape over the canvas clears the paint selection, as the program installs it.
  orvo::ViewportCanvas::deselectAction() = [] { orvo::VPToolPaintBase::deselect(); };
  // The canvas tints the selection by the selection tools' Isolation, as the program sets it.
  orvo::LayerPainterSurface::maskOpacitySource() = [] { return orvo::clampIsolation(orvo::paintSelectIsolation); };
  SmartReference<orvo::ViewportCanvas> canvas(new orvo::ViewportCanvas());
  // The run's paint project belongs to no scene object, so no material links it to the meshes:
  // the canvas shows and picks the painter's meshes, as the linked ones would be.
  if (orvo::currentProject() && !orvo::currentProject()->owner) {
    // Its channel buffers made and composited, as loading a project and the program's frame
    // update do.
    if (!orvo::currentProject()->getChannelTexture(2)) {
      orvo::currentProject()->finalizeChannelList();
      orvo::currentProject()->ensureGpuChannelBuffers();
      orvo::currentProject()->recomposite(true, false, false);
    }
    orvo::LayerPainterSurface* painter = &canvas->surface();
    auto projectMeshes = painter->uvMeshProvider;
    painter->uvMeshProvider = [painter, projectMeshes]() {
      orvo::LayerProject* project = orvo::currentProject();
      if (project && !project->owner) return orvo::paintSurfaceContext().subMeshes;
      return projectMeshes.invokeWithSender(painter);
    };
  }
  std::string canvasName;
  for (int n = 1;; ++n) {
    canvasName = "canvas" + std::to_string(n);
    if (!orvo::WindowRegistry::findWindow(canvasName.c_str())) break;
  }
  canvas->setName(canvasName);
  orvo::WindowRegistry::registerWindow(canvasName, SmartReference<orvo::Window>(canvas.get()));
  SmartReference<orvo::ViewportContainer> host(new orvo::ViewportContainer());
  host->setName(name);
  host->setSingleViewport(SmartReference<orvo::Viewport>(canvas.get()));
  if (p_t.size() == 5) {
    float w = 0.0f, h = 0.0f;
    if (!runFloat(p_t[3], w) || !runFloat(p_t[4], h) || !(w > 0.0f) || !(h > 0.0f))
      return "canvas: size takes two numbers above 0";
    host->setPreferredWidth(w);
    host->setPreferredHeight(h);
    host->setMinWidth(w);
    host->setMinHeight(h);
    host->setStretch(false, false);
  }
  orvo::WindowRegistry::registerWindow(name, SmartReference<orvo::Window>(host.get()));
  nameViewportStrips(r_state);
  return "";
}

orvo::ViewportCanvas* findCanvasViewport(const std::string& p_name) {
  return dynamic_cast<orvo::ViewportCanvas*>(orvo::WindowRegistry::findWindow(p_name.c_str()));
}

std::string runViewMode(RunState&, const Tokens& p_t) {
  if (p_t.size() != 3) return "viewmode VIEWPORT next|previous|reset";
  orvo::Viewport* viewport = dynamic_cast<orvo::Viewport*>(orvo::WindowRegistry::findWindow(p_t[1].c_str()));
  if (!viewport) return "no viewport '" + p_t[1] + "'";
  if (p_t[2] == "next") viewport->nextViewMode();
  else if (p_t[2] == "previous") viewport->previousViewMode();
  else if (p_t[2] == "reset") viewport->resetViewMode();
  else return "viewmode VIEWPORT next|previous|reset";
  return "";
}

std::string runShownMap(RunState&, const Tokens& p_t) {
  if (p_t.size() != 3) return "shownmap CANVAS N|composite|layer";
  orvo::ViewportCanvas* canvas = findCanvasViewport(p_t[1]);
  if (!canvas) return "no canvas '" + p_t[1] + "'";
  int channel = 0;
  if (p_t[2] == "composite") canvas->surface().setShowComposite(true);
  else if (p_t[2] == "layer") canvas->surface().setShowComposite(false);
  else if (runInt(p_t[2], channel)) canvas->surface().setChannel(channel);
  else return "shownmap CANVAS N|composite|layer";
  canvas->refreshMapChoice(orvo::currentProject());
  return "";
}

std::string printCanvasViewport(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print canvas CANVAS";
  orvo::ViewportCanvas* canvas = findCanvasViewport(p_t[2]);
  if (!canvas) return "no canvas '" + p_t[2] + "'";
  const orvo::CanvasViewState view = canvas->surface().getViewState();
  char numbers[256];
  std::snprintf(numbers, sizeof(numbers),
                "\"pan\": [%g, %g], \"zoom\": %g, \"wireframe\": {\"shown\": %s, \"color\": [%g, %g, %g], \"strength\": %g}",
                double(view.panX), double(view.panY), double(view.zoom), view.showUVOverlay ? "true" : "false",
                double(view.uvWireColor[0]), double(view.uvWireColor[1]), double(view.uvWireColor[2]),
                double(view.uvWireColor[3]));
  r_state.print("canvas={\"shownMap\": " + std::to_string(canvas->surface().getChannel()) +
                ", \"showComposite\": " + std::string(canvas->surface().getShowComposite() ? "true" : "false") + ", " +
                numbers + ", \"label\": " + jsonText(canvas->cameraList->selectedLabel()) +
                ", \"viewmodeLabel\": " + jsonText(canvas->viewModeList->selectedLabel()) + "}");
  return "";
}

std::string runDraw(RunState& r_state, const Tokens& p_t) {
  int count = 1;
  if (p_t.size() > 2 || (p_t.size() == 2 && (!runInt(p_t[1], count) || count < 0))) return "draw [N]";
  for (int i = 0; i < count; ++i) {
    r_state.pass();
    for (orvo::UIFrame* frame : orvo::UIFrame::getOpenFrames()) {
      if (frame->isHidden()) continue;
      auto* headless = dynamic_cast<platform::HeadlessFrame*>(frame);
      std::vector<uint8_t> pixels;
      uint32_t w = 0, h = 0;
      if (headless) headless->snapshot(pixels, w, h);
    }
  }
  return "";
}

bool parseBool(const std::string& p_text, bool& r_value) {
  if (p_text == "0" || p_text == "false") return r_value = false, true;
  if (p_text == "1" || p_text == "true") return r_value = true, true;
  return false;
}

std::string runViewOpt(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "viewopt VIEWPORT FIELD VALUE";
  ViewportScene* v = nullptr;
  std::string problem = needViewport(p_t[1], v);
  if (!problem.empty()) return problem;
  const std::string& field = p_t[2];
  const std::string& text = p_t[3];
  int number = 0;
  float value = 0.0f;
  bool flag = false;
  auto intIn = [&](int p_low, int p_high) { return runInt(text, number) && number >= p_low && number <= p_high; };
  if (field == "resolution" && intIn(0, 2)) {
    v->resolution = number;
  } else if (field == "antiAliasing" && intIn(0, 1)) {
    v->antiAliasing = number;
  } else if (field == "selectionBehavior" && intIn(0, 2)) {
    v->selectionBehavior = number;
  } else if (field == "viewMode" && intIn(0, 27)) {
    v->setViewMode(number);
  } else if (field == "upscaler.mode" && intIn(0, 2)) {
    v->upscaler.mode = number;
  } else if (field == "wireframeStrength" && runFloat(text, value) && value >= 0.0f && value <= 1.0f) {
    v->wireframeStrength = value;
  } else if (field == "wireframe" && parseBool(text, flag)) {
    v->wireframe = flag;
  } else if (field == "showGuides" && parseBool(text, flag)) {
    v->showGuides = flag;
  } else if (field == "showScaleRef" && parseBool(text, flag)) {
    v->showScaleReference = flag;
  } else if (field == "independentCenter" && parseBool(text, flag)) {
    v->independentCenter = flag;
    return "";
  } else if (field == "independentScale" && parseBool(text, flag)) {
    v->independentScale = flag;
    return "";
  } else {
    return "viewopt: bad field or value '" + field + " " + text + "'";
  }
  // Like the settings controls: every view redraws.
  ++sceneState(r_state).scene->generation;
  return "";
}

std::string runCameraOp(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return p_t[0] + " VIEWPORT OBJ";
  ViewportScene* v = nullptr;
  std::string problem = needViewport(p_t[1], v);
  if (!problem.empty()) return problem;
  orvo::Scene& scene = *sceneState(r_state).scene;
  orvo::SceneObject* object = scene.findObjectByPath(p_t[2]);
  if (!object) return "no object '" + p_t[2] + "'";
  if (p_t[0] == "viewcamera") {
    if (object->getTypeCode() != orvo::fourCC("CAMO")) return "'" + p_t[2] + "' is not a camera";
    v->setCamera(static_cast<orvo::CameraSceneObject*>(object));
  } else {
    v->lookThrough(object);
  }
  return "";
}

std::string runRenderSetting(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "rendersetting TAG VALUE";
  orvo::RenderSceneObject* render = sceneState(r_state).scene->render;
  if (!render) return "the scene has no render object";
  const std::string& tag = p_t[1];
  int number = 0;
  float value = 0.0f;
  bool flag = false;
  if (tag == "rtEnable" && parseBool(p_t[2], flag)) {
    render->options.rayTracing = flag;
  } else if (tag == "logo" && parseBool(p_t[2], flag)) {
    render->watermarkEnabled = flag;
  } else if ((tag == "logoS" || tag == "logoSize") && runFloat(p_t[2], value)) {
    render->watermarkSize = value;
  } else if (tag == "acmCount" && runInt(p_t[2], number) && number >= 1 && number <= 65536) {
    render->options.accumulationCount = uint32_t(number);
  } else if (tag == "rtDnM" && runInt(p_t[2], number) && number >= 0 && number <= 2) {
    render->options.denoise.mode = number;
  } else if ((tag == "imgW" || tag == "imgH") && runInt(p_t[2], number) && number >= 1 && number <= 65536) {
    (tag == "imgW" ? render->images.width : render->images.height) = uint32_t(number);
  } else {
    // Any other one-value setting of the render object's block, by its tag.
    bool set = false;
    for (const orvo::RenderSettingField& field : orvo::renderSettingFields()) {
      if (tag != field.tag || field.count != 1) continue;
      void* at = field.address(*render);
      if (field.kind == 'b' && parseBool(p_t[2], flag)) *static_cast<bool*>(at) = flag, set = true;
      else if (field.kind == 'i' && runInt(p_t[2], number)) *static_cast<int32_t*>(at) = number, set = true;
      else if (field.kind == 'u' && runInt(p_t[2], number) && number >= 0) *static_cast<uint32_t*>(at) = uint32_t(number), set = true;
      else if (field.kind == 'f' && runFloat(p_t[2], value)) *static_cast<float*>(at) = value, set = true;
      else if (field.kind == 's') *static_cast<std::string*>(at) = p_t[2], set = true;
      break;
    }
    if (!set) return "rendersetting: bad tag or value '" + tag + " " + p_t[2] + "'";
  }
  ++sceneState(r_state).scene->generation;
  return "";
}

std::string runSelect(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "select NAME,...|none";
  orvo::Scene& scene = *sceneState(r_state).scene;
  std::vector<SmartReference<orvo::SceneObject>> chosen;
  if (p_t[1] != "none") {
    size_t start = 0;
    while (start <= p_t[1].size()) {
      const size_t comma = p_t[1].find(',', start);
      const std::string name = p_t[1].substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      orvo::SceneObject* object = scene.findObjectByPath(name);
      if (!object) return "no object '" + name + "'";
      chosen.emplace_back(object);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  scene.selection = chosen;
  ++scene.generation;
  // With the editor's scene window, its tree and object panel follow, as the editor's select does.
  if (runEditorIfAny() && orvo::SceneOutline::dependantsHook) {
    orvo::SceneOutline::dependantsHook(scene, false);
    nameScenePanel(r_state);
  }
  return "";
}

std::string printSelection(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print selection";
  std::string line = "selection=[";
  bool first = true;
  for (const SmartReference<orvo::SceneObject>& object : sceneState(r_state).scene->selection) {
    if (!first) line += ", ";
    first = false;
    line += jsonText(object->name);
  }
  r_state.print(line + "]");
  return "";
}

std::string printCamera(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print camera VIEWPORT";
  ViewportScene* v = nullptr;
  std::string problem = needViewport(p_t[2], v);
  if (!problem.empty()) return problem;
  orvo::CameraSceneObject* camera = v->getCamera();
  if (!camera) return "the viewport has no camera";
  orvo::Scene& scene = *sceneState(r_state).scene;
  orvo::SceneObject* through = v->lookThroughId ? scene.findObjectById(v->lookThroughId) : nullptr;
  const orvo::matrix world = camera->getWorldTransform();
  std::string line = "camera={\"name\": " + jsonText(camera->name);
  line += ", \"temporary\": " + runBool(bool(v->viewCamera));
  line += ", \"lookThrough\": " + (through ? jsonText(through->name) : std::string("null"));
  line += ", \"world\": [";
  for (int i = 0; i < 16; ++i) line += (i ? ", " : "") + runNum(world.m[i]);
  line += "], \"fov\": " + runNum(camera->view.fieldOfView);
  line += ", \"ortho\": " + runBool(camera->view.projection == orvo::PROJECTION_ORTHOGRAPHIC);
  line += ", \"orthoSize\": " + runNum(camera->view.orthoHeight);
  line += ", \"orbit\": " + runNum(camera->getOrbitDistance());
  line += ", \"axisView\": " + runBool(v->isAxisView());
  line += ", \"locked\": " + runBool(v->isCameraLocked());
  line += ", \"focus\": " + runNum(camera->focusDistance) + "}";
  r_state.print(line);
  return "";
}

std::string printView(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print view VIEWPORT";
  ViewportScene* v = nullptr;
  std::string problem = needViewport(p_t[2], v);
  if (!problem.empty()) return problem;
  const orvo::ViewportFrameInfo& f = v->lastFrame;
  std::string line = "view={\"rect\": [" + std::to_string(f.rect[0]) + ", " + std::to_string(f.rect[1]) + ", " +
                     std::to_string(f.rect[2]) + ", " + std::to_string(f.rect[3]) + "]";
  line += ", \"render\": [" + std::to_string(f.renderWidth) + ", " + std::to_string(f.renderHeight) + "]";
  line += ", \"frameScale\": [" + runNum(f.frameScale[0]) + ", " + runNum(f.frameScale[1]) + "]";
  line += ", \"pixelScale\": " + runNum(f.pixelScale);
  line += ", \"samples\": " + std::to_string(f.samples);
  line += ", \"rayTracing\": " + runBool(f.rayTracing);
  line += ", \"renderMode\": " + std::to_string(f.renderMode);
  line += ", \"viewMode\": " + std::to_string(f.viewMode);
  line += ", \"hash\": " + hex64(f.hash);
  line += ", \"stateHash\": " + hex64(v->viewStateHash);
  line += ", \"sinceChange\": " + runNum(orvo::msSinceViewChange()) + "}";
  r_state.print(line);
  return "";
}

std::string printPasses(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print passes VIEWPORT";
  ViewportScene* v = nullptr;
  std::string problem = needViewport(p_t[2], v);
  if (!problem.empty()) return problem;
  std::string line = "passes=[";
  for (size_t i = 0; i < v->lastFrame.passes.size(); ++i) line += (i ? ", " : "") + jsonText(v->lastFrame.passes[i]);
  r_state.print(line + "]");
  return "";
}

std::string printUndo(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print undo";
  SceneState& state = sceneState(r_state);
  std::string line = "undo=[";
  for (size_t i = 0; i < state.undo.size(); ++i) line += (i ? ", " : "") + jsonText(state.undo[i]);
  state.undo.clear();
  r_state.print(line + "]");
  return "";
}

// After every pass: the step named in it is recorded, as the editor's bookkeeping does; an
// action that names the same step in consecutive passes (a held key) is one step.
void recordUndoStep(RunState& r_state) {
  if (!s_recordUndo) return;
  SceneState& state = sceneState(r_state);
  // The run's editor takes the name when "commit" pushes its step; until then it stays pending.
  const std::string name = runEditorIfAny() ? orvo::nextActionName() : orvo::takePendingActionName();
  if (!name.empty() && name != state.lastStep) state.undo.push_back(name);
  state.lastStep = name;
}

}  // namespace

orvo::Scene& runScene(RunState& r_state) { return *sceneState(r_state).scene; }

KVTOOL_GUI_RUN_COMMAND("scene", runSceneFile);
KVTOOL_GUI_RUN_COMMAND("scenecmd", runSceneCmd);
KVTOOL_GUI_RUN_COMMAND("viewports", runViewports);
KVTOOL_GUI_RUN_COMMAND("canvas", runCanvas);
KVTOOL_GUI_RUN_COMMAND("viewmode", runViewMode);
KVTOOL_GUI_RUN_COMMAND("shownmap", runShownMap);
KVTOOL_GUI_RUN_PRINT("canvas", printCanvasViewport);
KVTOOL_GUI_RUN_COMMAND("draw", runDraw);
KVTOOL_GUI_RUN_COMMAND("viewopt", runViewOpt);
KVTOOL_GUI_RUN_COMMAND("viewcamera", runCameraOp);
KVTOOL_GUI_RUN_COMMAND("lookthrough", runCameraOp);
KVTOOL_GUI_RUN_COMMAND("rendersetting", runRenderSetting);
KVTOOL_GUI_RUN_COMMAND("select", runSelect);
KVTOOL_GUI_RUN_PRINT("selection", printSelection);
KVTOOL_GUI_RUN_PRINT("camera", printCamera);
KVTOOL_GUI_RUN_PRINT("view", printView);
KVTOOL_GUI_RUN_PRINT("passes", printPasses);
KVTOOL_GUI_RUN_PRINT("undo", printUndo);
KVTOOL_GUI_RUN_PASS_HOOK(recordUndoStep);

namespace {

// A viewport's request for another in its slot (a scene viewport's "Canvas", a canvas's camera
// list) reaches the viewport containers after the pass, as the editor's event dispatch hands it
// to its windows; other events go back to the queue in their order.
void placeRequestedViewports(RunState&) {
  std::vector<SmartReference<orvo::Event>> others, requests;
  while (SmartReference<orvo::Event> event = orvo::takeEvent()) {
    if (dynamic_cast<orvo::EventViewportSet*>(event.get())) requests.push_back(event);
    else others.push_back(event);
  }
  for (SmartReference<orvo::Event>& event : others) orvo::postEvent(std::move(event));
  if (requests.empty()) return;
  std::vector<SmartReference<orvo::Window>> containers;
  for (const auto& [name, window] : orvo::WindowRegistry::windows())
    if (dynamic_cast<orvo::ViewportContainer*>(window.get())) containers.push_back(window);
  for (SmartReference<orvo::Event>& event : requests)
    for (SmartReference<orvo::Window>& container : containers) container->handleEvent(event.get());
}

}  // namespace

KVTOOL_GUI_RUN_PASS_HOOK(placeRequestedViewports);

}  // namespace kvtool
