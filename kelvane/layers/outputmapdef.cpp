/*
 * Describes how image components are packed and stores a definition as one serializer block. A
 * lookup takes two steps: componentChannel derives an index into channels from the type alone, and
 * componentSource reads the project channel id found there. Those indices follow the order of the
 * names outputMapComponentNames gives for the same type.
 */
#include "layers/outputmapdef.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/log.h"

namespace orvo {

const char* outputMapTypeName(int32_t p_type) {
  switch (p_type) {
    case OUTPUT_MAP_RGB: return "RGB";
    case OUTPUT_MAP_RGB_A: return "RGB+A";
    case OUTPUT_MAP_RGBA: return "RGBA";
    case OUTPUT_MAP_R_G_B: return "R+G+B";
    case OUTPUT_MAP_R_G_B_A: return "R+G+B+A";
    case OUTPUT_MAP_GRAYSCALE: return "Grayscale";
    default: return "Invalid Asset Enum";
  }
}

std::vector<std::string> outputMapComponentNames(int32_t p_type) {
  switch (p_type) {
    case OUTPUT_MAP_RGB: return {"RGB"};
    case OUTPUT_MAP_RGB_A: return {"RGB", "Alpha"};
    case OUTPUT_MAP_RGBA: return {"RGBA"};
    case OUTPUT_MAP_R_G_B: return {"Red", "Green", "Blue"};
    case OUTPUT_MAP_R_G_B_A: return {"Red", "Green", "Blue", "Alpha"};
    case OUTPUT_MAP_GRAYSCALE: return {"Gray"};
    default: return {};
  }
}

int OutputMapDef::componentChannel(const OutputMapDef& p_map, int p_component) {
  if (p_component < 0 || p_component > 3) return -1;
  switch (p_map.type) {
    case OUTPUT_MAP_RGB:
    case OUTPUT_MAP_GRAYSCALE: return p_component < 3 ? 0 : -1;
    // The three colour components share entry 0 and alpha takes entry 1. With channels {5, 7, -1,
    // -1}, component 2 resolves to 5 and component 3 to 7.
    case OUTPUT_MAP_RGB_A: return p_component < 3 ? 0 : 1;
    case OUTPUT_MAP_RGBA: return 0;
    case OUTPUT_MAP_R_G_B: return p_component < 3 ? p_component : -1;
    case OUTPUT_MAP_R_G_B_A: return p_component;
    default: return -1;
  }
}

int OutputMapDef::componentSource(int p_component) const {
  const int entry = componentChannel(*this, p_component);
  // A result of -1 means either that the type has no entry for this component or that the entry
  // itself is unset.
  return entry < 0 ? -1 : channels[entry];
}

bool OutputMapDef::read(Serializer& r_serializer) {
  *this = OutputMapDef();
  Serializer::ReadBlock block("ExpAsset", r_serializer);
  // The map has already been reset, so a miss leaves defaults and not its earlier contents.
  if (!block.found()) return false;
  block.readBlockString("suffix", &suffix);
  block.readBlockString("format", &format);
  // The unsigned char parameter keeps bytes above 127 non-negative, as std::tolower requires.
  std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  block.readBlockBool("sRGB", &sRGB);
  block.readBlockBool("16bit", &bitrate16);
  uint8_t typeByte = 0;
  if (block.findField("type")) block.readBlockBytes("type", &typeByte, 1);
  // Widened from an unsigned byte, so it can't be negative and testing the upper bound is enough.
  // An absent field leaves 0, which is RGB.
  type = typeByte;
  // A type no card offers packs nothing: the map would be written white.
  if (type > OUTPUT_MAP_GRAYSCALE) {
    logError("output map %s: packing type %d is not supported; RGB used", suffix.c_str(), int(type));
    type = OUTPUT_MAP_RGB;
  }
  if (block.findField("channels")) block.readBlockBytes("channels", channels, sizeof(channels));
  return true;
}

bool OutputMapDef::write(Serializer& r_serializer) const {
  Serializer::WriteBlock block("ExpAsset", r_serializer);
  block.addString("suffix", suffix);
  block.addString("format", format);
  block.addBool("sRGB", sRGB);
  block.addBool("16bit", bitrate16);
  // Narrowed to the single byte that read expects.
  const uint8_t typeByte = uint8_t(type);
  block.addBytes("type", &typeByte, 1);
  block.addBytes("channels", channels, sizeof(channels));
  return block.finish();
}

}  // namespace orvo
