#include "render/passpermutations.h"

#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "resource/shaderdefines.h"

namespace orvo {

uint64_t permutationKey(const uint8_t* p_bytes, size_t p_count) {
  uint64_t key = 0;
  for (size_t i = 0; i < p_count && i < 8; ++i) key |= uint64_t(p_bytes[i]) << (8 * i);
  return key;
}

void SPLighting::addDefines(ShaderDefines& r_defines) const {
  if (indirectLightingMask) r_defines.addDefine({"IndirectLightingMask", "", ""});
}

uint64_t SPLighting::getKey() const {
  const uint8_t flag = indirectLightingMask ? 1 : 0;
  return permutationKey(&flag, 1);
}

SPPrepassRT::SPPrepassRT(const SceneRenderContext& p_context) {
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
