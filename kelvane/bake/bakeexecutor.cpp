/*
 * Runs baker passes tile by tile and finishes the maps they draw. runPass splits an output into
 * tiles that fit the trace storage, lets the pass draw each into temporary surfaces, and resolves
 * it into the map at once or through running sums; padOutput, softenOutput and fillOutput work on
 * whole maps. The temporary surfaces are shared: runPass sizes them like the trace storage,
 * padding and softening like the map, so a call reallocates them where the size differs. Map
 * textures are kept by file name and the trace storage by back end and size, for reuse.
 */
#include "bake/bakeexecutor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bake/bakerpass.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gui/progresswindow.h"
#include "renderer/tracebackendbakestorage.h"

namespace orvo {

namespace {

cpr::Texture* textureOf(const cpr::Output& p_output, uint32_t p_slot) {
  return const_cast<cpr::Texture*>(p_output.getDesc().render[p_slot].texture);
}

// An output over one colour texture.
bool outputOver(cpr::Output& r_output, const cpr::Texture* p_texture) {
  return r_output.createFromTexture(p_texture, nullptr);
}

// Draws go to the whole of the output: it is bound with the viewport and scissor its size.
void bindWholeOutput(cpr::Output* p_output) {
  cpr::Render::setOutput(p_output);
  const cpr::Rect whole{0, 0, int32_t(p_output->getWidth()), int32_t(p_output->getHeight())};
  cpr::Render::setViewport(whole);
  cpr::Render::setScissor(whole);
}

// No vertex layout is bound, so the vertex shader has to make its positions from the vertex number
// alone: 3 vertices for one triangle over the target, 6 for the two triangles of a tile's share.
void drawFullScreen(uint32_t p_vertices) {
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(p_vertices);
}

cpr::DepthStencilState& noDepthState() {
  static cpr::DepthStencilState s_state;
  if (!s_state.valid()) {
    cpr::DepthStencilStateDesc desc;
    desc.depthTest = 0;
    desc.depthWrite = 0;
    s_state.create(desc);
  }
  return s_state;
}

}  // namespace

// Halves the output until both sides fit the storage, doubling the tiles per side each time, then
// doubles once more per supersampling level. Output 8192 x 4096 with storage 2048 x 2048 takes two
// halvings, so e = 4; level 1 makes it 8 per side, 64 tiles. A storage side of zero or less skips
// the halving, and levels outside 0 to 3 are clamped.
uint32_t bakeTilesPerSide(int32_t p_outputWidth, int32_t p_outputHeight, int32_t p_storageWidth,
                          int32_t p_storageHeight, int32_t p_level) {
  uint32_t e = 1;
  int64_t width = p_outputWidth, height = p_outputHeight;
  while (p_storageWidth > 0 && p_storageHeight > 0 && (width > p_storageWidth || height > p_storageHeight) &&
         e < (uint32_t(1) << 16)) {
    width /= 2;
    height /= 2;
    e *= 2;
  }
  return e << std::clamp(p_level, 0, 3);
}

// Decides whether tiles go through the sums because their borders can fall inside output texels.
// At 16 tiles per side a 1000 x 1000 map leaves a remainder of 8 and has 1,000,000 texels, below
// the limit of 1,048,576, so it is summed; 1024 x 1024 divides evenly and is resolved tile by
// tile. Larger uneven maps are summed only when a side is shorter than the tile count.
bool bakeResolvesBySums(int32_t p_outputWidth, int32_t p_outputHeight, uint32_t p_perSide) {
  const int64_t e = p_perSide, width = p_outputWidth, height = p_outputHeight;
  if (e <= 1 || width <= 0 || height <= 0 || (width % e == 0 && height % e == 0)) return false;
  constexpr int64_t kSumsTexelLimit = int64_t(1) << 20;
  return width < e || height < e || width * height <= kSumsTexelLimit;
}

// Maps the tile's part of the unit square onto clip space -1 to 1, read as coordinate times scale
// plus bias. Tile 6 at 4 per side is column 2, row 1: scale 8, bias -5 and -3, so u = 0.5 lands on
// 4 - 5 = -1 and u = 0.75 on 1.
void bakeTileScaleBias(uint32_t p_tile, uint32_t p_perSide, bool p_flipY, float r_scaleBias[4]) {
  const uint32_t column = p_tile % p_perSide, row = p_tile / p_perSide;
  r_scaleBias[0] = 2.0f * float(p_perSide);
  r_scaleBias[1] = 2.0f * float(p_perSide);
  r_scaleBias[2] = -2.0f * float(column) - 1.0f;
  r_scaleBias[3] = -2.0f * float(row) - 1.0f;
  if (p_flipY) {
    r_scaleBias[1] = -r_scaleBias[1];
    r_scaleBias[3] = -r_scaleBias[3];
  }
}

// Both sides are halved together, which keeps the aspect ratio up to rounding until a side reaches
// 1: 8192 x 1024 with a limit of 4096 becomes 4096 x 512.
void bakeTraceSize(int32_t p_width, int32_t p_height, int32_t p_limit, int32_t& r_width, int32_t& r_height) {
  r_width = std::max(p_width, 1);
  r_height = std::max(p_height, 1);
  while (r_width > p_limit || r_height > p_limit) {
    r_width = std::max(r_width / 2, 1);
    r_height = std::max(r_height / 2, 1);
    // Without this stop a limit below 1 would loop for good, since no side goes under 1.
    if (r_width == 1 && r_height == 1) break;
  }
}

// Modes 1 and 2 scale with the longer side: 2048 gives 32 and 64 texels. Modes other than 1 to 3
// give no padding.
int32_t bakePaddingTexels(int32_t p_mode, float& r_size, int32_t p_width, int32_t p_height) {
  const int32_t side = std::max(p_width, p_height);
  switch (p_mode) {
    case 1:
      return side / 64;
    case 2:
      // The doubling comes before the division and so keeps half steps: a side of 96 gives 3, not
      // 2.
      return 2 * side / 64;
    case 3: {
      // A NaN would survive the clamp and cannot be converted to an integer, so a size that is not
      // finite counts as 0. The size in use is written back to the caller: 7.9 on a map 1024 wide
      // returns 7 and leaves r_size at 7.0.
      const float truncated = std::isfinite(r_size) ? std::trunc(r_size) : 0.0f;
      const int32_t texels = int32_t(std::clamp(truncated, 0.0f, float(std::max(p_width, 0))));
      r_size = float(texels);
      return texels;
    }
    default:
      return 0;
  }
}

const char* bakeSchedulingName(int32_t p_value) {
  switch (p_value) {
    case 0:
      return "High";
    case 1:
      return "Moderate";
    case 2:
      return "Responsive";
    default:
      return "";
  }
}

// The inverse of bakeSchedulingName, by exact comparison. 3 stands for no match, null included;
// bakeSchedulingName gives an empty text for it and bakeSchedulingLimit its widest limit, 65536.
int32_t parseBakeScheduling(const char* p_name) {
  if (!p_name) return 3;
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(p_name, bakeSchedulingName(i)) == 0) return i;
  return 3;
}

