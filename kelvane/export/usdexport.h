// USDExport: one scene written as a USD file: a text layer (".usda"), a crate layer (".usdc",
// ".usd") or a package (".usdz": the crate root layer first, then the files the layer names).
// The stage gets up axis Y, the document's metres per unit and the program's doc text, the
// Xform "/World" as its default prim and one prim per exported object below it.
//
// The output (and a package's layer) is written through a temporary file beside it: a failed
// write leaves nothing and keeps an older file's bytes. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/usdexportsettings.h"
#include "export/usdtexturefile.h"

namespace orvo {

namespace usd {
struct UsdLayer;
}

struct USDExportResult {
  uint32_t objects = 0;                 // entries of the export list
  std::vector<uint32_t> failedPositions;  // export positions whose prim was not made
  std::string layerPath;                // the layer's name (inside the package for ".usdz")
  bool package = false;
  std::string error;                    // set when write returned false
  std::vector<TextureFileEvent> textures;  // texture files copied, written or skipped
  std::vector<std::pair<std::string, std::string>> materials;  // material name, prim path
  std::vector<std::string> unwritten;   // files beside the layer that could not be written
  std::vector<std::string> libraryFolders;  // library asset folders whose textures stayed references
};

class USDExport {
 public:
  // False, with the message logged and in r_result.error, when the file could not be written,
  // an array was too large, or a file the layer names beside it (a texture, the sky) could not
  // be written (the layer is still written then); true otherwise, also when some objects
  // failed (logged).
  static bool write(const USDExportSettings& p_settings, USDExportResult* r_result = nullptr);
  // The layer as the bytes of the form its path's extension picks (".usda" text, else crate).
  static bool serializeLayer(const usd::UsdLayer& p_layer, const std::string& p_path, std::string& r_bytes,
                             std::string& r_error);
};

}  // namespace orvo
