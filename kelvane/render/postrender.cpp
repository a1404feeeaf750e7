// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/postrender.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "render/locallaplacianfilter.h"
#include "render/posteffect.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// The order is that of the PostParam enum: selectShader stores the index of name i in
// m_postParams[i]. A differing count does not compile, but two swapped names do, and would send
// values to the wrong parameter.
const char* const kPostParamNames[] = {"uPositions", "uTexCoords",  "uInTexCoords", "tInput",          "tBloom",
                                       "uScale",     "uBias",       "uSaturation",  "uSharpness",      "uSharpenKernel",
                                       "uBloomColor", "uVignetteAspect", "uVignette", "tCurves"};
// Same rule with QuadParam, where the input texture comes first and the positions second, unlike
// the post shader's list.
const char* const kQuadParamNames[] = {"tInput", "uPositions", "uTexCoords"};

// The six corner numbers of the quad's two triangles.
const float kQuadCorners[6] = {0, 1, 3, 1, 2, 3};

// Side of both bloom targets in pixels; renderBloom also takes the sample count of its second pass
// from it.
constexpr uint32_t kBloomSize = 256;

// Selects a shader after waiting for it; false when there is none to draw with.
bool selectShader(ShaderResource* p_shader) {
  // On failure no shader is set, so whichever was selected before stays selected. Callers must
  // skip their draw when this returns false.
  if (!p_shader || !p_shader->waitForShader()) return false;
  cpr::Render::setShader(&p_shader->shader());
  return true;
}

// Selects a shader like selectShader; its first selection looks its parameter indices up
// (r_indices holds "not found" until then and for a shader that is not usable).
template <size_t N>
bool selectShader(ShaderResource* p_shader, const char* const (&p_names)[N], uint16_t (&r_indices)[N], bool& r_found) {
  if (!selectShader(p_shader)) return false;
  // The lookup needs a finished program, so it waits for the first successful selection and is
  // then reused every frame. Whoever replaces the shader reference must call forgetParameters, or
  // the indices of the old program stay in use.
  if (!r_found) {
    r_found = true;
    for (size_t i = 0; i < N; ++i) r_indices[i] = p_shader->shader().findParameter(p_names[i]);
  }
  return true;
}

// A newly asked-for shader: no parameter index known until its first selection.
template <size_t N>
void forgetParameters(uint16_t (&r_indices)[N], bool& r_found) {
  std::fill(std::begin(r_indices), std::end(r_indices), cpr::Render::kParameterNotFound);
  r_found = false;
}

// Gives null for an empty reference as well as for a resource without a usable texture. The
// pointer is borrowed: it does not keep the resource alive.
const cpr::Texture* textureOf(const SmartReference<TextureResource>& p_texture) {
  return p_texture && p_texture->texture().valid() ? &p_texture->texture() : nullptr;
}

// The comparison order sends NaN to 0, because NaN > 0 is false. The result is therefore a number
// from 0 to 1 for every input, which lets renderBloom convert it to a sample count.
float clamp01(float p_value) { return p_value > 0.0f ? (p_value < 1.0f ? p_value : 1.0f) : 0.0f; }

}  // namespace

PostRender::PostRender() {
  // Dirt overlay states: source + destination x source alpha on colour, alpha untouched.
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_SRC_ALPHA;
  blend.writeMask = cpr::COLOR_WRITE_RED | cpr::COLOR_WRITE_GREEN | cpr::COLOR_WRITE_BLUE;
  cpr::RasterStateDesc raster;
  raster.polyWinding = cpr::WINDING_CW;

  // Requests the shaders for the default settings at construction, ahead of the first frame. The
  // default bloom colour has weight 0, so the bloom shader is requested inside the deferred scope
  // here.
  configure(PostRenderParams(), PostEffect());
  createBloomTargets();
  cpr::BufferDesc quad;
  quad.size = sizeof(kQuadCorners);
  quad.type = cpr::BUFFER_VERTEX;
  if (m_quadBuffer.create(quad)) m_quadBuffer.bufferData(kQuadCorners, sizeof(kQuadCorners), 0);
  // Stands in for the bloom result whenever renderBloom does not draw, so that the main pass adds
  // nothing.
  m_blackTexture = getTextureResource("data/texture/black.tga", cpr::TextureDesc(), 0, true);
  m_dirtBlend.create(blend);
  m_dirtRaster.create(raster);
}

