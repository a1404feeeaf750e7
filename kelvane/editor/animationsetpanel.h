// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The property panel of an external model's animations: the GUI half of AnimationSet's
// buildPanel, buildCustomPanel, rebuildCustomPanel and refreshAnimationList.
//
//   Current Animation: [list]            clips, "Base Pose(None)", custom ranges
//   Playback Speed [spin] [box] [x] Loop
//   Name        Start   End   Length
//   [Custom #1] [0]     [90]  2.00  [del]   one row per custom range
//   [Add New Set] [Import From Model]
//
// Choosing in the list poses the model's parts at the timeline's current frame and time; a
// loop change at a speed other than 1 poses the model and its subtree again; lengths show
// "%.2f" seconds at the playback speed and the scene's frame rate. Start and end boxes refuse
// negative entries (the old value comes back). A delete button that belongs to no range (a row
// rebuilt in the same pass) does nothing.
//
// Main thread only.
#pragma once

#include "anim/animationset.h"

namespace orvo {

class AutoWindow;
class SceneObjectAnimator;

// Installs the hooks of anim/animationsetgui.h.
void installAnimationSetPanels();
// What "Import From Model" reads the chosen file with (the FBX reader where the program has
// one); without a reader the button does nothing.
void setAnimationImportReader(AnimationFileReader p_reader);

void buildAnimationSetPanel(AnimationSet& r_set, SceneObjectAnimator& r_model, AutoWindow& r_window);
void buildAnimationSetCustomPanel(AnimationSet& r_set, AutoWindow& r_window);
void rebuildAnimationSetCustomPanel(AnimationSet& r_set);
void refreshAnimationSetList(AnimationSet& r_set);
// The list selection (index k) and the table's buttons, as the controls run them.
void chooseAnimation(AnimationSet& r_set, int32_t p_index);
void addCustomRange(AnimationSet& r_set);
// False when the button belongs to no range.
bool deleteCustomRange(AnimationSet& r_set, const void* p_button);

}  // namespace orvo
