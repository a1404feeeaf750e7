// USDExportStage: the stage one USD export fills: the layer being built, an index of its
// prims by path, and the material prim paths given out so far (one export's own cache, so two
// exports never share paths). Lives on the driver's stack for one export.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/usdtexturefile.h"
#include "usd/usdlayer.h"

namespace orvo {

class USDExportStage {
 public:
  USDExportStage();

  usd::UsdLayer layer;
  // Material key (default prim path + "/" + material name) to its prim path.
  std::map<std::string, std::string> materialPathCache;
  // Where the numbering of material prim names stopped, per name, past a thousand of one name.
  std::unordered_map<std::string, uint64_t> materialNameNext;
  // Set by a writer that met more than kMaxUsdArrayElements elements: the export fails.
  bool arrayTooLarge = false;
  // Library references the materials' text names (written to "refs.txt" for library assets).
  std::vector<std::string> libraryReferences;
  // The first-party library asset folders those textures lie in ("%RUDIDIDUVEV%/Cat/Name/"),
  // each once: a library asset written from the export depends on them.
  std::vector<std::string> libraryAssetFolders;
  // What the export did with texture files, and each material written (name, prim path).
  std::vector<TextureFileEvent> textureEvents;
  std::vector<std::pair<std::string, std::string>> materialEvents;
  // Files beside the layer that are not textures (a sky file, the resources folder) which the
  // export meant to write and could not; failed texture files are in textureEvents.
  std::vector<std::string> unwrittenFiles;
  // The sky files written, by name without extension, with the values written into each: sky
  // objects showing one sky each keep brightness values of their own.
  struct SkyFileValues {
    const void* sky = nullptr;
    float brightness = 0.0f, backgroundBrightness = 0.0f;
    bool importanceSample = false;
    bool operator==(const SkyFileValues&) const = default;
  };
  std::map<std::string, SkyFileValues> skyFiles;

  // The index in the layer's prim-spec list of the prim at an absolute path, -1 when there is none.
  int64_t findPrim(const std::string& p_path) const;
  // Defines (or, when it exists, retypes) the prim at p_path; its parent must exist. -1 when
  // the path is not valid or has no parent prim.
  int64_t definePrim(const std::string& p_path, const std::string& p_typeName);
  usd::UsdPrimSpec& prim(int64_t p_index) { return layer.prims[size_t(p_index)]; }
  std::string defaultPrimPath() const;

 private:
  std::unordered_map<std::string, uint32_t> m_paths;
};

// A USD prim path of identifiers joined by "/", absolute. Identifiers are letters, digits and
// "_", not starting with a digit.
bool isValidUsdPrimPath(const std::string& p_path);

}  // namespace orvo