int32_t bakeSchedulingLimit(int32_t p_value) {
  if (p_value == 0 || p_value == 1) return 4096;
  if (p_value == 2) return 2048;
  return 65536;
}

bool BakeContext::cancelAsked() const {
  return (cancelRequest && *cancelRequest) || (progress && progress->wasCancelled());
}

// Places the work inside the current tile's slice of the bar. In tile 1 of 4, half-way through
// group 1 of 2, both counted from 0, that is 1/4 + 1.5/8 = 0.4375. A group count of 0 is taken as
// 1 to avoid dividing by zero.
void BakeContext::showTileProgress(uint32_t p_group, float p_done) const {
  if (!progress || tileCount == 0) return;
  const float groups = float(std::max(groupCount, 1u));
  progress->setProgress(float(tile) / float(tileCount) + (float(p_group) + p_done) / (float(tileCount) * groups));
}

BakeExecutor::BakeExecutor() {
  cpr::TextureDesc fallback;
  const uint32_t zero = 0;
  m_fallbackTexture.createWithData(fallback, &zero);
  static const char* const kVariant[3] = {"", "RESOLVE_ALPHASATURATE", "RESOLVE_ALPHAIGNOREZERO"};
  static const char* const kCount[4] = {"1", "4", "16", "64"};
  for (int k = 0; k < 4; ++k) {
    for (int v = 0; v < 3; ++v) {
      ShaderDefines defines;
      if (kVariant[v][0]) defines.addDefine({kVariant[v], "", ""});
      defines.addDefine({"SAMPLE_COUNT", kCount[k], ""});
      // Slot v + 3 * k pairs resolve variant v with 4 to the power k samples, and runPass indexes
      // the table the same way from resolve mode and sample level. Level 2 means 4 x 4 samples per
      // texel and so takes count 16. Reordering either list breaks that lookup.
      m_resolveShaders[v + 3 * k] =
          getShaderResource("data/shader/bake/resolve.vert", "data/shader/bake/resolve.frag", defines);
    }
  }
  for (int v = 0; v < 2; ++v) {
    ShaderDefines defines;
    if (v == 1) defines.addDefine({"RESOLVE_COVERED_ALPHA", "", ""});
    m_sumShaders[v] = getShaderResource("data/shader/bake/pad.vert", "data/shader/bake/resolvesum.frag", defines);
  }
  for (int v = 0; v < 3; ++v) {
    ShaderDefines defines;
    if (kVariant[v][0]) defines.addDefine({kVariant[v], "", ""});
    m_meanShaders[v] = getShaderResource("data/shader/bake/pad.vert", "data/shader/bake/resolvemean.frag", defines);
  }
  cpr::BlendStateDesc sum;
  sum.blendEnable = 1;
  sum.srcColor = cpr::BLEND_ONE;
  sum.dstColor = cpr::BLEND_ONE;
  sum.srcAlpha = cpr::BLEND_ONE;
  sum.dstAlpha = cpr::BLEND_ONE;
  // Source and target are simply added, so a texel crossed by a tile border gathers the samples of
  // each tile that touches it.
  m_sumState.create(sum);
  m_padShader = getShaderResource("data/shader/bake/pad.vert", "data/shader/bake/pad.frag");
  m_filterShader = getShaderResource("data/shader/bake/pad.vert", "data/shader/bake/filter.frag");
  m_flatFillShader = getShaderResource("data/shader/bake/pad.vert", "data/shader/bake/flatfill.frag");
  cpr::BlendStateDesc opaque;
  opaque.writeMask = cpr::COLOR_WRITE_ALPHA;
  m_opaqueAlphaState.create(opaque);
  // result alpha = destination - source x (1 - destination alpha)
  cpr::BlendStateDesc cut;
  cut.blendEnable = 1;
  cut.writeMask = cpr::COLOR_WRITE_ALPHA;
  cut.srcAlpha = cpr::BLEND_ONE_MINUS_DST_ALPHA;
  cut.dstAlpha = cpr::BLEND_ONE;
  cut.blendOpAlpha = cpr::BLEND_OP_REVERSE_SUBTRACT;
  m_alphaCutState.create(cut);
  cpr::BlendStateDesc floor;
  floor.blendEnable = 1;
  floor.writeMask = cpr::COLOR_WRITE_ALPHA;
  floor.blendOpAlpha = cpr::BLEND_OP_MAX;
  m_alphaFloorState.create(floor);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  m_rasterState.create(raster);
}

