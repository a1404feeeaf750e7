// Input: one frame's snapshot of keyboard, mouse and pen, written by the platform layer while
// it processes window messages and read by every input handler of the GUI.
//
// Per pass: beginFrame, the messages update the down states (and may set mouse edges), then
// endFrame turns states into edges: pressed = went down during this frame, released = went up.
// Mouse positions are GUI units from the bottom-left corner of the frame's client area, y up.
//
// Keys, typed text, mouse buttons and wheel turns from the window system go through a queue
// (queueKey, queueText, queueButton, queueWheel) rather than straight into the states, because
// the GUI reads the states once per pass: a key pressed and released within one pass would be
// seen up, Shift pressed and released around an arrow within one pass would leave the arrow
// without its Shift, and two clicks within one pass would be seen as one. endFrame takes the
// queued input in order and stops before the first event that would hide one the pass already
// took, or that the GUI would hand out before it:
//   - the release of a key that went down in this pass;
//   - a modifier (Shift, Ctrl, Alt, Cmd) going down or up after another key went down, a
//     button went down or up, or the wheel turned in it (they are handed out with the
//     modifiers held at their time);
//   - a button going down or up, or the wheel, after another key went down or text was typed
//     in this pass (the GUI hands out the mouse's events before the keys);
//   - a key other than a modifier going down after text was typed in this pass, unless it is a
//     key that types (a letter, digit, punctuation, Space) with no Ctrl, Alt or Cmd held (the
//     GUI hands out the keys before the text: Return, Backspace, an arrow or Ctrl+V would act
//     before the text typed ahead of it was in);
//   - a button going down after a button went up, or after the same button went down, in
//     this pass (a press and its release in one pass are a click, the next click waits);
//   - the pointer moving after a button went up in this pass (the release is taken where it
//     happened);
//   - typed text that would not fit whole beside the text the pass already holds.
// What is left waits for the next pass, so every press is seen down, with exactly the modifiers
// held when it went down, and nothing is lost or reordered. Typed text stays in order with the
// keys around it; a press of a key already down (a repeat) changes nothing. The pointer's moves
// (queueMove) go straight into the position while no button waits in the queue, and queue
// behind one otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo {

// Down, pressed and released of one key or button.
struct KeyState {
  uint8_t down = 0;
  uint8_t pressed = 0;
  uint8_t released = 0;
};

struct PenSample {
  int32_t kind = 0;  // 0 no pen in range, 1 pen, 2 eraser
  float pressure = 0.0f;
  float rotation = 0.0f;
  float tiltX = 0.0f;  // -1..1, 0 upright
  float tiltY = 0.0f;

  // Pen, full pressure, no rotation or tilt.
  void reset();
  // 1 - the length of the tilt vector, not below 0.
  float uprightness() const;
};

// Modifier masks of shortcuts; they stand for keys 5 to 8.
enum ModifierMask : uint16_t { MODIFIER_SHIFT = 1, MODIFIER_CTRL = 2, MODIFIER_ALT = 4, MODIFIER_CMD = 8 };

class Input {
 public:
  static constexpr int32_t kKeyCount = 86;
  static constexpr int32_t kButtonCount = 3;
  static constexpr int32_t kPenButtonCount = 8;
  // Key indices used by name in code.
  enum Key : int32_t {
    KEY_NIL = 0, KEY_ESCAPE = 1, KEY_TAB = 3, KEY_SHIFT = 5, KEY_CTRL = 6, KEY_ALT = 7, KEY_CMD = 8,
    KEY_SPACE = 9, KEY_BACKSPACE = 12, KEY_RETURN = 18, KEY_DELETE = 23, KEY_UP = 28, KEY_DOWN = 29,
    KEY_LEFT = 30, KEY_RIGHT = 31, KEY_F1 = 32, KEY_0 = 44, KEY_A = 54,
  };

  // The mouse, keyboard and wheel fields that beginFrame copies into previous.
  struct MouseState {
    KeyState buttons[kButtonCount];
    int32_t x = 0, y = 0;
    int32_t dx = 0, dy = 0;
    int32_t wheel = 0;  // 12 units per notch, positive away from the user
    bool outside = false;
  };
  struct PenState {
    KeyState buttons[kPenButtonCount];
    float x = 0.0f, y = 0.0f;
    float dx = 0.0f, dy = 0.0f;
    bool inRange = false;
    PenSample sample;
  };

