/*
 * Blurs a channel with a chain of scatter passes that alternate between two temporary buffers, the
 * last pass drawing through the layer blend into the output. render settles the trivial cases and
 * then picks runSeamless, which needs the project's G-buffer and steers the taps with a scatter
 * mask, or runPlain, which does without the mask. Both pad the input first and share
 * runScatterPasses. The strength is kept as size, relative to the project width, and pixelSize is
 * the same radius in pixels for the panel and the "px" parameter. Pool buffers are given back by
 * the function that acquired them, except the output that render returns.
 */
#include "effects/effectblur.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/serializer.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "effects/effectpasslog.h"
#include "effects/effectpassshader.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/linkedgbuffer.h"
#include "resource/shaderdefines.h"

namespace orvo {

namespace {

// PREPASS is defined for each resource made here, because these shaders write plain values without
// the layer blend. The last blur pass takes its shader from a LayerShaderLibrary instead.
SmartReference<ShaderResource> blurResource(const char* p_vertex, const char* p_fragment, bool p_background,
                                            bool p_quad) {
  ShaderDefines defines;
  defines.addDefine(ShaderDefine{"PREPASS", "", ""});
  if (p_background) defines.addDefine(ShaderDefine{"FILL_BACKGROUND", "", ""});
  if (p_quad) defines.addDefine(ShaderDefine{"EFFECT_QUAD", "", ""});
  return getShaderResource(p_vertex, p_fragment, defines);
}

// Keeps what follows the last slash, so "a/b/c.frag" gives "c.frag"; a path without a slash is
// returned whole. The result points into the argument and lives only as long as it does.
const char* blurShaderName(const char* p_path) {
  const char* slash = std::strrchr(p_path, '/');
  return slash ? slash + 1 : p_path;
}

void traceBlurBuffer(LayerRenderer& r_renderer, const std::string& p_label, BufferPool::Buffer& r_buffer) {
  // Tested first, so no image is captured unless the renderer is tracing images.
  if (!r_renderer.traceImages) return;
  r_renderer.trace.addImage(p_label, captureTraceImage(SmartReference<BufferPool::Buffer>(&r_buffer)));
}

}  // namespace

EffectBlur::EffectBlur()
    : m_scatter(kVertexShader, kScatterShader),
      m_scatter2D(kVertexShader, kScatter2DShader),
      m_scatterNormals(kVertexShader, kScatterNormalsShader) {
  // A change of "px" writes pixelSize, which alone does not alter the blur: parameterChanged has
  // to turn it into size.
  registerParameter("px", EffectParameterKind::Unsigned, typeid(uint32_t), &pixelSize);
}

EffectBlur::~EffectBlur() {
  m_scatter.clear();
  m_scatter2D.clear();
  m_scatterNormals.clear();
}

float EffectBlur::effectiveSize() const {
  // Infinity gives 0 here, not the maximum. NaN must be caught before std::min, whose comparison
  // would let it through.
  if (!std::isfinite(size) || size < 0.0f) return 0.0f;
  return std::min(size, kMaximumSize);
}

int32_t EffectBlur::projectWidth() const {
  LayerProject* project = getProject();
  // Never below 1, because applyPixelSize divides by it. Without a project the width counts as
  // 2048.
  return project ? std::max(1, project->mapOptions.projectWidth) : 2048;
}

void EffectBlur::refreshPixelSize() {
  // A size of 200 would span the full width, since 200 * 0.005 is 1. A size of 1 at a width of
  // 2048 gives 10.24, so 10 pixels.
  const float pixels = std::fabs(std::floor(effectiveSize() * 0.005f * float(projectWidth())));
  // The cap keeps the float inside the range of uint32_t, as converting a larger one would be
  // undefined.
  pixelSize = uint32_t(std::min(pixels, 1e9f));
}

// Recomputes the pixel count from size, the one of the two that is stored.
void EffectBlur::resolveResources() { refreshPixelSize(); }

void EffectBlur::applyPixelSize() {
  const float width = float(projectWidth());
  // The inverse of refreshPixelSize: 7 pixels at a width of 1000 give 1.4. The result is not
  // limited here; effectiveSize caps it when the blur is rendered.
  size = float(pixelSize) * 200.0f / width;
  // The radius is found again from the size as floor(size * 0.005 * width) (on reading, and by the
  // render at the project width); in single precision that can land just below the typed count
  // (7 px at a width of 1000 came back as 6), so the size steps up by ulps until it gives the count.
  for (int i = 0; i < 16 && size < kMaximumSize && std::floor(size * 0.005f * width) < float(pixelSize); ++i)
    size = std::nextafter(size, kMaximumSize);
  settingsChanged();
}

void EffectBlur::parameterChanged(const std::string& p_name) {
  if (p_name == "px") applyPixelSize();
}

// Goes straight to Effect and so passes over Effect3D, which would add the projector's tools.
void EffectBlur::collectTools(std::vector<EffectToolRequest>& r_tools) { Effect::collectTools(r_tools); }

void EffectBlur::resetDefaults(bool p_fromPanel) {
  size = kDefaultSize;
  seamless = true;
  // This reset leaves the mode alone, so the mode is set separately on the next line.
  projector.resetKeepingMode();
  projector.surfaceMode = PROJECTOR_3D;
  settingsChanged();
  // The controls are rebuilt only for a reset that came from the panel.
  if (p_fromPanel) rebuildControls();
}

// Takes over the input: it is either returned or recycled once a new output has been drawn. When a
// buffer or a pass fails, the result is the unblurred input, so a failed blur does not lose the
// layers below.
SmartReference<BufferPool::Buffer> EffectBlur::render(LayerRenderer& r_renderer,
                                                      SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                      const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  if (!p_input) return nullptr;
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, format);
  pass.blendStage = p_stage;
  const float blurSize = effectiveSize();
  // A radius under one pixel would change nothing, so the input goes through as it is.
  if (blurRadiusPixels(blurSize, r_renderer.width) < 1) return p_input;
  if (p_input->width() <= 1 && p_input->height() <= 1) return p_input;
  // A buffer without a GPU texture holds one constant colour. If that colour would simply replace
  // the backing it is returned untouched; otherwise it is drawn through the blend into a cleared
  // buffer.
  if (!p_input->hasGpuTexture()) {
    // A constant blurs to itself: drawn through the blend only when the blend needs it.
    if (pass.blendStage.replacesBacking(p_input->constantColor[3] >= 1.0f)) return p_input;
    SmartReference<BufferPool::Buffer> output = r_renderer.acquireBuffer(format);
    const float clear[4] = {0, 0, 0, 0};
    if (output) r_renderer.fillBuffer(*output, clear);
    if (!output || !r_renderer.fillPassColor(*output, p_input->constantColor, pass)) {
      if (output) r_renderer.recycleBuffer(output);
      return p_input;
    }
    // The input is given back only if it is not the buffer being returned.
    if (output.get() != p_input.get()) r_renderer.recycleBuffer(p_input);
    return output;
  }
  // Set after the constant case, which uses the blend stage exactly as it was passed in.
  pass.blendStage.clipMasking = false;
  LayerProject* project = getProject();
  // Bit 0 of the renderer's flags rules out the seamless path here and the padding in runPlain.
  const bool reduced = (r_renderer.flags & 1u) != 0;
  const bool seamlessPath = seamless && project && project->hasValidGBuffer() && !reduced;
  beginProfileZone("");
  if (owner) pass.coverage = owner->getSparseCoverage();
  SmartReference<BufferPool::Buffer> output = r_renderer.acquireBuffer(format);
  // From beginProfileZone on, each exit has to call endProfileZone, and a failed one also gives
  // the output back.
  if (!output || !output->hasGpuTexture()) {
    if (output) r_renderer.recycleBuffer(output);
    endProfileZone();
    return p_input;
  }
  // The last pass writes every texel of the output, so it is not cleared first.
  const BlurScatterParameters params =
      blurScatterParameters(blurSize, p_input->width(), p_input->height(), r_renderer.width, seamlessPath);
  LayerRenderPass copy(pass);
  const bool drawn = seamlessPath ? runSeamless(r_renderer, copy, *p_input, *output, params)
                                  : runPlain(r_renderer, copy, *p_input, *output, params);
  if (!drawn) {
    r_renderer.recycleBuffer(output);
    endProfileZone();
    return p_input;
  }
  // The passes have finished reading the input by now, so it can return to the pool.
  r_renderer.recycleBuffer(p_input);
  endProfileZone();
  return output;
}

