// runSceneExport: one export of the open scene in one of the seven formats, as the exporter
// window's "Export" button and kvtool start it. Completes the output path for the format,
// prepares the resources folder, hands the format's settings to its exporter and appends the
// outcome to the alert list ("OBJ export succeeded to:\nPATH" or the failure line).
//
// Every format has its writer.
//
// Main thread only (the exporters read the scene and may read GPU buffers back).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/exportalert.h"
#include "scene/documentsceneobject.h"

namespace orvo {

class Scene;

// The exporters' own settings beside the format's record, as the document stores them.
struct SceneExportRecords {
  ViewerExportSettings viewer;
  float gltfMetalnessThreshold = 0.8f;
  int32_t gltfTextureQuality = 2;
  bool usdFileReferences = false;
  uint8_t usdTextureCopy = 0;
};

struct SceneExportRequest {
  Scene* scene = nullptr;
  int32_t format = EXPORT_OBJ;
  // The current format's settings: the path is completed and the resources path decided in place.
  ExportTargetSettings settings;
  uint64_t cameraId = 0;  // the viewer export's camera (0: the active or main camera)
  // Progress display of the model writers, may be null.
  void (*progress)(void* p_context, float p_fraction) = nullptr;
  void* progressContext = nullptr;
  // Polled by the viewer package and OBJ writers between their steps; true stops them without
  // a file.
  bool (*cancelled)(void* p_context) = nullptr;
  // Folder a relative output path is taken from; empty: the resource folder.
  std::string baseFolder;
  // The viewer package's thumbnail: frames accumulated, and a hook told each encoding.
  uint32_t thumbnailFrames = 128;
  void (*thumbnailAttempt)(void* p_context, float p_quality, size_t p_bytes) = nullptr;
  // The settings being edited (the exporter window's copy, stored after the export); null: the
  // document's.
  const SceneExportRecords* records = nullptr;
};

enum SceneExportOutcome : int32_t {
  SCENE_EXPORT_SUCCEEDED = 0,
  SCENE_EXPORT_FAILED = 1,     // the exporter ran and failed (failure alert appended)
  SCENE_EXPORT_NOT_RUN = 2,    // no document, or the resources folder could not be made (its alert)
};

SceneExportOutcome runSceneExport(SceneExportRequest& r_request, std::vector<ExportAlert>& r_alerts);

// The file an export of these settings writes: the path completed for the format and made
// absolute against p_baseFolder (empty: the resource folder), a path that stays relative (a
// scene never saved) against the default output folder. The browse dialog opens on it.
std::string resolveExportPath(const ExportTargetSettings& p_settings, int32_t p_format,
                              const std::string& p_baseFolder);

}  // namespace orvo
