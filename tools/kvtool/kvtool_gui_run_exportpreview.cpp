// kvtool gui run: the texture export preview of an output map.
//   add exportpreview NAME PROJECT TYPE S0,S1,S2,S3 [W H]
//       a PainterExportPreview (default 80 x 80) in the current panel over the texture project
//       of object PROJECT (made the current project), its output map of packing TYPE with the
//       channel sources S0-S3 (-1 for none)
//   exportpreviewset NAME TYPE S0,S1,S2,S3   rewrites the preview's map
//   print exportpreview NAME
//       exportpreview={"slots": [channel id or "white" x4], "rgba", "rgb", "alpha",
//       "viewport": [x, y, w, h] (pixels of the last draw, from the top left) or null}
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scenepanel/painterexportpreview.h"

namespace kvtool {

namespace {

bool parsePreviewInt(const std::string& p_text, long p_low, long p_high, int32_t& r_value) {
  char* end = nullptr;
  const long value = std::strtol(p_text.c_str(), &end, 10);
  if (p_text.empty() || !end || *end || value < p_low || value > p_high) return false;
  r_value = int32_t(value);
  return true;
}

// TYPE and S0,S1,S2,S3 into the map; an error message, empty when both parse.
std::string parsePreviewMap(const std::string& p_type, const std::string& p_sources, orvo::OutputMapDef& r_map) {
  int32_t type = 0;
  if (!parsePreviewInt(p_type, -1000, 1000, type)) return "exportpreview: TYPE is a number";
  int32_t sources[4];
  const char* at = p_sources.c_str();
  for (int k = 0; k < 4; ++k) {
    char* end = nullptr;
    const long value = std::strtol(at, &end, 10);
    const char want = k < 3 ? ',' : '\0';
    if (end == at || *end != want || value < -1000 || value > 1000) return "exportpreview: sources are four numbers S0,S1,S2,S3";
    sources[k] = int32_t(value);
    at = end + 1;
  }
  r_map.type = type;
  for (int k = 0; k < 4; ++k) r_map.channels[k] = sources[k];
  return "";
}

orvo::PainterExportPreview* previewNamed(RunState& r_state, const std::string& p_name) {
  orvo::Control* control = r_state.findControl(p_name);
  return control && dynamic_cast<orvo::PainterExportPreview*>(control) ? static_cast<orvo::PainterExportPreview*>(control)
                                                                         : nullptr;
}

std::string addExportPreview(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add exportpreview NAME PROJECT TYPE S0,S1,S2,S3 [W H]";
  if (p_t.size() != 6 && p_t.size() != 8) return usage;
  orvo::Scene& scene = runScene(r_state);
  orvo::SceneObject* object = scene.findObjectByPath(p_t[3]);
  if (!object) object = scene.findObjectByName(p_t[3]);
  if (!object || object->getTypeCode() != orvo::fourCC("PNTO"))
    return "add exportpreview: no texture-project object " + p_t[3];
  orvo::LayerProject* project = static_cast<orvo::PainterSceneObject*>(object)->project();
  if (!project) return "add exportpreview: " + p_t[3] + " has no texture project";
  orvo::SmartReference<orvo::PainterExportPreview> preview(new orvo::PainterExportPreview());
  const std::string problem = parsePreviewMap(p_t[4], p_t[5], preview->outputMap);
  if (!problem.empty()) return problem;
  int32_t width = 80, height = 80;
  if (p_t.size() == 8 && (!parsePreviewInt(p_t[6], 1, 4096, width) || !parsePreviewInt(p_t[7], 1, 4096, height)))
    return "add exportpreview: W and H are 1 to 4096";
  orvo::setCurrentProject(project);
  preview->setQuad(orvo::GUIQuad::rect(0, 0, float(width), float(height)));
  return r_state.addToPanel(p_t[2], orvo::SmartReference<orvo::Control>(preview.get()));
}

std::string setExportPreview(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "exportpreviewset NAME TYPE S0,S1,S2,S3";
  orvo::PainterExportPreview* preview = previewNamed(r_state, p_t[1]);
  if (!preview) return "exportpreviewset: no export preview " + p_t[1];
  orvo::OutputMapDef map = preview->outputMap;
  const std::string problem = parsePreviewMap(p_t[2], p_t[3], map);
  if (!problem.empty()) return problem;
  preview->outputMap = map;
  return "";
}

std::string printExportPreview(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print exportpreview NAME";
  orvo::PainterExportPreview* preview = previewNamed(r_state, p_t[2]);
  if (!preview) return "print exportpreview: no export preview " + p_t[2];
  // Before the first draw the slots are what a draw would bind now.
  const orvo::PainterExportPreview::Binding b =
      preview->lastBinding.drawn ? preview->lastBinding
                                 : orvo::PainterExportPreview::bindingFor(preview->outputMap, orvo::currentProject());
  char slots[4][16];
  for (int k = 0; k < 4; ++k) {
    if (b.slots[k] >= 0) std::snprintf(slots[k], sizeof(slots[k]), "%d", int(b.slots[k]));
    else std::snprintf(slots[k], sizeof(slots[k]), "\"white\"");
  }
  char viewport[96] = "null";
  if (preview->lastBinding.drawn) {
    const int32_t* v = preview->lastBinding.viewport;
    std::snprintf(viewport, sizeof(viewport), "[%d, %d, %d, %d]", int(v[0]), int(v[1]), int(v[2]), int(v[3]));
  }
  std::printf("exportpreview={\"slots\": [%s, %s, %s, %s], \"rgba\": %d, \"rgb\": %d, \"alpha\": %d, \"viewport\": %s}\n",
              slots[0], slots[1], slots[2], slots[3], int(b.swizzleRGBA), int(b.swizzleRGB), int(b.swizzleAlpha), viewport);
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("exportpreview", addExportPreview);
KVTOOL_GUI_RUN_COMMAND("exportpreviewset", setExportPreview);
KVTOOL_GUI_RUN_PRINT("exportpreview", printExportPreview);

}  // namespace kvtool
