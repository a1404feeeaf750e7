/*
 * Render prepares a source texture in up to two steps, a copy filled outside the UV islands and
 * then a padded copy, and draws one pass from it into a pooled output. Each step is optional, and
 * `source` points at the last one that succeeded, starting from the input itself. Inputs without a
 * texture take a shorter path that runs no sharpen shader. Buffers acquired on the way go back to
 * the renderer after the draw, or on the failure path before the unchanged input is returned. The
 * settings code keeps radius and amount in step with the hash, the stored block and the sliders.
 */
#include "effects/effectsharpen.h"

#include <algorithm>
#include <cmath>

#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effectpasslog.h"
#include "effects/effectpassshader.h"
#include "gui/autowindow.h"
#include "layers/filloutsideuvs.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/linkedgbuffer.h"
#include "layers/projectchannels.h"

namespace orvo {

EffectSharpen::EffectSharpen() : m_shaders(kVertexShader, kFragmentShader) {
  // Registration hands out the addresses of the members, so both fields must stay members of this
  // object for as long as the parameters are in use.
  registerParameter("radius", EffectParameterKind::Float, typeid(float), &radius);
  registerParameter("amount", EffectParameterKind::Float, typeid(float), &amount);
}

EffectSharpen::~EffectSharpen() { m_shaders.clear(); }

// The fields are public and can be set without going through deserialize, so a render filters them
// here again. The sign is kept: a negative radius comes through and is caught by render.
float EffectSharpen::effectiveRadius() const { return std::isfinite(radius) ? radius : 1.0f; }
float EffectSharpen::effectiveAmount() const { return std::isfinite(amount) ? amount : 1.0f; }

SmartReference<BufferPool::Buffer> EffectSharpen::render(LayerRenderer& r_renderer,
                                                         SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                         const LayerBlendStage& p_stage) {
  // The range test comes first because the channel number is used as an index by the calls that
  // follow. A disabled channel is left to the base class.
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  if (!p_input) return nullptr;
  const float r = effectiveRadius();
  // Besides skipping a pass without effect, this guarantees a positive r for the log2 further
  // down.
  if (!(r > 0.0f)) return p_input;
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, format);
  pass.blendStage = p_stage;
  // Only the pass's own copy of the stage is changed; the caller's p_stage keeps its clip masking.
  pass.blendStage.clipMasking = false;
  beginProfileZone("");
  SmartReference<BufferPool::Buffer> output;
  if (!p_input->hasGpuTexture()) {
    // A constant sharpens to itself.
    if (pass.blendStage.replacesBacking(p_input->constantColor[3] >= 1.0f)) {
      // The constant's alpha decides, together with the blend, whether anything of the backing
      // would remain. If nothing does, the colour alone is the result and no draw is needed.
      output = LayerRenderer::makeSolidBuffer(format, p_input->constantColor[0], p_input->constantColor[1],
                                              p_input->constantColor[2], p_input->constantColor[3]);
    } else {
      // Here the backing still shows through, so the constant has to be blended over it by a real
      // pass. A failed fill gives the buffer back and clears the reference, which makes the return
      // below fall back to the input.
      output = r_renderer.acquireBuffer(format);
      if (output && !r_renderer.fillPassColor(*output, p_input->constantColor, pass)) {
        r_renderer.recycleBuffer(output);
        output = nullptr;
      }
    }
    endProfileZone();
    return output ? output : p_input;
  }
  // The texels outside the UV islands take the channel's default value first, so that the
  // filter pulls nothing undefined across island borders. That is drawn into a copy: the input
  // is the buffer below the layer, which the blend reads as its backing and which a cache or
  // another effect may go on holding.
  float fill[4];
  defaultChannelValue(p_channel, true, fill);
  // The last component in use is zeroed: index 1 for a two-channel format, index 3 otherwise. A
  // two-channel default of (0.5, 1) is thus filled as (0.5, 0).
  if (format.channelCount == 2) fill[1] = 0.0f;
  else fill[3] = 0.0f;
  LayerProject* project = getProject();
  SmartReference<BufferPool::Buffer> filled;
  BufferPool::Buffer* source = p_input.get();
  if (project && project->gbufferOfSize(uint32_t(p_input->width()), uint32_t(p_input->height()))) {
    filled = r_renderer.acquireBuffer(p_input->description);
    if (filled && filled->hasGpuTexture()) {
      r_renderer.copyBuffer(*filled, *p_input);
      // If the fill fails, source stays on the input, while the copy is still held in `filled` and
      // recycled at the end.
      if (fillOutsideUVs(*filled, project, fill)) source = filled.get();
    }
  }
  // Where the islands are known, the ring leaves out samples that fall off the island (the
  // default would otherwise put a ring of its contrast along every island border), and the
  // input is padded first so that the samples near the border read the island's own edge.
  SmartReference<BufferPool::Buffer> padded;
  // With bit 0 of the renderer's flags set, the G-buffer lookup is skipped, and with it the
  // padding and the island test in the shader. The fill above does not depend on this flag.
  const bool reduced = (r_renderer.flags & 1u) != 0;
  LinkedGBuffer* gbuffer = project && !reduced ? project->gbufferOfSize(p_input->width(), p_input->height()) : nullptr;
  if (gbuffer && !gbuffer->isValid()) gbuffer = nullptr;
  if (gbuffer) {
    padded = r_renderer.acquireBuffer(format);
    if (padded && padded->hasGpuTexture()) {
      // Padding reads the current source, so it builds on the filled copy when there is one. It
      // must therefore run after the fill.
      r_renderer.applyPadding(*padded, *source, nullptr, nullptr);
      source = padded.get();
    }
  }
  output = r_renderer.acquireBuffer(format);
  cpr::Shader* shader = output && output->hasGpuTexture() ? effectPassShader(m_shaders, pass) : nullptr;
  // The shader is looked up first, so no target is bound without one. Every buffer acquired so far
  // is returned here, since the input is handed back in place of the output.
  if (!shader || !r_renderer.bindTarget(*output, LayerRenderer::targetMode(pass))) {
    if (output) r_renderer.recycleBuffer(output);
    if (padded) r_renderer.recycleBuffer(padded);
    if (filled) r_renderer.recycleBuffer(filled);
    endProfileZone();
    return p_input;
  }
  cpr::Render::setShader(shader);
  effectPassBegin(this, kFragmentShader, LayerShaderLibrary::Permutation(pass, 0), {"EFFECT_QUAD"});
  const int32_t width = output->width() > 0 ? output->width() : 1;
  // The radius goes from pixels to a fraction of the output width, and the LOD is its base-2
  // logarithm. A radius of 4 on a 2048 wide output gives uRadius 4 / 2048 = 0.00195 and uLOD 2.
  effectUniformFloat("uRadius", r / float(width));
  effectUniformFloat("uAmount", effectiveAmount());
  effectUniformFloat("uLOD", std::log2(r));
  cpr::Render::setTexture("tTexture", source->gpuTexture());
  effectTextureNote("tTexture", source == p_input.get() ? "input" : source == filled.get() ? "filled" : "padded");
  // Read before the G-buffer is bound, so that after the draw it can be moved back to the CPU if
  // it was evicted when the pass began.
  const bool evicted = gbuffer && gbuffer->isEvicted();
  if (gbuffer) {
    gbuffer->bind();
    effectTextureNote("tGBufferFlags", "gbuffer");
  } else {
    // Unread without islands; bound so that the slot is not empty.
    cpr::Render::setTexture("tGBufferFlags", p_input->gpuTexture());
  }
  effectUniformInt("uIslandTaps", gbuffer ? 1 : 0);
  if (pass.blendStage.hasBacking()) effectTextureNote("tLayerBacking", "backing");
  if (pass.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
  // Taps are held inside the target, so none reaches further than its larger side.
  const int32_t side = std::max(width, output->height());
  // Rounded up to whole pixels: a radius of 2.5 gives a margin of 3, and a radius of 4 on a 1 x 1
  // target gives 1.
  effectPassMargin(int32_t(std::ceil(std::min(r, float(side)))));
  r_renderer.drawPass(pass);
  cpr::Render::setShader(nullptr);
  if (evicted) gbuffer->moveToCPU();
  // The copies can be recycled only now, because the draw samples one of them through `source`.
  // The input follows, as the output takes its place.
  if (padded) r_renderer.recycleBuffer(padded);
  if (filled) r_renderer.recycleBuffer(filled);
  r_renderer.recycleBuffer(p_input);
  endProfileZone();
  return output;
}

uint64_t EffectSharpen::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  // The raw bytes are hashed, so two values that render alike can still hash apart, such as a NaN
  // radius and a radius of 1.
  hash = layerHashBytes(hash, &radius, 4);
  return layerHashBytes(hash, &amount, 4);
}

