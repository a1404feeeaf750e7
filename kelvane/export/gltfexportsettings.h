// GLTFExportSettings: one binary glTF 2.0 export request and its entry, write(). The exporter
// window's dispatch and the script bindings fill one and call write(), which converts the scene
// into a GLTFScene (gltfscene.h) and writes the ".glb" file.
//
// The file is assembled in memory and reaches the disk through a temporary file beside the
// target that replaces it only when every byte arrived: a failed export leaves no partial
// file, and an older file keeps its bytes.
//
// Main thread only (the conversion reads the scene and GPU-side vertex data).
#pragma once

#include <cstdint>
#include <string>

#include "scene/documentsceneobject.h"

namespace orvo {

class Scene;

// What one export wrote: table sizes and the file's length.
struct GLTFExportSummary {
  uint32_t nodes = 0;
  uint32_t meshes = 0;
  uint32_t materials = 0;
  uint32_t images = 0;
  uint32_t cameras = 0;
  uint32_t lights = 0;
  uint64_t bytes = 0;
};

struct GLTFExportSettings {
  Scene* scene = nullptr;
  // The fraction of full intensity at or above which a specular-map texel counts as metal.
  float metalnessThreshold = 0.8f;
  // 0 "Low" (512, JPEG 70) to 3 "Full" (16384, JPEG 100); other values are clamped.
  int32_t textureQuality = 2;
  // The glTF format's settings: the output path and the flags (models, lights, cameras,
  // materials, uvs, vertexColors, triangulate, subdivisions, displacement, selectedOnly).
  ExportTargetSettings format;

  // Converts the scene and writes the file at format.path. False with the message logged and
  // in *r_error ("cannot write PATH: REASON", "glTF export exceeds 4 GiB") when nothing could
  // be written; true also when objects were left out (each one logged).
  bool write(std::string* r_error = nullptr, GLTFExportSummary* r_summary = nullptr) const;
};

}  // namespace orvo
