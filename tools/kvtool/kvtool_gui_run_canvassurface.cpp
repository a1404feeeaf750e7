// kvtool gui run: the canvas surfaces.
//   add canvassurface NAME W H [texture FILE]   a CanvasInputSurface (FILE loaded as stored,
//                               not viewed as sRGB); its callbacks log down, up, drag, move,
//                               enter and leave
//   add paintersurface NAME W H  a LayerPainterSurface on the current project, hosted as the
//                               canvas view hosts it: the brush cursor pass after the surface,
//                               and a pointer move puts the layer painter's cursor at the canvas
//                               point
//   canvasop NAME zoom Z | pan X Y | zoomat U V Z | frame | channel N | texture FILE|none
//                               | overlay 0|1   (NAME may also be a texture canvas: its surface)
//   print canvassurface NAME    -> canvassurface={"zoom", "pan", "limits", "quad", "aspect",
//                                  "params", "title", "channel", "displayed", "texture", "uvDraws",
//                                  "outline", "scissor", "time"}
//   print canvasmap NAME U V    -> canvasmap=[x, y]   (canvasToControl)
//   print controlmap NAME X Y   -> controlmap=[u, v]  (controlToCanvas)
#include <cstdio>
#include <initializer_list>
#include <string>

#include "cpr/texturedesc.h"
#include "gui/guiquad.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "gui/guidraw.h"
#include "gui/windowregistry.h"
#include "layers/layerproject.h"
#include "paint/layerpainter.h"
#include "paint/layerpaintercursor.h"
#include "paint/surfacesample.h"
#include "paint/paintsurfacecontext.h"
#include "viewport/canvasinputsurface.h"
#include "viewport/layerpaintersurface.h"
#include "viewport/viewportcanvas.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "tools/painttooltarget.h"