// Source moves forward one step at a time, from the input to the padded copy to the copy with
// padded skirts. If a step cannot be done, the passes read the result of the step before it, so
// missing padding does not stop the blur.
bool EffectBlur::runPlain(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_input,
                          BufferPool::Buffer& r_output, const BlurScatterParameters& p_params) {
  LayerProject* project = getProject();
  const ChannelFormat format = r_renderer.channelFormat(p_pass.channel);
  SmartReference<BufferPool::Buffer> padded, skirted;
  BufferPool::Buffer* source = &r_input;
  const bool reduced = (r_renderer.flags & 1u) != 0;
  if (project && project->hasValidGBuffer() && !reduced) {
    padded = r_renderer.acquireBuffer(format);
    if (padded && padded->hasGpuTexture()) {
      r_renderer.applyPadding(*padded, r_input, nullptr, nullptr);
      source = padded.get();
      skirted = r_renderer.acquireBuffer(format);
      if (skirted && skirted->hasGpuTexture() && padSkirts(r_renderer, *skirted, *padded, p_pass.channel)) {
        source = skirted.get();
      }
      traceBlurBuffer(r_renderer, "RenderPadded", *source);
    }
  }
  const bool drawn = runScatterPasses(r_renderer, p_pass, *source, r_output, p_params, nullptr, false);
  // Source may point into either buffer, so they are held until the passes have been drawn.
  if (skirted) r_renderer.recycleBuffer(skirted);
  if (padded) r_renderer.recycleBuffer(padded);
  return drawn;
}

