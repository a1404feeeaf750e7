// One layer shader (a vertex and a fragment file; the fragment file is also compiled as the
// compute shader of compute variants) and a cache of its compiled variants, keyed by the
// permutation's variant key (its hash and storage conversions).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/smartreference.h"
#include "layers/layershaderpermutation.h"
#include "resource/shaderresource.h"

namespace orvo {

class LayerRenderPass;
struct ShaderDefines;

class LayerShaderLibrary {
 public:
  using Permutation = LayerShaderPermutation;
  struct Entry {
    Permutation permutation;
    SmartReference<ShaderResource> shader;
    bool failureReported = false;
  };
  using Map = std::map<uint64_t, Entry>;

  LayerShaderLibrary(const char* p_vertexPath, const char* p_fragmentPath);
  LayerShaderLibrary(const LayerShaderLibrary& p_other);
  LayerShaderLibrary& operator=(const LayerShaderLibrary& p_other);
  ~LayerShaderLibrary();

  void clear();
  // The cached shader of an equal permutation (null when a failed request was cached); on a
  // miss, null without p_compile, else the shader is requested and cached even when null.
  SmartReference<ShaderResource> getShader(const Permutation& p_permutation, bool p_compile);
  SmartReference<ShaderResource> getShader(const LayerRenderPass& p_pass);
  // Requests the shader with the caller's defines first; caches only a non-null result. The
  // define list is emptied afterwards.
  void compile(const Permutation& p_permutation, ShaderDefines& r_defines);
  void store(const Permutation& p_permutation, SmartReference<ShaderResource> p_shader);
  Map::iterator find(const Permutation& p_permutation);
  Map::iterator end() { return m_permutations->end(); }

  // Waits for the permutation's shader; a shader that is missing or failed to compile is
  // reported once ("layer shader PATH failed: MESSAGE") and gives null, so the draw is skipped.
  cpr::Shader* readyShader(const Permutation& p_permutation);

  // The define list of a permutation as getShader builds it (compute adds LAYER_COMPUTE again),
  // less the storage conversions that getShader adds after the permutation's own defines.
  static void permutationDefines(const Permutation& p_permutation, ShaderDefines& r_defines);

  const char* vertexPath() const { return m_vertexPath; }
  const char* fragmentPath() const { return m_fragmentPath; }
  size_t size() const { return m_permutations->size(); }

 private:
  SmartReference<ShaderResource> request(const Permutation& p_permutation, ShaderDefines& r_defines) const;

  const char* m_vertexPath;
  const char* m_fragmentPath;
  std::unique_ptr<Map> m_permutations;
};

}  // namespace orvo
