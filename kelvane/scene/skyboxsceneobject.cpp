#include "scene/skyboxsceneobject.h"

#include <algorithm>
#include <cstring>

#include "anim/animatedpropertyset.h"
#include "core/angle.h"
#include "scene/scene.h"

namespace orvo {

SkyBoxSceneObject::SkyBoxSceneObject(Scene* p_scene) : SceneObject(p_scene) {
  blankSky = getSkyBoxResource(kBlankSkyPath);
  setSky(blankSky);
  if (AnimatedPropertySet* set = getPropertySet()) {
    set->registerAnimatedProperty("Brightness", &brightness, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedProperty("Light Brightness", &childLightBrightness, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedProperty("Background Brightness", &backgroundBrightness, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedVector("Background Color", backgroundColor, nullptr, false);
    set->registerAnimatedProperty("Rotation", &rotation, nullptr, nullptr, 0.0f, 0.0f);
    set->registerAnimatedProperty("Preset", &preset, nullptr, nullptr, 0);
    PropertyGroup* render = set->addPropertyGroup("Render Settings", nullptr);
    set->registerAnimatedProperty("Blur Size", &blur, render, nullptr, 0.0f, 0.0f);
    if (AnimatedProperty* target = set->findAnimatedProperty("SetCameraTarget", nullptr, true)) target->hidden = 1;
  }
  flags |= SOF_EXCLUSIVE_VISIBLE;
}

SkyBoxSceneObject::~SkyBoxSceneObject() {
  if (scene && scene->currentSky == this) {
    SkyBoxSceneObject* fallback = scene->defaultSky != this ? scene->defaultSky : nullptr;
    scene->currentSky = fallback;
    if (fallback) fallback->setHidden(false, true);
  }
  if (scene && scene->defaultSky == this) scene->defaultSky = nullptr;
}

bool SkyBoxSceneObject::isActiveSky() const { return scene && scene->currentSky == this; }

void SkyBoxSceneObject::setSky(SmartReference<SkyBoxResource> p_sky) {
  if (!p_sky) return;
  sky = p_sky;
  if (isActiveSky()) scene->currentSkyResource = sky;
  brightness = childLightBrightness = previousChildLightBrightness = sky->brightness;
  backgroundBrightness = sky->backgroundBrightness;
  importanceSample = sky->useImportance != 0;
  transformChanged();
}

void SkyBoxSceneObject::transformChanged() {
  if (!sky || !isActiveSky()) return;
  matrix world = getWorldTransform();
  world.m[12] = world.m[13] = world.m[14] = 0.0f;
  std::memcpy(sky->skyToWorld, world.m, sizeof(world.m));
  matrix inverse = world;
  if (invertAffineMatrix(inverse)) std::memcpy(sky->worldToSky, inverse.m, sizeof(inverse.m));
}

void SkyBoxSceneObject::visibilityChanged() {
  if (!scene) return;
  if (!effectivelyHidden) {
    scene->currentSkyResource = sky;
    scene->currentSky = this;
    activate();
  } else if (isActiveSky()) {
    scene->currentSkyResource = blankSky;
    scene->currentSky = scene->defaultSky;
  }
}

void SkyBoxSceneObject::activate() {
  if (!isActiveSky()) return;
  refreshBrightness();
  setRotation(rotation);
  transformChanged();
}

void SkyBoxSceneObject::refreshBrightness() {
  brightness = std::max(brightness, 1e-8f);
  previousChildLightBrightness = childLightBrightness;
  if (!sky) return;
  sky->brightness = brightness;
  sky->backgroundBrightness = backgroundBrightness;
}

void SkyBoxSceneObject::setRotation(float p_degrees) {
  float r = p_degrees;
  if (AnimatedPropertySet* set = getPropertySet()) {
    AnimatedProperty* property = set->findAnimatedProperty("Rotation", nullptr, true);
    if (property && property->keys.getKeyFrameCount() > 0) {
      const float frame = scene ? scene->timeline.time * scene->timeline.framesPerSecond : 0.0f;
      r = float(unwrapAngleNear(r, property->valueAt(frame)));
    }
  }
  rotation = r;
  matrix local = transform.getMatrix();
  setRotationAboutAxis(local, r, 1);
  setLocalTransform(local);
}

}  // namespace orvo
