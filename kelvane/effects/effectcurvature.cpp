/*
 * Feeds the curvature shader with edge and cavity settings held in four floats, next to the
 * input-map adjustments kept in the processor. The same uniforms are set from two places: the
 * processor's prepass callback, installed by the constructor, and bindUniforms for the main pass.
 * The four floats are the shared state: the panel's sliders write straight into them, and the
 * hash, the stored block and the uniforms read them.
 */
#include "effects/effectcurvature.h"

#include "cpr/render.h"
#include "effects/effectpasslog.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"

namespace orvo {

// Bit 1 of channelBits is cleared before the gradients are set up, because initChannelGradients
// takes the mask. The prepass callback captures a raw pointer to this object, and the registered
// parameters point into its processor member, so both depend on the object staying at its address.
EffectCurvature::EffectCurvature() : EffectGenerator(1, "CURVE", kVertexShader, kFragmentShader) {
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
  resetDefaults(nullptr);
  EffectCurvature* self = this;
  processor.prepassCallback = Function<void()>([self]() { self->bindCurvatureUniforms(); });
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &processor.intensity);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &processor.invert);
  registerParameter("contrast", EffectParameterKind::Float, typeid(float), &processor.contrast);
  registerParameter("contrast center", EffectParameterKind::Float, typeid(float), &processor.contrastCenter);
}

// Drops the callback that holds the raw pointer to this object.
EffectCurvature::~EffectCurvature() { processor.prepassCallback = Function<void()>(); }

void EffectCurvature::resetDefaults(Control* p_sender) {
  edgeIntensity = 1.0f;
  edgeThickness = 0.0f;
  cavityIntensity = 1.0f;
  cavityThickness = 0.0f;
  resetGeneratorDefaults(p_sender);
}

// Starts from the EffectSimple hash, not the direct base's, then mixes in the processor and the
// four floats in a fixed order. A new setting that changes the image has to be added here as well
// as to writeExtra and readExtra.
uint64_t EffectCurvature::settingsHash(int p_channel) const {
  uint64_t hash = processorHash(EffectSimple::settingsHash(p_channel));
  for (float value : {edgeIntensity, edgeThickness, cavityIntensity, cavityThickness})
    hash = layerHashBytes(hash, &value, 4);
  return hash;
}

void EffectCurvature::writeExtra(Serializer::WriteBlock& r_block) const {
  r_block.addFloat("edgeInt", edgeIntensity);
  r_block.addFloat("edgeThik", edgeThickness);
  r_block.addFloat("cavInt", cavityIntensity);
  r_block.addFloat("cavThik", cavityThickness);
}

void EffectCurvature::readExtra(Serializer::ReadBlock& r_block) {
  r_block.readBlockFloat("edgeInt", &edgeIntensity);
  r_block.readBlockFloat("edgeThik", &edgeThickness);
  r_block.readBlockFloat("cavInt", &cavityIntensity);
  r_block.readBlockFloat("cavThik", &cavityThickness);
  // NaN or infinity from a damaged file falls back to the same defaults that resetDefaults uses: 1
  // for intensities, 0 for thicknesses.
  edgeIntensity = finiteOr(edgeIntensity, 1.0f);
  edgeThickness = finiteOr(edgeThickness, 0.0f);
  cavityIntensity = finiteOr(cavityIntensity, 1.0f);
  cavityThickness = finiteOr(cavityThickness, 0.0f);
}

void EffectCurvature::bindCurvatureUniforms() const {
  // The range 0 to 1 stays in force when there is no project to supply its own remap.
  float clamp[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  if (LayerProject* project = getProject()) project->curvatureRemap(clamp);
  cpr::Render::setFloat("uEdgeIntensity", edgeIntensity);
  cpr::Render::setFloat("uEdgeThickness", edgeThickness);
  cpr::Render::setFloat("uCavityIntensity", cavityIntensity);
  cpr::Render::setFloat("uCavityThickness", cavityThickness);
  cpr::Render::setVec2Array("uCurveClamp", clamp, 1);
}

void EffectCurvature::bindUniforms(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, int p_channel) {
  // The base binds the gradient first; the curvature order puts it last, which only changes the
  // order the pass log records.
  LayerProject* project = getProject();
  // The pointer is null both without a project and when the processor has no map to bind; either
  // way the neutral values are set in place of the map's.
  const cpr::Texture* texture = project ? processor.bindFromProject(*project) : nullptr;
  if (!texture) processor.bindNeutralUniforms();
  bindCurvatureUniforms();
  EffectGenerator::bindUniforms(r_renderer, p_pass, p_channel);
}

void EffectCurvature::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  EffectCurvature* self = this;
  // The callbacks keep a raw pointer to this effect and the sliders edit its fields in place, so
  // the panel must not be used after the effect is gone.
  placeGeneratorGUI(
      p_parent, p_channelMask, "painteffect_curvature",
      Function<void(AutoWindow&, const Function<void(Control*)>&)>(
          [self](AutoWindow& r_window, const Function<void(Control*)>& p_changed) {
            addExponentSliderRow(r_window, "Edge Intensity", "painteffect_curvature_edge_intensity",
                                 &self->edgeIntensity, 0.0f, 4.0f, 2.0f, p_changed);
            addExponentSliderRow(r_window, "Edge Thickness", "painteffect_curvature_edge_thickness",
                                 &self->edgeThickness, -2.0f, 2.0f, 1.0f, p_changed);
            addExponentSliderRow(r_window, "Cavity Intensity", "painteffect_curvature_cavity_intensity",
                                 &self->cavityIntensity, 0.0f, 4.0f, 2.0f, p_changed);
            addExponentSliderRow(r_window, "Cavity Thickness", "painteffect_curvature_cavity_thickness",
                                 &self->cavityThickness, -2.0f, 2.0f, 1.0f, p_changed);
          }),
      Function<void(Control*)>([self](Control* p_sender) { self->resetDefaults(p_sender); }));
}

}  // namespace orvo
