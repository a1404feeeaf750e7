/*
 * Builds the default preset, names added maps and stores the preset in a serializer. Writing puts
 * the map count into the "ExPreset" block and then lets each map append its own block; reading
 * takes the same order, so the two must change together. The stored count is checked before the
 * first map is read.
 */
#include "layers/exportpreset.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"

namespace orvo {

namespace {

// More maps than any preset holds; a stored count beyond it is damage.
constexpr int32_t kMaxStoredMaps = 4096;

OutputMapDef makeMap(const char* p_suffix, bool p_16, int32_t p_type, std::initializer_list<int32_t> p_channels) {
  OutputMapDef map;
  map.suffix = p_suffix;
  map.bitrate16 = p_16;
  map.type = p_type;
  int k = 0;
  for (int32_t c : p_channels) map.channels[k++] = c;
  return map;
}

}  // namespace

ExportPreset ExportPreset::makeDefault() {
  ExportPreset preset;
  preset.maps.push_back(makeMap("_albedo", false, OUTPUT_MAP_RGB, {2}));
  preset.maps.push_back(makeMap("_normal", true, OUTPUT_MAP_RGB_A, {1, 4}));
  preset.maps.push_back(makeMap("_mixmap", false, OUTPUT_MAP_R_G_B, {7, 5, 6}));
  return preset;
}

// The search starts from 0, so a preset without a numbered suffix gives "_newmap1"; one holding
// "_newmap7" and "_newmap" gives "_newmap8".
std::string ExportPreset::newMapSuffix() const {
  long long largest = 0;
  for (const OutputMapDef& map : maps) {
    const size_t at = map.suffix.find("newmap");
    if (at == std::string::npos) continue;
    const char* digits = map.suffix.c_str() + at + 6;
    char* end = nullptr;
    long long number = std::strtoll(digits, &end, 10);
    if (end == digits) number = -1;
    // The cap at INT_MAX - 1 keeps the number handed out within int. A suffix without digits
    // counts as -1 and so leaves the maximum as it is.
    number = std::clamp<long long>(number, -1, INT_MAX - 1);
    largest = std::max(largest, number);
  }
  return "_newmap" + std::to_string(largest + 1);
}

void ExportPreset::read(Serializer& r_serializer) {
  maps.clear();
  int32_t count = 0;
  {
    Serializer::ReadBlock block("ExPreset", r_serializer);
    // Without the block the preset keeps its name and size but has no maps, as they were emptied
    // above.
    if (!block.found()) return;
    block.readBlockString("name", &name);
    block.readBlockI32("width", &outputWidth);
    block.readBlockI32("height", &outputHeight);
    block.readBlockI32("count", &count);
  }
  if (count < 0 || count > kMaxStoredMaps) {
    logError("export preset map count %d is not supported; no maps read", count);
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    OutputMapDef map;
    if (!map.read(r_serializer)) {
      logError("export preset holds %d of its %d maps", k, count);
      break;
    }
    maps.push_back(map);
  }
}

bool ExportPreset::write(Serializer& r_serializer) const {
  {
    Serializer::WriteBlock block("ExPreset", r_serializer);
    block.addString("name", name);
    block.addI32("width", outputWidth);
    block.addI32("height", outputHeight);
    block.addI32("count", int32_t(maps.size()));
    if (!block.finish()) return false;
  }
  for (const OutputMapDef& map : maps)
    if (!map.write(r_serializer)) return false;
  return true;
}

}  // namespace orvo
