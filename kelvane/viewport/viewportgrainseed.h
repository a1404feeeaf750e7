// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The film-grain seed a scene viewport hands the post-processing renderer.
//
// With "Animated Preview" off the grain follows the timeline: the camera's seed plus the current
// frame, so a still scene shows still grain and scrubbing shows each frame's own. With it on the
// grain moves at the scene's frame rate whether the timeline plays or not: one clock for the
// whole program adds up the GUI's frame times and, each time more than a frame period of the
// scene's rate has gathered, starts again and advances a counter; the seed is the camera's seed
// plus that counter. All viewports share the counter, so two views of one camera show the same
// grain, and the clock moves once per GUI pass however many viewports draw in it.
#pragma once

#include <cstdint>

namespace orvo {

class AnimatedGrainClock {
 public:
  // The counter after the GUI pass whose clock reads p_passTime (seconds): the pass's frame time
  // p_frameTime is added the first time a pass is seen, then the counter advances when more than
  // 1 / p_frameRate has gathered. A rate that is not a number above 0 (infinity neither) never
  // advances it.
  uint32_t advance(double p_passTime, float p_frameTime, float p_frameRate);
  uint32_t counter() const { return m_counter; }

 private:
  double m_lastPass = -1.0;  // the clock reading of the last pass counted; none yet
  double m_gathered = 0.0;   // seconds since the counter last moved
  uint32_t m_counter = 0;
};

// The seed for a viewport frame: p_seed + p_timelineFrame with p_animated off, else p_seed plus
// the program-wide clock's counter after this GUI pass (guiCurrentTime, guiFrameTime).
uint32_t viewportGrainSeed(uint32_t p_seed, bool p_animated, uint32_t p_timelineFrame, float p_frameRate);

}  // namespace orvo