BakeExecutor::~BakeExecutor() { releaseTempSurfaces(); }

bool BakeExecutor::shadersReady(ShaderResource* p_shader) { return p_shader && p_shader->waitForShader(); }

// The texture stays owned by m_mapTextures; the pointer holds until the same name is released or
// asked for with other properties. A match on size, format, sRGB and the presence of mip levels
// hands back the kept texture with its old contents, which r_madeAnew = false tells the caller.
// Sides are narrowed to 16 bits, so they have to stay below 65536.
cpr::Texture* BakeExecutor::createMapTexture(uint8_t p_pixelFormat, const std::string& p_fileName, bool p_isColor,
                                             int32_t p_width, int32_t p_height, bool p_mipmapped, bool& r_madeAnew) {
  r_madeAnew = false;
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_pixelFormat;
  // 16-bit and float maps hold linear values; an 8-bit colour map is viewed as sRGB.
  desc.sRGB = p_isColor && p_pixelFormat == cpr::BGRA8 ? 1 : 0;
  desc.renderTarget = 1;
  desc.allowMipGeneration = 1;
  desc.sampler.anisotropy = 4;
  if (p_mipmapped) desc.setFullMipChain();
  std::unique_ptr<cpr::Texture>& slot = m_mapTextures[p_fileName];
  if (slot && slot->valid()) {
    const cpr::TextureDesc& have = slot->getDesc();
    if (have.width == desc.width && have.height == desc.height && have.format == desc.format &&
        have.sRGB == desc.sRGB && (have.mipLevels > 1) == p_mipmapped && have.renderTarget)
      return slot.get();
  }
  // Assigning here destroys the old texture before the new one allocates its storage, so the two
  // are not held together.
  slot = std::make_unique<cpr::Texture>();
  r_madeAnew = true;
  if (!slot->createWithData(desc, nullptr)) {
    m_mapTextures.erase(p_fileName);
    return nullptr;
  }
  return slot.get();
}

void BakeExecutor::releaseMapTexture(const std::string& p_fileName) { m_mapTextures.erase(p_fileName); }

// Reuse needs the same back end object and the exact size. Hemisphere rays are added to a kept
// storage on demand; if that fails, the storage is dropped and a new one tried. After a null
// result nothing is kept.
SmartReference<TraceBackendBakeStorage> BakeExecutor::traceStorage(TraceBackend& r_backend, int32_t p_width,
                                                                   int32_t p_height, bool p_hemispheres) {
  if (m_traceStorage && m_traceStorageBackend == &r_backend && m_traceStorage->width == p_width &&
      m_traceStorage->height == p_height && (!p_hemispheres || m_traceStorage->allocateHemisphereRays()))
    return m_traceStorage;
  // The kept storage goes before a new one is asked for, so that both are never held at once.
  releaseTraceStorage();
  SmartReference<TraceBackendBakeStorage> storage = r_backend.createBakeStorage(p_width, p_height);
  if (!storage || (p_hemispheres && !storage->allocateHemisphereRays())) return nullptr;
  m_traceStorage = storage;
  m_traceStorageBackend = &r_backend;
  return storage;
}

void BakeExecutor::releaseTraceStorage() {
  m_traceStorage = nullptr;
  m_traceStorageBackend = nullptr;
}

// Brings the four temporary textures into line with the output's targets: same format and sRGB,
// but the given size and one mip level. Slots without a target lose theirs. After false the
// surfaces may be incomplete and must not be drawn into.
bool BakeExecutor::allocateTempSurfaces(cpr::Output& r_output, int32_t p_width, int32_t p_height) {
  bool made = false;
  for (uint32_t i = 0; i < 4; ++i) {
    const cpr::Texture* target = r_output.getDesc().render[i].texture;
    if (!target) {
      if (m_tempTextures[i]) {
        m_tempOutputs[i].destroy();
        m_tempTextures[i].reset();
        made = true;
      }
      continue;
    }
    cpr::TextureDesc desc = target->getDesc();
    desc.width = uint16_t(p_width);
    desc.height = uint16_t(p_height);
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    if (m_tempTextures[i] && m_tempTextures[i]->valid()) {
      const cpr::TextureDesc& have = m_tempTextures[i]->getDesc();
      if (have.width == desc.width && have.height == desc.height && have.format == desc.format &&
          have.sRGB == desc.sRGB)
        continue;
    }
    m_tempOutputs[i].destroy();
    m_tempTextures[i] = std::make_unique<cpr::Texture>();
    if (!m_tempTextures[i]->createWithData(desc, nullptr)) {
      m_tempTextures[i].reset();
      return false;
    }
    made = true;
  }
  // The outputs refer to the textures by address, so a change rebuilds them all, together with the
  // tile output that binds the textures as one set for the pass. Without a target in slot 0 no
  // tile output is made.
  if (made || !m_tileOutput.valid()) {
    cpr::OutputDesc tile;
    for (uint32_t i = 0; i < 4; ++i) {
      if (!m_tempTextures[i]) continue;
      if (!outputOver(m_tempOutputs[i], m_tempTextures[i].get())) return false;
      tile.render[i].texture = m_tempTextures[i].get();
    }
    m_tileOutput.destroy();
    if (tile.render[0].texture && !m_tileOutput.create(tile)) return false;
  }
  return true;
}

