// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/compensationmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/sampler.h"
#include "mesh/meshbuffer.h"
#include "paint/paintmeshlist.h"
#include "paint/paintsurfacecontext.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {
namespace LayerPainter {

namespace {

// One set of targets and states serves every splot, so each render overwrites the result of the
// one before. The scope textures are filled by the first pass and sampled by the second, which
// writes map and paintLookup together.
struct CompensationGpu {
  cpr::Texture scopeColor, scopePosition, paintLookup;
  cpr::RenderBuffer scopeDepth;
  cpr::Output scopeOutput, crawlOutput;
  SmartReference<TextureResource> map;
  cpr::DepthStencilState depth;
  cpr::BlendState blend;
  cpr::RasterState raster;
  cpr::Sampler linear;
  SmartReference<ShaderResource> scopeShader, crawlShader;
  // made and failed latch the outcome of the one creation attempt; skipped records how the latest
  // crawl ran.
  bool made = false, failed = false, skipped = false;
};

CompensationGpu& compensationGpu() {
  static CompensationGpu s_gpu;
  return s_gpu;
}

// Shared by the four colour targets. Point filtering returns stored values unblended, and clamping
// keeps reads at the border from wrapping to the opposite side.
cpr::TextureDesc mapDesc() {
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(kCompensationMapSize);
  desc.format = cpr::RGBA_FLOAT32;
  desc.renderTarget = 1;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  desc.sampler.mipFilter = cpr::FILTER_POINT;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  return desc;
}

// Creates everything on first use and returns at once afterwards. A call before the renderer is
// initialised returns false without setting failed, so a later call can still succeed; a failed
// creation is not tried again until releaseCompensationResources clears the flag.
bool makeCompensationResources() {
  CompensationGpu& g = compensationGpu();
  if (g.made) return true;
  if (g.failed || !cpr::Render::isInitialized()) return false;
  const cpr::TextureDesc desc = mapDesc();
  cpr::RenderBufferDesc depthDesc;
  depthDesc.width = depthDesc.height = uint16_t(kCompensationMapSize);
  depthDesc.pixelFormat = cpr::DEPTH32_FLOAT;
  g.map = SmartReference<TextureResource>(new TextureResource());
  bool ok = g.scopeColor.create(desc, nullptr, 0) && g.scopePosition.create(desc, nullptr, 0) &&
            g.scopeDepth.create(depthDesc) && g.map->texture().create(desc, nullptr, 0);
  // The lookup differs from the other targets only in its linear filter, so reads between texels
  // are interpolated.
  cpr::TextureDesc lookupDesc = desc;
  lookupDesc.sampler.minifyFilter = lookupDesc.sampler.magnifyFilter = cpr::FILTER_LINEAR;
  ok = ok && g.paintLookup.create(lookupDesc, nullptr, 0);
  if (ok) {
    cpr::OutputDesc scope;
    scope.render[0].texture = &g.scopeColor;
    scope.render[1].texture = &g.scopePosition;
    scope.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &g.scopeDepth;
    // Slot order matters: compensationLookupReach reads slot 1 back and expects the paint lookup
    // there.
    cpr::OutputDesc crawl;
    crawl.render[0].texture = &g.map->texture();
    crawl.render[1].texture = &g.paintLookup;
    ok = g.scopeOutput.create(scope) && g.crawlOutput.create(crawl);
  }
  if (ok) {
    cpr::DepthStencilStateDesc depth;
    depth.depthWrite = 1;
    depth.depthTest = 1;
    // With depth cleared to 1, the less-than test leaves the surface nearest the brush in each
    // texel, whatever order the meshes are drawn in.
    depth.depthTestFunc = cpr::COMPARE_LESS;
    cpr::RasterStateDesc raster;
    raster.fillMode = cpr::FILL_SOLID;
    raster.cullMode = cpr::CULL_BACK;
    // Triangles wound counter-clockwise seen from the brush face it; rows turned over where the
    // platform flips its targets turn the winding round too.
    raster.polyWinding = cpr::Render::getPlatformInfo().flipVertical ? cpr::WINDING_CW : cpr::WINDING_CCW;
    cpr::SamplerDesc linear;
    linear.minifyFilter = linear.magnifyFilter = cpr::FILTER_LINEAR;
    linear.mipFilter = cpr::FILTER_POINT;
    linear.wrap[0] = linear.wrap[1] = linear.wrap[2] = cpr::WRAP_CLAMP;
    ok = g.depth.create(depth) && g.blend.create(cpr::BlendStateDesc()) && g.raster.create(raster) && g.linear.create(linear);
  }
  if (!ok) {
    g.failed = true;
    return false;
  }
  g.scopeShader = getShaderResource("data/shader/paint/paintscope.vert", "data/shader/paint/paintscope.frag");
  g.crawlShader = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/SSSCrawl.frag");
  // Set even if a shader is not usable yet, because renderCompensationMap checks both shaders on
  // each call.
  g.made = true;
  return true;
}

matrix transposed(const matrix& p_m) {
  matrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[4 * c + r] = p_m.m[4 * r + c];
  return t;
}

}  // namespace

// Draws the scope pass, then the crawl pass that reads it, and hands out the shared map. The
// returned reference is to the same texture each time, so its contents last only until the next
// call.
SmartReference<TextureResource> renderCompensationMap(const Splot& p_splot, const BrushSettings& p_brush,
                                                      SubMeshSceneObject* p_only) {
  if (!makeCompensationResources()) return SmartReference<TextureResource>();
  CompensationGpu& g = compensationGpu();
  cpr::Render::beginDebugEvent("LayerPainter Compensation Map");
  cpr::RenderStateScope scope(true);
  const int32_t size = int32_t(kCompensationMapSize);
  const bool flip = cpr::Render::getPlatformInfo().flipVertical;

  // Scope: the paint meshes as the brush sees them.
  cpr::Render::beginDebugEvent("Scope");
  ShaderResource* scopeShader = g.scopeShader.get();
  // Kept for later: the crawl samples the scope targets, so it must not run when this pass did not
  // fill them.
  const bool scoped = scopeShader && scopeShader->waitForShader();
  if (scoped) {
    cpr::Render::pushDepthStencilState(&g.depth);
    cpr::Render::pushBlendState(&g.blend);
    cpr::Render::pushRasterState(&g.raster);
    cpr::Render::setOutput(&g.scopeOutput);
    cpr::Render::setViewport({0, 0, size, size});
    cpr::Render::setScissor({0, 0, size, size});
    // Zeroed colour leaves texels that no triangle reaches with zero coverage, and nothing of the
    // previous splot survives.
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0,
                       0, 1.0f, 0);
    cpr::Render::setShader(&scopeShader->shader());
    // Depends on the splot alone, so it is set once, outside the mesh loop.
    const matrix modelBrush = multiplyMatrix(p_splot.placementMatrix, p_splot.brushMatrix);
    cpr::Render::setMatrix("uModelBrushMatrix", modelBrush.m);
    cpr::Render::setMatrix("uPostXform", p_splot.postTransform.m);
    cpr::Render::setFloat("uFlip", flip ? -1.0f : 1.0f);
    const std::vector<SubMeshSceneObject*> meshes =
        p_only ? std::vector<SubMeshSceneObject*>{p_only} : paintSubMeshes();
    for (SubMeshSceneObject* sub : meshes) {
      MeshSceneObject* object = paintParentMesh(sub);
      if (!object) continue;
      const matrix world = object->getWorldTransform();
      // Normals need the inverse transpose of the mesh-to-brush matrix to stay perpendicular under
      // uneven scale: a mesh stretched by 2 along x has its normals' x halved. A matrix that
      // cannot be inverted, such as one with a zero scale, falls back to the identity.
      matrix inverse = multiplyMatrix(p_splot.brushMatrix, world);
      if (!invertMatrix(inverse)) inverse = matrix::identity();
      const matrix inverseTranspose = transposed(inverse);
      SmartReference<MeshBuffer> buffer = object->staging.getMeshBuffer(object->mesh, object->drawRecord.meshBuffer);
      // A mesh without a buffer is left out and the remaining ones still draw.
      if (!buffer) continue;
      cpr::Render::setMatrix("uModelInverseTranspose", inverseTranspose.m);
      cpr::Render::setMatrix("uModelMatrix", world.m);
      buffer->bind();
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      const SubMeshRange& range = sub->drawItem.currentRange;
      // The comparison comes first because the subtraction is unsigned: a start beyond the end
      // would wrap to a huge count instead of giving 0.
      const uint32_t available = buffer->numIndices() > range.indexStart ? buffer->numIndices() - range.indexStart : 0;
      // Clamps the range to the indices the buffer has and drops an incomplete last triangle: 10
      // wanted with 8 available gives 8 / 3 * 3 = 6.
      const uint32_t count = std::min(range.indexCount, available) / 3 * 3;
      if (count) cpr::Render::drawIndexedFrom(count, range.indexStart);
    }
    cpr::Render::setVertexLayout(nullptr);
    // The pops mirror the three pushes in reverse order, and sit inside the same condition so that
    // the stacks stay balanced when the pass is skipped.
    cpr::Render::popRasterState();
    cpr::Render::popBlendState();
    cpr::Render::popDepthStencilState();
  }
  cpr::Render::endDebugEvent();

