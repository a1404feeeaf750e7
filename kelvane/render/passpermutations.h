// The shader permutations of the scene renderer's passes. A pass builds one on its stack and
// hands it with the pass number to every material draw; the material keeps one compiled
// variant per key and pass (MaterialResource::getShaderVariant) and asks for the defines only
// on a miss, after every subroutine has added its own.
//
// Contract: two permutations with equal keys add exactly the same defines in the same order.
// Each permutation holds its whole define-relevant state in one to three flag bytes and
// returns them as its key (permutationKey).
//
//   SPLighting    the lighting pass: "IndirectLightingMask" while the indirect pass draws;
//                 "LightingWithoutOcclusion" and "LightingWithoutShadowMasks" where the frame
//                 composites no screen occlusion or gives no light a shadow-mask layer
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

// The occlusion bits the merge uploads to the lit pass as "uOcclusionComposite": 1 ambient
// only, 2 diffuse, 4 specular, as the options ask; 0 without an occlusion texture.
int32_t occlusionCompositeBits(const SceneRenderContext& p_context);

class SPLighting : public ShaderPermutation {
 public:
  explicit SPLighting(bool p_indirectLightingMask) : indirectLightingMask(p_indirectLightingMask) {}
  // The lit pass of the context's frame: its two "Without" flags follow the frame. The reads
  // they leave out are the ones the pass's uniforms would skip anyway, so the pixels do not
  // change; the software driver runs both sides of a branch on a uniform, so a read that the
  // frame never takes still costs there.
  SPLighting(bool p_indirectLightingMask, const SceneRenderContext& p_context);
  void addDefines(ShaderDefines& r_defines) const override;
  uint64_t getKey() const override;

  bool indirectLightingMask;
  bool withoutOcclusion = false;    // occlusionCompositeBits is 0
  bool withoutShadowMasks = false;  // no light has a shadow-mask layer (shadowMaskLightCount 0)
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
