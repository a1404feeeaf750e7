/*
 * Turns a filled-in export request into one written file and an outcome for the user.
 * runSceneExport checks the request, picks the exporter-specific records, settles the output and
 * resources paths inside r_request.settings, then switches on the format to a small adapter or to
 * packSceneObjects. The adapters copy the request into the settings struct their exporter expects
 * and return a plain bool, which becomes the outcome code and the last alert. Order matters: the
 * adapters take the paths as already resolved and rely on the scene and document checks made at
 * the start.
 */
#include "export/sceneexportrequest.h"
#include "scene/scenepack.h"

#include <strings.h>
#include <filesystem>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "export/gltfexportsettings.h"
#include "export/modelexportoptions.h"
#include "export/modelwriter.h"
#include "export/sceneexportmap.h"
#include "export/usdexport.h"
#include "export/viewerexport.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// The error_code overload makes a path that cannot be examined count as missing instead of
// throwing out of the export.
bool pathExists(const std::string& p_path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(p_path), error);
}

// Shared by FBX, OBJ and Collada; nothing here tells the writer which one is meant apart from the
// path it is given. Needs scene.document to be set, which runSceneExport has checked.
bool runModelWriter(SceneExportRequest& r_request) {
  Scene& scene = *r_request.scene;
  const ExportTargetSettings& s = r_request.settings;
  ModelExportOptions options;
  options.scene = &scene;
  options.root = scene.root;
  options.tangentSpace = preferences().defaultTangentMethod;
  options.sceneUnit = scene.document->sceneUnits;
  options.importUnit = scene.document->importUnits;
  options.unitScale = scene.document->scale;
  options.models = s.models;
  options.lights = s.lights;
  options.cameras = s.cameras;
  options.materials = s.materials;
  options.uvs = s.uvs;
  options.triangulate = s.triangulate;
  options.subdivisions = s.subdivisions;
  options.displacement = s.displacement;
  options.weldVertices = s.weldVertices;
  options.selectedOnly = s.selectedOnly;
  options.embedAssets = s.embedAssets;
  // Textures have no switch of their own in the target settings, so they follow embedAssets.
  options.embedTextures = s.embedAssets;
  options.includeHidden = 1;
  options.progress = r_request.progress;
  options.progressContext = r_request.progressContext;
  options.cancelled = r_request.cancelled;
  return ModelWriter::writeFile(s.path, options);
}

// Progress and cancel callbacks are not handed on for USD. No USDExportResult is requested either,
// so the detail of a failure is found in the log, while the user gets the general failure alert.
bool runUsdExport(SceneExportRequest& r_request, const SceneExportRecords& p_records) {
  const ExportTargetSettings& s = r_request.settings;
  USDExportSettings settings;
  settings.outputPath = s.path;
  settings.resourcesPath = s.resourcePath;
  settings.normals = s.normals;
  settings.tangents = s.tangents;
  settings.uvs = s.uvs;
  settings.vertexColors = s.vertexColors;
  settings.animations = s.animations;
  settings.materials = s.materials;
  settings.models = s.models;
  settings.cameras = s.cameras;
  settings.lights = s.lights;
  settings.skies = s.skies;
  settings.others = s.others;
  settings.triangulate = s.triangulate;
  settings.subdivisions = s.subdivisions;
  settings.displacement = s.displacement;
  settings.selectedOnly = s.selectedOnly;
  settings.embedAssets = s.embedAssets;
  settings.weldVertices = s.weldVertices;
  settings.fileReferences = p_records.usdFileReferences ? 1 : 0;
  settings.existingTextures = p_records.usdTextureCopy;
  settings.scene = r_request.scene;
  return USDExport::write(settings);
}

bool runGLTFWriter(SceneExportRequest& r_request, const SceneExportRecords& p_records) {
  Scene& scene = *r_request.scene;
  GLTFExportSettings request;
  request.scene = &scene;
  request.metalnessThreshold = p_records.gltfMetalnessThreshold;
  request.textureQuality = p_records.gltfTextureQuality;
  // The whole settings record is copied, so the path and resources path must be final before this
  // call.
  request.format = r_request.settings;
  // Has to precede write(), and is done just for exports that ask for displacement.
  if (request.format.displacement) refreshDisplacementForExport(&scene);
  return request.write();
}

// The one adapter that fills r_notes; runSceneExport turns each note into an alert of its own
// ahead of the outcome.
bool runViewerExport(SceneExportRequest& r_request, const SceneExportRecords& p_records,
                     std::vector<std::string>& r_notes) {
  Scene& scene = *r_request.scene;
  ViewerPackageRequest request;
  request.settings = p_records.viewer;
  request.outputPath = r_request.settings.path;
  request.scene = &scene;
  request.cameraId = r_request.cameraId;
  request.exportAnimations = r_request.settings.animations;
  request.progress = r_request.progress;
  request.progressContext = r_request.progressContext;
  request.cancelled = r_request.cancelled;
  request.thumbnailFrames = r_request.thumbnailFrames;
  request.thumbnailAttempt = r_request.thumbnailAttempt;
  // A cancelled package is not written: the outcome must not say it was.
  bool complete = false;
  return writeViewerArchive(request, nullptr, &r_notes, &complete) && complete;
}

}  // namespace