// Defined here, where LocalLaplacianFilter is a complete type; the header only declares it, and
// releasing m_filter may need its definition.
PostRender::~PostRender() = default;

void PostRender::createBloomTargets() {
  cpr::TextureDesc desc;
  desc.width = desc.height = kBloomSize;
  desc.renderTarget = 1;
  // Both formats hold values above 1, which bloom needs from a high-dynamic-range input. The
  // packed one takes 4 bytes a pixel instead of 8 and has no alpha.
  desc.format = cpr::Render::getPlatformInfo().formats[cpr::R11G11B10_FLOAT].renderTarget ? cpr::R11G11B10_FLOAT
                                                                                          : cpr::RGBA_FLOAT16;
  // Blur samples that fall beyond an edge repeat the edge texel; wrapping would bring light in
  // from the opposite side of the picture.
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  for (int i = 0; i < 2; ++i) {
    if (m_bloomTextures[i].createWithData(desc, nullptr)) m_bloomOutputs[i].createFromTexture(&m_bloomTextures[i], nullptr);
  }
}

PostRenderKey PostRender::computeKey(const PostRenderParams& p_params, const PostEffect& p_effect) {
  PostRenderKey key;
  const float* tint = p_effect.bloomColor;
  key.toneMap = p_effect.toneMap;
  key.filmGrainMode = p_effect.filmGrainMode;
  // Needs a positive weight and a tint that is not black. The default colour (1, 1, 1, 0) has
  // weight 0, so bloom starts switched off.
  key.bloom = tint[3] > 0.0f && tint[0] * tint[0] + tint[1] * tint[1] + tint[2] * tint[2] > 0.0f;
  key.sharpen = p_effect.sharpen > 0.0f;
  key.curves = !p_effect.colorCurves.isIdentity();
  // "Not 0" is true of a NaN: such a setting switches its step on (the shaders treat a
  // non-finite amount as none).
  key.distortion = p_effect.barrel != 0.0f || p_effect.chromaticAberration[3] != 0.0f;
  key.dither = p_params.dither;
  // Clarity adds no define to the post shader, yet it is part of the key. Switching it therefore
  // runs rebuildPostShader, which creates the filter and also replaces the dither.
  key.clarity = p_effect.clarity != 0.0f;
  key.highlightsShadows = p_effect.shadows != 0.0f || p_effect.highlights != 0.0f || p_effect.midtones != 0.0f;
  return key;
}

// Works from m_key, so configure must store the new key before calling it.
void PostRender::rebuildPostShader(const PostEffect& p_effect) {
  ShaderDefines defines;
  if (m_key.filmGrainMode != 0) defines.groups.push_back({"filmgrainTexture", {}});
  static const char* const kToneGroups[] = {nullptr, "toneReinhard", "toneHejl", "toneACES"};
  // The range check guards the table index. Linear (0) and values outside 1 to 3 add no tone-map
  // group; 3 adds "toneACES".
  if (m_key.toneMap >= 1 && m_key.toneMap <= 3) defines.groups.push_back({kToneGroups[m_key.toneMap], {}});
  if (m_key.dither) defines.groups.push_back({"ditherLdsBlueNoise", {}});
  const std::pair<bool, const char*> switches[] = {{m_key.sharpen, "SHARPEN"},
                                                   {m_key.bloom, "BLOOM"},
                                                   {m_key.curves, "CURVES"},
                                                   {m_key.distortion, "DISTORTION"},
                                                   {m_key.highlightsShadows, "HIGHLIGHTS_SHADOWS"}};
  for (const auto& [on, name] : switches)
    if (on) defines.addDefine({name, "", ""});
  // A new dither starts its frame counter again.
  m_dither = m_key.dither ? SmartReference<Dither>(new Dither()) : nullptr;
  m_postDefines = defines;
  m_postShader = getShaderResource("data/shader/post/post2In.vert", "data/shader/post/post.frag", defines);
  forgetParameters(m_postParams, m_postParamsFound);
  // Created the first time clarity is on and kept after it is switched off again; render tests the
  // key as well as the pointer before applying it.
  if (m_key.clarity && !m_filter) m_filter = new LocalLaplacianFilter();
  (void)p_effect;
}

