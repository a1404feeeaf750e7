// The program's key codes (0-85, the GUI's key table) from SDL scancodes: keys by their place on
// the keyboard, whatever the layout. Both Shift, Ctrl and Alt keys give one code each; the left
// GUI key is "Cmd"; keypad digits give the digit codes, keypad Enter "Return". Keys the program
// has no code for (the right GUI key, keypad divide, media keys...) give 0.
#pragma once

#include <cstdint>

namespace platform {

int32_t keyFromScancode(int p_scancode);
// The same for a scancode named as SDL names it ("Keypad 5", "Right GUI", "\\"), or a
// punctuation key by its scancode's word ("Backslash", "Slash"); 0 for unknown names.
int32_t keyFromScancodeName(const char* p_name);

}  // namespace platform
