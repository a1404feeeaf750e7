// The "Material Properties" drawer of an effect's settings panel: per channel the effect edits
// (never Normal), a drawer named after the channel holding the two ends of the channel's gradient
// as colour pickers (shadow and highlight), a preview strip of the gradient and an invert toggle.
// It edits the effect's GradientMap in place and keeps no state of its own: the set points at
// the previews and invert buttons, and the pickers read and write the first two handles' colours
// by index at every access, so a handle list reallocated while the panel is open (a gradient read
// back, handles added) never leaves them on freed storage.
//
// Not here: the full gradient editor of a channel (the effect editors' window). Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/smartreference.h"
#include "effects/gradientmap.h"

namespace orvo {

class AutoWindow;
class Control;

// The drawer added to the parent (then a row end) and its inner window; the mask becomes the
// set's channel mask and every channel's preview and invert button are cleared first. The effect's
// own change callback, when given, runs after every picker edit and invert click, so the layer
// renders again.
SmartReference<AutoWindow> placeMaterialProperties(GradientMap& r_set, AutoWindow* p_parent, uint32_t p_channelMask,
                                                   const Function<void(Control*)>& p_changed = {});
// One channel's drawer in the parent and its inner window. A gradient without handles becomes
// blue at 0 to red at 1; a gradient whose gray flag differs from the current project's storage
// of the channel takes the project's and rebuilds its textures at once.
SmartReference<AutoWindow> placeChannelGradientPanel(GradientMap& r_set, AutoWindow* p_parent, int p_channel,
                                                     const Function<void(Control*)>& p_changed = {});
// Change callback of every picker: the previews of all shown channels show their (rebuilt)
// gradients.
void refreshChannelGradientPreviews(Control* p_caller, GradientMap& r_set);
// Click callback of every invert button: the caller's channel's invert flag flips and the
// button shows "invert_on.tga" or "invert_off.tga".
void toggleChannelGradientInvert(Control* p_caller, GradientMap& r_set);

}  // namespace orvo
