/*
 * Turns the permutation of a pass into a shader and caches it under the variant key. getShader
 * looks the key up and on a miss goes through request, which builds the defines and asks for the
 * resource. compile and store replace whatever the key held. readyShader builds on getShader,
 * waits for the result and gives a pointer to draw with, or null.
 */
#include "layers/layershaderlibrary.h"

#include "core/log.h"
#include "layers/layerrenderpass.h"
#include "resource/shaderdefines.h"

namespace orvo {

LayerShaderLibrary::LayerShaderLibrary(const char* p_vertexPath, const char* p_fragmentPath)
    : m_vertexPath(p_vertexPath), m_fragmentPath(p_fragmentPath), m_permutations(std::make_unique<Map>()) {}

// The copy gets its own map, so clearing or adding variants in one library leaves the other alone,
// while the entries refer to the same shader resources.
LayerShaderLibrary::LayerShaderLibrary(const LayerShaderLibrary& p_other)
    : m_vertexPath(p_other.m_vertexPath),
      m_fragmentPath(p_other.m_fragmentPath),
      m_permutations(std::make_unique<Map>(*p_other.m_permutations)) {}

LayerShaderLibrary& LayerShaderLibrary::operator=(const LayerShaderLibrary& p_other) {
  if (this == &p_other) return *this;
  m_vertexPath = p_other.m_vertexPath;
  m_fragmentPath = p_other.m_fragmentPath;
  *m_permutations = *p_other.m_permutations;
  return *this;
}

LayerShaderLibrary::~LayerShaderLibrary() { clear(); }

void LayerShaderLibrary::clear() { m_permutations->clear(); }

LayerShaderLibrary::Map::iterator LayerShaderLibrary::find(const Permutation& p_permutation) {
  return m_permutations->find(p_permutation.variantKey());
}

void LayerShaderLibrary::permutationDefines(const Permutation& p_permutation, ShaderDefines& r_defines) {
  p_permutation.addDefines(r_defines);
  if (p_permutation.compute) r_defines.addDefine(ShaderDefine{"LAYER_COMPUTE", "", ""});
}

// Defines already in r_defines stay ahead of the permutation's own. A compute variant is requested
// from the fragment file alone.
SmartReference<ShaderResource> LayerShaderLibrary::request(const Permutation& p_permutation,
                                                           ShaderDefines& r_defines) const {
  p_permutation.addDefines(r_defines);
  p_permutation.addStorageDefines(r_defines);
  if (p_permutation.compute) {
    r_defines.addDefine(ShaderDefine{"LAYER_COMPUTE", "", ""});
    return getShaderResource(m_fragmentPath, r_defines);
  }
  return getShaderResource(m_vertexPath, m_fragmentPath, r_defines);
}

SmartReference<ShaderResource> LayerShaderLibrary::getShader(const Permutation& p_permutation, bool p_compile) {
  auto it = find(p_permutation);
  if (it != m_permutations->end()) return it->second.shader;
  if (!p_compile) return SmartReference<ShaderResource>();
  ShaderDefines defines;
  SmartReference<ShaderResource> shader = request(p_permutation, defines);
  (*m_permutations)[p_permutation.variantKey()] = Entry{p_permutation, shader, false};
  return shader;
}

SmartReference<ShaderResource> LayerShaderLibrary::getShader(const LayerRenderPass& p_pass) {
  return getShader(Permutation(p_pass, 0), true);
}

// The caller's extra defines are not part of the key, so later getShader calls for this
// permutation return this shader. On failure the earlier entry stays.
void LayerShaderLibrary::compile(const Permutation& p_permutation, ShaderDefines& r_defines) {
  SmartReference<ShaderResource> shader = request(p_permutation, r_defines);
  if (shader) (*m_permutations)[p_permutation.variantKey()] = Entry{p_permutation, shader, false};
  r_defines = ShaderDefines();
}

void LayerShaderLibrary::store(const Permutation& p_permutation, SmartReference<ShaderResource> p_shader) {
  // A null shader never displaces a cached one.
  if (!p_shader) return;
  (*m_permutations)[p_permutation.variantKey()] = Entry{p_permutation, std::move(p_shader), false};
}

cpr::Shader* LayerShaderLibrary::readyShader(const Permutation& p_permutation) {
  SmartReference<ShaderResource> shader = getShader(p_permutation, true);
  // Looked up after getShader, which adds the entry on a miss, so the failure flag has a place to
  // live.
  auto it = find(p_permutation);
  const bool ok = shader && shader->waitForShader() && shader->shader().valid(false);
  // The pointer does not own the shader: the local reference ends here and the cached entry keeps
  // its own, so do not hold the pointer across clear or a replacement.
  if (ok) return &shader->shader();
  if (it != m_permutations->end() && !it->second.failureReported) {
    // The flag belongs to the entry, so a replaced variant that fails is logged anew.
    it->second.failureReported = true;
    const char* path = p_permutation.compute ? m_fragmentPath : m_fragmentPath;
    logError("layer shader %s failed: %s\n", path,
             shader ? "the shader did not compile (see the compiler's report above)" : "the stage files cannot be read");
  }
  return nullptr;
}

}  // namespace orvo