bool EffectSharpen::serialize(Serializer& r_serializer) const {
  const bool ok = Effect::serialize(r_serializer);
  Serializer::WriteBlock block("EfSHRP", r_serializer);
  block.addFloat("amt", amount);
  block.addFloat("rad", radius);
  // finish() stands first so that the block is closed even when the base class failed to write.
  return block.finish() && ok;
}

bool EffectSharpen::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Rewinding on a miss lets data without this block be read on from the same position. The
  // caller's setting is restored before the early return, and the result reports the base class's
  // read alone; a missing block leaves radius and amount as they were.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfSHRP", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return found;
  block.readBlockFloat("amt", &amount);
  block.readBlockFloat("rad", &radius);
  if (!std::isfinite(amount)) amount = 1.0f;
  if (!std::isfinite(radius)) radius = 1.0f;
  return found;
}

void EffectSharpen::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  EffectSharpen* self = this;
  // The callback holds a plain pointer and does not keep the effect alive, so the effect must
  // outlive the controls.
  auto changed = Function<void(Control*)>([self](Control*) {
    self->settingsChanged();
  });
  SmartReference<AutoWindow> inner = createSettingsWindow(outer, p_channelMask);
  inner->addSliderField("Sharpen Strength", "painteffect_sharpen_sharpen_strength", &amount, 0.0f, 4.0f, 0.0f, changed);
  inner->addSliderField("Sharpen Radius", "painteffect_sharpen_sharpen_radius", &radius, 0.0f, 4.0f, 0.0f, changed);
  inner->setItemsEnabled(p_channelMask != 0);
  inner->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
