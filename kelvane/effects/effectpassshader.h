// The shader of an effect pass: the pass's permutation from the effect's own library, compiled
// on first need with the quad vertex stage (EFFECT_QUAD) the layer renderer draws with.
#pragma once

#include <string>
#include <vector>

namespace cpr {
class Shader;
}

namespace orvo {

class LayerRenderPass;
class LayerShaderLibrary;

// Null when the permutation does not compile. A library whose shaders carry further defines
// (a variant of the effect's pass) is given them, and always the same ones.
cpr::Shader* effectPassShader(LayerShaderLibrary& r_library, const LayerRenderPass& p_pass,
                              const std::vector<std::string>& p_defines = {});
// The same permutation with the mesh vertex stage: the pass draws the project's sub-meshes in
// texture space (a library of its own, since its keys do not tell the two stages apart), placed by
// the renderer's aim as its quads are (EFFECT_MESH_AIMED).
cpr::Shader* effectMeshPassShader(LayerShaderLibrary& r_library, const LayerRenderPass& p_pass,
                                  const std::vector<std::string>& p_defines = {});
// The shader of a pass as it is drawn: over the project's meshes from r_meshes, else from r_quads.
cpr::Shader* effectStageShader(LayerShaderLibrary& r_quads, LayerShaderLibrary& r_meshes, const LayerRenderPass& p_pass,
                               bool p_overMeshes, const std::vector<std::string>& p_defines = {});

}  // namespace orvo