  // Surface Crawl: the lookup.
  cpr::Render::beginDebugEvent("Surface Crawl");
  ShaderResource* crawlShader = g.crawlShader.get();
  if (scoped && crawlShader && crawlShader->waitForShader()) {
    cpr::Render::pushBlendState(&g.blend);
    cpr::Render::setOutput(&g.crawlOutput);
    cpr::Render::setViewport({0, 0, size, size});
    cpr::Render::setScissor({0, 0, size, size});
    // Clears the map and the paint lookup alike, as both are bound to this output.
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::setShader(&crawlShader->shader());
    cpr::Render::setTexture("tTex", &g.scopeColor);
    cpr::Render::setTexture("tPosTex", &g.scopePosition);
    cpr::Render::setSampler("sScope", &g.linear);
    // Updated only when the crawl runs, so lastCompensationSkipped keeps its earlier answer after
    // a call that did not get this far.
    g.skipped = !p_brush.projection.distortionCompensation;
    cpr::Render::setInt("uSkipCompensation", g.skipped ? 1 : 0);
    const int32_t texSize[2] = {size, size};
    cpr::Render::setInt2Array("uTexSize", texSize, 1);
    cpr::Render::setInt("uTypeB", 1);
    cpr::Render::setFloat("uFlip", flip ? -1.0f : 1.0f);
    // The footprint's 2 x 2 (post transform, rows acting on column vectors) inverted: footprint
    // coordinates back into brush space.
    const matrix& t = p_splot.postTransform;
    // Storage is column-major, so m[4] is row 0, column 1 and m[1] is row 1, column 0.
    const float a = t.m[0], b = t.m[4], c = t.m[1], d = t.m[5];
    const float det = a * d - b * c;
    float back[4] = {1, 0, 0, 1};
    // A footprint squashed to almost no area, or a determinant that is not finite, keeps the
    // identity set above. Otherwise this is the usual 2 x 2 inverse, stored row by row: a = 2, d =
    // 4 and b = c = 0 give det = 8 and back = 0.5, 0, 0, 0.25.
    if (std::fabs(det) > 1e-12f && std::isfinite(det)) {
      back[0] = d / det;
      back[1] = -b / det;
      back[2] = -c / det;
      back[3] = a / det;
    }
    cpr::Render::setVec4Array("uBrushFromFootprint", back, 1);
    // No vertex layout is bound, so the six vertices carry no attributes and the vertex shader
    // must work out their positions itself.
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(0);
    cpr::Render::draw(6);
    cpr::Render::setShader(nullptr);
    cpr::Render::popBlendState();
  }
  cpr::Render::endDebugEvent();
  // Unbinds the crawl output so that the caller can sample the map without it still being a render
  // target.
  cpr::Render::setOutput(nullptr);
  cpr::Render::endDebugEvent();
  return g.map;
}

