// The export preset of a texture project: a name, the export size and the output maps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/serializer.h"
#include "layers/outputmapdef.h"

namespace orvo {

struct ExportPreset {
  // "Untitled", 4096 x 4096, the albedo, normal and mixmap maps.
  static ExportPreset makeDefault();

  // "_newmapN" with N one more than the largest number found after "newmap" in any suffix.
  std::string newMapSuffix() const;

  // Block "ExPreset" followed by "count" blocks "ExpAsset". read empties the maps first; a
  // count larger than the blocks present stops at the first block that is missing.
  void read(Serializer& r_serializer);
  bool write(Serializer& r_serializer) const;

  std::string name = "Untitled";
  int32_t outputWidth = 4096;
  int32_t outputHeight = 4096;
  std::vector<OutputMapDef> maps;
};

}  // namespace orvo
