// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Stand-in for the application shell's mouse cursor stack, the least the material code needs:
// long operations push the wait cursor (9) and pop it on every way out. Headless there is no
// cursor to show; the stand-in only keeps the stack of shapes so that pairing can be checked.
// Replaced by the shell's own functions when it lands.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace orvo {

constexpr int32_t CURSOR_WAIT = 9;

void pushCursor(int32_t p_shape);
// Restores the shape below the top; nothing when the stack is empty.
void popCursor();
// The shape on top (0 the arrow when nothing is pushed) and the number of pushed shapes.
int32_t currentCursor();
uint32_t cursorDepth();

// Pushes a shape for the lifetime of the scope.
class CursorScope {
 public:
  explicit CursorScope(int32_t p_shape) { pushCursor(p_shape); }
  ~CursorScope() { popCursor(); }
  CursorScope(const CursorScope&) = delete;
  CursorScope& operator=(const CursorScope&) = delete;
};

}  // namespace orvo