SmartReference<TextureResource> latestCompensationMap() { return compensationGpu().map; }

// Points into the shared static set: the caller does not own it and must not use it after
// releaseCompensationResources.
const cpr::Texture* paintCompensationLookup() {
  const CompensationGpu& g = compensationGpu();
  return g.paintLookup.valid() ? &g.paintLookup : nullptr;
}

// Copies slot 1 of the crawl output into memory, 256 * 256 * 4 floats or 1 MiB, and lets
// lookupBorderReach measure it. r_reach is not touched here when the resources are absent or the
// copy fails, so check the result before using it.
bool compensationLookupReach(FootprintReach& r_reach) {
  CompensationGpu& g = compensationGpu();
  if (!g.made || !g.crawlOutput.valid() || !g.paintLookup.valid()) return false;
  const int32_t size = int32_t(kCompensationMapSize);
  std::vector<float> texels(size_t(size) * size_t(size) * 4u);
  bool read = false;
  {
    // Lives only for the readback; the block closes before the texels are examined on the CPU.
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&g.crawlOutput);
    read = cpr::Render::copyOutputToMemory(texels.data(), {0, 0, size, size}, 1);
  }
  if (!read) return false;
  return lookupBorderReach(texels.data(), size, r_reach);
}

bool lastCompensationSkipped() { return compensationGpu().skipped; }

// Destroys the outputs before the textures and depth buffer they were created from. Clearing both
// flags lets the next render build everything again, even after an earlier failure.
void releaseCompensationResources() {
  CompensationGpu& g = compensationGpu();
  g.scopeOutput.destroy();
  g.crawlOutput.destroy();
  g.scopeColor.destroy();
  g.scopePosition.destroy();
  g.paintLookup.destroy();
  g.scopeDepth.destroy();
  g.map.reset();
  g.depth.destroy();
  g.blend.destroy();
  g.raster.destroy();
  g.linear.destroy();
  g.scopeShader.reset();
  g.crawlShader.reset();
  g.made = g.failed = false;
}

}  // namespace LayerPainter
}  // namespace orvo