void PostRender::configure(const PostRenderParams& p_params, const PostEffect& p_effect) {
  // Runs every frame through render, so each step below must cost little when nothing has changed.
  const PostRenderKey key = computeKey(p_params, p_effect);
  // The programs compile in the background from here on; each is waited for where it is
  // first selected.
  if (!m_bloomShader) {
    ShaderDefines defines;
    defines.addDefine({"BLOOM_SAMPLES", "64", ""});
    // A configuration without bloom does not draw it: under the start-up hold its compile waits
    // for the first present (shaderresource.h).
    std::optional<DeferredShaderCompiles> deferred;
    // The optional keeps the deferral alive until the end of this block, so it has to be filled
    // before the shader is requested on the next line.
    if (!key.bloom) deferred.emplace();
    m_bloomShader = getShaderResource("data/shader/post/post.vert", "data/shader/post/bloom.frag", defines);
    forgetParameters(m_bloomParams, m_bloomParamsFound);
  }
  // Bloom may be switched on long after the shader was requested under a hold. The release comes
  // before renderBloom selects the shader and waits for it.
  if (key.bloom && m_bloomShader) m_bloomShader->releaseHold();
  // The null test makes the first call build the shader whatever the key says, and tries again on
  // later calls if no shader was obtained.
  m_rebuilt = !m_postShader || !(key == m_key);
  if (m_rebuilt) {
    m_key = key;
    rebuildPostShader(p_effect);
  }
  if ((p_params.regionX < 1.0f || p_params.regionY < 1.0f) && !m_blitShader) {
    m_blitShader = getShaderResource("data/shader/post/post.vert", "data/shader/post/simpleBlit.frag");
    forgetParameters(m_blitParams, m_blitParamsFound);
  }
  // Dirt resources are made when grain is first switched on. Switching it off frees the two
  // buffers but keeps the texture and the shader, so switching it on again only has to recreate
  // the buffers.
  if (p_effect.filmGrainMode != 0) {
    if (!m_dirtTexture)
      m_dirtTexture = getTextureResource("data/texture/grain/dirt.tga", cpr::TextureDesc(), TEXTURE_FLAG_WATCH, true);
    if (!m_grainQuadShader)
      m_grainQuadShader = getShaderResource("data/shader/post/grainquad.vert", "data/shader/post/grainquad.frag");
    if (!m_spriteIndices.valid()) {
      cpr::BufferDesc desc;
      desc.size = kDirtInstanceCapacity * sizeof(uint32_t);
      desc.shaderStride = sizeof(uint32_t);
      desc.type = cpr::BUFFER_SHADER;
      m_spriteIndices.create(desc);
    }
    if (!m_quadTransforms.valid()) {
      cpr::BufferDesc desc;
      // One 4 x 4 float matrix, 64 bytes, for each instance. The capacity must cover the arrays in
      // FilmGrainFrame, which drawDirt uploads whole.
      desc.size = kDirtInstanceCapacity * 16 * sizeof(float);
      desc.shaderStride = 16 * sizeof(float);
      desc.type = cpr::BUFFER_SHADER;
      m_quadTransforms.create(desc);
    }
  } else {
    m_spriteIndices.destroy();
    m_quadTransforms.destroy();
  }
}

