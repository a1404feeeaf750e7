// kvtool gui run: picking, view rays and drops of the scene viewports.
//   print pick VIEWPORT X Y     pick={"object" (the hit sub-mesh's path below the root, "MESH/SUB",
//                               or null), "triangle", "subTriangle", "barycentric": [3],
//                               "uv": [2], "position": [3]}
//   print idrenders VIEWPORT    idrenders=N: object-ID renders since the last print (a canvas too)
//   print overlayviewport CANVAS overlayviewport=[x, y, w, h]: the cpr viewport the canvas's tool
//                               overlay set last frame
//   print canvaspick CANVAS X Y canvaspick={"object", "triangle", "barycentric": [3], "uv": [4],
//                               "textureUV": [2], "position": [4]} at a canvas-local point
//   print ray VIEWPORT X Y      ray={"origin": [3], "direction": [3], "lens": [3]}
//   axisview VIEWPORT Top|Front|Right   the viewport looks through a temporary orthographic
//                               camera of that name along -Y, -Z or -X (STAND-IN for the standard
//                               views of the camera list until they exist)
//   dropon VIEWPORT X Y material NAME|model PATH|library:K PATH|layers [NAMES]
//                               a payload of that kind dropped there (a swatch of the cached
//                               material NAME, else of the scene's, else of a new unnamed one; a
//                               library model asset; a library asset of kind K; an empty layer
//                               list, or the named layers of the Layers window's project, comma-
//                               joined, selected and dragged as from their rows); prints
//                               drop=true|false; with onto OBJECT (a path below the root) the
//                               drop lands on that object as if the pick had found it there
//   dragover VIEWPORT X Y KIND ARG | dragover none
//                               a drag of such a payload held over that point (the viewport the
//                               pointer's, the drop target when it takes the payload); later
//                               passes run the viewport's drag handling; none ends the drag
//   print dragguide             dragguide={"texture": NAME|null, "objects": [paths shown on]}
//   print assign                assign=[...]: the material-assignment calls since the last print
// A run without an editor provides the editor's side of drops itself (the Editor installs its
// own): it tells material swatches apart and imports a dropped model into a new group under the
// scene root.
//   frame VIEWPORT selection|all   the viewport's frameSelection or frameAll (the editor's frame
//                               commands)
// X, Y are viewport-local GUI units (origin at the viewport's bottom-left corner, y up).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "editor/dragpayloadmaterial.h"
#include "gui/dragpayloadlayers.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/dragstate.h"
#include "gui/windowregistry.h"
#include "import/modelimporter.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/materialassignment.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/canvastooloverlaydrawer.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportscene.h"
#include "viewport/vpguidedragmaterial.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace kvtool {

// kvtool_gui_run_layers.cpp: the named layers of the Layers window as a drag payload.
std::string layersDragPayload(RunState& r_state, const std::string& p_names, orvo::SmartReference<orvo::DragPayload>& r_payload);

