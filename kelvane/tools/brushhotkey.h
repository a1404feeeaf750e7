// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushHotkey: one keyboard shortcut of the brush editor: the key (an index of the key-name
// table), the four modifiers that must be down exactly, the repeat timer and what runs on the
// press, while held and on the release. A record is idle (timer -1) until its shortcut goes
// down, counts down while it is held and returns to idle when the key or a modifier changes.
#pragma once

#include <cstdint>

#include "core/function.h"

namespace orvo {

struct BrushHotkey {
  int32_t key = 0;
  uint8_t shift = 0, ctrl = 0, alt = 0, cmd = 0;
  float timer = -1.0f;  // seconds until the next repeat; -1 when idle
  Function<void()> onPress;
  Function<void()> onRepeat;
  Function<void()> onRelease;
};

}  // namespace orvo
