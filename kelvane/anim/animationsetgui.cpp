// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "anim/animationsetgui.h"

#include "anim/animationset.h"

namespace orvo {

// The hooks are created on the first call, so they can be reached during static initialisation
// too. Each call returns the same modifiable object.
AnimationSetGuiHooks& animationSetGuiHooks() {
  static AnimationSetGuiHooks s_hooks;
  return s_hooks;
}

void AnimationSet::buildPanel(SceneObjectAnimator& r_model, AutoWindow& r_window) {
  // The owner is set before the hook runs, and also when none is installed, since
  // updateCurrentAnimationRange needs it either way.
  owner = &r_model;
  if (animationSetGuiHooks().buildPanel) animationSetGuiHooks().buildPanel(*this, r_model, r_window);
}

void AnimationSet::buildCustomPanel(AutoWindow& r_window) {
  if (animationSetGuiHooks().buildCustomPanel) animationSetGuiHooks().buildCustomPanel(*this, r_window);
}

void AnimationSet::rebuildCustomPanel() {
  if (animationSetGuiHooks().rebuildCustomPanel) animationSetGuiHooks().rebuildCustomPanel(*this);
}

void AnimationSet::refreshAnimationList() {
  if (animationSetGuiHooks().refreshAnimationList) animationSetGuiHooks().refreshAnimationList(*this);
}

}  // namespace orvo
