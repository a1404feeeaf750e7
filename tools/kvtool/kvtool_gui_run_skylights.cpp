// kvtool gui run: the sky-light editor on a sky object of the run's scene.
//   add skylights NAME SKYPATH [W]   a SkyBoxLightEditor on the sky object at SKYPATH, W wide
//                                    (default 300), in the current panel
//   print skylights NAME             skylights=[{"name", "u", "v", "color": [r, g, b],
//                                    "brightness"}...], the sky's lights in child order
#include <string>

#include "editor/skyboxlighteditor.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "render/light.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

std::string addSkyLights(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4 && p_t.size() != 5) return "add skylights NAME SKYPATH [W]";
  float width = 300.0f;
  if (p_t.size() == 5 && !runFloat(p_t[4], width)) return "add skylights: W must be a number";
  orvo::Scene& scene = runScene(r_state);
  orvo::SceneObject* object = scene.findObjectByPath(p_t[3]);
  if (!object) object = scene.findObjectByName(p_t[3]);
  if (!object || object->getTypeCode() != orvo::fourCC("SKYO")) return "no sky object '" + p_t[3] + "'";
  SmartReference<orvo::SkyBoxLightEditor> editor(new orvo::SkyBoxLightEditor());
  editor->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, width, 1.0f));
  editor->setSkyObject(static_cast<orvo::SkyBoxSceneObject*>(object));
  return r_state.addToPanel(p_t[2], SmartReference<orvo::Control>(editor.get()));
}

std::string printSkyLights(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print skylights NAME";
  auto* editor = dynamic_cast<orvo::SkyBoxLightEditor*>(r_state.findControl(p_t[2]));
  if (!editor) return "no sky-light editor '" + p_t[2] + "'";
  std::string out;
  orvo::SkyBoxSceneObject* sky = editor->getSkyObject();
  for (orvo::LightSceneObject* light = sky ? sky->nextSkyLight(nullptr) : nullptr; light;
       light = sky->nextSkyLight(light)) {
    float u = 0.0f, v = 0.0f;
    orvo::SkyBoxLightEditor::directionToUV(light->getLocalTransform(), u, v);
    const orvo::Light& l = *light->getLight();
    if (!out.empty()) out += ", ";
    out += "{\"name\": " + guiJsonString(light->name) + ", \"u\": " + runNum(u) + ", \"v\": " + runNum(v) +
           ", \"color\": [" + runNum(l.color[0]) + ", " + runNum(l.color[1]) + ", " + runNum(l.color[2]) +
           "], \"brightness\": " + runNum(l.brightness) + "}";
  }
  r_state.print("skylights=[" + out + "]");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("skylights", addSkyLights);
KVTOOL_GUI_RUN_PRINT("skylights", printSkyLights);

}  // namespace kvtool
