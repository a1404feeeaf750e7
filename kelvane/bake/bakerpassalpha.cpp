/*
 * Draws the destination meshes of all groups in a prepass and then hands over to the raycast bake,
 * which adds the hits on top. The prepass shares the tile's scale and bias with the bake, so both
 * cover the same part of UV space. loadShaders has to run first, since bake gives up without the
 * prepass program.
 */
#include "bake/bakerpassalpha.h"

#include "bake/bakemeshdraw.h"
#include "cpr/render.h"

namespace orvo {

BakerPassAlpha::~BakerPassAlpha() = default;

void BakerPassAlpha::loadShaders() {
  BakerPassRaycast::loadShaders();
  if (!m_prepassShader)
    m_prepassShader = getShaderResource("data/shader/bake/rayintersection.vert", "data/shader/bake/BakeAlphaPrepass.frag");
}

void BakerPassAlpha::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeAlpha", {}});
}

bool BakerPassAlpha::bake(BakeContext& r_context) {
  // 1-2.
  ShaderResource* prepass = readyBakeShader(m_prepassShader);
  if (!prepass || !makeBakeNoDepthState(m_prepassDepthState)) return false;
  // 3-4. Every destination of every group, black over its UV area.
  cpr::Render::pushDepthStencilState(&m_prepassDepthState);
  cpr::Render::setShader(&prepass->shader());
  cpr::Render::setVec4Array("uIntersectionScaleBias", r_context.tileScaleBias, 1);
  cpr::Render::setVec4Array("uScaleBias", r_context.tileScaleBias, 1);
  for (uint32_t g = 0; g < r_context.groupCount; ++g) {
    for (const SmartReference<SubMeshSceneObject>& subMesh : r_context.groups[g].destinationSubMeshes) {
      MeshSceneObject* mesh = bakeParentMesh(subMesh.get());
      // A submesh without a parent mesh has no transform to draw with and is skipped.
      if (!mesh) continue;
      setBakeTransforms(mesh->drawRecord.world, r_context.useTransforms, "uModelMatrix", "uModelMatrixInvTrans");
      drawBakeSubMesh(*mesh, *subMesh);
    }
  }
  // Popped before the raycast bake, which would otherwise run under the prepass's depth state.
  cpr::Render::popDepthStencilState();
  // 5.
  return BakerPassRaycast::bake(r_context);
}

}  // namespace orvo
