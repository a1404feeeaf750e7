// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The GUI half of an external model's animation set, as the animation library sees it: the
// hooks behind AnimationSet::buildPanel, buildCustomPanel, rebuildCustomPanel and
// refreshAnimationList. The animation library sits below the GUI; the editor library builds the
// controls and installs these hooks (installAnimationSetPanels, editor/animationsetpanel.h).
// Without hooks the operations do nothing.
//
// Main thread only.
#pragma once

#include <functional>

namespace orvo {

class AnimationSet;
class AutoWindow;
class SceneObjectAnimator;

struct AnimationSetGuiHooks {
  std::function<void(AnimationSet&, SceneObjectAnimator&, AutoWindow&)> buildPanel;
  std::function<void(AnimationSet&, AutoWindow&)> buildCustomPanel;
  std::function<void(AnimationSet&)> rebuildCustomPanel;
  std::function<void(AnimationSet&)> refreshAnimationList;
};

AnimationSetGuiHooks& animationSetGuiHooks();

}  // namespace orvo