namespace kvtool {

namespace {

using orvo::CanvasInputSurface;
using orvo::Control;
using orvo::LayerPainterSurface;
using orvo::SmartReference;
using orvo::TextureResource;

// %.9g: the conversions are checked to 1e-5 and 1e-6.
std::string canvasNum(double p_value) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

SmartReference<TextureResource> loadCanvasTexture(const std::string& p_path) {
  cpr::TextureDesc desc;
  desc.sRGB = 0;
  return orvo::getTextureResource(p_path.c_str(), desc, 0, true);
}

// A canvas surface by its name, or the surface of a texture canvas (which shares the surface's
// type code, so the classes are told apart by their type, not the code).
CanvasInputSurface* findCanvas(RunState& r_state, const std::string& p_name) {
  Control* control = r_state.findControl(p_name);
  if (!control) control = orvo::WindowRegistry::findWindow(p_name.c_str());
  if (auto* viewport = dynamic_cast<orvo::ViewportCanvas*>(control)) return &viewport->surface();
  return dynamic_cast<CanvasInputSurface*>(control);
}

LayerPainterSurface* asPainter(CanvasInputSurface* p_canvas) { return dynamic_cast<LayerPainterSurface*>(p_canvas); }

void logCanvasEvents(RunState& r_state, CanvasInputSurface& r_surface, const std::string& p_name) {
  RunState* state = &r_state;
  auto logger = [state, p_name](const char* p_event) {
    return [state, p_name, p_event]() { state->logEvent(p_name, p_event); };
  };
  r_surface.onDown = logger("down");
  r_surface.onUp = logger("up");
  r_surface.onDrag = logger("drag");
  r_surface.onMove = logger("move");
  r_surface.onHoverEnter = logger("enter");
  r_surface.onHoverLeave = logger("leave");
}

// The sub-meshes of the run's scene: the plain canvas's overlay shows them all.
std::vector<orvo::SubMeshSceneObject*> sceneSubMeshes(RunState& r_state) {
  std::vector<orvo::SubMeshSceneObject*> list;
  runScene(r_state).visitSceneObjects([&](orvo::SceneObject& r_object) {
    if (r_object.getTypeCode() == orvo::fourCC("SMHO")) list.push_back(static_cast<orvo::SubMeshSceneObject*>(&r_object));
  });
  return list;
}

std::string addCanvasSurface(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add canvassurface NAME W H [texture FILE]";
  float w = 0.0f, h = 0.0f;
  if ((p_t.size() != 5 && p_t.size() != 7) || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return usage;
  SmartReference<CanvasInputSurface> surface(new CanvasInputSurface());
  if (p_t.size() == 7) {
    if (p_t[5] != "texture") return usage;
    SmartReference<TextureResource> texture = loadCanvasTexture(p_t[6]);
    if (!texture) return "cannot load '" + p_t[6] + "'";
    surface->setTexture(texture);
  }
  surface->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  logCanvasEvents(r_state, *surface, p_t[2]);
  RunState* state = &r_state;
  surface->uvMeshProvider = [state]() { return sceneSubMeshes(*state); };
  return r_state.addToPanel(p_t[2], SmartReference<Control>(surface.get()));
}

// The painter surface as the canvas view hosts it: after the surface, the layer painter's brush
// cursor pass (drawn while the scene's tool paints on layers); a pointer move puts the painter's
// cursor at the canvas point, as the layer painter tool's hover does.
class RunPainterSurface : public LayerPainterSurface {
 public:
  void drawSelf() override {
    LayerPainterSurface::drawSelf();
    orvo::GUIDraw::end();
    drawBrushCursor();
    orvo::GUIDraw::begin(true);
  }
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const orvo::Input& p_input) override {
    LayerPainterSurface::onMouseMove(p_x, p_y, p_dx, p_dy, p_input);
    const CanvasInputParams params = getCanvasInputParams();
    orvo::PaintSample sample = orvo::initPaintSample();
    const orvo::Vector4 uv = {params.x, params.y, 0.0f, 0.0f};
    if (!orvo::sampleAtUV(uv, sample, orvo::LayerPainter::getBrushSettings())) sample = orvo::initPaintSample();
    sample.uv = uv;
    orvo::LayerPainter::setCursorSample(sample);
    orvo::LayerPainter::renderCursorFootprint();
  }
};

std::string addPainterSurface(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  if (p_t.size() != 5 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return "add paintersurface NAME W H";
  // The paint target's project becomes the project being edited, as selecting it would.
  orvo::PaintToolTarget* target = orvo::PaintToolTarget::active();
  if (target && target->project() && !orvo::currentProject()) orvo::setCurrentProject(target->project());
  SmartReference<LayerPainterSurface> surface(new RunPainterSurface());
  surface->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  // The run's paint project belongs to no scene object, so no material links it to the meshes:
  // its overlay shows the painter's meshes, as the linked ones would be.
  if (orvo::currentProject() && !orvo::currentProject()->owner) {
    // Its channel buffers made and composited, as loading a project and the program's frame
    // update do.
    orvo::currentProject()->finalizeChannelList();
    orvo::currentProject()->ensureGpuChannelBuffers();
    orvo::currentProject()->recomposite(true, false, false);
    LayerPainterSurface* painter = surface.get();
    auto projectMeshes = std::move(surface->uvMeshProvider);
    surface->uvMeshProvider = [painter, projectMeshes]() mutable {
      orvo::LayerProject* project = orvo::currentProject();
      if (project && !project->owner) return orvo::paintSurfaceContext().subMeshes;
      return projectMeshes.invokeWithSender(painter);
    };
  }
  logCanvasEvents(r_state, *surface, p_t[2]);
  return r_state.addToPanel(p_t[2], SmartReference<Control>(surface.get()));
}

std::string runCanvasOp(RunState& r_state, const Tokens& p_t) {
  const char* usage = "canvasop NAME zoom Z | pan X Y | zoomat U V Z | frame | channel N | texture FILE|none | overlay 0|1";
  if (p_t.size() < 3) return usage;
  CanvasInputSurface* canvas = findCanvas(r_state, p_t[1]);
  if (!canvas) return "no canvas surface '" + p_t[1] + "'";
  const std::string& op = p_t[2];
  float a = 0.0f, b = 0.0f, c = 0.0f;
  if (op == "zoom" && p_t.size() == 4 && runFloat(p_t[3], a)) {
    canvas->setZoom(a);
  } else if (op == "pan" && p_t.size() == 5 && runFloat(p_t[3], a) && runFloat(p_t[4], b)) {
    canvas->setPan(a, b);
  } else if (op == "zoomat" && p_t.size() == 6 && runFloat(p_t[3], a) && runFloat(p_t[4], b) && runFloat(p_t[5], c)) {
    canvas->zoomAt(a, b, c);
  } else if (op == "frame" && p_t.size() == 3) {
    canvas->frameView();
  } else if (op == "channel" && p_t.size() == 4) {
    int channel = 0;
    LayerPainterSurface* painter = asPainter(canvas);
    if (!painter) return "canvasop channel: '" + p_t[1] + "' is no painter surface";
    if (!runInt(p_t[3], channel)) return usage;
    painter->setChannel(channel);
  } else if (op == "texture" && p_t.size() == 4) {
    if (p_t[3] == "none") {
      canvas->setTexture(SmartReference<TextureResource>());
    } else {
      SmartReference<TextureResource> texture = loadCanvasTexture(p_t[3]);
      if (!texture) return "cannot load '" + p_t[3] + "'";
      canvas->setTexture(texture);
    }
  } else if (op == "overlay" && p_t.size() == 4 && (p_t[3] == "0" || p_t[3] == "1")) {
    canvas->viewState().showUVOverlay = p_t[3] == "1";
  } else {
    return usage;
  }
  return "";
}

std::string printCanvasSurface(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print canvassurface NAME";
  CanvasInputSurface* canvas = findCanvas(r_state, p_t[2]);
  if (!canvas) return "no canvas surface '" + p_t[2] + "'";
  LayerPainterSurface* painter = asPainter(canvas);
  const orvo::CanvasViewState view = canvas->getViewState();
  const CanvasInputSurface::CanvasPanLimits limits = canvas->getPanLimits();
  const orvo::GUIQuad q = canvas->getCanvasQuad();
  const CanvasInputSurface::CanvasInputParams params = canvas->getCanvasInputParams();
  SmartReference<TextureResource> texture = canvas->getCanvasTexture();
  std::string line = "canvassurface={";
  auto field = [&line](const char* p_name, const std::string& p_value) {
    if (line.back() != '{') line += ", ";
    line += '"';
    line += p_name;
    line += "\": ";
    line += p_value;
  };
  auto list = [](std::initializer_list<double> p_values) {
    std::string text = "[";
    for (double value : p_values) {
      if (text.size() > 1) text += ", ";
      text += canvasNum(value);
    }
    return text + "]";
  };
  field("zoom", canvasNum(view.zoom));
  field("pan", list({view.panX, view.panY}));
  field("limits", list({limits.minX, limits.maxX, limits.minY, limits.maxY}));
  field("quad", list({q.left(), q.bottom(), q.right(), q.top()}));
  field("aspect", canvasNum(canvas->getCanvasAspect()));
  std::string p = "{\"x\": ";
  p += canvasNum(params.x);
  p += ", \"y\": ";
  p += canvasNum(params.y);
  p += ", \"dx\": ";
  p += canvasNum(params.dx);
  p += ", \"dy\": ";
  p += canvasNum(params.dy);
  p += ", \"button\": ";
  p += std::to_string(int(params.button));
  p += ", \"modifiers\": ";
  p += std::to_string(int(params.modifiers));
  p += "}";
  field("params", p);
  field("title", guiJsonString(canvas->getCanvasTitle()));
  field("channel", painter ? std::to_string(painter->getChannel()) : std::string("null"));
  field("displayed", painter ? std::to_string(painter->displayedChannel()) : std::string("null"));
  field("texture", texture ? list({double(texture->desc().width), double(texture->desc().height)}) : std::string("null"));
  field("uvDraws", std::to_string(canvas->uvOverlayDraws()));
  field("outline", painter ? std::to_string(painter->outlineDraws()) : std::string("0"));
  if (painter && painter->lastScissorValid()) {
    const int32_t* s = painter->lastScissor();
    field("scissor", list({double(s[0]), double(s[1]), double(s[2]), double(s[3])}));
  } else {
    field("scissor", "null");
  }
  field("time", painter && painter->outlineDraws() ? canvasNum(painter->lastOutlineTime()) : std::string("null"));
  r_state.print(line + "}");
  return "";
}

std::string printCanvasMap(RunState& r_state, const Tokens& p_t) {
  float u = 0.0f, v = 0.0f;
  if (p_t.size() != 5 || !runFloat(p_t[3], u) || !runFloat(p_t[4], v)) return "print canvasmap NAME U V";
  CanvasInputSurface* canvas = findCanvas(r_state, p_t[2]);
  if (!canvas) return "no canvas surface '" + p_t[2] + "'";
  float xy[4];
  canvas->canvasToControl(u, v, xy);
  r_state.print("canvasmap=[" + canvasNum(xy[0]) + ", " + canvasNum(xy[1]) + "]");
  return "";
}

std::string printControlMap(RunState& r_state, const Tokens& p_t) {
  float x = 0.0f, y = 0.0f;
  if (p_t.size() != 5 || !runFloat(p_t[3], x) || !runFloat(p_t[4], y)) return "print controlmap NAME X Y";
  CanvasInputSurface* canvas = findCanvas(r_state, p_t[2]);
  if (!canvas) return "no canvas surface '" + p_t[2] + "'";
  float uv[4];
  canvas->controlToCanvas(x, y, uv);
  r_state.print("controlmap=[" + canvasNum(uv[0]) + ", " + canvasNum(uv[1]) + "]");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("canvassurface", addCanvasSurface);
KVTOOL_GUI_RUN_ADD("paintersurface", addPainterSurface);
KVTOOL_GUI_RUN_COMMAND("canvasop", runCanvasOp);
KVTOOL_GUI_RUN_PRINT("canvassurface", printCanvasSurface);
KVTOOL_GUI_RUN_PRINT("canvasmap", printCanvasMap);
KVTOOL_GUI_RUN_PRINT("controlmap", printControlMap);

}  // namespace kvtool
