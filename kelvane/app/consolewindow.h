// ConsoleWindow: the "Console" window: a read-only view of the application's in-memory log and
// a one-line prompt whose lines are echoed into the log ("> LINE") and run in the console's
// interpreter context, with a history walked by Up and Down. "Clear" starts the view after the
// entries shown so far; "Show Only Errors" keeps only error entries. The view is rebuilt from
// the first shown entry whenever the log has grown, at most once per frame while the window is
// shown. The first show in a run logs the banner.
//
// The console runs its lines in an interpreter context of its own (a plugin of the Python host,
// started with the window, ended with it). Without a host a line logs the error "Python is not
// available in this build".
// The log view is a SelectableText: its characters are selected with the mouse and copied with
// Ctrl+C.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/autowindow.h"

namespace orvo {

class ConsolePrompt;
class ScriptConsole;
class ScrollBox;
class SelectableText;
class TextBox;

class ConsoleWindow : public AutoWindow {
 public:
  ConsoleWindow();
  ~ConsoleWindow() override;

  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  void onShow() override;

  void refreshLog();
  void submitLine();
  void historyUp();
  void historyDown();
  void clearView();

  SelectableText* getLogView() const { return m_logView.get(); }
  ConsolePrompt* getPrompt() const { return m_prompt.get(); }

  std::string inputText;
  std::vector<std::string> history;  // most recent first
  int32_t historyIndex = -1;
  uint32_t startIndex = 0;
  int32_t shownCount = 0;
  bool showOnlyErrors = false;

 private:
  void runLine(const std::string& p_line);
  void focusPrompt();

  SmartReference<SelectableText> m_logView;
  SmartReference<ConsolePrompt> m_prompt;
  SmartReference<ScrollBox> m_scroll;
  SmartReference<AutoWindow> m_logPanel;
  std::unique_ptr<ScriptConsole> m_interpreter;
};

// True once some console was shown in this run (the banner is logged once).
bool consoleBannerShown();

}  // namespace orvo
