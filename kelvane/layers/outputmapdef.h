// One export definition of a texture project: a file suffix and format, the bit depth and how
// up to four project channels are packed into the image's components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/serializer.h"

namespace orvo {

enum OutputMapType : int32_t {
  OUTPUT_MAP_RGB = 0,
  OUTPUT_MAP_RGB_A = 1,
  OUTPUT_MAP_RGBA = 2,
  OUTPUT_MAP_R_G_B = 3,
  OUTPUT_MAP_R_G_B_A = 4,
  OUTPUT_MAP_GRAYSCALE = 5,
};

// "RGB", "RGB+A", "RGBA", "R+G+B", "R+G+B+A", "Grayscale"; "Invalid Asset Enum" otherwise.
const char* outputMapTypeName(int32_t p_type);
// The component names of a packing type; empty for an unknown type.
std::vector<std::string> outputMapComponentNames(int32_t p_type);

struct OutputMapDef {
  std::string suffix;
  std::string format = "tga";  // extension without dot, lower case
  bool sRGB = true;
  bool bitrate16 = false;
  int32_t type = OUTPUT_MAP_RGB;
  int32_t channels[4] = {-1, -1, -1, -1};

  // The entry of `channels` feeding component 0-3 (red to alpha) for the map's type, or -1 when
  // the component has none (opaque alpha, unknown types).
  static int componentChannel(const OutputMapDef& p_map, int p_component);
  // The project channel id feeding component 0-3, or -1.
  int componentSource(int p_component) const;

  // Block "ExpAsset". read starts from a default map; size errors are logged, copied bytes
  // kept; false when no block was found.
  bool read(Serializer& r_serializer);
  bool write(Serializer& r_serializer) const;
};

}  // namespace orvo
