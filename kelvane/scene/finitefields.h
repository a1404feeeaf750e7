// Reading float settings of scene objects from a stored block where a component that is no
// finite number (NaN or an infinity, as only a damaged file holds one) is not taken: it keeps
// the value it would replace, so a single bad byte never reaches a matrix, a shader or a packer.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/serializer.h"

namespace orvo {

// Like ReadBlock::readBlockFloat (true when the field is there with its size; a field of another
// size gives what it holds, as there), for at most 16 components.
inline bool readFiniteFloats(Serializer::ReadBlock& p_block, const char* p_tag, float* r_values, uint32_t p_count = 1) {
  float stored[16];
  if (p_count > 16) return false;
  for (uint32_t i = 0; i < p_count; ++i) stored[i] = r_values[i];
  const bool complete = p_block.readBlockFloat(p_tag, stored, p_count);
  for (uint32_t i = 0; i < p_count; ++i)
    if (std::isfinite(stored[i])) r_values[i] = stored[i];
  return complete;
}

}  // namespace orvo
