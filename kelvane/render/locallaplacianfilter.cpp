// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/locallaplacianfilter.h"

#include <algorithm>

#include "render/posteffect.h"
#include "cpr/output.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// The texture can be both drawn into and written by compute passes. It starts without data, so its
// contents come from the first pass that writes it. Both sizes are narrowed to 16 bits and must
// fit.
cpr::Texture makeTarget(uint32_t p_width, uint32_t p_height, uint8_t p_format) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.renderTarget = 1;
  desc.loadStore = 1;
  cpr::Texture texture;
  texture.createWithData(desc, nullptr);
  return texture;
}

uint32_t widthOf(const cpr::Texture& p_texture) { return p_texture.getDesc().width; }
uint32_t heightOf(const cpr::Texture& p_texture) { return p_texture.getDesc().height; }

// An output with the texture as load/store attachment 0 (and optionally a second at 1),
// selected for the compute pass that follows.
bool selectLoadStore(cpr::Output& r_output, cpr::Texture& r_first, cpr::Texture* r_second = nullptr) {
  cpr::OutputDesc desc;
  desc.loadStore[0].texture = &r_first;
  if (r_second) desc.loadStore[1].texture = r_second;
  if (!r_output.create(desc)) return false;
  // The output is set by pointer, so the caller owns it and must keep it alive until its dispatch
  // is issued.
  cpr::Render::setOutput(&r_output);
  return true;
}

// Rounds up so that a partly filled group at the right or bottom edge is still dispatched: 1920 x
// 1080 gives 120 x 68 groups, the last row covering only 8 pixel rows.
void dispatch16(uint32_t p_width, uint32_t p_height) {
  cpr::Render::dispatch((p_width + 15) / 16, (p_height + 15) / 16, 1);
}

}  // namespace

// Counts the halvings of the larger side down to 1, plus level 0: 1920 takes ten shifts (960, 480,
// ... 3, 1), so 11 levels. A size of 0 is raised to 1 and gives one level.
uint32_t LocalLaplacianFilter::pyramidLevelCount(uint32_t p_width, uint32_t p_height) {
  uint32_t largest = std::max(std::max(p_width, p_height), 1u), count = 1;
  while (largest > 1) {
    largest >>= 1;
    ++count;
  }
  return count;
}

void LocalLaplacianFilter::Pyramid::resize(uint32_t p_width, uint32_t p_height) {
  // A new pyramid has size 0 x 0 and no levels, so the size test alone would take a 0 x 0 request
  // as already done.
  if (p_width == width && p_height == height && !levels.empty()) return;
  width = p_width;
  height = p_height;
  levels.clear();
  const uint32_t count = pyramidLevelCount(p_width, p_height);
  uint32_t w = p_width, h = p_height;
  for (uint32_t i = 0; i < count; ++i) {
    levels.push_back(makeTarget(w, h, cpr::R_FLOAT16));
    // The shorter side reaches 1 first and stays there while the longer goes on: 8 x 2, 4 x 1, 2 x
    // 1, 1 x 1.
    w = std::max(w / 2, 1u);
    h = std::max(h / 2, 1u);
  }
}

