// USDExportSettings: everything one USD export is told. The exporter window fills it from the
// document's USD export record, kvtool and the library from their own arguments.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class Scene;

struct USDExportSettings {
  std::string outputPath;     // the file to write; ".usdz" (exactly) makes a package
  std::string resourcesPath;  // files written or copied beside the output; empty: output folder + "Resources"
  uint8_t normals = 1;
  uint8_t tangents = 1;
  uint8_t uvs = 1;
  uint8_t vertexColors = 1;
  uint8_t animations = 1;
  uint8_t materials = 1;
  uint8_t models = 1;
  uint8_t cameras = 1;
  uint8_t lights = 1;
  uint8_t skies = 1;
  uint8_t others = 1;
  uint8_t triangulate = 0;
  uint8_t subdivisions = 0;
  uint8_t displacement = 0;
  uint8_t selectedOnly = 0;
  uint8_t embedAssets = 0;
  uint8_t weldVertices = 1;
  uint8_t fileReferences = 0;    // 0 "Keep Paths", 1 "Include Copy"
  uint8_t existingTextures = 0;  // 0 "Overwrite", 1 "Skip", 2 "Create Unique"
  uint8_t libraryAsset = 0;
  Scene* scene = nullptr;        // not counted

  static constexpr uint32_t kFlagCount = 17;
  uint8_t* flags() { return &normals; }
  // The flag of that name ("normals" ... "weldVertices"), or null.
  uint8_t* flag(const char* p_name);
  static const char* flagName(uint32_t p_index);
};

}  // namespace orvo
