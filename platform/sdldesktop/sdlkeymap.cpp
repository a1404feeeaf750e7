#include "sdldesktop/sdlkeymap.h"

#include <SDL_keyboard.h>
#include <SDL_stdinc.h>
#include <SDL_scancode.h>

namespace platform {

namespace {

constexpr int32_t kKeyF1 = 32, kKey0 = 44, kKeyA = 54;

}  // namespace

int32_t keyFromScancode(int p_scancode) {
  const int s = p_scancode;
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return kKeyA + (s - SDL_SCANCODE_A);
  // SDL lists the digits 1 to 9, then 0; so does the keypad.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return kKey0 + 1 + (s - SDL_SCANCODE_1);
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return kKey0 + 1 + (s - SDL_SCANCODE_KP_1);
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return kKeyF1 + (s - SDL_SCANCODE_F1);
  switch (s) {
    case SDL_SCANCODE_0:
    case SDL_SCANCODE_KP_0: return kKey0;
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_GRAVE: return 2;
    case SDL_SCANCODE_TAB: return 3;
    case SDL_SCANCODE_CAPSLOCK: return 4;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 5;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 6;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 7;
    case SDL_SCANCODE_LGUI: return 8;
    case SDL_SCANCODE_SPACE: return 9;
    case SDL_SCANCODE_MINUS: return 10;
    case SDL_SCANCODE_EQUALS: return 11;
    case SDL_SCANCODE_BACKSPACE: return 12;
    case SDL_SCANCODE_LEFTBRACKET: return 13;
    case SDL_SCANCODE_RIGHTBRACKET: return 14;
    case SDL_SCANCODE_BACKSLASH: return 15;
    case SDL_SCANCODE_SEMICOLON: return 16;
    case SDL_SCANCODE_APOSTROPHE: return 17;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 18;
    case SDL_SCANCODE_COMMA: return 19;
    case SDL_SCANCODE_PERIOD: return 20;
    case SDL_SCANCODE_SLASH: return 21;
    case SDL_SCANCODE_INSERT: return 22;
    case SDL_SCANCODE_DELETE: return 23;
    case SDL_SCANCODE_HOME: return 24;
    case SDL_SCANCODE_END: return 25;
    case SDL_SCANCODE_PAGEUP: return 26;
    case SDL_SCANCODE_PAGEDOWN: return 27;
    case SDL_SCANCODE_UP: return 28;
    case SDL_SCANCODE_DOWN: return 29;
    case SDL_SCANCODE_LEFT: return 30;
    case SDL_SCANCODE_RIGHT: return 31;
    case SDL_SCANCODE_KP_MULTIPLY: return 82;
    case SDL_SCANCODE_KP_PLUS: return 83;
    case SDL_SCANCODE_KP_MINUS: return 84;
    case SDL_SCANCODE_KP_PERIOD: return 85;
    default: return 0;
  }
}

int32_t keyFromScancodeName(const char* p_name) {
  if (!p_name) return 0;
  // SDL names the punctuation keys by their symbols; their scancode identifiers are taken too.
  static const struct {
    const char* name;
    SDL_Scancode scancode;
  } kWords[] = {
      {"Grave", SDL_SCANCODE_GRAVE},          {"Minus", SDL_SCANCODE_MINUS},         {"Equals", SDL_SCANCODE_EQUALS},
      {"Left Bracket", SDL_SCANCODE_LEFTBRACKET}, {"Right Bracket", SDL_SCANCODE_RIGHTBRACKET},
      {"Backslash", SDL_SCANCODE_BACKSLASH},  {"Semicolon", SDL_SCANCODE_SEMICOLON}, {"Apostrophe", SDL_SCANCODE_APOSTROPHE},
      {"Comma", SDL_SCANCODE_COMMA},          {"Period", SDL_SCANCODE_PERIOD},       {"Slash", SDL_SCANCODE_SLASH},
  };
  for (const auto& word : kWords)
    if (SDL_strcasecmp(word.name, p_name) == 0) return keyFromScancode(word.scancode);
  return keyFromScancode(SDL_GetScancodeFromName(p_name));
}

}  // namespace platform