// Outputs are destroyed ahead of the textures they refer to. Map textures and the trace storage
// are left alone.
void BakeExecutor::releaseTempSurfaces() {
  for (uint32_t i = 0; i < 4; ++i) m_sumOutputs[i].destroy();
  for (std::unique_ptr<cpr::Texture>& sums : m_sumTextures) sums.reset();
  m_tileOutput.destroy();
  m_padSurvey.destroy();
  m_padBlocks.destroy();
  for (uint32_t i = 0; i < 4; ++i) {
    m_tempOutputs[i].destroy();
    m_tempTextures[i].reset();
  }
}

// Each map gets two float targets of its own size: 2i is later read as tCovered, 2i + 1 as tAll.
// They start at zero because addTileToSums adds onto them by blending. Textures of the right size
// are reused, while the outputs are built anew each time.
bool BakeExecutor::beginResolveSums(cpr::Output& r_output) {
  const uint16_t width = uint16_t(r_output.getWidth()), height = uint16_t(r_output.getHeight());
  for (uint32_t i = 0; i < 4; ++i) {
    m_sumOutputs[i].destroy();
    if (!textureOf(r_output, i)) {
      m_sumTextures[2 * i].reset();
      m_sumTextures[2 * i + 1].reset();
      continue;
    }
    cpr::OutputDesc desc;
    for (uint32_t k = 0; k < 2; ++k) {
      std::unique_ptr<cpr::Texture>& sums = m_sumTextures[2 * i + k];
      if (!sums || !sums->valid() || sums->getDesc().width != width || sums->getDesc().height != height) {
        cpr::TextureDesc texture;
        texture.width = width;
        texture.height = height;
        texture.format = cpr::RGBA_FLOAT32;
        texture.renderTarget = 1;
        sums = std::make_unique<cpr::Texture>();
        if (!sums->createWithData(texture, nullptr)) {
          sums.reset();
          return false;
        }
      }
      desc.render[k].texture = sums.get();
    }
    if (!m_sumOutputs[i].create(desc)) return false;
    bindWholeOutput(&m_sumOutputs[i]);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  }
  cpr::Render::setOutput(nullptr);
  return true;
}

// Adds a tile's samples to the output texels they fall on. Modes 1 and 2 share the variant with
// RESOLVE_COVERED_ALPHA here; they part again only in resolveSums.
void BakeExecutor::addTileToSums(cpr::Output& r_output, uint32_t p_column, uint32_t p_row, uint32_t p_perSide,
                                 uint8_t p_resolveMode) {
  ShaderResource* shader = m_sumShaders[p_resolveMode % 3 == 0 ? 0 : 1].get();
  if (!shadersReady(shader)) return;
  const int64_t width = r_output.getWidth(), height = r_output.getHeight(), e = p_perSide;
  // Tile rows run upwards in texture space; the sample rows of the sums count from the top.
  const uint32_t rowFromTop = p_perSide - 1 - p_row;
  // The output texels the tile's samples can fall on.
  const int64_t left = width * p_column / e, right = std::min(width, (width * (p_column + 1) + e - 1) / e);
  // Starts round down and ends round up, so a texel shared by two tiles is drawn for both. With
  // width 1000 at 16 per side, column 2 covers 125 to 188 and column 3 covers 187 to 250, ends
  // excluded, and texel 187 receives both shares.
  const int64_t top = height * rowFromTop / e, bottom = std::min(height, (height * (rowFromTop + 1) + e - 1) / e);
  cpr::Render::pushDepthStencilState(&noDepthState());
  cpr::Render::pushRasterState(&m_rasterState);
  cpr::Render::pushBlendState(&m_sumState);
  for (uint32_t i = 0; i < 4; ++i) {
    if (!m_sumOutputs[i].valid() || !m_tempTextures[i]) continue;
    const cpr::TextureDesc& tile = m_tempTextures[i]->getDesc();
    const float grid[4] = {float(e * tile.width), float(e * tile.height), float(p_column * tile.width),
                           float(rowFromTop * tile.height)};
    const float size[2] = {float(width), float(height)};
    bindWholeOutput(&m_sumOutputs[i]);
    // This has to follow bindWholeOutput, which sets the scissor back to the whole target.
    cpr::Render::setScissor({int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)});
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setTexture("tInput", m_tempTextures[i].get());
    cpr::Render::setVec4Array("uSampleGrid", grid, 1);
    cpr::Render::setVec2Array("uOutputSize", size, 1);
    drawFullScreen(3);
    cpr::Render::setOutput(nullptr);
  }
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
}