LocalLaplacianFilter::LocalLaplacianFilter() {
  // Indexed by Shader, so the rows must keep the order of that enum. A null first path marks a
  // compute shader, which is requested by its single file.
  static const char* const kFiles[S_COUNT][2] = {
      {"data/shader/post/fullscreentriangle.vert", "data/shader/post/llfDownsample.frag"},
      {nullptr, "data/shader/post/llfLuma.comp"},
      {"data/shader/post/fullscreentriangle.vert", "data/shader/post/llfLaplacian.frag"},
      {nullptr, "data/shader/post/llfRemap.comp"},
      {nullptr, "data/shader/post/llfEval.comp"},
      {"data/shader/post/fullscreentriangle.vert", "data/shader/post/llfReconstruct.frag"},
      {nullptr, "data/shader/post/llfFinalize.comp"}};
  for (uint32_t i = 0; i < S_COUNT; ++i)
    m_shaders[i] = kFiles[i][0] ? getShaderResource(kFiles[i][0], kFiles[i][1]) : getShaderResource(std::string(kFiles[i][1]));
  // Each level adds the step in single precision, as the level loop of the shaders expects.
  const float step = 1.0f / 9.0f;
  // Level 0 keeps the 0 of its member initializer, and level 1 is then exactly the step, which
  // evaluate passes on as the spacing.
  for (uint32_t i = 1; i < kLevelCount; ++i) m_levels[i] = m_levels[i - 1] + step;
  cpr::SamplerDesc point;
  point.minifyFilter = point.magnifyFilter = point.mipFilter = cpr::FILTER_POINT;
  point.wrap[0] = point.wrap[1] = point.wrap[2] = cpr::WRAP_CLAMP;
  m_samplerPoint.create(point);
  cpr::BlendStateDesc additive;
  // One times source plus one times destination: upsampleAccumulate adds a coarser level to what
  // the target already holds.
  additive.blendEnable = 1;
  additive.srcColor = additive.dstColor = additive.srcAlpha = additive.dstAlpha = cpr::BLEND_ONE;
  m_additive.create(additive);
  cpr::RasterStateDesc raster;
  raster.polyWinding = cpr::WINDING_CW;
  m_raster.create(raster);
}

LocalLaplacianFilter::~LocalLaplacianFilter() = default;

void LocalLaplacianFilter::resize(const cpr::Texture& p_image) {
  const uint32_t w = widthOf(p_image), h = heightOf(p_image);
  // The stored size starts at 1 x 1, so a first image of that size would match it; the check on
  // m_luma still gets the textures made.
  if (int32_t(w) == m_width && int32_t(h) == m_height && m_luma.valid()) return;
  m_width = int32_t(w);
  m_height = int32_t(h);
  m_blur.releaseScratch();
  // All five share one size, so level i has the same dimensions in each and the passes can pair
  // levels by index.
  for (Pyramid* pyramid : {&m_gaussian, &m_scratch, &m_output, &m_remapGaussian, &m_remapLaplacian})
    pyramid->resize(w, h);
  m_luma = makeTarget(w, h, cpr::R_FLOAT16);
  m_ratio = makeTarget(w, h, cpr::R11G11B10_FLOAT);
  m_remapped = makeTarget(w, h, cpr::R_FLOAT16);
}

// On false no shader has been set, and the caller must skip its draw or dispatch, or it would run
// with whichever shader was current before.
bool LocalLaplacianFilter::select(Shader p_shader) {
  ShaderResource* shader = m_shaders[p_shader].get();
  if (!shader || !shader->waitForShader()) return false;
  cpr::Render::setShader(&shader->shader());
  return true;
}

void LocalLaplacianFilter::drawFullScreen(cpr::Texture& r_target, bool p_additive) {
  cpr::Output output;
  if (!output.createFromTexture(&r_target, nullptr)) return;
  cpr::Render::setOutput(&output);
  // The target is often a small pyramid level, so viewport and scissor are fitted to it for the
  // draw and the earlier ones are put back afterwards.
  const cpr::Rect viewport = cpr::Render::getViewport(), scissor = cpr::Render::getScissor();
  const cpr::Rect rect{0, 0, int32_t(widthOf(r_target)), int32_t(heightOf(r_target))};
  cpr::Render::setViewport(rect);
  cpr::Render::setScissor(rect);
  const cpr::VertexLayout* layout = cpr::Render::getVertexLayout();
  // No vertex layout is bound, so the vertex shader has to produce the three corners without
  // vertex input.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::pushRasterState(&m_raster);
  if (p_additive) cpr::Render::pushBlendState(&m_additive);
  cpr::Render::draw(3);
  if (p_additive) cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::setVertexLayout(layout);
  cpr::Render::setViewport(viewport);
  cpr::Render::setScissor(scissor);
}

void LocalLaplacianFilter::downsample(const cpr::Texture& p_source, cpr::Texture& r_target) {
  if (!select(S_DOWNSAMPLE)) return;
  cpr::Render::setTexture("tInput", &p_source);
  cpr::Render::setSampler("samplerPoint", &m_samplerPoint);
  drawFullScreen(r_target, false);
}

