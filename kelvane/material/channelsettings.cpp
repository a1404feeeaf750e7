// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/channelsettings.h"

#include <cmath>
#include <cstring>

namespace orvo {

// Multiplying before the xor is what makes this FNV-1; swapping the two gives FNV-1a and different
// hashes. The product wraps modulo 2^64, and a zero count returns p_hash unchanged.
uint64_t fnv1(uint64_t p_hash, const void* p_bytes, size_t p_count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_count; ++i) p_hash = (p_hash * 1099511628211ull) ^ bytes[i];
  return p_hash;
}

uint64_t fnv1FoldVector(uint64_t p_hash, const float p_vector[4]) {
  // The 16 bytes are hashed on their own first, then the 8-byte result is folded in, so this
  // differs from running fnv1 over the floats directly.
  return fnv1Fold64(p_hash, fnv1(FNV1_OFFSET_BASIS, p_vector, 16));
}

uint64_t ChannelSettings::hash() const {
  uint64_t h = FNV1_OFFSET_BASIS;
  // The flags become bytes of exactly 0 or 1, so each adds one well-defined byte.
  const uint8_t custom = hasCustomColor ? 1 : 0, inverted = invert ? 1 : 0, lefty = leftHandedNormals ? 1 : 0;
  h = fnv1FoldVector(h, color);
  h = fnv1(h, &custom, 1);
  h = fnv1(h, &contrast, 4);
  h = fnv1(h, &inverted, 1);
  h = fnv1FoldVector(h, defaultColor);
  h = fnv1(h, &lefty, 1);
  return h;
}

void ChannelSettings::write(Serializer& r_serializer) const {
  const bool history = r_serializer.context != 0;
  Serializer::WriteBlock block("ChParam", r_serializer);
  const float zeros[3] = {0, 0, 0};
  // Outside history mode a record without custom colour stores its default here, so read can
  // compare the two. Only three components are stored.
  block.addFloats("color", hasCustomColor ? color : (history ? zeros : defaultColor), 3);
  block.addBool("custGoal", hasCustomColor);
  block.addFloat("cont", contrast);
  if (!history) block.addFloats("histmn", defaultColor, 4);
  block.addBool("invert", invert);
  block.addBool("lefty", leftHandedNormals);
  block.finish();
}

namespace {

// A stored component that is no finite number is damage: the value it would replace stays.
void keepFinite(float* r_values, const float* p_stored, int p_count) {
  for (int i = 0; i < p_count; ++i)
    if (std::isfinite(p_stored[i])) r_values[i] = p_stored[i];
}

}  // namespace

bool ChannelSettings::read(Serializer& r_serializer, bool* r_refused) {
  Serializer::ReadBlock block("ChParam", r_serializer);
  if (r_refused) *r_refused = block.refused();
  if (!block.found()) return false;
  uint8_t byte = 0;
  const bool customGiven = block.readBlockBytes("custGoal", &byte, 1);
  if (customGiven) hasCustomColor = byte != 0;
  float temporary[4] = {0, 0, 0, 0};
  float rgb[3];
  if (block.readBlockFloat("color", rgb, 3)) {
    // The present colour is the fallback for components that are not finite. The fourth component
    // stays 0.
    std::memcpy(temporary, color, 12);
    keepFinite(temporary, rgb, 3);
  }
  float mean[4];
  if (block.readBlockFloat("histmn", mean, 4)) {
    keepFinite(defaultColor, mean, 4);
    if (!customGiven) {
      const float dr = defaultColor[0] - temporary[0], dg = defaultColor[1] - temporary[1],
                  db = defaultColor[2] - temporary[2];
      // Without "custGoal" the flag comes from the distance between the colours: default (0.5,
      // 0.5, 0.5) against (0.5, 0.5, 0.6) gives 0.1, above 0.001, so the colour counts as custom.
      hasCustomColor = std::sqrt(dr * dr + dg * dg + db * db) > 0.001f;
    }
  }
  // Without custom colour the stored value is dropped and color keeps what it held.
  if (hasCustomColor) std::memcpy(color, temporary, 16);
  float value;
  if (block.readBlockFloat("cont", &value, 1) && std::isfinite(value)) contrast = value;
  if (block.readBlockBytes("invert", &byte, 1)) invert = byte != 0;
  // Unlike "invert", a missing "lefty" resets the flag to false instead of keeping it.
  leftHandedNormals = block.readBlockBytes("lefty", &byte, 1) && byte != 0;
  return true;
}

}  // namespace orvo
