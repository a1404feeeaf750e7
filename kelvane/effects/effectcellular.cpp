/*
 * Sets up the cellular variant of the shared cell pattern: it picks the shader, applies the
 * defaults and names the settings that can be reached by parameter name.
 */
#include "effects/effectcellular.h"

namespace orvo {

EffectCellular::EffectCellular() : EffectCellPattern(kFragmentShader) {
  // Run here and not in the base constructor because it calls this class's overrides. The
  // parameters below hold member addresses, so writes through them bypass the panel's clamps.
  resetDefaults(nullptr);
  // No "projection" entry: scripts reach the cellular projection through the panel only.
  registerParameter("gradient", EffectParameterKind::GradientMap, typeid(GradientMap), &gradients);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("scale", EffectParameterKind::Int, typeid(int32_t), &scale);
  registerParameter("jitter", EffectParameterKind::Float, typeid(float), &jitter);
  registerParameter("smoothing", EffectParameterKind::Float, typeid(float), &smoothing);
  registerParameter("phase", EffectParameterKind::Float, typeid(float), &phase);
  registerParameter("warp amount", EffectParameterKind::Float, typeid(float), &warpAmount);
  registerParameter("warp detail", EffectParameterKind::Float, typeid(float), &warpDetail);
  registerParameter("random seed", EffectParameterKind::Int, typeid(int32_t), &seed);
}

}  // namespace orvo
