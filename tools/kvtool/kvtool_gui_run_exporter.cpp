// kvtool gui run: the Export Settings window ("appwindow exporterwindow" makes it).
//   print exporter        exporter={"shown", "format", "path", "resources", "selectedOnly",
//                         "flags": {TAG: 0|1...}, "drawers", "checks", "cameras", "camera",
//                         "alerts": [{"severity", "text"}...], "alertText", "usd": {"refs",
//                         "textures"}, "gltf": {"quality", "metalness"}, "viewer": {KEY: V...},
//                         "logo"}   (the window's working copy)
//   print docexport FORMAT  docexport={"path", "resources", "flags": {...}}: the document's
//                         stored record of the format (its display name)
//   print httpserver      httpserver={"port"}: the port the local file server listens on, 0
//                         when it does not run (the preview starts it)
// The window's controls are named exporter.USD, exporter.Viewer, exporter.SceneBundle,
// exporter.GLTF, exporter.FBX, exporter.OBJ, exporter.Collada, exporter.path, exporter.browse,
// and on the Viewer tab the HTML size boxes exporter.htmlWidth and exporter.htmlHeight.
#include <string>

#include "app/editor.h"
#include "app/exporterwindow.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_guitarget.h"
#include "kvtool_gui_run.h"
#include "net/httpserver.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

orvo::ExporterWindow* exporter() {
  return dynamic_cast<orvo::ExporterWindow*>(orvo::WindowRegistry::findWindow("exporterwindow"));
}

std::string flagsJson(orvo::ExportTargetSettings& r_settings) {
  std::string out;
  for (uint32_t i = 0; i < orvo::ExportTargetSettings::kStoredFlagCount; ++i) {
    const char* tag = orvo::ExportTargetSettings::storedFlagTag(i);
    out += std::string(i ? ", " : "") + guiJsonString(tag) + ": " + (*r_settings.storedFlag(tag) ? "1" : "0");
  }
  return "{" + out + "}";
}

std::string stringsJson(const std::vector<std::string>& p_texts) {
  std::string out;
  for (const std::string& t : p_texts) out += std::string(out.empty() ? "" : ", ") + guiJsonString(t);
  return "[" + out + "]";
}

std::string printExporter(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print exporter";
  orvo::ExporterWindow* w = exporter();
  if (!w) return "no exporter window (appwindow exporterwindow)";
  orvo::Scene* scene = orvo::Editor::Main ? orvo::Editor::Main->getScene() : nullptr;
  std::string camera = "null";
  for (size_t i = 0; i < w->cameraIds.size() && i < w->cameraNames.size(); ++i)
    if (w->cameraIds[i] == w->exportCameraId) camera = guiJsonString(w->cameraNames[i]);
  if (camera == "null" && scene && w->exportCameraId)
    if (orvo::SceneObject* object = scene->findObjectById(w->exportCameraId)) camera = guiJsonString(object->name);
  std::string alerts;
  for (const orvo::ExportAlert& a : w->alerts)
    alerts += std::string(alerts.empty() ? "" : ", ") + "{\"severity\": " + std::to_string(a.severity) +
              ", \"text\": " + guiJsonString(a.text) + "}";
  const orvo::ViewerExportSettings& v = w->viewer;
  const std::string viewer =
      "{\"exTitle\": " + guiJsonString(v.title) + ", \"exAuthor\": " + guiJsonString(v.author) +
      ", \"exLink\": " + guiJsonString(v.link) + ", \"exTexQ\": " + std::to_string(v.textureQuality) +
      ", \"exHiNrm\": " + runBool(v.losslessNormals) + ", \"exHiThmb\": " + runBool(v.hiResThumbnail) +
      ", \"exHTML\": " + runBool(v.writeHtml) + ", \"exStart\": " + runBool(v.htmlAutoPlay) +
      ", \"exBare\": " + runBool(v.htmlFullFrame) + ", \"exPreset\": " + runBool(v.htmlUsePreset) +
      ", \"exWidth\": " + std::to_string(v.htmlWidth) + ", \"exHeight\": " + std::to_string(v.htmlHeight) +
      ", \"exAnimSh\": " + runBool(v.animationShowcase) + ", \"exPlyAnm\": " + runBool(v.autoPlayAnimations) +
      ", \"exPlyCtl\": " + runBool(v.showPlaybackControls) + "}";
  r_state.print("exporter={\"shown\": " + runBool(orvo::UIFrame::isWindowVisible("exporterwindow")) +
                ", \"format\": " + guiJsonString(orvo::exportFormatName(w->formatIndex)) +
                ", \"path\": " + guiJsonString(w->current.path) + ", \"resources\": " +
                guiJsonString(w->current.resourcePath) + ", \"selectedOnly\": " + runBool(w->current.selectedOnly) +
                ", \"flags\": " + flagsJson(w->current) + ", \"drawers\": " + stringsJson(w->drawerTitles) +
                ", \"checks\": " + stringsJson(w->checkLabels) + ", \"cameras\": " + stringsJson(w->cameraNames) +
                ", \"camera\": " + camera + ", \"alerts\": [" + alerts + "], \"alertText\": " +
                guiJsonString(w->alertText) + ", \"usd\": {\"refs\": " + std::to_string(w->usdFileReferences) +
                ", \"textures\": " + std::to_string(w->usdExistingTextures) + "}, \"gltf\": {\"quality\": " +
                std::to_string(w->gltfTextureQuality) + ", \"metalness\": " + runNum(w->gltfMetalnessThreshold) +
                "}, \"viewer\": " + viewer + ", \"logo\": " + runBool(w->logoShown) + "}");
  return "";
}

std::string printDocExport(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print docexport FORMAT";
  const int32_t format = orvo::exportFormatByName(p_t[2]);
  if (format < 0) return "no export format '" + p_t[2] + "'";
  orvo::Scene* scene = orvo::Editor::Main ? orvo::Editor::Main->getScene() : nullptr;
  if (!scene || !scene->document) return "no scene document";
  orvo::ExportTargetSettings& t = scene->document->exportTargets[format];
  r_state.print("docexport={\"path\": " + guiJsonString(t.path) + ", \"resources\": " + guiJsonString(t.resourcePath) +
                ", \"flags\": " + flagsJson(t) + "}");
  return "";
}

std::string printHttpServer(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print httpserver";
  r_state.print("httpserver={\"port\": " + std::to_string(orvo::httpServerPort()) + "}");
  return "";
}

// The window's named controls join the run's names after every pass (a rebuild makes them anew).
void nameExporterControls(RunState& r_state) {
  orvo::ExporterWindow* w = exporter();
  if (!w) return;
  for (const auto& [name, control] : w->namedControls) r_state.controls[name] = SmartReference<orvo::Control>(control);
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("exporter", printExporter);
KVTOOL_GUI_RUN_PRINT("docexport", printDocExport);
KVTOOL_GUI_RUN_PRINT("httpserver", printHttpServer);
KVTOOL_GUI_RUN_PASS_HOOK(nameExporterControls);

}  // namespace kvtool