// Turns the two sums into the final map in one draw, run once after the tile loop. The grid offset
// is 0 because the draw covers all tiles. After a cancel the sums hold just the tiles baked so
// far.
void BakeExecutor::resolveSums(cpr::Output& r_output, uint32_t p_perSide, uint8_t p_resolveMode) {
  ShaderResource* shader = m_meanShaders[p_resolveMode % 3].get();
  if (!shadersReady(shader)) return;
  cpr::Render::pushDepthStencilState(&noDepthState());
  cpr::Render::pushRasterState(&m_rasterState);
  for (uint32_t i = 0; i < 4; ++i) {
    cpr::Texture* map = textureOf(r_output, i);
    if (!map || !m_sumOutputs[i].valid() || !m_tempTextures[i]) continue;
    cpr::Output single;
    if (!outputOver(single, map)) continue;
    const cpr::TextureDesc& tile = m_tempTextures[i]->getDesc();
    const float grid[4] = {float(p_perSide * tile.width), float(p_perSide * tile.height), 0.0f, 0.0f};
    const float size[2] = {float(r_output.getWidth()), float(r_output.getHeight())};
    bindWholeOutput(&single);
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setTexture("tCovered", m_sumTextures[2 * i].get());
    cpr::Render::setTexture("tAll", m_sumTextures[2 * i + 1].get());
    cpr::Render::setVec4Array("uSampleGrid", grid, 1);
    cpr::Render::setVec2Array("uOutputSize", size, 1);
    drawFullScreen(3);
    cpr::Render::setOutput(nullptr);
  }
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
}

// Calls beginBake with the real output bound, then bake once per tile, then finishBake with the
// real output bound again, the last only on success. A cancel still returns true and shows in
// r_context.cancelled; false means a failed allocation or a failed bake.
bool BakeExecutor::runPass(BakerPass& r_pass, BakeContext& r_context) {
  cpr::Output& output = *r_context.output;
  // 1.
  cpr::Render::setOutput(&output);
  r_pass.beginBake(r_context);
  // 2.
  if (!allocateTempSurfaces(output, r_context.storage->width, r_context.storage->height)) {
    logError("baker could not allocate temporary surfaces");
    return false;
  }
  // 3. The pass's own limit on supersampling (-1, compared unsigned, never limits).
  const int32_t levelBefore = r_context.sampleLevel;
  if (uint32_t(r_pass.maxSampleLevel) < uint32_t(r_context.sampleLevel)) r_context.sampleLevel = r_pass.maxSampleLevel;
  // 4.
  const uint32_t e = bakeTilesPerSide(int32_t(output.getWidth()), int32_t(output.getHeight()), r_context.storage->width,
                                      r_context.storage->height, r_context.sampleLevel);
  r_context.tileCount = e * e;
  uint32_t meshCount = 0;
  for (uint32_t g = 0; g < r_context.groupCount; ++g)
    meshCount += uint32_t(r_context.groups[g].sourceMeshes.size() + r_context.groups[g].destinationSubMeshes.size());
  // The GPU library flips its viewport, so clip-space y is up on every platform: texture space
  // needs no negation here.
  const bool flipY = false;
  bool ok = true;
  const bool bySums = bakeResolvesBySums(int32_t(output.getWidth()), int32_t(output.getHeight()), e);
  if (bySums && !beginResolveSums(output)) {
    logError("baker could not allocate temporary surfaces");
    r_context.sampleLevel = levelBefore;
    return false;
  }
  // Rays and hits another pass left are used only by a pass that shares them.
  if (!r_pass.sharesPrimaryHits()) r_context.primaryHits.valid = false;
  // 5.
  for (uint32_t n = 0; n < r_context.tileCount && !r_context.cancelled; ++n) {
    r_context.tile = n;
    bakeTileScaleBias(n, e, flipY, r_context.tileScaleBias);
    // A single tile is the whole map at one sample per texel, so it is drawn straight into the
    // output and needs no resolve.
    cpr::Output* target = r_context.tileCount == 1 ? &output : &m_tileOutput;
    cpr::Render::setOutput(target);
    cpr::Render::setViewport({0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())});
    cpr::Render::setScissor({0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())});
    // The pass finds its target through r_context.output, so the tile output is swapped in for the
    // call, and the real one is put back before a failure is looked at.
    cpr::Output* saved = r_context.output;
    r_context.output = target;
    if (!r_context.brushMask) r_pass.clearOutput();
    cpr::Render::pushRasterState(&m_rasterState);
    const bool baked = r_pass.bake(r_context);
    cpr::Render::popRasterState();
    r_context.output = saved;
    if (!baked) {
      logError("baker pass failed");
      ok = false;
      break;
    }
    if (bySums) {
      addTileToSums(output, n % e, n / e, e, r_pass.resolveMode);
    } else if (r_context.tileCount > 1) {
      // Resolve the tile into its share of the output.
      ShaderResource* resolve =
          m_resolveShaders[std::min(r_context.sampleLevel, 3) * 3 + (r_pass.resolveMode % 3)].get();
      if (shadersReady(resolve)) {
        const uint32_t column = n % e, row = n / e;
        // The inverse of the mapping in bakeTileScaleBias: the unit square is placed on the tile's
        // share of the map. With e = 4 and column 2, x runs from 0 to 0.5 in clip space, which is
        // u from 0.5 to 0.75.
        float scaleBias[4] = {2.0f / float(e), 2.0f / float(e), float(column) * 2.0f / float(e) - 1.0f,
                              float(row) * 2.0f / float(e) - 1.0f};
        if (flipY) {
          scaleBias[1] = -scaleBias[1];
          scaleBias[3] = -scaleBias[3];
        }
        cpr::Render::pushDepthStencilState(&noDepthState());
        for (uint32_t i = 0; i < 4; ++i) {
          cpr::Texture* map = textureOf(output, i);
          if (!map) continue;
          cpr::Output single;
          if (!outputOver(single, map)) continue;
          bindWholeOutput(&single);
          cpr::Render::setShader(&resolve->shader());
          cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
          cpr::Render::setTexture("tInput", m_tempTextures[i] ? m_tempTextures[i].get() : &m_fallbackTexture);
          const float inputRes[2] = {m_tempTextures[0] ? 1.0f / float(m_tempTextures[0]->getDesc().width) : 1.0f,
                                     m_tempTextures[0] ? 1.0f / float(m_tempTextures[0]->getDesc().height) : 1.0f};
          cpr::Render::setVec2Array("uInputRes", inputRes, 1);
          drawFullScreen(6);
          cpr::Render::setOutput(nullptr);
        }
        cpr::Render::popDepthStencilState();
      }
    }
    // Long passes go to the GPU in several submissions.
    if (n != 0 && (n % 24 == 0 || (meshCount >= 128 && n % 4 == 0 && r_context.tileCount >= 16))) cpr::Render::flush();
    // The count is not reset here, so it runs on across passes given the same context, and
    // cancelAfterTiles limits that running total; a negative limit turns it off.
    ++r_context.tilesDone;
    if (r_context.progress) r_context.progress->setProgress(float(n + 1) / float(r_context.tileCount));
    if ((r_context.cancelAfterTiles >= 0 && r_context.tilesDone >= uint32_t(r_context.cancelAfterTiles)) ||
        r_context.cancelAsked())
      r_context.cancelled = true;
    if (r_context.tileCount > 1 || n + 1 < r_context.tileCount)
      logInfo("baking tile %u of %u", n + 1, r_context.tileCount);
  }
  if (bySums && ok) resolveSums(output, e, r_pass.resolveMode);
  r_context.sampleLevel = levelBefore;
  // 6.
  cpr::Render::setOutput(&output);
  if (ok) r_pass.finishBake(r_context);
  return ok;
}

