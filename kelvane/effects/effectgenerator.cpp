/*
 * Renders a layer effect whose content is one input map of the project, adjusted by a processor
 * and coloured through the channel gradients. A render runs the processor's optional prepass and
 * then the EffectSimple render, for which the overrides here supply projection, map, shader and
 * uniforms. Without a bound map getShader() gives null and the target is filled with opaque black.
 * Saving and loading keep one order: base block, the subclass's block, gradients.
 */
#include "effects/effectgenerator.h"

#include <cstring>

#include "core/serializer.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "effects/effect3d.h"
#include "effects/effectpasslog.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Runs p_first if it is set and then p_then, which must be callable because it is not tested. Both
// are captured by value, so a control's old callback can be overwritten with the result.
Function<void(Control*)> chained(const Function<void(Control*)>& p_first, const Function<void(Control*)>& p_then) {
  return Function<void(Control*)>([p_first, p_then](Control* p_control) {
    if (p_first) p_first(p_control);
    p_then(p_control);
  });
}

}  // namespace

EffectGenerator::EffectGenerator(int32_t p_inputMap, const char* p_suffix, const char* p_vertexShader,
                                 const char* p_fragmentShader)
    : EffectSimple(p_vertexShader, p_fragmentShader), processor(p_inputMap, p_suffix) {
  // The same neutral values as in resetGeneratorDefaults(); change both together, or a new effect
  // and a reset one will differ.
  processor.intensity = 1.0f;
  processor.invert = false;
  processor.contrast = 1.0f;
  processor.contrastCenter = 0.5f;
  processor.sharpen = 0.0f;
}

EffectGenerator::~EffectGenerator() = default;

// The prepass has to run before the base render, whose draw reads the result, and is released only
// after that draw. A channel that is off or out of range skips the prepass but still goes to the
// base render.
SmartReference<BufferPool::Buffer> EffectGenerator::render(LayerRenderer& r_renderer,
                                                           SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                           const LayerBlendStage& p_stage) {
  LayerProject* project = getProject();
  bool prepassed = false;
  if (project && p_channel >= 0 && p_channel < kEffectChannels && isChannelEnabled(p_channel)) {
    const InputMap map = processor.prepareInput(*project);
    if (map.enabled && map.texture && map.texture->texture().valid())
      prepassed = processor.prepass(r_renderer, &map.texture->texture());
  }
  SmartReference<BufferPool::Buffer> output = EffectSimple::render(r_renderer, p_input, p_channel, p_stage);
  if (prepassed) processor.releasePrepass(r_renderer);
  return output;
}

// Fills the pass from a throwaway projector, so the effect's own projector settings do not reach
// it; only the choice between 3D and UV is made here.
void EffectGenerator::applyProjection(LayerRenderPass& r_pass) {
  Projector plain;
  plain.surfaceMode = usesPositionalData() ? PROJECTOR_3D : PROJECTOR_UV;
  applyPassProjection(r_pass, plain);
}

void EffectGenerator::preparePass(LayerRenderPass& r_pass) {
  applyProjection(r_pass);
  LayerProject* project = getProject();
  if (!project) return;
  // The pass's projection is always UV or 3D here, so only the generator's slot is bound.
  processor.bindStageInput(*project, r_pass);
}

// The slot is range-checked before it is used as an index. preparePass() binds the texture tested
// here, so it has to have run on this pass first.
cpr::Shader* EffectGenerator::getShader(const LayerRenderPass& p_pass) {
  const int32_t slot = processor.type;
  if (slot < 0 || slot >= int32_t(InputMapStage::kSlots) || !p_pass.inputMapStage.textures[slot]) return nullptr;
  return EffectSimple::getShader(p_pass);
}

void EffectGenerator::bindUniforms(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, int p_channel) {
  EffectSimple::bindUniforms(r_renderer, p_pass, p_channel);
  LayerProject* project = getProject();
  const cpr::Texture* texture = project ? processor.bindFromProject(*project) : nullptr;
  // Sets the neutral values explicitly, so that uniforms left by an earlier draw cannot affect
  // this one.
  if (!texture) processor.bindNeutralUniforms();
  // The log gets the same set that was bound: the one for the texture's size, or the neutral one
  // without a map. It is added to the last logged pass, hence the test for an empty list.
  if (EffectPassLog* log = effectPassLog()) {
    if (!log->passes.empty()) {
      const int32_t w = texture ? int32_t(texture->getDesc().width) : 0;
      const int32_t h = texture ? int32_t(texture->getDesc().height) : 0;
      for (const InputMapProcessor::Uniform& u : texture ? processor.uniforms(w, h) : processor.neutralUniforms())
        log->passes.back().uniforms.push_back({u.name, u.values});
    }
  }
  // Maps load through an sRGB view; the generator works on the values as stored.
  // (through an sRGB view, or converted to linear on loading when the format has no sRGB form)
  int srgb = 0;
  // Either sign is enough: an sRGB format on the bound texture or the sRGB flag on the project's
  // map. Without a map the uniform stays 0.
  if (texture && project) {
    const InputMap map = processor.prepareInput(*project);
    if (texture->getDesc().sRGB || (map.texture && (map.texture->flags() & TEXTURE_FLAG_SRGB))) srgb = 1;
  }
  cpr::Render::setInt("uGeneratorMapSRGB", srgb);
  if (texture) effectTextureNote("tTempInputMap", processor.prepassResult ? "prepass" : "input map");
}

