/*
 * Keeps the process-wide cursor shapes, hiding reasons and lock in one CursorState and passes
 * changes on to the installed device. Shape changes end in showTop, while both hiding reasons go
 * through changeHidden, which speaks to the device only if the combined result flips. The state is
 * kept without a device too, so one installed later can be brought up to date from it.
 */
#include "core/cursor.h"

namespace orvo {

namespace {

struct CursorState {
  int stack[kCursorStackSize] = {CURSOR_ARROW};
  int top = 0;  // index of the entry on top
  bool hiddenAsked = false;
  bool locked = false;
  int32_t lockX = 0, lockY = 0;
  int waitPushes = 0;
  CursorDevice* device = nullptr;

  bool hidden() const { return hiddenAsked || locked; }
};

CursorState& state() {
  static CursorState s_state;
  return s_state;
}

void showTop() {
  CursorState& s = state();
  if (s.device) s.device->showCursorShape(s.stack[s.top]);
}

// Runs a change of the two hiding reasons and tells the device when the outcome changed.
template <typename Change>
bool changeHidden(Change p_change) {
  CursorState& s = state();
  const bool before = s.hidden();
  p_change(s);
  const bool after = s.hidden();
  // When the cursor is already locked, asking to hide it gives true before and after, so the
  // device hears nothing.
  if (before == after) return false;
  if (s.device) s.device->showCursor(!after);
  return true;
}

}  // namespace

void setCursorDevice(CursorDevice* p_device) {
  CursorState& s = state();
  s.device = p_device;
  if (!p_device) return;
  showTop();
  if (s.hidden()) p_device->showCursor(false);
}

CursorDevice* getCursorDevice() { return state().device; }

bool pushCursor(int p_kind) {
  CursorState& s = state();
  if (p_kind < 0 || p_kind >= kCursorShapeCount || s.top + 1 >= kCursorStackSize) return false;
  s.stack[++s.top] = p_kind;
  if (p_kind == CURSOR_WAIT) ++s.waitPushes;
  showTop();
  return true;
}

bool popCursor() {
  CursorState& s = state();
  if (s.top == 0) return false;
  --s.top;
  showTop();
  return true;
}

void setCursor(int p_kind) {
  CursorState& s = state();
  s.stack[s.top] = p_kind;
  showTop();
}

int cursorKind() { return state().stack[state().top]; }
int cursorDepth() { return state().top; }
int waitCursorPushes() { return state().waitPushes; }

bool setCursorHidden(bool p_hidden) {
  return changeHidden([p_hidden](CursorState& s) { s.hiddenAsked = p_hidden; });
}

bool isCursorHidden() { return state().hidden(); }

bool setCursorLocked(bool p_locked) {
  CursorState& s = state();
  // Without this test a second lock would move the lock point to wherever the cursor is now.
  if (s.locked == p_locked) return false;
  if (p_locked) getCursorPosition(s.lockX, s.lockY);
  // The result is ignored on purpose: locking a cursor already asked to be hidden changes no
  // visibility, yet the lock itself did change.
  changeHidden([p_locked](CursorState& r_s) { r_s.locked = p_locked; });
  return true;
}

bool isCursorLocked() { return state().locked; }

void getCursorLockPoint(int32_t& r_x, int32_t& r_y) {
  r_x = state().lockX;
  r_y = state().lockY;
}

bool takeLockedCursorMotion(int32_t& r_dx, int32_t& r_dy) {
  CursorState& s = state();
  r_dx = r_dy = 0;
  if (!s.locked) return false;
  int32_t x = 0, y = 0;
  getCursorPosition(x, y);
  r_dx = x - s.lockX;
  r_dy = y - s.lockY;
  // Locked at (400, 300) with the cursor now at (407, 296), the motion is (7, -4). Putting the
  // cursor back makes the next call count only new motion.
  if (r_dx != 0 || r_dy != 0) setCursorPosition(s.lockX, s.lockY);
  return true;
}

void getCursorPosition(int32_t& r_x, int32_t& r_y) {
  r_x = r_y = 0;
  if (CursorDevice* device = state().device) device->getCursorPos(r_x, r_y);
}

void setCursorPosition(int32_t p_x, int32_t p_y) {
  if (CursorDevice* device = state().device) device->setCursorPos(p_x, p_y);
}

void resetCursorState() {
  CursorState& s = state();
  CursorDevice* device = s.device;
  const bool wasHidden = s.hidden();
  // This wipes the device pointer and both hiding reasons, so the two locals above must be read
  // first.
  s = CursorState();
  s.device = device;
  if (!device) return;
  showTop();
  if (wasHidden) device->showCursor(true);
}

}  // namespace orvo