// Only the padded copy is indispensable here: without it the function returns false and render
// hands back its input. A failed scatter mask is replaced by zeros, and a missing mask buffer by a
// null pointer that runScatterPasses handles.
bool EffectBlur::runSeamless(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_input,
                             BufferPool::Buffer& r_output, const BlurScatterParameters& p_params) {
  const ChannelFormat format = r_renderer.channelFormat(p_pass.channel);
  SmartReference<BufferPool::Buffer> padded = r_renderer.acquireBuffer(format);
  if (!padded || !padded->hasGpuTexture()) {
    if (padded) r_renderer.recycleBuffer(padded);
    return false;
  }
  r_renderer.applyPadding(*padded, r_input, nullptr, nullptr);
  const int32_t w = p_params.workSize[0], h = p_params.workSize[1];
  // With scatter set, the colour copy has the working size, which may differ from the renderer's.
  // The mask has the working size in both cases.
  SmartReference<BufferPool::Buffer> color =
      p_params.scatter ? r_renderer.acquireSizedBuffer(format, w, h) : r_renderer.acquireBuffer(format);
  const ChannelFormat maskFormat(cpr::RG_FLOAT32, false);
  SmartReference<BufferPool::Buffer> mask = r_renderer.acquireSizedBuffer(maskFormat, w, h);
  BufferPool::Buffer* source = padded.get();
  bool masked = false;
  // Both buffers are needed because one draw fills the two of them. Only then does the blur read
  // the new colour copy; in the other cases it stays with the padded buffer.
  if (color && color->hasGpuTexture() && mask && mask->hasGpuTexture() &&
      generateScatterMask(r_renderer, *color, *mask, *padded, p_params, p_pass.channel)) {
    source = color.get();
    masked = true;
  } else if (mask && mask->hasGpuTexture()) {
    // Without the mask pass every tap reads where it lands.
    const float zero[4] = {0, 0, 0, 0};
    r_renderer.fillBuffer(*mask, zero);
    masked = true;
  }
  traceBlurBuffer(r_renderer, "RenderPadded", *source);
  const bool drawn =
      runScatterPasses(r_renderer, p_pass, *source, r_output, p_params, masked ? mask.get() : nullptr, true);
  if (mask) r_renderer.recycleBuffer(mask);
  if (color) r_renderer.recycleBuffer(color);
  r_renderer.recycleBuffer(padded);
  return drawn;
}

