// Drawing helpers of the bake passes that put destination meshes into texture space.
#pragma once

#include "cpr/depthstencilstate.h"
#include "resource/shaderresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace cpr {
class Output;
}

namespace orvo {

// The transpose of p_m's inverse; the identity when p_m cannot be inverted.
matrix bakeInverseTranspose(const matrix& p_m);
// p_model = the world matrix (the identity without transforms), p_invTrans its inverse transpose.
void setBakeTransforms(const matrix& p_world, bool p_useTransforms, const char* p_model, const char* p_invTrans);
// The mesh object of a destination sub-mesh, or null (logged) when its parent is none.
MeshSceneObject* bakeParentMesh(SubMeshSceneObject* p_subMesh);
// Draws a sub-mesh of a mesh object as triangles with the current shader.
void drawBakeSubMesh(MeshSceneObject& r_mesh, SubMeshSceneObject& r_subMesh);
// Viewport and scissor over the whole output.
void setBakeViewportTo(const cpr::Output& p_output);
// Makes r_state (when not made yet) a state without depth test and depth writes; false when
// the device refused it.
bool makeBakeNoDepthState(cpr::DepthStencilState& r_state);
// The shader once compiled; a shader whose compilation failed is taken out of the resource
// cache and r_shader emptied, so the next bake loads it again. Null when there is none.
ShaderResource* readyBakeShader(SmartReference<ShaderResource>& r_shader);

}  // namespace orvo