SmartReference<BufferPool::Buffer> EffectGenerator::renderWithoutShader(LayerRenderer& r_renderer,
                                                                        SmartReference<BufferPool::Buffer> p_target,
                                                                        SmartReference<BufferPool::Buffer> p_input,
                                                                        LayerRenderPass& r_pass) {
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!p_target) return p_target;
  if (p_input)
    r_renderer.fillPassColor(*p_target, black, r_pass);
  else
    r_renderer.fillBuffer(*p_target, black);
  return p_target;
}

uint64_t EffectGenerator::processorHash(uint64_t p_seed) const { return processor.settingsHash(p_seed, getProject()); }

// finish() and writeChannelGradients() stand to the left of &&, so both run even after an earlier
// failure, and the result is still false.
bool EffectGenerator::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  Serializer::WriteBlock block(blockName(), r_serializer);
  processor.write(block);
  writeExtra(block);
  ok = block.finish() && ok;
  return writeChannelGradients(gradients, r_serializer, channelBits) && ok;
}

// Answers only whether the base block was found. If the subclass's block is missing, the processor
// keeps the values it had.
bool EffectGenerator::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Set before the block is opened, so that a missing block leaves the stream in place for the
  // gradients. The caller's setting returns as soon as the lookup is over, whether it found the
  // block or not.
  r_serializer.rewindOnMiss = true;
  {
    Serializer::ReadBlock block(blockName(), r_serializer);
    r_serializer.rewindOnMiss = rewind;
    if (block.found()) {
      processor.read(block);
      readExtra(block);
    }
  }
  // Values no panel can set would poison every texel.
  processor.intensity = finiteOr(processor.intensity, 1.0f);
  processor.contrast = finiteOr(processor.contrast, 1.0f);
  processor.contrastCenter = finiteOr(processor.contrastCenter, 0.5f);
  processor.sharpen = finiteOr(processor.sharpen, 0.0f);
  readChannelGradients(gradients, r_serializer);
  return found;
}

// With a null sender this only sets the values; a control as sender also announces the change.
void EffectGenerator::resetGeneratorDefaults(Control* p_sender) {
  processor.intensity = 1.0f;
  processor.invert = false;
  processor.contrast = 1.0f;
  processor.contrastCenter = 0.5f;
  processor.sharpen = 0.0f;
  projector.resetKeepingMode();
  resetChannelGradients(gradients, p_sender != nullptr, channelBits);
  if (p_sender) {
    settingsChanged();
  }
}

// A parent that is not an AutoWindow gets no panel. The callbacks hold a plain pointer to this
// effect, so they must not run after it is destroyed.
void EffectGenerator::placeGeneratorGUI(Window* p_parent, uint32_t p_channelMask, const char* p_tooltipPrefix,
                                        const Function<void(AutoWindow&, const Function<void(Control*)>&)>& p_extra,
                                        const Function<void(Control*)>& p_reset) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  const bool enabled = p_channelMask != 0;
  EffectGenerator* self = this;
  auto changed = Function<void(Control*)>([self](Control*) {
    self->settingsChanged();
  });
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, p_channelMask, changed);
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  const std::string prefix = p_tooltipPrefix;
  const std::string intensity = prefix + "_intensity", invert = prefix + "_invert", contrast = prefix + "_contrast",
                    center = prefix + "_contrast_center", sharpen = prefix + "_sharpen", reset = prefix + "_reset_defaults";
  // Rows from this index on are the processor's, and the loop below wraps only these. Extra rows
  // come later, so p_extra has to attach the callback it is given to its own controls.
  const size_t first = settings->items.size();
  processor.placeGUI(*settings, intensity.c_str(), invert.c_str(), contrast.c_str(), center.c_str(), sharpen.c_str());
  // The processor's rows report edits through the effect's revisions.
  for (size_t i = first; i < settings->items.size(); ++i) {
    Control* control = settings->items[i].get();
    if (auto* button = dynamic_cast<Button*>(control)) {
      // The old callback runs first, so the processor's setting has already changed when
      // settingsChanged() is called.
      Function<void(Button*)> previous = button->clickCallback;
      button->clickCallback = Function<void(Button*)>([previous, changed](Button* p_button) {
        if (previous) previous(p_button);
        changed(p_button);
      });
    } else if (auto* slider = dynamic_cast<Slider*>(control)) {
      slider->onChange = chained(slider->onChange, changed);
    } else if (auto* box = dynamic_cast<TextBox*>(control)) {
      box->onChange = chained(box->onChange, changed);
    }
  }
  if (p_extra) p_extra(*settings, changed);
  addResetDefaultsButton(*settings, reset.c_str(), Function<void(Button*)>([p_reset](Button* p_button) {
                           if (p_reset) p_reset(p_button);
                         }));
  for (const SmartReference<Control>& item : settings->items)
    if (item) item->setEnabled(enabled);
  if (properties) properties->setEnabled(enabled);
  settings->setEnabled(enabled);
  settings->requestLayout();
  outer->requestLayout();
}

void addResetDefaultsButton(AutoWindow& r_window, const char* p_tooltipKey, const Function<void(Button*)>& p_onClick) {
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip(p_tooltipKey, false);
  reset->clickCallback = p_onClick;
  r_window.add(SmartReference<Control>(reset.get()));
  // The null item ends the row, so whatever is added next starts on a new one.
  r_window.add(nullptr);
}

}  // namespace orvo
