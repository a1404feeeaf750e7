// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/paintshaders.h"

namespace orvo {

namespace {

ShaderDefines definesOf(std::initializer_list<const char*> p_defines) {
  ShaderDefines defines;
  // Each name is defined as "1", so a shader can test it with either #ifdef or #if.
  for (const char* name : p_defines) defines.addDefine(ShaderDefine{name, "1", ""});
  return defines;
}

SmartReference<ShaderResource> ready(SmartReference<ShaderResource> p_shader) {
  // The order matters: the null test guards the calls, and validity is asked only after the wait,
  // when a pending compile has finished. Callers therefore need a single null check.
  if (!p_shader || !p_shader->waitForShader() || !p_shader->shader().valid(false)) return nullptr;
  return p_shader;
}

}  // namespace

SmartReference<ShaderResource> readyPaintShader(const std::string& p_vertexFile, const std::string& p_fragmentFile,
                                                std::initializer_list<const char*> p_defines) {
  // The defines are part of the request, so the same files with another list ask for another
  // variant.
  return ready(getShaderResource(p_vertexFile, p_fragmentFile, definesOf(p_defines)));
}

SmartReference<ShaderResource> readyPaintComputeShader(const std::string& p_computeFile,
                                                       std::initializer_list<const char*> p_defines) {
  return ready(getShaderResource(p_computeFile, definesOf(p_defines)));
}

}  // namespace orvo