// Runs at least one pass. With three, pass 0 reads the source and writes ping[1], pass 1 reads
// ping[1] and writes ping[0], and pass 2 reads ping[0] and writes the output. No pass reads the
// buffer it writes, provided that the caller's source and output differ.
bool EffectBlur::runScatterPasses(LayerRenderer& r_renderer, const LayerRenderPass& p_pass,
                                  BufferPool::Buffer& r_source, BufferPool::Buffer& r_output,
                                  const BlurScatterParameters& p_params, BufferPool::Buffer* p_mask,
                                  bool p_seamless) {
  const int32_t count = std::max(1, p_params.passes);
  // Channel 1 has its own shader in the seamless path only; the plain path uses the 2D shader for
  // it as well.
  const bool normals = p_seamless && p_pass.channel == 1;
  const ChannelFormat format = r_renderer.channelFormat(p_pass.channel);
  // Intermediate passes write plain values: a pass of the channel's format without blending.
  LayerRenderPass prepass(p_pass.channel, format);
  SmartReference<BufferPool::Buffer> ping[2];
  // A single pass goes straight from source to output, so ping stays null and must not be
  // dereferenced.
  if (count > 1) {
    for (auto& buffer : ping) {
      buffer = p_params.scatter ? r_renderer.acquireSizedBuffer(format, p_params.workSize[0], p_params.workSize[1])
                                : r_renderer.acquireBuffer(format);
      if (!buffer || !buffer->hasGpuTexture()) {
        // Gives back whatever was acquired, including a buffer that came without a texture.
        for (auto& given : ping)
          if (given) r_renderer.recycleBuffer(given);
        return false;
      }
    }
  }
  const char* lastShader = p_seamless ? (normals ? kScatterNormalsShader : kScatterShader) : kScatter2DShader;
  LayerShaderLibrary& library = p_seamless ? (normals ? m_scatterNormals : m_scatter) : m_scatter2D;
  bool drawn = true;
  for (int32_t i = 0; i < count && drawn; ++i) {
    const bool last = i == count - 1;
    // The conditional keeps ping from being touched on the last pass, which matters when there is
    // only one.
    BufferPool::Buffer& target = last ? r_output : *ping[(i + 1) % 2];
    BufferPool::Buffer& source = i == 0 ? r_source : *ping[i % 2];
    // Only the last pass binds its target in the mode that suits the layer blend; the others use
    // mode 0.
    if (!r_renderer.bindTarget(target, last ? LayerRenderer::targetMode(p_pass) : 0)) {
      drawn = false;
      break;
    }
    std::vector<std::string> defines{"EFFECT_QUAD"};
    const char* fragment = lastShader;
    if (last) {
      // The library picks the shader by the properties of the pass, since the last pass has to
      // blend as the layer asks.
      cpr::Shader* shader = effectPassShader(library, p_pass);
      if (!shader) {
        drawn = false;
        break;
      }
      cpr::Render::setShader(shader);
    } else {
      SmartReference<ShaderResource>* resource = &m_scatter2DPrepass;
      const char* file = kScatter2DShader;
      bool background = false;
      if (p_seamless) {
        // Passes 0 and 1 are the first to write ping[1] and ping[0], so each temporary buffer gets
        // its background filled on its first use. With five passes, 2 and 3 use the variant
        // without the fill.
        background = i < 2;
        file = normals ? kScatterNormalsShader : kScatterShader;
        resource = normals ? (background ? &m_scatterNormalsPrepassBackground : &m_scatterNormalsPrepass)
                           : (background ? &m_scatterPrepassBackground : &m_scatterPrepass);
      }
      // Created on first use and kept in the member, so later passes and renders reuse it.
      if (!*resource) *resource = blurResource(kVertexShader, file, background, true);
      if (!r_renderer.useShader(resource->get())) {
        drawn = false;
        break;
      }
      fragment = file;
      defines.push_back("PREPASS");
      if (background) defines.push_back("FILL_BACKGROUND");
    }
    effectPassBegin(this, blurShaderName(fragment), LayerShaderLibrary::Permutation(last ? p_pass : prepass, 0),
                    defines);
    // The last pass has mode 0 and the ones before it alternate between 1 and 2: four passes run
    // as 1, 2, 1, 0.
    effectUniformInt("uSampleMode", last ? 0 : (i % 2 == 0 ? 1 : 2));
    // The pass index is the seed, so a pass gets the same seed on each render and the result can
    // be repeated.
    effectUniformInt("uRandomSeedValue", i);
    effectUniformVec2("uPixelSize", p_params.pixelSize[0], p_params.pixelSize[1]);
    effectUniformVec2("uSampleOffset", p_params.sampleOffset[0], p_params.sampleOffset[1]);
    const int32_t bufferSize[2] = {p_params.bufferSize[0], p_params.bufferSize[1]};
    cpr::Render::setInt2Array("uBufferSize", bufferSize, 1);
    if (p_seamless && p_mask) {
      const int32_t maskSize[2] = {p_mask->width(), p_mask->height()};
      cpr::Render::setInt2Array("uScatterMaskSize", maskSize, 1);
      cpr::Render::setTexture("tScatterMask", p_mask->gpuTexture());
      effectTextureNote("tScatterMask", "scatter mask");
    } else if (p_seamless) {
      // No mask at all: a far-out size keeps every tap where it lands.
      const int32_t none[2] = {0, 0};
      cpr::Render::setInt2Array("uScatterMaskSize", none, 1);
    }
    effectUniformVec2("uAspectScale", p_params.aspectScale[0], p_params.aspectScale[1]);
    const float sourceSize[2] = {float(source.width()), float(source.height())};
    cpr::Render::setVec2Array("uSourceSize", sourceSize, 1);
    cpr::Render::setTexture("tTexture", source.gpuTexture());
    effectTextureNote("tTexture", i == 0 ? "source" : "ping-pong");
    if (last && p_pass.blendStage.hasBacking()) effectTextureNote("tLayerBacking", "backing");
    if (last && p_pass.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
    // The offsets are fractions of the buffer, so multiplying by its size gives texels. Offsets of
    // 0.01 on a 1000 x 1000 buffer are 10 texels, and 28.3 is rounded up to a margin of 29.
    const float reach = 2.83f * std::max(p_params.sampleOffset[0] * float(p_params.bufferSize[0]),
                                        p_params.sampleOffset[1] * float(p_params.bufferSize[1]));
    effectPassMargin(int32_t(std::ceil(reach)));
    r_renderer.drawPass(last ? p_pass : prepass);
    cpr::Render::setShader(nullptr);
    if (r_renderer.traceImages) {
      char label[32];
      std::snprintf(label, sizeof label, "Blur Pass %d", int(i));
      traceBlurBuffer(r_renderer, label, target);
    }
  }
  // Reached after a failed pass too, because the loop ends with break and does not return. The
  // source, mask and output belong to the caller and are left alone.
  for (auto& buffer : ping)
    if (buffer) r_renderer.recycleBuffer(buffer);
  return drawn;
}

// Draws r_source into r_target with the skirts padded from the G-buffer. The G-buffer is asked for
// at the target's size. False means nothing was drawn, and runPlain then keeps the padded buffer.
bool EffectBlur::padSkirts(LayerRenderer& r_renderer, BufferPool::Buffer& r_target, BufferPool::Buffer& r_source,
                           int p_channel) {
  LayerProject* project = getProject();
  LinkedGBuffer* gbuffer =
      project ? project->gbufferOfSize(uint32_t(r_target.width()), uint32_t(r_target.height())) : nullptr;
  if (!gbuffer || !gbuffer->isValid() || !r_target.hasGpuTexture() || !r_source.hasGpuTexture()) return false;
  if (!m_skirtPadding) m_skirtPadding = blurResource(kSimpleVertex, kSkirtShader, false, false);
  if (!r_renderer.bindTarget(r_target, 0) || !r_renderer.useShader(m_skirtPadding.get())) return false;
  // Read before bind(), so that a G-buffer which was evicted on entry is sent back to the CPU
  // after the draw.
  const bool evicted = gbuffer->isEvicted();
  effectPassBegin(this, blurShaderName(kSkirtShader), LayerShaderLibrary::Permutation(LayerRenderPass(p_channel, r_target.description.format), 0),
                  {"PREPASS"});
  gbuffer->bind();
  gbuffer->bindPaddingLUT();
  cpr::Render::setInt("uSkirtPixelCount", int32_t(gbuffer->skirtPixelCount()));
  cpr::Render::setTexture("tTexture", r_source.gpuTexture());
  effectTextureNote("tTexture", "padded");
  // The size of one source texel; the lower limit of 1 avoids a division by zero.
  effectUniformVec2("uPixelSize", 1.0f / float(std::max(1, r_source.width())), 1.0f / float(std::max(1, r_source.height())));
  effectUniformInt("uPaddingNormalMap", p_channel == 1 ? 1 : 0);
  cpr::Render::setBlendState(nullptr);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  // There is no vertex layout, so the vertex shader has to make the positions of the two triangles
  // itself.
  cpr::Render::draw(6);
  cpr::Render::setShader(nullptr);
  if (evicted) gbuffer->moveToCPU();
  return true;
}

// Fills the colour copy and the scatter mask in a single draw with two render targets. Both must
// have the same size, and the G-buffer is requested at that size. On false the caller must not
// read either buffer as a result.
bool EffectBlur::generateScatterMask(LayerRenderer& r_renderer, BufferPool::Buffer& r_color,
                                     BufferPool::Buffer& r_mask, BufferPool::Buffer& r_source,
                                     const BlurScatterParameters& p_params, int p_channel) {
  LayerProject* project = getProject();
  LinkedGBuffer* gbuffer =
      project ? project->gbufferOfSize(uint32_t(r_color.width()), uint32_t(r_color.height())) : nullptr;
  if (!gbuffer || !gbuffer->isValid() || !r_color.hasGpuTexture() || !r_mask.hasGpuTexture()) return false;
  if (!m_scatterMask) m_scatterMask = blurResource(kSimpleVertex, kScatterMaskShader, false, false);
  // Waits until the shader is ready and valid before the output is created, so a shader that does
  // not compile leaves the render state as it was.
  if (!m_scatterMask || !m_scatterMask->waitForShader() || !m_scatterMask->shader().valid(false)) return false;
  cpr::OutputDesc desc;
  desc.render[cpr::RENDER_OUTPUT_COLOR0].texture = r_color.gpuTexture();
  desc.render[cpr::RENDER_OUTPUT_COLOR1].texture = r_mask.gpuTexture();
  cpr::Output output;
  if (!output.create(desc)) return false;
  const bool evicted = gbuffer->isEvicted();
  // The output is a local object, so the previous one has to be bound again on both exits below,
  // before it is destroyed.
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&output);
  if (!r_renderer.useShader(m_scatterMask.get())) {
    cpr::Render::setOutput(previous);
    return false;
  }
  effectPassBegin(this, blurShaderName(kScatterMaskShader),
                  LayerShaderLibrary::Permutation(LayerRenderPass(p_channel, r_color.description.format), 0), {"PREPASS"});
  gbuffer->bind();
  gbuffer->bindPaddingLUT();
  const bool tables = gbuffer->bindSurfaceTables();
  // A count of 0 stands in when the surface tables could not be bound, so the shader has no
  // triangles to look up.
  if (!tables) cpr::Render::setInt("uTriangleCount", 0);
  cpr::Render::setInt("uSkirtPixelCount", int32_t(gbuffer->skirtPixelCount()));
  cpr::Render::setTexture("tTexture", r_source.gpuTexture());
  effectTextureNote("tTexture", "padded");
  effectUniformVec2("uSampleOffset", p_params.sampleOffset[0], p_params.sampleOffset[1]);
  effectUniformVec2("uPixelSize", 1.0f / float(std::max(1, r_source.width())), 1.0f / float(std::max(1, r_source.height())));
  const int32_t sw = std::max(1, r_source.width()), sh = std::max(1, r_source.height());
  // The longer side keeps 1 and the shorter gets its share of it: 2048 x 1024 gives (1, 0.5), and
  // 1024 x 2048 gives (0.5, 1).
  if (sh >= sw)
    effectUniformVec2("uAspectScale", float(sw) / float(sh), 1.0f);
  else
    effectUniformVec2("uAspectScale", 1.0f, float(sh) / float(sw));
  effectUniformInt("uPaddingNormalMap", p_channel == 1 ? 1 : 0);
  effectUniformInt("uFilterHemPixels", 1);
  effectUniformInt("uFilterTouchingHemPixels", 1);
  cpr::Render::setBlendState(nullptr);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(previous);
  // Puts the G-buffer back on the CPU if that is where it was before this draw.
  if (evicted) gbuffer->moveToCPU();
  return true;
}