// The vertex buffer holds only corner numbers; positions and texture coordinates go in as
// four-entry arrays that those numbers index. One fixed buffer thus serves every quad. The caller
// must have selected the shader that the two parameter indices belong to.
void PostRender::drawQuad(uint16_t p_positions, uint16_t p_texCoords, float p_x0, float p_x1, float p_y0, float p_y1) {
  // Corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1), the order the triangles 0-1-3 and 1-2-3
  // and the texture coordinates below rely on.
  const float positions[16] = {p_x0, p_y0, 0.5f, 1.0f, p_x1, p_y0, 0.5f, 1.0f,
                               p_x1, p_y1, 0.5f, 1.0f, p_x0, p_y1, 0.5f, 1.0f};
  static const float kTexCoords[16] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
  cpr::Render::setVec4ArrayAt(p_positions, positions, 4);
  cpr::Render::setVec4ArrayAt(p_texCoords, kTexCoords, 4);
  // The layout (the same for every quad program) is made with the first quad drawn.
  if (!m_quadLayout.valid(false) && cpr::Render::getShader()) {
    cpr::VertexLayoutDesc layout;
    layout.add(0, cpr::ATTRIB_FORMAT_FLOAT, 0);
    m_quadLayout.createFromVertexBuffer(layout, cpr::Render::getShader(), &m_quadBuffer);
  }
  // The caller's layout is put back after the draw, so a quad leaves no layout change behind.
  const cpr::VertexLayout* previous = cpr::Render::getVertexLayout();
  cpr::Render::setVertexLayout(&m_quadLayout);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::setVertexLayout(previous);
}

void PostRender::drawQuadInset(uint16_t p_positions, uint16_t p_texCoords, uint16_t p_inset, float p_x0, float p_x1,
                               float p_y0, float p_y1, float p_insetX, float p_insetY) {
  const float ix = p_insetX, iy = p_insetY;
  const float inset[16] = {ix, iy, 0, 1, 1 - ix, iy, 0, 1, 1 - ix, 1 - iy, 0, 1, ix, 1 - iy, 0, 1};
  cpr::Render::setVec4ArrayAt(p_inset, inset, 4);
  drawQuad(p_positions, p_texCoords, p_x0, p_x1, p_y0, p_y1);
}

const cpr::Texture* PostRender::renderBloom(const cpr::Texture& p_input, const PostEffect& p_effect) {
  const float* tint = p_effect.bloomColor;
  // Written as negated comparisons so that a NaN weight also ends here.
  if (!(tint[3] > 0.0f) || !(tint[0] > 0.0f || tint[1] > 0.0f || tint[2] > 0.0f)) return textureOf(m_blackTexture);
  if (!selectShader(m_bloomShader.get(), kQuadParamNames, m_bloomParams, m_bloomParamsFound))
    return textureOf(m_blackTexture);
  // Blur length as a fraction of the image height; the default size 0.0625 gives 0.125.
  const float g = clamp01(2.0f * p_effect.bloomSize);
  const float width = float(p_input.getDesc().width), height = float(p_input.getDesc().height);
  struct Pass {
    const cpr::Texture* source;
    float size[2];
    float samples;
  };
  // The horizontal length is rescaled by height / width so that the blur covers equal pixel
  // distances both ways. For 1920 x 1080 and 0.125 it is 0.0703 of the width, 135 pixels, as is
  // 0.125 of the height. The first pass then takes 135 samples and the second, reading the
  // 256-pixel target, 32.
  const Pass passes[2] = {{&p_input, {g * height / width, 0.0f}, std::floor(g * height / width * width)},
                          {&m_bloomTextures[0], {0.0f, g}, std::floor(float(kBloomSize) * g)}};
  // The order is fixed: the second pass reads the target the first one wrote.
  for (int i = 0; i < 2; ++i) {
    cpr::Render::setOutput(&m_bloomOutputs[i]);
    cpr::Render::setTextureAt(m_bloomParams[Q_INPUT], passes[i].source);
    cpr::Render::setVec2Array("uSampleSize", passes[i].size, 1);
    // The minimum of 4 also keeps n - 1 below from being zero when the bloom size is 0.
    const int32_t n = std::max(4, int32_t(passes[i].samples));
    cpr::Render::setInt("uSamples", n);
    // Maps sample numbers 0 to n - 1 onto -0.5 to 0.5, centring the blur on the pixel: with 32
    // samples the step is 1/31.
    const float scaleBias[2] = {1.0f / float(n - 1), -0.5f};
    cpr::Render::setVec2Array("uSampleScaleBias", scaleBias, 1);
    drawQuad(m_bloomParams[Q_POSITIONS], m_bloomParams[Q_TEXCOORDS], -1.0f, 1.0f, -1.0f, 1.0f);
  }
  return &m_bloomTextures[1];
}