// Finds the blocks in which padding can change texels, and the draws that need them. Flag bit 0
// marks a block with a covered texel, bit 1 one with an uncovered texel. Blocks that are fully
// covered or out of reach are left out; with no coverage at all the list stays empty.
void bakePadBlocks(const uint32_t* p_flags, uint32_t p_columns, uint32_t p_rows, int32_t p_texels,
                   std::vector<BakePadBlock>& r_blocks) {
  r_blocks.clear();
  if (p_texels < 1 || !p_flags || p_columns == 0 || p_rows == 0) return;
  const size_t columns = p_columns, rows = p_rows;
  // The chessboard distance in blocks to the nearest block with a covered texel: two raster
  // scans over the eight neighbours.
  constexpr uint32_t kFar = UINT32_MAX / 2;
  std::vector<uint32_t> distance(columns * rows);
  for (size_t i = 0; i < distance.size(); ++i) distance[i] = (p_flags[i] & 1u) ? 0u : kFar;
  // kFar is half the range so that adding 1 to it cannot wrap round to 0.
  auto relax = [&](size_t p_at, size_t p_x, size_t p_y) {
    distance[p_at] = std::min(distance[p_at], distance[p_y * columns + p_x] + 1u);
  };
  // The first scan carries distances right and down, the second left and up. In a single row with
  // only block 3 covered, the first scan gives blocks 4 and 5 the values 1 and 2, and the second
  // gives blocks 2, 1 and 0 the values 1, 2 and 3.
  for (size_t y = 0; y < rows; ++y) {
    for (size_t x = 0; x < columns; ++x) {
      const size_t at = y * columns + x;
      if (x > 0) relax(at, x - 1, y);
      if (y == 0) continue;
      if (x > 0) relax(at, x - 1, y - 1);
      relax(at, x, y - 1);
      if (x + 1 < columns) relax(at, x + 1, y - 1);
    }
  }
  for (size_t y = rows; y-- > 0;) {
    for (size_t x = columns; x-- > 0;) {
      const size_t at = y * columns + x;
      if (x + 1 < columns) relax(at, x + 1, y);
      if (y + 1 == rows) continue;
      if (x > 0) relax(at, x - 1, y + 1);
      relax(at, x, y + 1);
      if (x + 1 < columns) relax(at, x + 1, y + 1);
    }
  }
  // A block k blocks from coverage holds uncovered texels at texel distances from
  // (k - 1) B + 1 (at least 1) to (k + 1) B - 1; draw j must redraw the texels at distance j
  // (changed by the draw before, copied now) and j + 1 (changed now).
  const int64_t size = kBakePadBlock, lastDraw = p_texels;
  for (size_t y = 0; y < rows; ++y) {
    for (size_t x = 0; x < columns; ++x) {
      const size_t at = y * columns + x;
      if (!(p_flags[at] & 2u) || distance[at] >= kFar) continue;
      const int64_t k = distance[at];
      // Taking a block size of 8 and 16 texels of padding as an example: at k = 2 the distances
      // run from 9 to 23, so the block needs draws 8 to 16; at k = 0 they run from 1 to 7, which
      // gives draws 1 to 7. At k = 4 the nearest is 25 and the block is skipped.
      const int64_t nearest = k == 0 ? 1 : (k - 1) * size + 1, farthest = (k + 1) * size - 1;
      if (nearest > lastDraw) continue;
      const int64_t first = std::max<int64_t>(1, nearest - 1), last = std::min(farthest, lastDraw);
      if (first > last) continue;
      // Two 16-bit halves per word: column and row, then first and last draw. Each value has to
      // stay below 65536.
      r_blocks.push_back({uint32_t(x | (y << 16)), uint32_t(first | (last << 16))});
    }
  }
}

