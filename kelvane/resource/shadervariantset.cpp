// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/shadervariantset.h"

#include <cmath>

#include "cpr/buffer.h"

namespace orvo {

namespace {

void colorWords(const float* p_rgb, uint32_t* r_words) {
  for (int i = 0; i < 3; ++i) {
    const float v = std::floor(p_rgb[i] * 255.0f + 0.5f);
    r_words[i] = v <= 0.0f ? 0u : uint32_t(v);
  }
  r_words[3] = 1;
}

}  // namespace

void ShaderVariantSet::setShaders(const std::string& p_vertexFile, const std::string& p_pixelFile) {
  m_vertexFile = p_vertexFile;
  m_pixelFile = p_pixelFile;
  m_variants.clear();
}

void ShaderVariantSet::setComputeShader(const std::string& p_computeFile) {
  m_computeFile = p_computeFile;
  m_variants.clear();
}

uint32_t ShaderVariantSet::addDefine(const std::string& p_name) {
  m_defines.push_back({p_name, "", ""});
  // An entry cached under a mask that already had the new bit set was built without this define,
  // so it must not be found again.
  m_variants.clear();
  return 1u << ((m_defines.size() - 1) % 32);
}

SmartReference<ShaderResource> ShaderVariantSet::getVariant(uint32_t p_mask) {
  auto it = m_variants.find(p_mask);
  if (it != m_variants.end()) return it->second;
  ShaderDefines defines;
  // Mask 5 selects defines 0 and 2, in the order they were added. Stopping at 32 keeps the shift
  // within the mask's width.
  for (size_t i = 0; i < m_defines.size() && i < 32; ++i)
    if (p_mask & (1u << i)) defines.defines.push_back(m_defines[i]);
  SmartReference<ShaderResource> resource = m_computeFile.empty()
                                                ? getShaderResource(m_vertexFile, m_pixelFile, defines)
                                                : getShaderResource(m_computeFile, defines);
  // The key is the mask as given, so masks that differ only in bits past the defines take separate
  // entries for the same program.
  m_variants[p_mask] = resource;
  return resource;
}

cpr::Shader* ShaderVariantSet::getShader(uint32_t p_mask) {
  SmartReference<ShaderResource> resource = getVariant(p_mask);
  if (!resource) return nullptr;
  // The result is left to the caller, who gets the shader even after a failed compile. The map's
  // reference keeps the returned pointer alive, so do not hold it across a change of the set.
  resource->waitForShader();
  return &resource->shader();
}

bool createAverageColorBuffer(cpr::Buffer& r_buffer, const uint32_t* p_values) {
  cpr::BufferDesc desc;
  desc.data = p_values;
  desc.size = 16;
  desc.type = cpr::BUFFER_LOAD_STORE_RAW | cpr::BUFFER_SHADER_RAW;
  return r_buffer.create(desc);
}

bool createAverageColorBuffer(cpr::Buffer& r_buffer, const float* p_rgb) {
  uint32_t words[4];
  colorWords(p_rgb, words);
  return createAverageColorBuffer(r_buffer, words);
}

bool setAverageColorBuffer(cpr::Buffer& r_buffer, const uint32_t* p_values) {
  return r_buffer.bufferData(p_values, 16, 0);
}

bool setAverageColorBuffer(cpr::Buffer& r_buffer, const float* p_rgb) {
  uint32_t words[4];
  colorWords(p_rgb, words);
  return setAverageColorBuffer(r_buffer, words);
}

}  // namespace orvo
