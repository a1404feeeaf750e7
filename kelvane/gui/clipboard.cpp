#include "gui/clipboard.h"

namespace orvo {

namespace {

struct ClipboardText {
  std::string text;
  bool held = false;
};

ClipboardText& clipboard() {
  static ClipboardText s_clipboard;
  return s_clipboard;
}

}  // namespace

bool copyTextToClipboard(const char* p_text) {
  if (!p_text) return false;
  clipboard().text = p_text;
  clipboard().held = true;
  return true;
}

bool pasteTextFromClipboard(std::string& r_text) {
  if (!clipboard().held) return false;
  r_text = clipboard().text;
  return true;
}

void clearClipboard() { clipboard() = ClipboardText(); }

}  // namespace orvo