// Expects the post shader to be selected already and m_grain to hold this frame's streams.
void PostRender::setMainUniforms(const PostRenderParams& p_params, const PostEffect& p_effect,
                                 const cpr::Texture* p_bloom) {
  const PostEffectSettings& e = p_effect;
  const float W = float(p_params.input->getDesc().width), H = float(p_params.input->getDesc().height);
  const float* b = e.brightness;
  const float* c = e.contrast;
  const float* d = e.bias;
  const float* s = e.saturation;
  cpr::Render::setTextureAt(m_postParams[P_INPUT], p_params.input);
  const float* ca = e.chromaticAberration;
  // The fourth component weights the three channel offsets: (-1, 0, 1) at weight 1 gives -0.02, 0
  // and 0.02, and the default weight 0 gives none. Barrel is scaled by sign, so -1 becomes -0.75
  // and 1 becomes 0.2.
  const float distortion[4] = {ca[0] * 0.02f * ca[3], ca[1] * 0.02f * ca[3], ca[2] * 0.02f * ca[3],
                               e.barrel * (e.barrel < 0.0f ? 0.75f : 0.2f)};
  cpr::Render::setVec4Array("uDistortionAmount", distortion, 1);
  cpr::Render::setTextureAt(m_postParams[P_BLOOM], p_bloom);
  float bloomColor[3], scale[3], bias[3], saturation[3];
  // Products of settings typed far past their sliders that leave the float range are worked out
  // again in double precision and held to it: an infinite scale or bias makes NaN of black
  // pixels (infinity x 0) and of lit ones (infinity - infinity).
  auto held = [](float p_value, double p_exact) {
    return std::isfinite(p_value) ? p_value
                                  : float(std::clamp(p_exact, -3.4028234663852886e38, 3.4028234663852886e38));
  };
  for (int i = 0; i < 3; ++i) {
    const double exposure = double(b[3]) * b[i], contrast = double(c[3]) * c[i];
    bloomColor[i] = held(e.bloomColor[i] * e.bloomColor[3], double(e.bloomColor[i]) * e.bloomColor[3]);
    scale[i] = held(b[3] * b[i] * c[3] * c[i], exposure * contrast);
    // Makes the bias setting the pivot of contrast. With bias 0.5, contrast 2 and brightness 1,
    // scale is 2 and bias -0.5, so 0.5 maps to 0.5 x 2 - 0.5 = 0.5 while other values move away
    // from it. Brightness multiplies both terms and so acts after contrast.
    bias[i] = held(d[3] * d[i] * (1.0f - c[3] * c[i]) * b[3] * b[i], double(d[3]) * d[i] * (1.0 - contrast) * exposure);
    saturation[i] = held(s[3] * s[i], double(s[3]) * s[i]);
  }
  cpr::Render::setVec3ArrayAt(m_postParams[P_BLOOM_COLOR], bloomColor, 1);
  cpr::Render::setVec3ArrayAt(m_postParams[P_SCALE], scale, 1);
  cpr::Render::setVec3ArrayAt(m_postParams[P_BIAS], bias, 1);
  cpr::Render::setVec3ArrayAt(m_postParams[P_SATURATION], saturation, 1);
  cpr::Render::setInt("uForceAlphaToOne", p_params.forceAlphaToOne ? 1 : 0);
  cpr::Render::setFloat("uHighlights", p_effect.highlightsFactor());
  // The reciprocal of highlightsFactor only up to 0: at -1 the two are 0.5 and 2, but at 2 they
  // are 4 and 0.75.
  cpr::Render::setFloat("uHighlightsExp2", std::exp2(e.highlights));
  cpr::Render::setFloat("uShadows", p_effect.shadowsFactor());
  cpr::Render::setFloat("uMidtones", p_effect.midtonesFactor());
  if (m_key.dither && m_dither) m_dither->bind({1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 256.0f});
  const float sharpness[3] = {e.sharpen, e.sharpen * 0.25f, e.sharpenLimit};
  cpr::Render::setVec3ArrayAt(m_postParams[P_SHARPNESS], sharpness, 1);
  // Two texture-coordinate steps packed into one vector: one input texel across, then one texel
  // along the height.
  const float kernel[4] = {1.0f / W, 0.0f, 0.0f, 1.0f / H};
  cpr::Render::setVec4ArrayAt(m_postParams[P_SHARPEN_KERNEL], kernel, 1);
  // Measures the processed region of the input, with the longer side as 1. A full 1920 x 1080
  // frame gives 1 and 0.5625, followed by their halves.
  const float w = W * p_params.regionX, h = H * p_params.regionY, m = std::max(w, h);
  const float aspect[4] = {w / m, h / m, 0.5f * w / m, 0.5f * h / m};
  cpr::Render::setVec4ArrayAt(m_postParams[P_VIGNETTE_ASPECT], aspect, 1);
  const float v = e.vignette[3];
  // The colour is inverted, so black darkens most: at weight 0.5 a black channel gives 1 and a
  // white one 0.
  const float vignette[4] = {(1.0f - e.vignette[0]) * 2.0f * v, (1.0f - e.vignette[1]) * 2.0f * v,
                             (1.0f - e.vignette[2]) * 2.0f * v, e.vignetteCurve};
  cpr::Render::setVec4ArrayAt(m_postParams[P_VIGNETTE], vignette, 1);
  if (e.filmGrainMode != 0) {
    cpr::Render::setTexture("tFilmGrainNoise", textureOf(p_effect.getGrainTexture()));
    cpr::Render::setTexture("tFilmGrainCurves", textureOf(p_effect.filmGrainCurves.lut));
    cpr::Render::setFloat("uFilmGrainParams", e.filmGrainIntensity * 0.25f);
    cpr::Render::setMatrix("uFilmGrainTransform", m_grain.transform);
  }
  cpr::Render::setTextureAt(m_postParams[P_CURVES], textureOf(p_effect.colorCurves.lut));
}

