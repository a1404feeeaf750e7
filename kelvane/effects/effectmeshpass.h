// Positional effect passes drawn over a texture project's linked meshes instead of the target's
// quad, so that a projection in the surface's space follows the model and not the UV layout.
#pragma once

namespace orvo {

class LayerProject;
class LayerRenderer;
class LayerRenderPass;

// A positional raster pass of a project with linked meshes draws them. Without meshes the pass
// draws the target's quad.
bool effectDrawsOverMeshes(const LayerProject* project, const LayerRenderPass& p_pass);
// Each linked sub-mesh at its texture coordinates, positions and normals in the projector's
// space (its transform over half the meshes' extent); a sparse pass only in its covered tiles.
// The pass's shader, with the mesh vertex stage, is current.
void drawEffectPassOverMeshes(LayerRenderer& r_renderer, LayerRenderPass& r_pass, const LayerProject* project);

}  // namespace orvo
