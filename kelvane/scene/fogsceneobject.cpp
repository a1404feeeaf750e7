#include "scene/fogsceneobject.h"

#include <algorithm>
#include <typeinfo>

#include "anim/animatedpropertyset.h"
#include "core/serializer.h"
#include "scene/finitefields.h"
#include "scene/scene.h"
#include "scene/undosummary.h"

namespace orvo {

namespace {

// The dispersion is a fraction: past 0..1 the sky's light around the fog would be scaled by
// 1 - d * d. NaN reads as 0.
float fogDispersion(const Fog& p_fog) { return p_fog.dispersion > 0.0f ? std::min(p_fog.dispersion, 1.0f) : 0.0f; }

}  // namespace

FogPassValues fogPassValues(const Fog& p_fog) {
  FogPassValues v{};
  // A colour is never below 0 (NaN neither): a channel keyed past 0 by an animation curve's
  // overshoot, or read from a file, would make the fog take light away from the frame behind it.
  for (int i = 0; i < 3; ++i) v.color[i] = p_fog.color[i] > 0.0f ? p_fog.color[i] : 0.0f;
  // A maximum opacity is a fraction: a box typed past 0..1 (or a file holding such a value)
  // would otherwise blow the lights' passes out to white or take their light away, while the
  // sky's pass clamps its own. NaN reads as no fog.
  v.opacity = p_fog.opacity > 0.0f ? std::min(p_fog.opacity, 1.0f) : 0.0f;
  v.inverseDistance = 1.0f / std::max(p_fog.distance, 0.000001f);
  v.dispersion = fogDispersion(p_fog);
  v.oneMinusDispersion = 1.0f - v.dispersion;
  // Light scattered by the fog is never negative: an illumination below 0 (NaN too) lights it
  // as 0 does instead of taking light away from the frame behind. Above the sliders' ends it
  // keeps brightening the fog.
  v.skyIllumination = p_fog.skyIllumination > 0.0f ? p_fog.skyIllumination : 0.0f;
  v.lightIllumination = p_fog.lightIllumination > 0.0f ? p_fog.lightIllumination : 0.0f;
  const int32_t mode = ((p_fog.falloff % 3) + 3) % 3;
  v.falloff[mode] = 1.0f;
  return v;
}

FogSceneObject::FogSceneObject(Scene* p_scene) : SceneObject(p_scene), fog(new Fog()) {
  if (scene) scene->addFog(fog.get());
  if (AnimatedPropertySet* set = getPropertySet()) {
    Fog& f = *fog;
    set->registerAnimatedProperty("Distance", &f.distance, nullptr, "Distance", 0.0f, 0.0f);
    set->registerAnimatedProperty("Opacity", &f.opacity, nullptr, "Opacity", 0.0f, 0.0f);
    set->registerAnimatedProperty("Sky Illumination", &f.skyIllumination, nullptr, "Sky Illumination", 0.0f, 0.0f);
    set->registerAnimatedProperty("Light Illumination", &f.lightIllumination, nullptr, "Light Illumination", 0.0f, 0.0f);
    set->registerAnimatedProperty("Dispersion", &f.dispersion, nullptr, "Dispersion", 0.0f, 0.0f);
    set->registerAnimatedProperty("Red", &f.color[0], nullptr, "Red", 0.0f, 0.0f);
    set->registerAnimatedProperty("Green", &f.color[1], nullptr, "Green", 0.0f, 0.0f);
    set->registerAnimatedProperty("Blue", &f.color[2], nullptr, "Blue", 0.0f, 0.0f);
  }
}

FogSceneObject::~FogSceneObject() {
  if (scene) scene->removeFog(fog.get());
}

void FogSceneObject::applyScale(float p_factor, bool p_importedChange) {
  // The distance's keys are lengths too: kept in the old units, the next pose would put the
  // old distance back. Both are scaled before the base poses the object again.
  fog->distance *= p_factor;
  if (AnimatedPropertySet* set = getPropertySet())
    if (AnimatedProperty* property = set->findAnimatedProperty("Distance", nullptr, true))
      property->scaleKeyValues(p_factor);
  SceneObject::applyScale(p_factor, p_importedChange);
}

void FogSceneObject::visibilityChanged() {
  if (!scene) return;
  if (isEffectivelyHidden()) scene->removeFog(fog.get());
  else scene->addFog(fog.get());
}

bool FogSceneObject::undoSummary(UndoSummary& r_summary) const {
  if (typeid(*this) != typeid(FogSceneObject) || !fog) return false;
  addBaseUndoSummary(r_summary, FogSceneObject::skipsSubState());
  const Fog& f = *fog;
  r_summary.addValue(f.falloff);
  r_summary.add(f.color, sizeof(f.color));
  r_summary.addValue(f.distance);
  r_summary.addValue(f.opacity);
  r_summary.addValue(f.dispersion);
  r_summary.addValue(f.skyIllumination);
  r_summary.addValue(f.lightIllumination);
  return true;
}

bool FogSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("FogSO", p_serializer);
  block.addI32("type", fog->falloff);
  block.addFloats("color", fog->color, 3);
  block.addFloat("dist", fog->distance);
  block.addFloat("opac", fog->opacity);
  block.addFloat("diff", fog->dispersion);
  block.addFloat("skyL", fog->skyIllumination);
  block.addFloat("lightL", fog->lightIllumination);
  return block.finish() && ok;
}

void FogSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("FogSO", p_serializer);
  if (!block.found()) return;
  block.readBlockI32("type", &fog->falloff);
  readFiniteFloats(block, "color", fog->color, 3);
  readFiniteFloats(block, "dist", &fog->distance);
  readFiniteFloats(block, "opac", &fog->opacity);
  readFiniteFloats(block, "diff", &fog->dispersion);
  readFiniteFloats(block, "skyL", &fog->skyIllumination);
  readFiniteFloats(block, "lightL", &fog->lightIllumination);
}

}  // namespace orvo