uint64_t EffectBlur::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  // The raw size is hashed, without the limits of effectiveSize. The pixel count is left out
  // because it is derived from size and the project width.
  hash = layerHashBytes(hash, &size, 4);
  // Turned into a byte that is exactly 0 or 1, so the hash does not depend on how a bool is
  // stored.
  const uint8_t flag = seamless ? 1 : 0;
  return layerHashBytes(hash, &flag, 1);
}

bool EffectBlur::serialize(Serializer& r_serializer) const {
  const bool ok = Effect::serialize(r_serializer);
  Serializer::WriteBlock block("EfBLUR", r_serializer);
  block.addFloat("size", size);
  // The seamless switch is stored under the name "scatter", which deserialize has to use as well.
  block.addBool("scatter", seamless);
  return block.finish() && ok;
}

bool EffectBlur::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Raised for the lookup alone, so that a missing block leaves the stream where it was and the
  // settings unchanged.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfBLUR", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return found;
  block.readBlockFloat("size", &size);
  block.readBlockBool("scatter", &seamless);
  // An unusable radius becomes 0, which means no blur. A radius above the maximum is kept, and
  // effectiveSize limits it.
  if (!std::isfinite(size) || size < 0.0f) size = 0.0f;
  return found;
}

void EffectBlur::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  panel = createSettingsWindow(outer, p_channelMask);
  rebuildControls();
  // Comes after the controls are built, because it acts on the items already in the panel. An
  // empty channel mask disables them.
  if (panel) panel->setItemsEnabled(p_channelMask != 0);
  outer->requestLayout();
}

