// The curvature passes' shading group and their resolve of the baked normals.
#include "bake/bakerpasscurvature.h"

#include <algorithm>

#include "bake/bakemeshdraw.h"
#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"

namespace orvo {

// Turns the normals left by the raycast bake into curvature, in two draws made by finishBake. The
// first draws the destination meshes into a temporary texture while sampling the bake target, and
// the second copies the result back over that target. loadShaders supplies the programs for both,
// and the scale and bias set by the constructors decide which of the three maps comes out.
BakerPassCurvature::~BakerPassCurvature() = default;

void BakerPassCurvature::loadShaders() {
  BakerPassRaycast::loadShaders();
  if (!m_resolveShader)
    m_resolveShader =
        getShaderResource("data/shader/bake/bakeCurvatureResolve.vert", "data/shader/bake/bakeCurvatureResolve.frag");
  if (!m_blitShader) m_blitShader = getShaderResource("data/shader/bake/pad.vert", "data/shader/bake/bakeCurvatureBlit.frag");
}

void BakerPassCurvature::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeCurvature", {}});
}

void BakerPassCurvature::kernelSize(int32_t p_width, int32_t p_height, float r_size[2]) {
  // Scales with the larger side, so the kernel covers the same share of the map at different
  // sizes. A 2048 x 1024 bake gives k = 0.5, half a texel on both axes: 0.5/2048 and 0.5/1024. The
  // lower bound of 1 prevents a division by zero.
  const float k = float(std::max(p_width, p_height)) / 4096.0f;
  r_size[0] = k / float(std::max(p_width, 1));
  r_size[1] = k / float(std::max(p_height, 1));
}

bool BakerPassCurvature::ditherOn(uint8_t p_pixelFormat) const { return dither && p_pixelFormat == cpr::BGRA8; }

void BakerPassCurvature::finishBake(BakeContext& r_context) {
  // 1. The bake target.
  cpr::Output* output = r_context.output;
  const cpr::Texture* target = output ? output->getDesc().render[0].texture : nullptr;
  if (!target) return;
  ShaderResource* resolve = readyBakeShader(m_resolveShader);
  ShaderResource* blit = readyBakeShader(m_blitShader);
  // The early returns up to the surface creation come before any render state is changed, so on
  // failure the target keeps its baked normals.
  if (!resolve || !blit) return;
  if (!m_resolveRasterState.valid()) {
    cpr::RasterStateDesc raster;
    raster.cullMode = cpr::CULL_NONE;
    m_resolveRasterState.create(raster);
  }
  if (!makeBakeNoDepthState(m_resolveDepthState)) return;
  // 2. The temporary two-channel texture.
  cpr::TextureDesc desc = target->getDesc();
  // The resolve samples the target as tNormals and so cannot draw into it at the same time; hence
  // a separate texture of the same size.
  desc.format = r_context.pixelFormat == cpr::BGRA8 ? cpr::RG8 : cpr::RG16;
  desc.sRGB = 0;
  desc.mipLevels = 1;
  desc.renderTarget = 1;
  cpr::Texture temporary;
  cpr::Output resolved;
  if (!temporary.createWithData(desc, nullptr) || !resolved.createFromTexture(&temporary, nullptr)) {
    logWarning("the curvature resolve could not make its surface");
    return;
  }
  cpr::Render::setOutput(&resolved);
  setBakeViewportTo(resolved);
  // 3.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, curvatureBias, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  // 4.
  cpr::Render::pushDepthStencilState(&m_resolveDepthState);
  cpr::Render::setShader(&resolve->shader());
  cpr::Render::setTexture("tNormals", target);
  // With the default 0.5 and 0.5 a flat surface gives 0.5 and a signed curvature of 0.5 gives
  // 0.75. Cavity uses 1 and 1, so flat gives 1 and -0.5 gives 0.5.
  const float scaleBias[2] = {curvatureScale, curvatureBias};
  cpr::Render::setVec2Array("uScaleBias", scaleBias, 1);
  cpr::Render::setFloat("uStrength", strengthParam());
  cpr::Render::setInt("uDither", ditherOn(r_context.pixelFormat) ? 1 : 0);
  cpr::Render::setInt("uHighByte", r_context.pixelFormat == cpr::BGRA8 ? 1 : 0);
  float kernel[2];
  kernelSize(int32_t(target->getDesc().width), int32_t(target->getDesc().height), kernel);
  cpr::Render::setVec2Array("uKernelSize", kernel, 1);
  // 5.
  cpr::Render::pushRasterState(&m_resolveRasterState);
  for (uint32_t g = 0; g < r_context.groupCount; ++g) {
    for (const SmartReference<SubMeshSceneObject>& subMesh : r_context.groups[g].destinationSubMeshes) {
      MeshSceneObject* mesh = bakeParentMesh(subMesh.get());
      if (!mesh) continue;
      setBakeTransforms(mesh->drawRecord.world, r_context.useTransforms, "uModelMatrix", "uModelMatrixInvTrans");
      cpr::Render::setFloat("uHandedness", 1.0f);
      drawBakeSubMesh(*mesh, *subMesh);
    }
  }
  // 6.
  cpr::Render::popRasterState();
  // 7. The blit back over the target.
  cpr::Render::setOutput(output);
  setBakeViewportTo(*output);
  cpr::Render::setShader(&blit->shader());
  cpr::Render::setTexture("tInput", &temporary);
  // With no vertex layout, the three vertices of the draw must get their positions from the vertex
  // index in the shader.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(3);
  // Pushed before the resolve and kept through the blit, so that neither draw uses depth; the
  // raster state was popped earlier.
  cpr::Render::popDepthStencilState();
  cpr::Render::setOutput(output);
}

}  // namespace orvo
