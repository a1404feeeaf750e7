// TimelineField: a number field of the timeline window. The typed text is acted on as every
// text box's value is taken, when the box commits it: on Return, and when the focus leaves by
// Tab, a click elsewhere or a menu opening. Escape drops the typed text, and a text left as the
// field showed it when the focus came is acted on only by Return. The text is handed over as
// typed: the box shows a committed number shortened to four digits (23.976 as 23.98).
#pragma once

#include <string>

#include "core/function.h"
#include "gui/textbox.h"

namespace orvo {

class Input;

class TimelineField : public TextBox {
 public:
  TimelineField();

  void setFocused(bool p_focused) override;
  bool onKeyDown(const Input& p_input) override;

  // Acts on the text as typed (the owner's change of the timeline).
  Function<void(const std::string&)> onAct;

 private:
  void act(const std::string& p_text);

  // What the commit handed over, as typed.
  std::string typed;
  // The text shown when the focus came (or when the field last acted).
  std::string shownBefore;
  bool handed = false;
  bool escaping = false;
  // The commit of Return's press acted already: Return does not act again.
  bool actedOnCommit = false;
};

}  // namespace orvo
