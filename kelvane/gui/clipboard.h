// STAND-IN for the system clipboard's text on the headless desktop: one process-wide UTF-8 text
// that copying replaces and pasting reads, as another program would see the system clipboard.
// Replaced by the shell's clipboard over the window system when that lands. Main thread only.
#pragma once

#include <string>

namespace orvo {

// Replaces the clipboard's contents with the text; false for a null text.
bool copyTextToClipboard(const char* p_text);
// The clipboard's text; false when it holds none.
bool pasteTextFromClipboard(std::string& r_text);
// Empties the clipboard (a fresh desktop, tests).
void clearClipboard();

}  // namespace orvo
