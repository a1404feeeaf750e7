/*
 * Builds a Voronoi effect on top of the cell pattern base: it hands over the fragment shader,
 * applies the defaults and registers the editable parameters by name.
 */
#include "effects/effectvoronoi.h"

namespace orvo {

// The reset runs in this body because virtual calls made from the base constructor could not reach
// the overrides declared here, such as defaultSmoothing with its 1.0.
EffectVoronoi::EffectVoronoi() : EffectCellPattern(kFragmentShader) {
  resetDefaults(nullptr);
  registerParameter("projection", EffectParameterKind::Projector, typeid(Projector), &projector);
  registerParameter("material properties", EffectParameterKind::GradientMap, typeid(GradientMap), &gradients);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  registerParameter("scale", EffectParameterKind::Int, typeid(int32_t), &scale);
  registerParameter("jitter", EffectParameterKind::Float, typeid(float), &jitter);
  registerParameter("smoothing", EffectParameterKind::Float, typeid(float), &smoothing);
  registerParameter("phase", EffectParameterKind::Float, typeid(float), &phase);
  registerParameter("warp amount", EffectParameterKind::Float, typeid(float), &warpAmount);
  registerParameter("warp detail", EffectParameterKind::Float, typeid(float), &warpDetail);
  registerParameter("random seed", EffectParameterKind::Int, typeid(int32_t), &seed);
}

}  // namespace orvo