// Level 0 is a plain copy of the source, which must have the pyramid's size; each further level is
// the blurred level above it, downsampled. Serves both the input luma and every remapped image,
// sharing m_scratch between them.
void LocalLaplacianFilter::gaussianPyramid(const cpr::Texture& p_source, Pyramid& r_pyramid) {
  cpr::Render::beginDebugEvent("Gaussian Pyramid");
  r_pyramid.levels[0].copyFrom(p_source);
  for (uint32_t i = 0; i + 1 < r_pyramid.levelCount(); ++i) {
    // The blur works in place, so it gets a copy: level i itself must stay unblurred for
    // laplacianPyramid to read later.
    m_scratch.levels[i].copyFrom(r_pyramid.levels[i]);
    m_blur.apply(m_scratch.levels[i]);
    downsample(m_scratch.levels[i], r_pyramid.levels[i + 1]);
  }
  cpr::Render::endDebugEvent();
}

// Builds level i from Gaussian levels i and i + 1, so the Gaussian pyramid must be complete first
// and have as many levels as the target.
void LocalLaplacianFilter::laplacianPyramid(const Pyramid& p_gaussian, Pyramid& r_laplacian) {
  cpr::Render::beginDebugEvent("Laplacian Pyramid");
  const uint32_t count = r_laplacian.levelCount();
  for (uint32_t i = 0; i + 1 < count; ++i) {
    if (!select(S_LAPLACIAN)) break;
    const cpr::Texture& low = p_gaussian.levels[i + 1];
    cpr::Render::setTexture("tHigh", &p_gaussian.levels[i]);
    cpr::Render::setTexture("tLow", &low);
    cpr::Render::setSampler("samplerPoint", &m_samplerPoint);
    // Halving rounds down, so the coarser level is not always half the size: 15 texels sit above
    // 7. The shader therefore gets the real size.
    const float lowSize[2] = {float(widthOf(low)), float(heightOf(low))};
    cpr::Render::setVec2Array("uLowSize", lowSize, 1);
    drawFullScreen(r_laplacian.levels[i], false);
  }
  // The coarsest level has no coarser partner and is kept whole; upsampleAccumulate starts from
  // it.
  r_laplacian.levels[count - 1].copyFrom(p_gaussian.levels[count - 1]);
  cpr::Render::endDebugEvent();
}

void LocalLaplacianFilter::luma(const cpr::Texture& p_image) {
  cpr::Render::beginDebugEvent("Luma");
  cpr::Output output;
  // The order matters: no output is created unless the shader is ready, and without an output
  // nothing is dispatched.
  if (select(S_LUMA) && selectLoadStore(output, m_luma, &m_ratio)) {
    cpr::Render::setTexture("tInput", &p_image);
    dispatch16(widthOf(p_image), heightOf(p_image));
  }
  cpr::Render::endDebugEvent();
}

void LocalLaplacianFilter::remap(float p_level, const PostEffect& p_effect) {
  cpr::Render::beginDebugEvent("Remap");
  cpr::Output output;
  if (select(S_REMAP) && selectLoadStore(output, m_remapped)) {
    // Reads the original luma each time, so one level's remapping never feeds into the next.
    cpr::Render::setTexture("tInput", &m_luma);
    const float params[2] = {p_level, p_effect.clarity};
    cpr::Render::setVec2Array("Params", params, 1);
    dispatch16(widthOf(m_remapped), heightOf(m_remapped));
  }
  cpr::Render::endDebugEvent();
}

void LocalLaplacianFilter::evaluate(float p_level) {
  // Stops before the coarsest level, which keeps the copy laplacianPyramid put there and is never
  // taken from a remapped image.
  for (uint32_t i = 0; i + 1 < m_output.levelCount(); ++i) {
    cpr::Render::beginDebugEvent("Evaluate Mip");
    cpr::Output output;
    if (select(S_EVALUATE) && selectLoadStore(output, m_output.levels[i])) {
      cpr::Render::setTexture("tG", &m_gaussian.levels[i]);
      cpr::Render::setTexture("tLremap", &m_remapLaplacian.levels[i]);
      // The level and the spacing of the levels (1/9).
      const float params[2] = {p_level, m_levels[1]};
      cpr::Render::setVec2Array("Params", params, 1);
      dispatch16(widthOf(m_output.levels[i]), heightOf(m_output.levels[i]));
    }
    cpr::Render::endDebugEvent();
  }
}