namespace {

using orvo::ViewportScene;

struct PickState {
  std::map<const orvo::Viewport*, uint32_t> printedRenders;
};

std::string viewportPoint(RunState& r_state, const Tokens& p_t, const char* p_usage, ViewportScene*& r_viewport,
                          float& r_x, float& r_y) {
  (void)r_state;
  if (p_t.size() != 5) return p_usage;
  r_viewport = dynamic_cast<ViewportScene*>(orvo::WindowRegistry::findWindow(p_t[2].c_str()));
  if (!r_viewport) return "no scene viewport '" + p_t[2] + "'";
  if (!runFloat(p_t[3], r_x) || !runFloat(p_t[4], r_y)) return std::string(p_usage) + ": X and Y are numbers";
  orvo::Control::toRoot(r_viewport, r_x, r_y);
  return "";
}

std::string numbers(const float* p_values, int p_count) {
  std::string text = "[";
  for (int i = 0; i < p_count; ++i) text += (i ? ", " : "") + runNum(p_values[i]);
  return text + "]";
}

std::string jsonName(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string pathBelowRoot(orvo::Scene& r_scene, orvo::SceneObject* p_object) {
  std::string path;
  for (orvo::SceneObject* o = p_object; o && o != r_scene.getRoot(); o = o->getParent())
    path = path.empty() ? o->name : o->name + "/" + path;
  return path;
}

std::string printPick(RunState& r_state, const Tokens& p_t) {
  ViewportScene* v = nullptr;
  float x = 0.0f, y = 0.0f;
  std::string problem = viewportPoint(r_state, p_t, "print pick VIEWPORT X Y", v, x, y);
  if (!problem.empty()) return problem;
  orvo::ViewportPickHit hit;
  v->pick(hit, x, y, 0);
  std::string line = "pick={\"object\": ";
  line += hit.object ? jsonName(pathBelowRoot(runScene(r_state), hit.object.get())) : std::string("null");
  line += ", \"triangle\": " + std::to_string(hit.object ? hit.triangle : 0);
  line += ", \"subTriangle\": " + std::to_string(hit.object ? hit.subMeshTriangle : 0);
  const float none[3] = {0, 0, 0};
  line += ", \"barycentric\": " + numbers(hit.object ? hit.barycentric : none, 3);
  line += ", \"uv\": " + numbers(hit.uv, 2);
  line += ", \"position\": " + numbers(hit.position, 3) + "}";
  r_state.print(line);
  return "";
}

std::string printIdRenders(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print idrenders VIEWPORT";
  orvo::Window* window = orvo::WindowRegistry::findWindow(p_t[2].c_str());
  auto* v = dynamic_cast<ViewportScene*>(window);
  auto* canvas = dynamic_cast<orvo::ViewportCanvas*>(window);
  if (!v && !canvas) return "no scene viewport or canvas '" + p_t[2] + "'";
  orvo::Viewport* key = v ? static_cast<orvo::Viewport*>(v) : canvas;
  const uint32_t count = v ? v->pickRenderCount : canvas->pickRenderCount;
  uint32_t& printed = r_state.ext<PickState>().printedRenders[key];
  r_state.print("idrenders=" + std::to_string(count - printed));
  printed = count;
  return "";
}

// 7.8: the cpr viewport the canvas's tool overlay set last frame.
std::string printOverlayViewport(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print overlayviewport CANVAS";
  auto* canvas = dynamic_cast<orvo::ViewportCanvas*>(orvo::WindowRegistry::findWindow(p_t[2].c_str()));
  if (!canvas || !canvas->overlay()) return "no canvas '" + p_t[2] + "'";
  const cpr::Rect& r = canvas->overlay()->lastViewport();
  r_state.print("overlayviewport=[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
                ", " + std::to_string(r.height) + "]");
  return "";
}

// 7.8: the canvas's pick at a canvas-local point.
std::string printCanvasPick(RunState& r_state, const Tokens& p_t) {
  float x = 0.0f, y = 0.0f;
  if (p_t.size() != 5 || !runFloat(p_t[3], x) || !runFloat(p_t[4], y)) return "print canvaspick CANVAS X Y";
  auto* canvas = dynamic_cast<orvo::ViewportCanvas*>(orvo::WindowRegistry::findWindow(p_t[2].c_str()));
  if (!canvas) return "no canvas '" + p_t[2] + "'";
  orvo::Control::toRoot(canvas, x, y);
  orvo::ViewportPickHit hit;
  canvas->pick(hit, x, y, 0);
  std::string line = "canvaspick={\"object\": ";
  line += hit.object ? jsonName(pathBelowRoot(runScene(r_state), hit.object.get())) : std::string("null");
  line += ", \"triangle\": " + std::to_string(hit.object ? hit.triangle : 0);
  line += ", \"barycentric\": " + numbers(hit.barycentric, 3);
  const float uv[4] = {hit.uv[0], hit.uv[1], hit.reserved0[0], hit.reserved0[1]};
  line += ", \"uv\": " + numbers(uv, 4);
  line += ", \"textureUV\": " + numbers(hit.textureUV, 2);
  line += ", \"position\": " + numbers(hit.position, 4) + "}";
  r_state.print(line);
  return "";
}

std::string printRay(RunState& r_state, const Tokens& p_t) {
  ViewportScene* v = nullptr;
  float x = 0.0f, y = 0.0f;
  std::string problem = viewportPoint(r_state, p_t, "print ray VIEWPORT X Y", v, x, y);
  if (!problem.empty()) return problem;
  const orvo::Vector4 origin = v->getViewRayOrigin(x, y);
  const orvo::Vector4 direction = v->getViewRayDirection(x, y, false);
  const orvo::Vector4 lens = v->getViewRayDirection(x, y, true);
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z},
              l[3] = {lens.x, lens.y, lens.z};
  r_state.print("ray={\"origin\": " + numbers(o, 3) + ", \"direction\": " + numbers(d, 3) + ", \"lens\": " +
                numbers(l, 3) + "}");
  return "";
}

std::string runAxisView(RunState& r_state, const Tokens& p_t) {
  (void)r_state;
  if (p_t.size() != 3) return "axisview VIEWPORT Top|Front|Right";
  auto* v = dynamic_cast<ViewportScene*>(orvo::WindowRegistry::findWindow(p_t[1].c_str()));
  if (!v) return "no scene viewport '" + p_t[1] + "'";
  // Rows: the camera's X, Y and Z axes (it looks along -Z), then its position.
  orvo::matrix world = orvo::matrix::identity();
  const float top[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 20, 0, 1};
  const float front[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 20, 1};
  const float right[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 20, 0, 0, 1};
  const float* chosen = p_t[2] == "Top" ? top : p_t[2] == "Front" ? front : p_t[2] == "Right" ? right : nullptr;
  if (!chosen) return "axisview: Top, Front or Right";
  std::copy(chosen, chosen + 16, world.m);
  orvo::Scene* cameras = ViewportScene::cameraScene();
  orvo::SmartReference<orvo::CameraSceneObject> camera(new orvo::CameraSceneObject(cameras));
  cameras->addObject(orvo::SmartReference<orvo::SceneObject>(camera.get()));
  camera->name = p_t[2];
  camera->view.projection = orvo::PROJECTION_ORTHOGRAPHIC;
  camera->view.orthoHeight = 8.0f;
  camera->setWorldTransform(world);
  camera->propagateTransformChanged();
  v->setViewCamera(camera.get(), true, nullptr);
  return "";
}

std::string runFrame(RunState& r_state, const Tokens& p_t) {
  (void)r_state;
  if (p_t.size() != 3 || (p_t[2] != "selection" && p_t[2] != "all")) return "frame VIEWPORT selection|all";
  auto* v = dynamic_cast<ViewportScene*>(orvo::WindowRegistry::findWindow(p_t[1].c_str()));
  if (!v) return "no scene viewport '" + p_t[1] + "'";
  if (p_t[2] == "selection")
    v->frameSelection();
  else
    v->frameAll();
  return "";
}

// The editor's side of a drop, as a run without an editor provides it.
void installDropServices(RunState& r_state) {
  orvo::ViewportLink& link = orvo::viewportLink();
  if (!link.materialPayload)
    link.materialPayload = [](const orvo::DragPayload& p_payload, orvo::SmartReference<orvo::MaterialResource>& r_material) {
      const auto* swatch = dynamic_cast<const orvo::DragPayloadMaterial*>(&p_payload);
      if (swatch) r_material = swatch->material;
      return swatch != nullptr;
    };
  if (!link.importModel)
    link.importModel = [&r_state](const std::string& p_path) {
      orvo::Scene& scene = runScene(r_state);
      orvo::ModelLoadOptions options;
      options.scene = &scene;
      options.importMaterials = orvo::ModelImporter::importWithMaterials(p_path.c_str());
      orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(p_path.c_str(), options);
      if (!group || !scene.getRoot()) return false;
      scene.getRoot()->addChild(group, false);
      ++scene.generation;
      return true;
    };
}

// The payload of a dropon or dragover line (its tokens from KIND on); an error text or "".
std::string dropPayload(RunState& r_state, const Tokens& p_t, size_t p_at, const char* p_usage,
                        orvo::SmartReference<orvo::DragPayload>& r_payload) {
  const size_t n = p_t.size() - p_at;
  const std::string& kind = p_t[p_at];
  if (kind == "material" && n == 2) {
    const std::string& name = p_t[p_at + 1];
    orvo::SmartReference<orvo::DragPayloadMaterial> swatch(new orvo::DragPayloadMaterial());
    swatch->name = name;
    // The palette lists the cached materials; a scene's own material is found through its objects.
    orvo::Resource* cached = orvo::findResource(name.c_str());
    if (cached && cached->typeCode() == orvo::RESOURCE_MATERIAL)
      swatch->material = orvo::SmartReference<orvo::MaterialResource>(static_cast<orvo::MaterialResource*>(cached));
    std::vector<orvo::SmartReference<orvo::MaterialResource>> materials;
    if (!swatch->material)
      if (orvo::SceneObject* root = runScene(r_state).getRoot()) root->collectMaterials(materials);
    for (const auto& material : materials)
      if (material && material->name() && std::string(material->name()) == name) swatch->material = material;
    // A name the scene has no material of: an unnamed material of its own.
    if (!swatch->material) swatch->material = new orvo::MaterialResource();
    r_payload = orvo::SmartReference<orvo::DragPayload>(swatch.get());
  } else if ((kind == "model" || kind.rfind("library:", 0) == 0) && n == 2) {
    orvo::SmartReference<orvo::DragPayloadLibrary> asset(new orvo::DragPayloadLibrary());
    asset->assetKind = 8;
    if (kind != "model") {
      float value = 0.0f;
      if (!runFloat(kind.substr(8), value) || value != float(int(value))) return std::string(p_usage) + ": K is a whole number";
      asset->assetKind = int32_t(value);
    }
    asset->path = p_t[p_at + 1];
    asset->name = p_t[p_at + 1];
    r_payload = orvo::SmartReference<orvo::DragPayload>(asset.get());
  } else if (kind == "layers" && n == 1) {
    r_payload = orvo::SmartReference<orvo::DragPayload>(new orvo::DragPayloadLayers());
  } else if (kind == "layers" && n == 2) {
    return layersDragPayload(r_state, p_t[p_at + 1], r_payload);
  } else {
    return p_usage;
  }
  return "";
}

// The drop of the viewport's pick step on with OBJECT as the object it found: the assignment
// entry point of the payload's kind with the viewport's pick context at the point.
bool dropOnto(ViewportScene& r_view, float p_x, float p_y, const orvo::SmartReference<orvo::DragPayload>& p_payload,
              orvo::SceneObject* p_object) {
  orvo::ToolInput input;
  r_view.makeToolInputAt(input, p_x, p_y);
  orvo::SmartReference<orvo::MaterialResource> material;
  const orvo::ViewportLink& link = orvo::viewportLink();
  if (link.materialPayload && link.materialPayload(*p_payload, material))
    return orvo::MaterialAssignment::dropMaterial(input, material.get(), p_object);
  if (dynamic_cast<orvo::DragPayloadLibrary*>(p_payload.get()))
    return orvo::MaterialAssignment::dropLibraryAsset(input, p_payload, p_object);
  if (dynamic_cast<orvo::DragPayloadLayers*>(p_payload.get()))
    return orvo::MaterialAssignment::dropLayers(input, p_payload, p_object);
  return false;
}

std::string runDropOn(RunState& r_state, const Tokens& p_t) {
  const char* usage = "dropon VIEWPORT X Y material NAME|model PATH|library:K PATH|layers [NAMES] [onto OBJECT]";
  Tokens t = p_t;
  std::string onto;
  if (t.size() >= 7 && t[t.size() - 2] == "onto") {
    onto = t.back();
    t.resize(t.size() - 2);
  }
  if (t.size() < 5) return usage;
  orvo::Window* window = orvo::WindowRegistry::findWindow(t[1].c_str());
  auto* v = dynamic_cast<ViewportScene*>(window);
  auto* canvas = dynamic_cast<orvo::ViewportCanvas*>(window);
  if (!v && !canvas) return "no scene viewport or canvas '" + t[1] + "'";
  float x = 0.0f, y = 0.0f;
  if (!runFloat(t[2], x) || !runFloat(t[3], y)) return std::string(usage) + ": X and Y are numbers";
  orvo::Control::toRoot(window, x, y);
  orvo::SmartReference<orvo::DragPayload> payload;
  const std::string problem = dropPayload(r_state, t, 4, usage, payload);
  if (!problem.empty()) return problem;
  installDropServices(r_state);
  if (!onto.empty()) {
    if (!v) return "dropon: onto OBJECT needs a scene viewport";
    orvo::SmartReference<orvo::SceneObject> object(runScene(r_state).findObjectByPath(onto));
    if (!object) return "dropon: no object '" + onto + "'";
    r_state.print("drop=" + runBool(dropOnto(*v, x, y, payload, object.get())));
    return "";
  }
  const bool dropped = v ? v->dragDrop(x, y, std::move(payload)) : canvas->dragDrop(x, y, std::move(payload));
  r_state.print("drop=" + runBool(dropped));
  return "";
}

// A drag of that payload held over the viewport point: the payload is the drag's, the viewport
// the pointer's and, when it takes the payload there, the drop target. "dragover none" ends the
// drag. Later passes run the viewport's per-frame drag handling.
std::string runDragOver(RunState& r_state, const Tokens& p_t) {
  const char* usage = "dragover VIEWPORT X Y material NAME|library:K PATH|layers [NAMES] | dragover none";
  if (p_t.size() == 2 && p_t[1] == "none") {
    orvo::clearDragPayload();
    orvo::setDropTarget(nullptr);
    return "";
  }
  if (p_t.size() < 5) return usage;
  orvo::Window* window = orvo::WindowRegistry::findWindow(p_t[1].c_str());
  auto* v = dynamic_cast<orvo::Viewport*>(window);
  if (!dynamic_cast<ViewportScene*>(window) && !dynamic_cast<orvo::ViewportCanvas*>(window))
    return "no scene viewport or canvas '" + p_t[1] + "'";
  float x = 0.0f, y = 0.0f;
  if (!runFloat(p_t[2], x) || !runFloat(p_t[3], y)) return std::string(usage) + ": X and Y are numbers";
  orvo::Control::toRoot(v, x, y);
  orvo::SmartReference<orvo::DragPayload> payload;
  const std::string problem = dropPayload(r_state, p_t, 4, usage, payload);
  if (!problem.empty()) return problem;
  installDropServices(r_state);
  orvo::setDragPayload(payload);
  // As the frame records it: its units from the top-left corner.
  const orvo::Control* top = v;
  while (const orvo::Control* up = top->parentControl()) top = up;
  orvo::setLastDragPoint(x, top->getQuad().height() - y);
  orvo::viewportLink().hoveredViewport = v;
  orvo::setDropTarget(v->acceptsDrop(x, y, payload) ? orvo::SmartReference<orvo::Control>(v) : nullptr);
  return "";
}

// dragguide={"texture": NAME|null, "objects": [paths]}: the drag guide's texture and the objects
// it shows it on now.
std::string printDragGuide(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print dragguide";
  orvo::Scene& scene = runScene(r_state);
  orvo::VPGuideDragMaterial* guide = nullptr;
  for (const orvo::SmartReference<orvo::VPGuide>& g : scene.viewportGuides)
    if (g && g->getTypeCode() == orvo::fourCC("DGMT") && !guide) guide = static_cast<orvo::VPGuideDragMaterial*>(g.get());
  if (!guide) return "the scene has no drag-material guide";
  std::string line = "dragguide={\"texture\": ";
  if (guide->dragTexture) {
    const char* name = guide->dragTexture->name();
    line += jsonName(name ? name : "");
  } else {
    line += "null";
  }
  line += ", \"objects\": [";
  bool first = true;
  for (uint64_t uid : guide->shownObjects()) {
    orvo::SceneObject* object = scene.findObjectById(uid);
    line += (first ? "" : ", ") + jsonName(object ? pathBelowRoot(scene, object) : std::string());
    first = false;
  }
  r_state.print(line + "]}");
  return "";
}

std::string printAssign(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print assign";
  std::string line = "assign=[";
  bool first = true;
  for (const std::string& call : orvo::MaterialAssignment::takeCalls()) {
    line += (first ? "" : ", ") + jsonName(call);
    first = false;
  }
  r_state.print(line + "]");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("dropon", runDropOn);
KVTOOL_GUI_RUN_COMMAND("dragover", runDragOver);
KVTOOL_GUI_RUN_PRINT("dragguide", printDragGuide);
KVTOOL_GUI_RUN_PRINT("assign", printAssign);
KVTOOL_GUI_RUN_COMMAND("frame", runFrame);
KVTOOL_GUI_RUN_COMMAND("axisview", runAxisView);
KVTOOL_GUI_RUN_PRINT("pick", printPick);
KVTOOL_GUI_RUN_PRINT("idrenders", printIdRenders);
KVTOOL_GUI_RUN_PRINT("canvaspick", printCanvasPick);
KVTOOL_GUI_RUN_PRINT("overlayviewport", printOverlayViewport);
KVTOOL_GUI_RUN_PRINT("ray", printRay);

}  // namespace kvtool
