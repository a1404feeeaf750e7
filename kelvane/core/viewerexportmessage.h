// ViewerExportMessage: one line of the message list the web-viewer export shows before it
// writes a package: its level (0 a plain line such as "(none)", 1 a warning such as "Only the
// first visible shadow catcher will be exported") and its text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace orvo {

struct ViewerExportMessage {
  // Takes the text over: the caller's text is left empty.
  ViewerExportMessage(int32_t p_level, std::string& r_text) : level(p_level), text(std::move(r_text)) {
    r_text.clear();
  }

  int32_t level = 0;
  std::string text;
};

}  // namespace orvo
