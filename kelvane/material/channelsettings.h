// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// One colour record of a material surface channel: the user's colour, whether it overrides the
// default, contrast, invert, the default colour (texture or material average, or a neutral
// value) and normal-map handedness. Plain data copied by value.
#pragma once

#include <cstdint>

#include "core/json.h"
#include "core/serializer.h"

namespace orvo {

struct ChannelSettings {
  float color[4] = {0, 0, 0, 0};
  bool hasCustomColor = false;
  float contrast = 1.0f;
  bool invert = false;
  float defaultColor[4] = {0, 0, 0, 0};
  bool leftHandedNormals = false;

  // FNV-1 of the record's fields.
  uint64_t hash() const;
  // The block "ChParam"; in history mode "histmn" is left out and a record without custom
  // colour stores a zero colour.
  void write(Serializer& r_serializer) const;
  // Reads the next block "ChParam"; false when there is none (r_refused: it was cut short).
  bool read(Serializer& r_serializer, bool* r_refused = nullptr);
};

// 64-bit FNV-1 helpers shared by the surface's hashes.
constexpr uint64_t FNV1_OFFSET_BASIS = 14695981039346656037ull;
uint64_t fnv1(uint64_t p_hash, const void* p_bytes, size_t p_count);
inline uint64_t fnv1Fold64(uint64_t p_hash, uint64_t p_value) { return fnv1(p_hash, &p_value, 8); }
// Folds the FNV-1 (from the offset basis) of four floats.
uint64_t fnv1FoldVector(uint64_t p_hash, const float p_vector[4]);

}  // namespace orvo