// Every early return comes before the first state change other than the shader selection, so
// nothing is left pushed or half set.
void PostRender::drawDirt(const PostRenderParams& p_params, const PostEffect& p_effect) {
  const float width = float(p_params.rect[2]), height = float(p_params.rect[3]);
  const float rw = width * p_params.regionX, rh = height * p_params.regionY;
  // A destination without pixels has nothing to draw into (and a viewport of no size is
  // invalid on the device).
  if (!(rw >= 1.0f && rh >= 1.0f) || !hasDirtBuffers()) return;
  if (!selectShader(m_grainQuadShader.get())) return;
  // Both arrays are uploaded at full size whatever dirtCount is; the instance count of the draw
  // decides how many entries are used.
  m_spriteIndices.bufferData(m_grain.spriteIndices, sizeof(m_grain.spriteIndices), 0);
  m_quadTransforms.bufferData(m_grain.quadTransforms, sizeof(m_grain.quadTransforms), 0);
  cpr::Render::setPrimitive(2);
  cpr::Render::pushBlendState(&m_dirtBlend);
  cpr::Render::pushRasterState(&m_dirtRaster);
  const cpr::Rect viewport = cpr::Render::getViewport(), scissor = cpr::Render::getScissor();
  // Centres the region in the destination, matching the main quad: a 1920 x 1080 destination at 0,
  // 0 with region 0.5 gives 480, 270, 960, 540.
  const cpr::Rect rect{int32_t(float(p_params.rect[0]) + (width - rw) / 2.0f),
                       int32_t(float(p_params.rect[1]) + (height - rh) / 2.0f), int32_t(rw), int32_t(rh)};
  cpr::Render::setViewport(rect);
  cpr::Render::setScissor(rect);
  cpr::Render::setTexture("tDirtSprite", textureOf(m_dirtTexture));
  cpr::Render::setBuffer("bSpriteIndices", &m_spriteIndices);
  cpr::Render::setBuffer("bQuadTransforms", &m_quadTransforms);
  cpr::Render::setFloat("uScale", rh / rw);
  const cpr::VertexLayout* previous = cpr::Render::getVertexLayout();
  // No vertex buffer takes part; the shader has only the vertex and instance numbers and the two
  // buffers to build each four-vertex sprite from.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::drawInstanced(4, 0, uint32_t(m_grain.dirtCount));
  cpr::Render::setVertexLayout(previous);
  // The caller's viewport, scissor and states come back here; otherwise later draws would be
  // confined to the region and blended like dirt.
  cpr::Render::setScissor(scissor);
  cpr::Render::setViewport(viewport);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::setPrimitive(0);
  (void)p_effect;
}