void LocalLaplacianFilter::clearOutput() {
  cpr::Render::beginDebugEvent("Clear");
  // An output takes up to eight levels here, so a larger pyramid needs several clears: 11 levels
  // go as 0-7 and then 8-10. A batch whose output cannot be created is skipped and the next still
  // runs.
  for (uint32_t first = 0; first < m_output.levelCount(); first += 8) {
    cpr::OutputDesc desc;
    for (uint32_t k = 0; k < 8 && first + k < m_output.levelCount(); ++k)
      desc.loadStore[k].texture = &m_output.levels[first + k];
    cpr::Output output;
    if (!output.create(desc)) continue;
    cpr::Render::setOutput(&output);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL |
                           cpr::Render::CLEAR_LOAD_STORE_ALL,
                       0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  }
  cpr::Render::endDebugEvent();
}

void LocalLaplacianFilter::upsampleAccumulate() {
  cpr::Render::beginDebugEvent("Upsample Accumulate");
  // Runs from coarse to fine because each target becomes the next source: with three levels, 2 is
  // added into 1, then 1 into 0. A single level leaves nothing to do.
  for (uint32_t i = m_output.levelCount() - 1; i >= 1; --i) {
    if (!select(S_RECONSTRUCT)) break;
    const cpr::Texture& low = m_output.levels[i];
    cpr::Render::setTexture("tLow", &low);
    cpr::Render::setSampler("samplerPoint", &m_samplerPoint);
    const float lowSize[2] = {float(widthOf(low)), float(heightOf(low))};
    cpr::Render::setVec2Array("uLowSize", lowSize, 1);
    drawFullScreen(m_output.levels[i - 1], true);
  }
  cpr::Render::endDebugEvent();
}

// Overwrites the image without binding it as an input: its colour comes back from m_ratio, which
// luma filled before this point.
void LocalLaplacianFilter::finalize(cpr::Texture& r_image) {
  cpr::Render::beginDebugEvent("Finalize");
  cpr::Output output;
  if (select(S_FINALIZE) && selectLoadStore(output, r_image)) {
    cpr::Render::setTexture("tInput", &m_output.levels[0]);
    cpr::Render::setTexture("tIratio", &m_ratio);
    dispatch16(widthOf(r_image), heightOf(r_image));
  }
  cpr::Render::endDebugEvent();
}

void LocalLaplacianFilter::apply(const PostEffect& p_effect, cpr::Texture* p_image) {
  if (!p_image || !p_image->valid()) return;
  cpr::Render::beginDebugEvent("Local Laplacian Filter");
  cpr::Output* previous = cpr::Render::getOutput();
  resize(*p_image);
  clearOutput();
  luma(*p_image);
  // Built before the loop, since evaluate compares every remap level against this same pyramid.
  gaussianPyramid(m_luma, m_gaussian);
  laplacianPyramid(m_gaussian, m_output);
  cpr::Render::beginDebugEvent("Evaluate");
  m_lastEvaluateCount = 0;
  // Each turn reuses m_remapped and both remap pyramids, so evaluate has to consume them before
  // the next level overwrites them.
  for (float level : m_levels) {
    remap(level, p_effect);
    gaussianPyramid(m_remapped, m_remapGaussian);
    laplacianPyramid(m_remapGaussian, m_remapLaplacian);
    evaluate(level);
    ++m_lastEvaluateCount;
  }
  cpr::Render::endDebugEvent();
  upsampleAccumulate();
  finalize(*p_image);
  // The temporary outputs are gone: the caller's output is current again.
  cpr::Render::setOutput(previous);
  cpr::Render::endDebugEvent();
}

}  // namespace orvo
