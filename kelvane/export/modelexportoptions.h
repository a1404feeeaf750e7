// ModelExportOptions: the request handed to ModelWriter::writeFile and on to the model writers
// (OBJ here; FBX and COLLADA when they exist).
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class Scene;
class SceneObject;

struct ModelExportOptions {
  Scene* scene = nullptr;
  SmartReference<SceneObject> root;  // the root of the export map; released by the owner
  int32_t tangentSpace = 0;  // 0 "Pellivar", 1 "Mikk", 2 "Maya", 3 "3DS Max" (preference "defaultTangentMethod")
  int32_t sceneUnit = 2;     // the document's unit indices and scale
  int32_t importUnit = 2;
  float unitScale = 1.0f;
  uint8_t models = 1;
  uint8_t lights = 1;
  uint8_t cameras = 1;
  uint8_t materials = 1;
  uint8_t embedAssets = 1;
  uint8_t uvs = 1;
  uint8_t embedTextures = 1;
  uint8_t includeHidden = 0;
  uint8_t selectedOnly = 0;
  uint8_t triangulate = 0;
  uint8_t subdivisions = 0;  // apply subdivisions
  uint8_t displacement = 0;  // apply displacement
  uint8_t weldVertices = 1;
  std::string textureFolder;  // where texture copies go; empty: the writer's default
  // Progress display, may be null. Called with 0 to 1 while the file is written.
  void (*progress)(void* p_context, float p_fraction) = nullptr;
  void* progressContext = nullptr;
  // True once the user stopped the export (the progress window's Cancel), may be null; asked
  // with progressContext. The OBJ writer then replaces nothing and fails.
  bool (*cancelled)(void* p_context) = nullptr;
};

}  // namespace orvo
