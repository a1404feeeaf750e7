// Input: one frame's snapshot of keyboard, mouse and pen, written by the platform layer while
// it processes window messages and read by every input handler of the GUI.
//
// Per pass: beginFrame, the messages update the down states (and may set mouse edges), then
// endFrame turns states into edges: pressed = went down during this frame, released = went up.
// Mouse positions are GUI units from the bottom-left corner of the frame's client area, y up.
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
  // Clears the down state of every key and mouse button (edges stay).
  void releaseAll();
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
  // Ends a running wheel gesture: wheelGestureEnded for this frame, timer stopped.
  void endWheelGesture();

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
