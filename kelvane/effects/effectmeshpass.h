// Positional effect passes drawn over a texture project's linked meshes instead of the target's
// quad, so that a projection in the surface's space follows the model and not the UV layout.
#pragma once

namespace orvo {

class DocumentSceneObject;
class LayerProject;
class LayerRenderer;
class LayerRenderPass;

// A positional raster pass of a project draws its linked meshes, or without any the material
// previews' ball (at the projector's origin, unplaced).
bool effectDrawsOverMeshes(const LayerProject* project, const LayerRenderPass& p_pass);
// Each linked sub-mesh at its texture coordinates, positions and normals in the projector's
// space (about the meshes' centre, its transform over half the meshes' extent), or the ball
// (unplaced, about the origin over half its own extent, UV offset moved by a half); a sparse
// pass only in its covered tiles. The pass's shader, with the mesh vertex stage, is current. The pass
// itself is left as it was.
void drawEffectPassOverMeshes(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, const LayerProject* project);
// The placement of a linked mesh object (its world matrix at time 0) for a pass. A deformed mesh in
// a 3D pass (its staged buffer holds vertices its imported animation already scaled) has rows 0 to
// 2 divided by that animation's scale times the document's import unit over its scene unit (in
// metres); a scale of 0 or one that is not finite leaves the matrix as it is.
void effectMeshWorld(const float p_world[16], bool p_deformed, float p_animationScale,
                     const DocumentSceneObject* p_document, float r_world[16]);
// The projection's own uniforms on the current shader: for Tri-Planar its fade, its fragment-normal
// weight and the project's tangent-space normal map (tTripNormal, unpacked by uTripNormalScale
// and uTripNormalBias; uTripNormalMap 0 and the flat normal texture without one), for Planar its
// clamp.
void bindEffectProjectionUniforms(const LayerRenderer& p_renderer, const LayerRenderPass& p_pass,
                                  const LayerProject* project);
// Runs the pass with the current shader: over the meshes when p_overMeshes, else the renderer's
// own drawing of the pass.
void runEffectPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, const LayerProject* project,
                   bool p_overMeshes);
// The vertex stage's define of a pass drawn one way or the other (the pass log records it).
const char* effectStageDefine(bool p_overMeshes);

}  // namespace orvo