// Spreads coverage outwards by one texel per draw. Even draws read the map and write the temporary
// texture, odd ones go back, so the number of draws is rounded up to even for the result to end in
// the map: 5 texels take 6 draws.
void BakeExecutor::padOutput(cpr::Output& r_output, int32_t p_texels) {
  if (p_texels < 1) return;
  const int32_t width = int32_t(r_output.getWidth()), height = int32_t(r_output.getHeight());
  if (!allocateTempSurfaces(r_output, width, height) || !shadersReady(m_padShader.get())) return;
  const int32_t draws = (p_texels + 1) / 2 * 2;
  // The survey of every map at once (one wait for the GPU): only the blocks a step can change
  // are drawn after the first draw, which copies the whole map into the other texture. Without
  // the survey every draw covers the whole map.
  const uint32_t columns = (uint32_t(width) + kBakePadBlock - 1) / kBakePadBlock;
  const uint32_t rows = (uint32_t(height) + kBakePadBlock - 1) / kBakePadBlock;
  const size_t blocksPerMap = size_t(columns) * rows;
  std::vector<uint32_t> survey;
  if (!m_padSurveyShader) m_padSurveyShader = getShaderResource("data/shader/bake/padBlocks.comp");
  if (!m_padBlockShader) m_padBlockShader = getShaderResource("data/shader/bake/padBlocks.vert", "data/shader/bake/pad.frag");
  if (shadersReady(m_padSurveyShader.get()) && shadersReady(m_padBlockShader.get())) {
    // Four bytes a block for each of the four map slots, map i starting at word i * blocksPerMap.
    // The buffer is replaced only when it is too small, and the words of slots without a map are
    // not read.
    const uint64_t bytes = uint64_t(blocksPerMap) * 4u * 4u;
    if (!m_padSurvey.valid() || m_padSurvey.getDesc().size < bytes) {
      cpr::BufferDesc desc;
      desc.size = bytes;
      desc.type = cpr::BUFFER_LOAD_STORE | cpr::BUFFER_SHADER;
      desc.shaderStride = 4;
      m_padSurvey.destroy();
      m_padSurvey.create(desc);
    }
    cpr::OutputDesc surveyDesc;
    surveyDesc.loadStore[0].buffer = &m_padSurvey;
    cpr::Output surveyOutput;
    if (m_padSurvey.valid() && surveyOutput.create(surveyDesc)) {
      cpr::Render::setOutput(&surveyOutput);
      cpr::Render::setShader(&m_padSurveyShader->shader());
      const int32_t count[2] = {int32_t(columns), int32_t(rows)};
      cpr::Render::setInt2Array("uBlockCount", count, 1);
      for (uint32_t i = 0; i < 4; ++i) {
        cpr::Texture* map = textureOf(r_output, i);
        if (!map || !m_tempTextures[i]) continue;
        cpr::Render::setTexture("tInput", map);
        cpr::Render::setInt("uBlockFirst", int32_t(i * blocksPerMap));
        cpr::Render::dispatch((columns + 7) / 8, (rows + 7) / 8, 1);
      }
      cpr::Render::setOutput(nullptr);
      if (const void* words = m_padSurvey.map(cpr::BUFFER_MAP_READ)) {
        survey.assign(static_cast<const uint32_t*>(words), static_cast<const uint32_t*>(words) + blocksPerMap * 4);
        m_padSurvey.unmap();
      }
    }
  }
  cpr::Render::pushDepthStencilState(&noDepthState());
  cpr::Render::pushRasterState(&m_rasterState);
  std::vector<BakePadBlock> blocks;
  for (uint32_t i = 0; i < 4; ++i) {
    cpr::Texture* map = textureOf(r_output, i);
    if (!map || !m_tempTextures[i]) continue;
    bool listed = false;
    if (!survey.empty()) {
      bakePadBlocks(survey.data() + i * blocksPerMap, columns, rows, p_texels, blocks);
      // Nothing within reach of coverage is uncovered: the map stays as it is.
      if (blocks.empty()) continue;
      const uint64_t bytes = blocks.size() * sizeof(BakePadBlock);
      if (!m_padBlocks.valid() || m_padBlocks.getDesc().size < bytes) {
        cpr::BufferDesc desc;
        desc.size = std::max<uint64_t>(bytes, uint64_t(blocksPerMap) * sizeof(BakePadBlock));
        desc.type = cpr::BUFFER_SHADER;
        desc.shaderStride = sizeof(BakePadBlock);
        m_padBlocks.destroy();
        m_padBlocks.create(desc);
      }
      // If the upload fails, the map falls back to whole-map draws, which need no list.
      listed = m_padBlocks.valid() && m_padBlocks.bufferData(blocks.data(), bytes, 0);
    }
    cpr::Output back;
    if (!outputOver(back, map)) continue;
    for (int32_t j = 0; j < draws; ++j) {
      // Large paddings are submitted in portions of 32 draws, to keep single submissions short.
      if (p_texels >= 33 && j % 32 == 0) cpr::Render::flush();
      const bool even = j % 2 == 0;
      bindWholeOutput(even ? &m_tempOutputs[i] : &back);
      const bool partial = listed && j > 0;
      cpr::Render::setShader(partial ? &m_padBlockShader->shader() : &m_padShader->shader());
      // The extra draw of an odd padding is a plain copy.
      const bool copy = j >= p_texels;
      const float pixel[2] = {copy ? 0.0f : 1.0f / float(width), copy ? 0.0f : 1.0f / float(height)};
      cpr::Render::setVec2Array("uPixelSize", pixel, 1);
      cpr::Render::setTexture("tInput", even ? map : m_tempTextures[i].get());
      if (partial) {
        const float size[2] = {float(width), float(height)};
        cpr::Render::setVec2Array("uTargetSize", size, 1);
        cpr::Render::setInt("uPadDraw", j);
        cpr::Render::setBuffer("bPadBlocks", &m_padBlocks);
        cpr::Render::setVertexLayout(nullptr);
        cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
        cpr::Render::drawInstanced(6, 0, uint32_t(blocks.size()));
      } else {
        drawFullScreen(3);
      }
    }
    cpr::Render::setOutput(nullptr);
  }
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
}

