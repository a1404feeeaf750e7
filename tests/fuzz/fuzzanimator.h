// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The animator the animator fuzz target reads into and its seed is written from: a property of
// each kind, in a group and in none, as scene objects register them.
#pragma once

#include <cstdint>

#include "anim/animatedpropertyset.h"
#include "anim/sceneobjectanimator.h"

namespace kvfuzz {

struct AnimatorWithProperties {
  AnimatorWithProperties() : animator(new orvo::SceneObjectAnimator(nullptr)) {
    orvo::AnimatedPropertySet* set = animator->getPropertySet();
    orvo::PropertyGroup* group = set->addPropertyGroup("Light", nullptr);
    set->registerAnimatedProperty("Brightness", &number, group, nullptr, 0.0f, 100.0f);
    set->registerAnimatedProperty("Mode", &whole, group, nullptr, 4);
    set->registerAnimatedProperty("Shadows", &flag, group, nullptr);
    set->registerAnimatedVector("Color", colour, group, true);
    set->registerAnimatedVector("Offset", vector, nullptr, false);
  }

  float number = 0.0f, colour[4] = {}, vector[4] = {};
  int32_t whole = 0;
  bool flag = false;
  orvo::SmartReference<orvo::SceneObjectAnimator> animator;
};

}  // namespace kvfuzz
