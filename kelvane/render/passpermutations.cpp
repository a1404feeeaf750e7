/*
 * Turns frame state into shader defines and matching variant keys. The constructors reduce the
 * scene context to a few flags, and addDefines and getKey then read only those flags, so a new
 * define needs its own byte in the key.
 */
#include "render/passpermutations.h"

#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "resource/shaderdefines.h"

namespace orvo {

uint64_t permutationKey(const uint8_t* p_bytes, size_t p_count) {
  uint64_t key = 0;
  // Bytes past the eighth are ignored, as a shift of 64 or more is undefined. Flags {1, 0, 1} give
  // 0x010001.
  for (size_t i = 0; i < p_count && i < 8; ++i) key |= uint64_t(p_bytes[i]) << (8 * i);
  return key;
}

int32_t occlusionCompositeBits(const SceneRenderContext& p_context) {
  if (!p_context.occlusionTexture || !p_context.options) return 0;
  const SceneRenderOptions& o = *p_context.options;
  const bool on[3] = {o.occlusionCompositeAmbient, o.occlusionCompositeDiffuse, o.occlusionCompositeSpecular};
  // Diffuse takes precedence over ambient: both on give 2, not 3, while ambient with specular
  // gives 5.
  return ((on[0] && !on[1]) ? 1 : 0) | (on[1] ? 2 : 0) | (on[2] ? 4 : 0);
}

SPLighting::SPLighting(bool p_indirectLightingMask, const SceneRenderContext& p_context)
    : indirectLightingMask(p_indirectLightingMask),
      withoutOcclusion(occlusionCompositeBits(p_context) == 0),
      withoutShadowMasks(p_context.shadowMaskLightCount == 0) {}

void SPLighting::addDefines(ShaderDefines& r_defines) const {
  if (indirectLightingMask) r_defines.addDefine({"IndirectLightingMask", "", ""});
  if (withoutOcclusion) r_defines.addDefine({"LightingWithoutOcclusion", "", ""});
  if (withoutShadowMasks) r_defines.addDefine({"LightingWithoutShadowMasks", "", ""});
}

uint64_t SPLighting::getKey() const {
  const uint8_t flags[3] = {uint8_t(indirectLightingMask ? 1 : 0), uint8_t(withoutOcclusion ? 1 : 0),
                            uint8_t(withoutShadowMasks ? 1 : 0)};
  return permutationKey(flags, 3);
}

SPPrepassRT::SPPrepassRT(const SceneRenderContext& p_context) {
  // A null frame backing short-circuits to false before its description is read.
  writePrimitiveID = p_context.frameBacking && p_context.frameBacking->desc.primitiveIds;
}

void SPPrepassRT::addDefines(ShaderDefines& r_defines) const {
  if (writePrimitiveID) r_defines.addDefine({"PrepassPrimitiveID", "", ""});
}

uint64_t SPPrepassRT::getKey() const {
  const uint8_t flag = writePrimitiveID ? 1 : 0;
  return permutationKey(&flag, 1);
}

}  // namespace orvo
