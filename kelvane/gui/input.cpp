/*
 * Turns platform events into the key, button, pointer, wheel and text state of one GUI pass.
 * beginFrame() keeps the last state and clears what belongs to a single pass; endFrame() then
 * takes queued events and works out edges, pointer movement and the end of a wheel gesture. Events
 * wait in a ring buffer, and takeQueued() stops at the first one that would blur the order of what
 * the pass already holds, leaving the rest for later passes.
 */
#include "gui/input.h"

#include <cmath>
#include <cstring>

#include "gui/guiclock.h"

namespace orvo {

namespace {

// Indexed by key number, so the order must follow the key constants. The keypad's entries at the
// end repeat earlier names, so a name does not identify a key.
const char* const kKeyNames[Input::kKeyCount] = {
    "Nil", "Escape", "~", "Tab", "Capslock", "Shift", "Ctrl", "Alt", "Cmd", "Space", "-", "=", "Backspace", "[",
    "]", "\\", ";", "'", "Return", ",", ".", "/", "Ins", "Del", "Home", "End", "PageUp", "PageDown", "Up", "Down",
    "Left", "Right", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "0", "1", "2", "3",
    "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P",
    "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "=", "/", "*", "+", "-", "."};

// Stands in for any key index out of range. The non-const key() resets it before handing it out,
// so a write through a bad index reaches no real key.
KeyState g_noKey;

// Whether the four modifier keys are down exactly as the mask says, the bit of p_skip (a
// modifier key index, or -1) left out.
bool modifiersMatch(const Input& p_input, uint32_t p_mask, int32_t p_skip) {
  // Bits 0 to 3 are Shift, Ctrl, Alt and Cmd, in the order of their key numbers. A mask of 2 with
  // Ctrl and Shift both held fails, because Shift's bit is clear.
  for (int32_t bit = 0; bit < 4; ++bit) {
    const int32_t key = Input::KEY_SHIFT + bit;
    if (key == p_skip) continue;
    if ((p_input.key(key).down != 0) != ((p_mask >> bit) & 1u)) return false;
  }
  return true;
}

}  // namespace

bool Input::typesText(int32_t p_key) const {
  // Shift is not tested, so Shift with a letter still counts as typing.
  if (keys[KEY_CTRL].down || keys[KEY_ALT].down || keys[KEY_CMD].down) return false;
  // "~", Space, the punctuation, the digits and letters and the keypad's keys; not Escape, Tab,
  // Backspace, Return, the cursor block or the function keys.
  return p_key == 2 || p_key == KEY_SPACE || p_key == 10 || p_key == 11 || (p_key >= 13 && p_key <= 17) ||
         (p_key >= 19 && p_key <= 21) || (p_key >= KEY_0 && p_key < kKeyCount);
}

void PenSample::reset() {
  kind = 1;
  pressure = 1.0f;
  rotation = tiltX = tiltY = 0.0f;
}

float PenSample::uprightness() const {
  // A tilt of (0.3, 0.4) has length 0.5 and gives 0.5; a length above 1 would go negative and
  // becomes 0.
  const float u = 1.0f - std::sqrt(tiltX * tiltX + tiltY * tiltY);
  return u > 0.0f ? u : 0.0f;
}

bool Input::noModifierDown() const {
  for (int32_t modifier : {KEY_SHIFT, KEY_CTRL, KEY_ALT, KEY_CMD})
    if (key(modifier).down) return false;
  return true;
}

const KeyState& Input::key(int32_t p_key) const {
  return p_key >= 0 && p_key < kKeyCount ? keys[p_key] : g_noKey;
}

KeyState& Input::key(int32_t p_key) {
  g_noKey = KeyState();
  return p_key >= 0 && p_key < kKeyCount ? keys[p_key] : g_noKey;
}

void Input::clearEdges(KeyState& r_state) { r_state.pressed = r_state.released = 0; }

// Only sets edges and does not clear them, so a press and release that apply() recorded within one
// pass both survive although the key is up before and after.
bool Input::updateEdges(uint8_t p_previousDown, KeyState& r_state) {
  if (!p_previousDown && r_state.down) r_state.pressed = 1;
  if (p_previousDown && !r_state.down) r_state.released = 1;
  if (r_state.released) releasedSeen = true;
  return r_state.released != 0;
}

void Input::beginFrame() {
  // The copies must be taken before the platform changes anything in this pass, since endFrame()
  // compares against them.
  previous = mouse;
  previousPen = pen;
  for (int32_t k = 0; k < kKeyCount; ++k) previousKeys[k] = keys[k];
  for (KeyState& button : mouse.buttons) clearEdges(button);
  for (KeyState& k : keys) clearEdges(k);
  releasedSeen = false;
  text[0] = '\0';
  mouse.wheel = 0;
}

void Input::endFrame(double p_frameStep) {
  // Queued events come first so that the edges and the movement below include them.
  takeQueued();
  wheelGestureEnded = false;
  bool keyPressed = false, buttonPressed = false;
  for (int32_t k = 0; k < kKeyCount; ++k) {
    updateEdges(previousKeys[k].down, keys[k]);
    keyPressed = keyPressed || keys[k].pressed;
  }
  for (int32_t b = 0; b < kButtonCount; ++b) {
    updateEdges(previous.buttons[b].down, mouse.buttons[b]);
    buttonPressed = buttonPressed || mouse.buttons[b].pressed;
  }
  mouse.dx = mouse.x - previous.x;
  mouse.dy = mouse.y - previous.y;

  // The wheel sets the timer to 1; a button or key press, or its running out, ends the gesture
  // once and makes it negative. With a step of 0.25 and no press, the fourth pass without the
  // wheel ends it.
  double& t = wheelIdleTimer;
  if (mouse.wheel != 0) {
    t = 1.0;
    return;
  }
  if (buttonPressed && t >= 0.0) {
    t = -1.0;
    wheelGestureEnded = true;
  }
  if (t > 0.0 && keyPressed) {
    t = -1.0;
    wheelGestureEnded = true;
  }
  if (t > 0.0 && t <= p_frameStep) {
    t = -1.0;
    wheelGestureEnded = true;
  }
  t -= p_frameStep;
}

void Input::appendText(const char* p_utf8) {
  if (!p_utf8) return;
  size_t used = std::strlen(text);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(p_utf8);
  while (*p) {
    // The length of the character starting here; 0 for a byte that cannot start one.
    const unsigned char lead = *p;
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // The terminating zero is no continuation byte, so a character cut off at the end is rejected
    // without reading past the string.
    for (size_t k = 1; k < length; ++k)
      if ((p[k] & 0xC0) != 0x80) length = 0;
    if (length == 0) {
      ++p;
      continue;
    }
    const bool control = length == 1 && (lead < 32 || lead == 127);
    // A character is kept whole or dropped. With two bytes left, a three-byte character is skipped
    // but a following letter still fits. The array needs one byte beyond kTextCapacity for the
    // terminator.
    if (!control && used + length <= kTextCapacity) {
      std::memcpy(text + used, p, length);
      used += length;
      text[used] = '\0';
    }
    p += length;
  }
}

void Input::releaseAll(bool p_buttons) {
  if (p_buttons && m_buttonsQueued == 0)
    for (KeyState& button : mouse.buttons) button.down = 0;
  // With events still queued, an immediate release would be undone by a key press waiting behind
  // it, so the release joins the queue. Its down field then says whether the buttons are released
  // too.
  if (m_queueSize == 0) {
    for (KeyState& k : keys) k.down = 0;
    return;
  }
  Queued entry;
  entry.key = kQueuedReleaseAll;
  entry.down = p_buttons && m_buttonsQueued > 0 ? 1 : 0;
  push(entry);
}

void Input::queueKey(int32_t p_key, bool p_down) {
  // takeQueued() and apply() index the key array without a check, and negative numbers mark the
  // other kinds of entry, so bad keys must stop here.
  if (p_key < 0 || p_key >= kKeyCount) return;
  Queued entry;
  entry.key = static_cast<int16_t>(p_key);
  entry.down = p_down ? 1 : 0;
  push(entry);
}

void Input::queueText(const char* p_utf8) {
  if (!p_utf8) return;
  // Pieces of whole characters (a character is at most 4 bytes, so every piece takes one);
  // appendText drops what is malformed.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(p_utf8);
  while (*p) {
    Queued entry;
    entry.key = kQueuedText;
    size_t used = 0;
    while (*p) {
      size_t length = 1;
      while (length < 4 && (p[length] & 0xC0) == 0x80) ++length;
      if (used + length > sizeof(entry.text) - 1) break;
      for (size_t k = 0; k < length; ++k) entry.text[used++] = static_cast<char>(p[k]);
      p += length;
    }
    push(entry);
  }
}

void Input::queueButton(int32_t p_button, bool p_down, int32_t p_x, int32_t p_y, double p_time) {
  if (p_button < 0 || p_button >= kButtonCount) return;
  Queued entry;
  entry.key = kQueuedButton;
  entry.button = static_cast<uint8_t>(p_button);
  entry.down = p_down ? 1 : 0;
  entry.x = p_x;
  entry.y = p_y;
  entry.time = p_time < 0.0 ? guiCurrentTime() : p_time;
  push(entry);
}

void Input::queueMove(int32_t p_x, int32_t p_y) {
  // With no button event waiting, the pointer moves at once, even if keys are queued.
  if (m_buttonsQueued == 0) {
    mouse.x = p_x;
    mouse.y = p_y;
    return;
  }
  // Moves in a row keep only their last position.
  if (m_queueSize > 0) {
    Queued& last = m_queue[(m_queueStart + m_queueSize - 1) % kQueueCapacity];
    if (last.key == kQueuedMove) {
      last.x = p_x;
      last.y = p_y;
      return;
    }
  }
  Queued entry;
  entry.key = kQueuedMove;
  entry.x = p_x;
  entry.y = p_y;
  push(entry);
}

void Input::queueWheel(int32_t p_units) {
  if (p_units == 0) return;
  if (m_queueSize > 0) {
    Queued& last = m_queue[(m_queueStart + m_queueSize - 1) % kQueueCapacity];
    if (last.key == kQueuedWheel) {
      last.x += p_units;
      return;
    }
  }
  Queued entry;
  entry.key = kQueuedWheel;
  entry.x = p_units;
  push(entry);
}

void Input::push(const Queued& p_entry) {
  if (m_queueSize == kQueueCapacity) {
    // A full queue loses nothing: its oldest entry is applied early, without the ordering checks
    // of takeQueued().
    apply(m_queue[m_queueStart]);
    m_queueStart = (m_queueStart + 1) % kQueueCapacity;
    --m_queueSize;
  }
  m_queue[(m_queueStart + m_queueSize) % kQueueCapacity] = p_entry;
  ++m_queueSize;
  if (p_entry.key == kQueuedButton) ++m_buttonsQueued;
}

void Input::apply(const Queued& p_entry) {
  switch (p_entry.key) {
    case kQueuedText:
      appendText(p_entry.text);
      return;
    case kQueuedReleaseAll:
      for (KeyState& k : keys) {
        if (k.down) k.released = 1;
        k.down = 0;
      }
      if (p_entry.down)
        for (KeyState& button : mouse.buttons) {
          if (button.down) button.released = 1;
          button.down = 0;
        }
      return;
    case kQueuedButton: {
      // Balances the count made in push(), so a queued button entry must be applied exactly once.
      --m_buttonsQueued;
      KeyState& b = mouse.buttons[p_entry.button];
      b.down = p_entry.down;
      mouse.x = p_entry.x;
      mouse.y = p_entry.y;
      if (p_entry.down) {
        m_pressTimes[p_entry.button] = p_entry.time;
        m_pressTimed[p_entry.button] = true;
        // The pass's move starts at the press: what came before it is no drag.
        b.pressed = 1;
        previous.x = mouse.x;
        previous.y = mouse.y;
      } else {
        // A release keeps the pass's move: the pointer that came onto a row and let go there in
        // one pass hovers that row before the release is handled.
        b.released = 1;
        m_releaseTimes[p_entry.button] = p_entry.time;
        m_releaseTimed[p_entry.button] = true;
      }
      return;
    }
    case kQueuedMove:
      mouse.x = p_entry.x;
      mouse.y = p_entry.y;
      return;
    case kQueuedWheel:
      mouse.wheel += p_entry.x;
      return;
    default:
      break;
  }
  KeyState& state = keys[p_entry.key];
  // A repeated press of a key already down changes nothing and makes no new edge.
  if ((state.down != 0) == (p_entry.down != 0)) return;
  state.down = p_entry.down;
  if (p_entry.down) {
    state.pressed = 1;
  } else {
    state.released = 1;
  }
}

void Input::takeQueued() {
  // What this pass already holds, from the states (a platform may also write them directly):
  // a key other than a modifier went down; text was typed; a button went down or up; one went
  // up; the wheel turned.
  bool keyWentDown = false, typed = text[0] != '\0', buttonChanged = false, buttonReleased = false;
  bool wheelTurned = mouse.wheel != 0;
  for (int32_t k = 0; k < kKeyCount && !keyWentDown; ++k)
    keyWentDown = keys[k].pressed && keys[k].down && (k < KEY_SHIFT || k > KEY_CMD);
  for (const KeyState& b : mouse.buttons) {
    buttonChanged = buttonChanged || b.pressed || b.released;
    buttonReleased = buttonReleased || b.released;
  }
  // Entries are taken strictly in order; a break leaves this entry and those behind it for the
  // next pass.
  while (m_queueSize > 0) {
    const Queued& entry = m_queue[m_queueStart];
    const bool mouseEventTaken = buttonChanged || wheelTurned;
    if (entry.key >= 0) {
      const KeyState& state = keys[entry.key];
      const bool modifier = entry.key >= KEY_SHIFT && entry.key <= KEY_CMD;
      if ((state.down != 0) != (entry.down != 0)) {
        // A key pressed in this pass is released in a later one, so a quick tap is seen as down
        // for at least one pass.
        if (!entry.down && state.pressed) break;
        // If Shift is held and A down, Shift up are queued, Shift up waits, so the pass still sees
        // Shift with A.
        if (modifier && (keyWentDown || mouseEventTaken)) break;
        // Return after typed text waits for the next pass, while a key that itself types may join
        // the text.
        if (entry.down && !modifier && typed && !typesText(entry.key)) break;
        if (entry.down && !modifier) keyWentDown = true;
      }
    } else if (entry.key == kQueuedText) {
      // Text beyond what the pass keeps waits for the next one instead of being dropped.
      if (typed && std::strlen(text) + std::strlen(entry.text) > kTextCapacity) break;
      typed = true;
    } else if (entry.key == kQueuedReleaseAll) {
      bool pressedNow = buttonChanged;
      for (const KeyState& k : keys) pressedNow = pressedNow || (k.pressed && k.down);
      if (pressedNow) break;
    } else if (entry.key == kQueuedButton) {
      if (keyWentDown || typed) break;
      // A press and its release may share a pass, but a further press waits. Press, release, press
      // becomes the first two now and the third in the next pass.
      if (entry.down && (buttonReleased || mouse.buttons[entry.button].pressed)) break;
      buttonChanged = true;
      buttonReleased = buttonReleased || !entry.down;
    } else if (entry.key == kQueuedMove) {
      // Waits so that the release is handled where the button was let go.
      if (buttonReleased) break;
    } else if (entry.key == kQueuedWheel) {
      if (keyWentDown || typed) break;
      wheelTurned = true;
    }
    apply(entry);
    m_queueStart = (m_queueStart + 1) % kQueueCapacity;
    --m_queueSize;
  }
}

bool Input::isKeyComboDown(int32_t p_key, uint32_t p_modifiers) const {
  if (!key(p_key).down) return false;
  // A modifier asked for as the key itself is left out of the mask check, so Shift with a mask of
  // 0 matches.
  const bool isModifier = p_key >= KEY_SHIFT && p_key <= KEY_CMD;
  return modifiersMatch(*this, p_modifiers, isModifier ? p_key : -1);
}

bool Input::isKeyComboPressed(int32_t p_key, uint32_t p_modifiers) const {
  return key(p_key).pressed && isKeyComboDown(p_key, p_modifiers);
}

void Input::endWheelGesture() {
  // A negative timer means no gesture is running, so a second call does nothing. The flag lasts
  // until the next endFrame().
  if (wheelIdleTimer >= 0.0) {
    wheelGestureEnded = true;
    wheelIdleTimer = -1.0;
  }
}

double Input::pressTime(int32_t p_button) const {
  // A button not yet pressed through the queue has no stored time, so the current time is given.
  if (p_button < 0 || p_button >= kButtonCount || !m_pressTimed[p_button]) return guiCurrentTime();
  return m_pressTimes[p_button];
}

double Input::releaseTime(int32_t p_button) const {
  if (p_button < 0 || p_button >= kButtonCount || !m_releaseTimed[p_button]) return guiCurrentTime();
  return m_releaseTimes[p_button];
}

const char* Input::keyName(int32_t p_key) { return p_key >= 0 && p_key < kKeyCount ? kKeyNames[p_key] : ""; }

bool KeyCombo::isPressed(const Input& p_input) const {
  // A combo without modifiers or without a key never fires. The modifiers held must equal the mask
  // exactly.
  if (modifiers == 0 || key == 0) return false;
  return p_input.key(key).pressed && modifiersMatch(p_input, modifiers, -1);
}

void KeyCombo::toString(std::string& r_out) const {
  // Text is appended to r_out, which is not cleared first. Modifier bits 3 with the key Z add
  // "Shift+Ctrl+Z".
  if (key == 0) return;
  static const char* const kModifierNames[4] = {"Shift", "Ctrl", "Alt", "Cmd"};
  for (int bit = 0; bit < 4; ++bit)
    if ((modifiers >> bit) & 1u) r_out += std::string(kModifierNames[bit]) + "+";
  r_out += Input::keyName(key);
}

}  // namespace orvo
