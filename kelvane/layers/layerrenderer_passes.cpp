// The drawing operations of the layer renderer: running a pass over its target, full or over
// the occupied tiles of a coverage, and the padding and limiter-mask passes.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/linkedgbuffer.h"
#include "layers/layerrenderswitches.h"

namespace orvo {

namespace {

// Made by the first compute call of drawSparse and reused by later ones until
// releaseSparseIndirection. Its 256 bytes hold one index for each of the 16 x 16 tiles, so it
// never has to grow.
cpr::Buffer* g_indirection = nullptr;

// One byte per occupied tile (column + 16 x row), in row order; the count of tiles.
uint32_t writeIndirection(const SparseData_t<16, 16>& p_coverage, uint8_t r_table[256]) {
  uint32_t count = 0;
  std::memset(r_table, 0, 256);
  // Sectors 3 and 18 occupied give a table of 3, 18, 0, 0 and so on with a count of 2. The count
  // is needed because 0 is also the index of the first tile, so the zero fill cannot mark the end.
  for (uint32_t t = 0; t < 256; ++t)
    if (p_coverage.sectors[t]) r_table[count++] = uint8_t(t);
  return count;
}

}  // namespace

// A full draw adds the same area to pixelsDrawn and pixelsFull, while drawSparse adds only the
// area of its tiles to pixelsDrawn. The gap between the two totals is therefore what sparse
// drawing spared.
void LayerRenderer::addFullStatistics(uint64_t p_primitives) {
  if (!statistics()) return;
  const cpr::Rect& viewport = cpr::Render::getViewport();
  // Clamped before the cast: a negative size would otherwise wrap to a huge unsigned value and
  // ruin the totals.
  const uint64_t area = uint64_t(std::max(viewport.width, 0)) * uint64_t(std::max(viewport.height, 0));
  primitivesDrawn += p_primitives;
  primitivesFull += p_primitives;
  pixelsDrawn += area;
  pixelsFull += area;
}

// All four conditions must hold: the pass asks for it, its coverage is active, switch 0 is on and
// bit 4 of the renderer's flags is clear. Otherwise renderPass draws the whole target.
bool LayerRenderer::isSparsePass(const LayerRenderPass& p_pass) const {
  return p_pass.sparse && coverageActive(p_pass.coverage) && LayerRenderSwitches::get(0) && !(flags & 4u);
}

void LayerRenderer::renderPass(const LayerRenderPass& p_pass) {
  if (isSparsePass(p_pass)) {
    drawSparsePass(p_pass);
    return;
  }
  drawPass(p_pass);
}

void LayerRenderer::drawSparsePass(const LayerRenderPass& p_pass) {
  p_pass.bindUniforms();
  // Zero in bounds[2] is taken as empty coverage and ends the pass without a draw. The pass
  // uniforms are already bound by then.
  if (p_pass.coverage.bounds[2] == 0.0f) return;
  bindQuadUniforms();
  bindLayerSampler();
  drawSparse(p_pass.coverage, p_pass.sparsePadding, p_pass.compute);
}

void LayerRenderer::drawPass(const LayerRenderPass& p_pass) {
  const float quad[4] = {0, 0, 1, 1};
  drawPass(p_pass, quad);
}

// The shader and target must be bound by the caller, since only uniforms, sampler and draw state
// are set here.
void LayerRenderer::drawPass(const LayerRenderPass& p_pass, const float p_quad[4]) {
  p_pass.bindUniforms();
  bindQuadUniforms(p_quad);
  bindLayerSampler();
  if (p_pass.compute) {
    // Rounds up to groups of 8: a width of 1000 gives 999 / 8 + 1 = 125 groups, and 1024 gives
    // 128. The clamp to 1 keeps a zero size from wrapping and yields one group.
    cpr::Render::dispatch(uint32_t(std::max(width, 1) - 1) / 8 + 1, uint32_t(std::max(height, 1) - 1) / 8 + 1, 1);
    return;
  }
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
  addFullStatistics(1);
}

// The compute path sends the occupied tiles as an index table and dispatches once; the raster path
// sends them as quads in batches of up to 16. Only the raster path adds to the statistics.
void LayerRenderer::drawSparse(const SparseData_t<16, 16>& p_coverage, int32_t p_padding, bool p_compute) {
  if (p_compute) {
    const cpr::Output* output = cpr::Render::getOutput();
    if (!output) return;
    uint8_t table[256];
    const uint32_t tiles = writeIndirection(p_coverage, table);
    if (!g_indirection) {
      cpr::BufferDesc desc;
      desc.size = 256;
      desc.type = cpr::BUFFER_SHADER_RAW;
      desc.data = table;
      cpr::Buffer* buffer = new cpr::Buffer();
      // The global is set only after create succeeds, so a failed attempt leaves it null and the
      // next call tries again.
      if (!buffer->create(desc)) {
        delete buffer;
        return;
      }
      g_indirection = buffer;
    } else if (void* mapped = g_indirection->map(cpr::BUFFER_MAP_WRITE)) {
      std::memcpy(mapped, table, 256);
      g_indirection->unmap();
    } else {
      // Without the new table the buffer still lists the tiles of an earlier pass, so nothing is
      // dispatched.
      return;
    }
    if (tiles == 0) return;
    const int32_t offset[2] = {0, 0};
    cpr::Render::setInt2Array("uComputeOffset", offset, 1);
    cpr::Render::setBuffer("bSparseIndirection", g_indirection);
    // Only whether the low 16 bits are nonzero matters: any such padding widens the tile by 16 in
    // each direction, whatever its amount.
    const uint32_t e = (p_padding & 0xFFFF) != 0 ? 16 : 0;
    // An output 2048 wide gives 128 per tile, or 144 with padding, which makes 16 or 18 groups
    // across. The third dispatch dimension counts the tiles, one layer for each entry of the
    // table.
    const uint32_t w = output->getWidth() / 16 + e, h = output->getHeight() / 16 + e;
    cpr::Render::dispatch((w + 7) / 8, (h + 7) / 8, tiles);
    return;
  }
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  float quads[16 * 4] = {};
  uint32_t batch = 0, tiles = 0;
  // Uploads the whole array, but draws 6 vertices for each quad filled since the last flush.
  // Entries past the batch may still hold older tiles, so the vertex count must follow batch. With
  // 20 occupied tiles the draws are 96 and 24 vertices.
  auto flush = [&]() {
    if (batch == 0) return;
    cpr::Render::setVec4Array("uQuads", quads, 16);
    cpr::Render::draw(6 * batch);
    batch = 0;
  };
  for (uint32_t j = 0; j < 16; ++j)
    for (uint32_t k = 0; k < 16; ++k) {
      if (!p_coverage.sectors[j * 16 + k]) continue;
      float* q = quads + 4 * batch;
      // Quads are origin and size in fractions of the target: column 3, row 1 becomes 0.1875,
      // 0.0625, 0.0625, 0.0625.
      q[0] = float(k) / 16.0f;
      q[1] = float(j) / 16.0f;
      q[2] = q[3] = 1.0f / 16.0f;
      ++tiles;
      if (++batch == 16) flush();
    }
  // Draws the last, partly filled batch; it does nothing when the tile count is a multiple of 16.
  flush();
  if (statistics()) {
    const cpr::Rect& viewport = cpr::Render::getViewport();
    const uint64_t area = uint64_t(std::max(viewport.width, 0)) * uint64_t(std::max(viewport.height, 0));
    primitivesDrawn += tiles;
    primitivesFull += 1;
    // Each tile counts as 1/256 of the viewport: at 1024 x 1024 that is 4096 pixels, so 10 tiles
    // add 40960.
    pixelsDrawn += tiles * (area / 256);
    pixelsFull += area;
  }
}

bool LayerRenderer::compositeBuffer(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source,
                                    const LayerRenderPass& p_pass, const SparseData_t<16, 16>* p_coverage) {
  // A source without a texture is a single colour, so the pass is drawn as a fill and p_coverage
  // is not used.
  if (!p_source.hasGpuTexture()) return fillPassColor(r_target, p_source.constantColor, p_pass);
  return compositeTexture(r_target, p_source.gpuTexture(), p_pass, p_coverage);
}

// Changes the caller's pass: its input map stage is replaced by this one map and its projector is
// reset. A false result means the target could not be bound or the shader is not ready, and
// nothing was drawn.
bool LayerRenderer::compositeInputMap(BufferPool::Buffer& r_target, uint32_t p_slot, LayerRenderPass& r_pass,
                                      const LayerInputMap& p_map, int32_t p_normalHandedness) {
  LayerInputMap map = p_map;
  map.leftHanded = p_slot == 2 && p_normalHandedness == 1;
  r_pass.inputMapStage.reset();
  r_pass.inputMapStage.setInputMap(p_slot, map);
  r_pass.projector = LayerProjector();
  if (!bindTarget(r_target, r_pass.compute ? 1 : 0)) return false;
  // The permutation is derived from the pass, so the stage and projector must be set before this
  // point or the wrong variant would be chosen.
  cpr::Shader* shader = inputMapLibrary.readyShader(LayerShaderLibrary::Permutation(r_pass, 0));
  if (!shader) return false;
  cpr::Render::setShader(shader);
  r_pass.bindUniforms();
  bindQuadUniforms();
  if (r_pass.compute && r_pass.sparse)
    drawSparse(r_pass.coverage, 0, true);
  else if (r_pass.compute)
    cpr::Render::dispatch(uint32_t(r_target.width() - 1) / 8 + 1, uint32_t(r_target.height() - 1) / 8 + 1, 1);
  else {
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    cpr::Render::draw(6);
  }
  cpr::Render::setShader(nullptr);
  return true;
}

SmartReference<BufferPool::Buffer> LayerRenderer::acquireLimiterMaskBuffer() {
  return acquireSizedBuffer(ChannelFormat(cpr::RG16, false), width, height);
}

bool LayerRenderer::createLimiterMask(BufferPool::Buffer& r_mask) {
  (void)r_mask;
  return false;  // no mesh G-buffer is available to the renderer
}

// Tries three ways in turn: a plain fill for a constant source, the G-buffer padding shader, then
// an unpadded copy, so a G-buffer that cannot be used still leaves the source's content in the
// target.
void LayerRenderer::applyPadding(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source,
                                 const BufferPool::Buffer* p_averageColor, SmartReference<BufferPool::Buffer> p_limiterMask) {
  (void)p_averageColor;
  (void)p_limiterMask;
  if (!p_source.hasGpuTexture()) {
    fillBuffer(r_target, p_source.constantColor);
    return;
  }
  if (padThroughGBuffer(r_target, p_source)) return;
  // No G-buffer of this size: the padding pass copies.
  copyBuffer(r_target, p_source, 0.0f, 0.0f);
}

// Returns false without touching r_target when the G-buffer, shader or scratch buffer is unusable
// or the pass cannot be bound, which lets applyPadding fall back to its copy. A non-null gbuffer
// also implies a non-null project below.
bool LayerRenderer::padThroughGBuffer(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source) {
  LinkedGBuffer* gbuffer = project ? project->gbufferOfSize(p_source.width(), p_source.height()) : nullptr;
  if (!gbuffer || !gbuffer->isValid() || !p_source.hasGpuTexture()) return false;
  SmartReference<ShaderResource> shader =
      getShaderResource("data/shader/paint/layer/layerrendercopy.vert", "data/shader/paint/layer/layerpadding.frag");
  if (!shader || !shader->waitForShader() || !shader->shader().valid(false)) return false;
  // The shader reads p_source while it draws, so the result goes to a scratch buffer first and
  // reaches r_target only once the draw is done.
  SmartReference<BufferPool::Buffer> scratch = acquireBuffer(p_source.description);
  if (!scratch || !scratch->hasGpuTexture() || !scratch->colorOutput.valid()) {
    recycleBuffer(scratch);
    return false;
  }
  // Read before the pass binds the G-buffer, so that one which was evicted can be sent back to the
  // CPU afterwards.
  const bool evicted = gbuffer->isEvicted();
  makeCurrent(&scratch->colorOutput);
  cpr::Render::setShader(&shader->shader());
  bool drawn = gbuffer->bindPaddingPass();
  if (drawn) {
    cpr::Render::setTexture("tSrc", p_source.gpuTexture());
    const int32_t projectWidth = std::max(1, project->mapOptions.projectWidth);
    // Scales the padding from project pixels to source pixels, then the uniform takes it as a
    // fraction of the width. A padding of 16 in a 2048 project is 8 pixels for a 1024 source,
    // passed as 0.0078125.
    const float padding = float(std::max(0, project->mapOptions.paddingSize)) * float(p_source.width()) / float(projectWidth);
    cpr::Render::setFloat("uMaxPaddingSDF", padding / float(std::max(1u, uint32_t(p_source.width()))));
    cpr::Render::setInt("uSkirtPixelCount", int32_t(gbuffer->skirtPixelCount()));
    cpr::Render::setBlendState(nullptr);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    cpr::Render::draw(3);
  }
  // From here on the cleanup runs whether or not the pass was drawn.
  cpr::Render::setShader(nullptr);
  gbuffer->releaseSkirtSDFBuffer();
  if (evicted) gbuffer->moveToCPU();
  if (drawn) copyBuffer(r_target, *scratch, 0.0f, 0.0f);
  recycleBuffer(scratch);
  return drawn;
}

void LayerRenderer::fillAverageColor(BufferPool::Buffer& r_target, const BufferPool::Buffer* p_averageColor) {
  (void)r_target;
  (void)p_averageColor;
}

void releaseSparseIndirection() {
  delete g_indirection;
  // Back to null so that a later compute drawSparse creates a new buffer instead of mapping a
  // deleted one.
  g_indirection = nullptr;
}

}  // namespace orvo
