// The shader permutations of the scene renderer's passes. A pass builds one on its stack and
// hands it with the pass number to every material draw; the material keeps one compiled
// variant per key and pass (MaterialResource::getShaderVariant) and asks for the defines only
// on a miss, after every subroutine has added its own.
//
// Contract: two permutations with equal keys add exactly the same defines in the same order.
// Each permutation holds its whole define-relevant state in one to three flag bytes and
// returns them as its key (permutationKey).
//
//   SPLighting    the lighting pass: "IndirectLightingMask" while the indirect pass draws
//   SPPrepassRT   the prepass of ray-traced frames: "PrepassPrimitiveID" when the frame
//                 backing holds a primitive-ID buffer
//   SPLightingRT  the ray-traced lighting pass, specialised to the scene (renderer/splightingrt.h)
//
// Permutations are plain values: no side effects, never stored by the material.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/shaderpermutation.h"

namespace orvo {

class SceneRenderContext;

// The flag bytes copied into the low bytes of a zeroed word: byte 0 in bits 0-7, byte 1 in
// bits 8-15 and so on (at most 8 bytes).
uint64_t permutationKey(const uint8_t* p_bytes, size_t p_count);

class SPLighting : public ShaderPermutation {
 public:
  explicit SPLighting(bool p_indirectLightingMask) : indirectLightingMask(p_indirectLightingMask) {}
  void addDefines(ShaderDefines& r_defines) const override;
  uint64_t getKey() const override;

  bool indirectLightingMask;
};

class SPPrepassRT : public ShaderPermutation {
 public:
  // Reads the frame backing's current description; without a frame backing nothing is written.
  explicit SPPrepassRT(const SceneRenderContext& p_context);
  void addDefines(ShaderDefines& r_defines) const override;
  uint64_t getKey() const override;

  bool writePrimitiveID = false;
};

}  // namespace orvo
