// The mouse cursor service: one process-wide stack of cursor shapes, so that nested operations
// can show a shape and get the previous one back; replacing the shape on top; hiding; locking
// the cursor for relative motion (dragging values, orbiting views); reading and placing it.
//
// Shapes: 0 arrow, 1 text beam, 2 cross-hair, 3 hand, 4 west-east, 5 north-south,
// 6 north-west-south-east, 7 north-east-south-west, 8 move, 9 wait, 10 not allowed,
// 11 arrow, 12 hand, 13 arrow, 14 cross-hair, 15 arrow.
//
// The stack holds 31 entries, the bottom one the arrow, so it is never empty: 30 pushes fit.
// Every change shows the shape on top through the installed cursor device (the desktop the
// program runs on); with none installed the service only keeps its state, which is what
// scripted runs and tests read.
//
// Hidden: the cursor is hidden while it is asked to be hidden or while it is locked, and each
// of those changes reaches the device once (locking twice hides it once). A locked cursor
// stays at the point where it was locked: the message pump reads the motion away from that
// point once per pass and puts the cursor back (takeLockedCursorMotion).
//
// Main thread only; no locking.
#pragma once

#include <cstdint>

namespace orvo {

constexpr int32_t CURSOR_ARROW = 0;
constexpr int32_t CURSOR_WAIT = 9;
constexpr int32_t kCursorShapeCount = 16;
constexpr int32_t kCursorStackSize = 31;

// What the service asks of the desktop. Screen pixels, y down.
class CursorDevice {
 public:
  virtual ~CursorDevice() = default;
  // Shows the shape (0-15) as the current cursor.
  virtual void showCursorShape(int p_kind) = 0;
  virtual void showCursor(bool p_shown) = 0;
  virtual void getCursorPos(int32_t& r_x, int32_t& r_y) = 0;
  virtual void setCursorPos(int32_t p_x, int32_t p_y) = 0;
};

// Installs the device (null: none). The shape on top and the hidden state are shown at once.
void setCursorDevice(CursorDevice* p_device);
CursorDevice* getCursorDevice();

// False, changing nothing, for a shape outside 0-15 or a full stack; otherwise pushes and
// shows it.
bool pushCursor(int p_kind);
// False when only the bottom entry is left; otherwise drops the top entry and shows the one
// below.
bool popCursor();
// Replaces the shape on top and shows it; the depth stays.
void setCursor(int p_kind);
int cursorKind();
// Entries above the bottom one.
int cursorDepth();
// Pushes of the wait cursor that took place since the last reset: how a scripted run sees that a
// long operation showed it.
int waitCursorPushes();

// Asks for the cursor to be hidden or shown; true when the shown state changed.
bool setCursorHidden(bool p_hidden);
// The cursor is hidden (asked to be, or locked).
bool isCursorHidden();
// Locks or unlocks; nothing (false) when unchanged. Locking keeps the cursor's position as the
// lock point and hides it; unlocking shows it unless it is asked to stay hidden.
bool setCursorLocked(bool p_locked);
bool isCursorLocked();
void getCursorLockPoint(int32_t& r_x, int32_t& r_y);
// Not locked: (0, 0) and false. Locked: the cursor's motion away from the lock point, and the
// cursor put back there.
bool takeLockedCursorMotion(int32_t& r_dx, int32_t& r_dy);

// The cursor's screen position through the device ((0, 0) without one).
void getCursorPosition(int32_t& r_x, int32_t& r_y);
void setCursorPosition(int32_t p_x, int32_t p_y);

// Back to one arrow entry, shown and unlocked, no wait pushes counted (a fresh run).
void resetCursorState();

// Shows a shape for the lifetime of the scope (the wait cursor around long operations); pops
// only what it pushed.
class CursorScope {
 public:
  explicit CursorScope(int p_kind) : m_pushed(pushCursor(p_kind)) {}
  ~CursorScope() {
    if (m_pushed) popCursor();
  }
  CursorScope(const CursorScope&) = delete;
  CursorScope& operator=(const CursorScope&) = delete;

 private:
  bool m_pushed;
};

}  // namespace orvo