// A Gaussian blur with soften as its standard deviation. Splitting it by axis makes the cost grow
// with the width of the filter rather than its area. The negated comparison also turns away NaN.
void BakeExecutor::softenOutput(cpr::Output& r_output, const BakeContext& p_context) {
  if (!(p_context.soften > 0.0f)) return;
  const int32_t width = int32_t(r_output.getWidth()), height = int32_t(r_output.getHeight());
  if (!allocateTempSurfaces(r_output, width, height) || !shadersReady(m_filterShader.get())) return;
  const float sigma = p_context.soften;
  // The normalising factor and the exponent's factor of the Gaussian, computed once for both
  // draws: sigma 2 gives about 0.1995 and 0.125.
  const float stdDev[2] = {1.0f / (std::sqrt(2.0f * 3.14159265358979f) * sigma), 1.0f / (2.0f * sigma * sigma)};
  cpr::Render::pushDepthStencilState(&noDepthState());
  cpr::Render::pushRasterState(&m_rasterState);
  for (uint32_t i = 0; i < 4; ++i) {
    cpr::Texture* map = textureOf(r_output, i);
    if (!map || !m_tempTextures[i]) continue;
    cpr::Output back;
    if (!outputOver(back, map)) continue;
    for (int pass = 0; pass < 2; ++pass) {
      bindWholeOutput(pass == 0 ? &m_tempOutputs[i] : &back);
      cpr::Render::setShader(&m_filterShader->shader());
      // One axis per draw: horizontal into the temporary texture, vertical back.
      const float pixel[2] = {pass == 0 ? 1.0f / float(width) : 0.0f, pass == 0 ? 0.0f : 1.0f / float(height)};
      cpr::Render::setVec2Array("uPixelSize", pixel, 1);
      cpr::Render::setVec2Array("uStdDev", stdDev, 1);
      // Dithering is asked for only in the last draw into an 8-bit map, where rounding a smooth
      // blur to 256 steps could show as bands.
      cpr::Render::setFloat("uDither", pass == 1 && map->getDesc().format == cpr::BGRA8 ? 1.0f : 0.0f);
      cpr::Render::setTexture("tInput", pass == 0 ? map : m_tempTextures[i].get());
      drawFullScreen(3);
    }
    cpr::Render::setOutput(nullptr);
  }
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
}

// Mode 0 sets alpha to 1 everywhere, mode 1 removes faint alpha, and higher modes do nothing;
// colours are never written. Unlike padding and softening it handles eight slots, as it needs no
// temporary surfaces.
void BakeExecutor::fillOutput(cpr::Output& r_output, uint8_t p_fillMode) {
  if (p_fillMode > 1 || !shadersReady(m_flatFillShader.get())) return;
  // In mode 1 the source alpha is 8/255. Alpha 0.5 loses 0.0314 * 0.5 and stays near 0.484, alpha
  // 1 loses nothing, and 4/255 would drop to about -3.9/255, which a clamping format stores as 0.
  const float color[4] = {1.0f, 1.0f, 1.0f, p_fillMode == 0 ? 1.0f : 8.0f / 255.0f};
  cpr::Render::pushBlendState(p_fillMode == 0 ? &m_opaqueAlphaState : &m_alphaCutState);
  cpr::Render::pushDepthStencilState(&noDepthState());
  cpr::Render::pushRasterState(&m_rasterState);
  for (uint32_t i = 0; i < 8; ++i) {
    cpr::Texture* map = textureOf(r_output, i);
    if (!map) continue;
    cpr::Output single;
    if (!outputOver(single, map)) continue;
    bindWholeOutput(&single);
    cpr::Render::setShader(&m_flatFillShader->shader());
    cpr::Render::setVec4Array("uColor", color, 1);
    drawFullScreen(3);
    // The cut takes empty texels below zero where the format does not clamp: back to 0.
    if (p_fillMode == 1 && map->getDesc().format != cpr::BGRA8 && map->getDesc().format != cpr::RGBA16) {
      const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      // Pushed on top of the cut state and popped right after, so the next map is cut again;
      // uColor is likewise set anew for each map.
      cpr::Render::pushBlendState(&m_alphaFloorState);
      cpr::Render::setVec4Array("uColor", zero, 1);
      drawFullScreen(3);
      cpr::Render::popBlendState();
    }
    cpr::Render::setOutput(nullptr);
  }
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();
}

}  // namespace orvo
