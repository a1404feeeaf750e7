/*
 * Prepares matrices, viewport, depth state and shader for drawing destination meshes in a bake
 * pass; the draw itself binds only the mesh buffer and relies on the rest being set beforehand.
 */
#include "bake/bakemeshdraw.h"

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"

namespace orvo {

matrix bakeInverseTranspose(const matrix& p_m) {
  matrix inverse = p_m;
  if (!invertMatrix(inverse)) return matrix::identity();
  matrix transposed;
  // Needs a second matrix: r = 0, c = 1 moves element 1 to element 4, which in place would
  // overwrite a value still to be read.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transposed.m[4 * c + r] = inverse.m[4 * r + c];
  return transposed;
}

void setBakeTransforms(const matrix& p_world, bool p_useTransforms, const char* p_model, const char* p_invTrans) {
  const matrix model = p_useTransforms ? p_world : matrix::identity();
  // Derived from model, not p_world, so without transforms both matrices are the identity.
  const matrix invTrans = bakeInverseTranspose(model);
  if (p_model) cpr::Render::setMatrix(p_model, model.m);
  if (p_invTrans) cpr::Render::setMatrix(p_invTrans, invTrans.m);
}

MeshSceneObject* bakeParentMesh(SubMeshSceneObject* p_subMesh) {
  MeshSceneObject* mesh = p_subMesh ? p_subMesh->getParentMesh() : nullptr;
  if (!mesh) logWarning("SubMesh has somehow become the child of something other than a MeshObject");
  return mesh;
}

void drawBakeSubMesh(MeshSceneObject& r_mesh, SubMeshSceneObject& r_subMesh) {
  if (!r_mesh.drawRecord.meshBuffer) return;
  r_mesh.drawRecord.meshBuffer->bind();
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  // The range indexes into the buffer bound above, so r_subMesh must belong to r_mesh.
  cpr::Render::drawIndexedFrom(r_subMesh.drawItem.currentRange.indexCount, r_subMesh.drawItem.currentRange.indexStart);
}

void setBakeViewportTo(const cpr::Output& p_output) {
  const cpr::Rect rect{0, 0, int32_t(p_output.getWidth()), int32_t(p_output.getHeight())};
  cpr::Render::setViewport(rect);
  cpr::Render::setScissor(rect);
}

bool makeBakeNoDepthState(cpr::DepthStencilState& r_state) {
  if (r_state.valid()) return true;
  cpr::DepthStencilStateDesc desc;
  desc.depthTest = 0;
  desc.depthWrite = 0;
  return r_state.create(desc);
}

ShaderResource* readyBakeShader(SmartReference<ShaderResource>& r_shader) {
  if (!r_shader) return nullptr;
  if (r_shader->waitForShader()) return r_shader.get();
  // Must come before the reference is cleared, since get() would then no longer give the failed
  // shader.
  releaseResource(r_shader.get());
  r_shader = nullptr;
  return nullptr;
}

}  // namespace orvo
