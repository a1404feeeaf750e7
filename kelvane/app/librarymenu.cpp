/*
 * Turns unmodified Backspace and Return presses, and typed text, into calls of the callbacks its
 * owner sets; both keys count as handled even while their callback is empty.
 */
#include "app/librarymenu.h"

#include "gui/input.h"

namespace orvo {

LibraryMenu::LibraryMenu() : Menu(false) {}

LibraryMenu::~LibraryMenu() = default;

bool LibraryMenu::onKeyDown(const Input& p_input) {
  if (p_input.key(Input::KEY_BACKSPACE).pressed && p_input.isKeyComboDown(Input::KEY_BACKSPACE, 0)) {
    if (onBackspace) onBackspace();
    return true;
  }
  if (p_input.key(Input::KEY_RETURN).pressed && p_input.isKeyComboDown(Input::KEY_RETURN, 0)) {
    if (onReturn) onReturn();
    return true;
  }
  return false;
}

void LibraryMenu::onTextInput(const char* p_text) {
  if (onText && p_text) onText(p_text);
}

}  // namespace orvo
