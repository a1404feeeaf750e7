/*
 * Submits an empty line through onEmptyEnter when set; otherwise TextBox handles the key.
 */
#include "app/consoleprompt.h"

#include "gui/input.h"

namespace orvo {

bool ConsolePrompt::onKeyDown(const Input& p_input) {
  if (text.empty() && p_input.key(Input::KEY_RETURN).down && onEmptyEnter) {
    onEmptyEnter();
    return true;
  }
  return TextBox::onKeyDown(p_input);
}

}  // namespace orvo
