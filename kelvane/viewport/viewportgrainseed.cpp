// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewportgrainseed.h"

#include <cmath>

#include "gui/guiclock.h"

namespace orvo {

uint32_t AnimatedGrainClock::advance(double p_passTime, float p_frameTime, float p_frameRate) {
  // A second viewport drawn in the same pass returns here and adds no time.
  if (p_passTime == m_lastPass) return m_counter;
  m_lastPass = p_passTime;
  if (std::isfinite(p_frameTime) && p_frameTime > 0.0f) m_gathered += double(p_frameTime);
  if (std::isfinite(p_frameRate) && p_frameRate > 0.0f && m_gathered > 1.0 / double(p_frameRate)) {
    // At 24 frames a second with 16 ms passes the third one, at 48 ms, exceeds 41.7 ms; the rest
    // is dropped, and one pass adds at most 1.
    m_gathered = 0.0;
    ++m_counter;
  }
  return m_counter;
}

uint32_t viewportGrainSeed(uint32_t p_seed, bool p_animated, uint32_t p_timelineFrame, float p_frameRate) {
  if (!p_animated) return p_seed + p_timelineFrame;
  static AnimatedGrainClock s_clock;
  return p_seed + s_clock.advance(guiCurrentTime(), guiFrameTime(), p_frameRate);
}

}  // namespace orvo
