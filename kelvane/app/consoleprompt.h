// ConsolePrompt: the console's one-line prompt. A text box whose Return also submits an empty
// line (a plain text box takes Return only on a text that is not empty): the console echoes
// "> " and records the empty entry in its history, as for any other line.
#pragma once

#include "core/function.h"
#include "gui/textbox.h"

namespace orvo {

class ConsolePrompt : public TextBox {
 public:
  bool onKeyDown(const Input& p_input) override;

  // Return on an empty prompt.
  Function<void()> onEmptyEnter;
};

}  // namespace orvo