void PostRender::render(const PostRenderParams& p_params, const PostEffect& p_effect) {
  if (!p_params.input) return;
  cpr::Render::beginDebugEvent("Post Render");
  // Must come first: it settles m_key and the resources that every later step tests or uses.
  configure(p_params, p_effect);
  // The filter writes the input as a load/store image: an input that cannot be one keeps its
  // local contrast rather than being bound in a way the device refuses.
  const cpr::TextureDesc& inputDesc = p_params.input->getDesc();
  // Changes the input itself, so it has to run before the plain copy, the bloom and the main pass
  // read it; all three then see the same picture.
  if (m_key.clarity && m_filter && inputDesc.loadStore && inputDesc.renderTarget)
    m_filter->apply(p_effect, p_params.input);
  // Fills m_grain before setMainUniforms takes the transform and drawDirt the sprites from it.
  filmGrainFrame(p_effect, m_grain);

  const float* ndc = p_params.ndcRect;
  if (p_params.regionX < 1.0f || p_params.regionY < 1.0f) {
    cpr::Render::setOutput(p_params.output);
    if (selectShader(m_blitShader.get(), kQuadParamNames, m_blitParams, m_blitParamsFound)) {
      cpr::Render::setTextureAt(m_blitParams[Q_INPUT], p_params.input);
      drawQuad(m_blitParams[Q_POSITIONS], m_blitParams[Q_TEXCOORDS], ndc[0], ndc[1], ndc[2], ndc[3]);
    }
  }
  const cpr::Texture* bloom = renderBloom(*p_params.input, p_effect);

  // Set again because renderBloom leaves its second target bound, and that target's texture is
  // sampled by the main pass.
  cpr::Render::setOutput(p_params.output);
  if (selectShader(m_postShader.get(), kPostParamNames, m_postParams, m_postParamsFound)) {
    setMainUniforms(p_params, p_effect, bloom);
    // The rectangle shrinks about its own centre rather than about 0: x from 0 to 1 with region
    // 0.5 becomes 0.25 to 0.75.
    const float cx = (ndc[0] + ndc[1]) / 2.0f, cy = (ndc[2] + ndc[3]) / 2.0f;
    const float rx = p_params.regionX, ry = p_params.regionY;
    drawQuadInset(m_postParams[P_POSITIONS], m_postParams[P_TEXCOORDS], m_postParams[P_IN_TEXCOORDS],
                  (ndc[0] - cx) * rx + cx, (ndc[1] - cx) * rx + cx, (ndc[2] - cy) * ry + cy, (ndc[3] - cy) * ry + cy,
                  (1.0f - rx) / 2.0f, (1.0f - ry) / 2.0f);
  }
  // Dirt goes over the finished picture, so it is not graded or tone-mapped. The count test also
  // keeps the unsigned instance count in drawDirt from being made out of zero or a negative
  // number.
  if (p_effect.filmGrainMode != 0 && m_grain.dirtCount > 0 && p_effect.filmGrainDirtSize > 0.0f)
    drawDirt(p_params, p_effect);
  cpr::Render::setOutput(nullptr);
  cpr::Render::endDebugEvent();
}

}  // namespace orvo