std::string resolveExportPath(const ExportTargetSettings& p_settings, int32_t p_format,
                              const std::string& p_baseFolder) {
  // Works on a copy, so a caller can ask where an export would go without changing its settings;
  // runSceneExport stores the result back itself.
  ExportTargetSettings s = p_settings;
  s.normalizePath(p_format);
  std::string path = p_baseFolder.empty() ? pathMakeAbsolute(s.path.c_str())
                                          : pathMakeAbsolute(s.path.c_str(), p_baseFolder.c_str());
  // A scene never saved has no folder: a relative path starts in the default output folder, where
  // the export paths of new scenes start, not in the program's working folder (its own folder).
  const std::string& output = preferences().outputDirectory;
  // Both tests are needed: an absolute path is left alone, and a relative output folder could not
  // make the path absolute. With no base folder found and "/exports" as the output folder,
  // "out/a.obj" becomes "/exports/out/a.obj".
  if (!isAbsolutePath(path.c_str()) && isAbsolutePath(output.c_str()))
    path = pathMakeAbsolute(path.c_str(), output.c_str());
  return path;
}

SceneExportOutcome runSceneExport(SceneExportRequest& r_request, std::vector<ExportAlert>& r_alerts) {
  Scene* scene = r_request.scene;
  // The upper bound is exclusive, so EXPORT_FORMAT_COUNT itself is refused. This return appends no
  // alert, unlike the resources folder failure below, so the caller has just the code to go by.
  if (!scene || !scene->document || r_request.format < 0 || r_request.format >= EXPORT_FORMAT_COUNT)
    return SCENE_EXPORT_NOT_RUN;
  ExportTargetSettings& s = r_request.settings;
  const int32_t format = r_request.format;
  SceneExportRecords records;
  // The caller's edited records win as a whole over the document's; the two are not merged field
  // by field.
  if (r_request.records) {
    records = *r_request.records;
  } else {
    const DocumentSceneObject& d = *scene->document;
    records.viewer = d.viewerExport;
    records.gltfMetalnessThreshold = d.gltfMetalnessThreshold;
    records.gltfTextureQuality = d.gltfTextureQuality;
    records.usdFileReferences = d.usdFileReferences;
    records.usdTextureCopy = d.usdTextureCopy;
  }

  // The bundle's type is judged on the path as given: the path fix would replace a foreign
  // extension and hide the mistake.
  const std::string givenExtension = pathExtension(s.path.c_str());
  // Kept for the glTF message, because s.path is overwritten on the next line.
  const std::string givenPath = s.path;
  s.path = resolveExportPath(s, format, r_request.baseFolder);

  // Must follow the path fix, since the folder is derived from the final path: "/out/chair.obj"
  // gives "/out/Resources". USD takes this folder whatever was set; the other formats keep a given
  // folder as long as it exists.
  if (format == EXPORT_USD || s.resourcePath.empty() || !pathExists(s.resourcePath))
    s.resourcePath = pathFolder(s.path.c_str()) + "Resources";
  if ((s.embedAssets || records.usdFileReferences) && !folderExists(s.resourcePath.c_str())) {
    if (!createDirectories(s.resourcePath.c_str())) {
      static const char kNoResources[] = "Invalid file path, unable to create resources folder for assets.";
      logError("%s", kNoResources);
      // Nothing was written: the reason is the whole outcome, for the window that stays open.
      r_alerts.emplace_back();
      r_alerts.back().severity = 1;
      r_alerts.back().text = kNoResources;
      return SCENE_EXPORT_NOT_RUN;
    }
  }

  // Stays false on each branch that breaks out early, so a refused extension ends in the same
  // failure alert as an exporter that failed.
  bool ok = false;
  std::vector<std::string> notes;
  const char* name = exportFormatName(format);
  switch (format) {
    case EXPORT_FBX:
    case EXPORT_OBJ:
    case EXPORT_COLLADA:
      ok = runModelWriter(r_request);
      break;
    case EXPORT_USD:
      ok = runUsdExport(r_request, records);
      break;
    case EXPORT_GLTF:
      // Only binary glTF is written: a path naming the text form would otherwise quietly become
      // another file, x.glb for the x.gltf the user typed.
      if (strcasecmp(givenExtension.c_str(), ".gltf") == 0) {
        logError("GLTF export failed: text glTF (.gltf) is not written, only binary glTF (.glb): %s",
                 givenPath.c_str());
        break;
      }
      ok = runGLTFWriter(r_request, records);
      break;
    case EXPORT_VIEWER:
      ok = runViewerExport(r_request, records, notes);
      break;
    case EXPORT_SCENE_BUNDLE:
      // pathHasFileType takes a path, so the bare extension gets a one-letter stem: ".abc" is
      // tested as "x.abc". A path typed without an extension skips the test.
      if (!givenExtension.empty() && !pathHasFileType(("x" + givenExtension).c_str(), FileTypeSet(uint8_t(FILE_TYPE_QXSCENE)))) {
        logError("Export Scene Bundle failed, cannot determine filetype of extension: %s", givenExtension.c_str());
        break;
      }
      ok = packSceneObjects(*scene, s.path);
      break;
    default:
      logError("%s export is not built yet", name);
      break;
  }

  // Notes are appended first so that the outcome is the last alert. Alerts already in the list are
  // kept.
  for (const std::string& note : notes) {
    r_alerts.emplace_back();
    r_alerts.back().text = note;
  }
  ExportAlert alert;
  // Severity 0 goes with success and 1 with failure. The success text shows the resolved path,
  // which can differ from what the user typed.
  alert.severity = ok ? 0 : 1;
  alert.text = ok ? std::string(name) + " export succeeded to:\n" + s.path
                  : std::string(name) + " export failed to complete successfully. Results may be incomplete.";
  r_alerts.push_back(alert);
  return ok ? SCENE_EXPORT_SUCCEEDED : SCENE_EXPORT_FAILED;
}

}  // namespace orvo