void EffectBlur::rebuildControls() {
  // With no panel open there is nothing to rebuild, so resetDefaults may call this at any time.
  if (!panel) return;
  panel->clear();
  // Done before the text box is made, so that the box starts with the count that belongs to the
  // present size.
  refreshPixelSize();
  EffectBlur* self = this;
  SmartReference<Slider> slider(new Slider("Blur Radius"));
  slider->bindFloat(&size);
  slider->setRange(0.0f, kMaximumSize);
  slider->setExponent(2.0f);
  slider->setTooltip("painteffect_blur_radius", false);
  // The slider and the box edit the same radius in two units. Moving the slider recomputes the
  // pixel count, and typing a count recomputes size through applyPixelSize.
  slider->onChange = Function<void(Control*)>([self](Control*) {
    self->refreshPixelSize();
    self->settingsChanged();
  });
  panel->add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  box->bindUnsigned(&pixelSize);
  box->setTooltip("painteffect_blur_pixel_size", false);
  box->onChange = Function<void(Control*)>([self](Control*) { self->applyPixelSize(); });
  panel->add(SmartReference<Control>(box.get()));
  panel->add(SmartReference<Control>(new Text("px")));
  panel->add(nullptr);
  SmartReference<CheckBox> check(new CheckBox("Seamless"));
  check->bindBool(&seamless);
  check->setTooltip("painteffect_blur_seamless", false);
  check->clickCallback = Function<void(Control*)>([self](Control*) {
    self->settingsChanged();
    self->rebuildControls();
  });
  panel->add(SmartReference<Control>(check.get()));
  panel->add(nullptr);
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->clickCallback = Function<void(Button*)>([self](Button*) { self->resetDefaults(true); });
  panel->add(SmartReference<Control>(reset.get()));
  panel->add(nullptr);
  panel->requestLayout();
  // The parent is laid out again as well, since the rebuilt panel may need a different amount of
  // room.
  if (SmartReference<Control> parent = panel->getParent()) parent->requestLayout();
}

}  // namespace orvo
