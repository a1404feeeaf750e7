/*
 * Finds an effect pass's shader in a library by the pass's permutation and compiles it on the
 * first miss. The quad and mesh variants differ in one define, and effectStageShader picks between
 * them together with the library each one belongs to.
 */
#include "effects/effectpassshader.h"

#include "layers/layerrenderpass.h"
#include "layers/layershaderlibrary.h"
#include "resource/shaderdefines.h"

namespace orvo {

cpr::Shader* effectPassShader(LayerShaderLibrary& r_library, const LayerRenderPass& p_pass,
                              const std::vector<std::string>& p_defines) {
  // The key is built from the pass alone, without p_defines: once a permutation is compiled, later
  // calls get that shader whatever defines they pass.
  const LayerShaderLibrary::Permutation permutation(p_pass, 0);
  if (r_library.find(permutation) == r_library.end()) {
    ShaderDefines defines;
    defines.addDefine(ShaderDefine{"EFFECT_QUAD", "", ""});
    for (const std::string& name : p_defines) defines.addDefine(ShaderDefine{name, "", ""});
    r_library.compile(permutation, defines);
  }
  // A second miss means the compile left no entry, so null is returned and the next call tries
  // again.
  if (r_library.find(permutation) == r_library.end()) return nullptr;
  return r_library.readyShader(permutation);
}

cpr::Shader* effectMeshPassShader(LayerShaderLibrary& r_library, const LayerRenderPass& p_pass,
                                  const std::vector<std::string>& p_defines) {
  const LayerShaderLibrary::Permutation permutation(p_pass, 0);
  if (r_library.find(permutation) == r_library.end()) {
    ShaderDefines defines;
    defines.addDefine(ShaderDefine{"EFFECT_MESH_AIMED", "", ""});
    for (const std::string& name : p_defines) defines.addDefine(ShaderDefine{name, "", ""});
    r_library.compile(permutation, defines);
  }
  if (r_library.find(permutation) == r_library.end()) return nullptr;
  return r_library.readyShader(permutation);
}

cpr::Shader* effectStageShader(LayerShaderLibrary& r_quads, LayerShaderLibrary& r_meshes, const LayerRenderPass& p_pass,
                               bool p_overMeshes, const std::vector<std::string>& p_defines) {
  return p_overMeshes ? effectMeshPassShader(r_meshes, p_pass, p_defines) : effectPassShader(r_quads, p_pass, p_defines);
}

}  // namespace orvo