  // Start of a pass: the current fields become previous, edges, typed text and wheel clear.
  void beginFrame();
  // After the messages: edges from the down states, movement, and the wheel gesture timer
  // advanced by the frame's step in seconds.
  void endFrame(double p_frameStep);
  // Clears the down state of every key and, with p_buttons, every mouse button (edges stay).
  // Events still queued are taken first: their keys and buttons are let go after them.
  void releaseAll(bool p_buttons = true);
  // A key going down or up, in the order the window system reports it.
  void queueKey(int32_t p_key, bool p_down);
  // Typed UTF-8 text (appendText's rules), in order with the keys.
  void queueText(const char* p_utf8);
  // A mouse button (0-2) going down or up at the position (x, y), GUI units as mouse.x and y.
  // Taken, a press sets the position and counts the pass's move from it; a release sets it.
  // p_time is when it happened, in seconds of the GUI clock (guiCurrentTime), as the window
  // system stamped it; negative: now, the GUI clock's current time.
  void queueButton(int32_t p_button, bool p_down, int32_t p_x, int32_t p_y, double p_time = -1.0);
  // The pointer moved to (x, y).
  void queueMove(int32_t p_x, int32_t p_y);
  // Wheel units (12 per notch); every turn of a pass counts.
  void queueWheel(int32_t p_units);
  // Events still waiting for a pass.
  uint32_t queuedCount() const { return m_queueSize; }
  // Appends typed UTF-8 text, one character at a time: control characters (below 32) and DEL
  // never enter, nor do malformed bytes; a character that does not fit whole in the 126 bytes
  // the pass keeps is dropped.
  void appendText(const char* p_utf8);
  // The edge rule for one triple against its previous down state; returns the released edge.
  bool updateEdges(uint8_t p_previousDown, KeyState& r_state);
  static void clearEdges(KeyState& r_state);

  // Key k is down and the four modifiers are down exactly as the mask says (a modifier key's
  // own bit is not compared while it is the key asked about and down).
  bool isKeyComboDown(int32_t p_key, uint32_t p_modifiers) const;
  bool isKeyComboPressed(int32_t p_key, uint32_t p_modifiers) const;
  // None of Shift, Ctrl, Alt and Cmd is down.
  bool noModifierDown() const;
  // Ends a running wheel gesture: wheelGestureEnded for this frame, timer stopped.
  void endWheelGesture();

  // When button b last went down (seconds of the GUI clock, from its event's time), so that
  // double clicks are timed by the clicks themselves, not by the passes that take them: two
  // quick clicks stay one double click across a slow pass, two slow ones taken in quick passes
  // stay two. The GUI clock's current time for an input whose presses were set by hand.
  double pressTime(int32_t p_button) const;
  // When button b last came up, the same way: for windows that a release opens.
  double releaseTime(int32_t p_button) const;

  // "Escape", "F1", "A" ...; empty for an index outside 0-85.
  static const char* keyName(int32_t p_key);

  const KeyState& key(int32_t p_key) const;
  KeyState& key(int32_t p_key);

  MouseState mouse;
  MouseState previous;
  PenState pen;
  PenState previousPen;
  bool releasedSeen = false;
  KeyState keys[kKeyCount];
  static constexpr size_t kTextCapacity = 126;
  char text[128] = {};  // UTF-8 typed during the pass, at most kTextCapacity bytes
  KeyState previousKeys[kKeyCount];
  double wheelIdleTimer = -1.0;  // seconds; below 0 when no gesture runs
  bool wheelGestureEnded = false;

 private:
  // One queued event: a fixed record, so that queueing allocates nothing.
  struct Queued {
    int16_t key = 0;  // a key index, or one of the kQueued kinds below
    uint8_t down = 0;  // a transition's direction; for kQueuedReleaseAll: the buttons too
    uint8_t button = 0;
    int32_t x = 0, y = 0;  // a button's or move's position; wheel units in x
    double time = 0.0;  // a button's event time
    char text[13] = {};  // whole UTF-8 characters, NUL-terminated
  };
  static constexpr int16_t kQueuedText = -1, kQueuedReleaseAll = -2, kQueuedButton = -3, kQueuedMove = -4,
                           kQueuedWheel = -5;
  // Events waiting beyond this are applied at once, oldest first, as if there were no queue:
  // a loop stalled for this long loses the per-pass view of a few keys, never their order.
  static constexpr uint32_t kQueueCapacity = 128;

  // Whether the key types a character of its own as the modifiers stand now (no Ctrl, Alt, Cmd).
  bool typesText(int32_t p_key) const;
  void push(const Queued& p_entry);
  // Applies one entry to the states, setting the edges it makes.
  void apply(const Queued& p_entry);
  // endFrame's first step: takes the queued input the pass can show (see the top of the file).
  void takeQueued();

  Queued m_queue[kQueueCapacity];
  uint32_t m_queueStart = 0, m_queueSize = 0;
  uint32_t m_buttonsQueued = 0;  // button entries among the queued ones
  double m_pressTimes[kButtonCount] = {};
  bool m_pressTimed[kButtonCount] = {};  // a press went through the queue with its time
  double m_releaseTimes[kButtonCount] = {};
  bool m_releaseTimed[kButtonCount] = {};  // a release went through the queue with its time
};

// A keyboard shortcut: modifier mask and key index (0 none).
struct KeyCombo {
  uint16_t modifiers = 0;
  int32_t key = 0;

  // The key went down this frame with exactly the mask's modifiers held; never for mask 0 or
  // key 0.
  bool isPressed(const Input& p_input) const;
  // Appends "Shift+", "Ctrl+", "Alt+", "Cmd+" for the mask's bits, then the key's name; nothing
  // for key 0.
  void toString(std::string& r_out) const;
};

}  // namespace orvo
