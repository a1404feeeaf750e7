#include "app/consolewindow.h"

#include <algorithm>

#include "app/consoleprompt.h"
#include "app/mainmenu.h"
#include "app/scripthost.h"
#include "core/log.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/fontsheets.h"
#include "gui/framegui.h"
#include "gui/scrollbox.h"
#include "gui/selectabletext.h"
#include "gui/text.h"
#include "gui/textbox.h"

namespace orvo {

namespace {

bool g_bannerShown = false;


}  // namespace

bool consoleBannerShown() { return g_bannerShown; }

ConsoleWindow::ConsoleWindow() : AutoWindow("Console") {
  setMinWidth(540.0f);
  setMinHeight(380.0f);
  setPreferredWidth(540.0f);
  setPreferredHeight(380.0f);
  SmartReference<FontSheet> font = getFontSheet("data/gui/font/consolas10_bold.ini", "data/gui/font/consolas10_bold.tga",
                                                guiFontScale(), 0.0f);
  // Row 1.
  SmartReference<Button> clearButton(new Button("Clear"));
  clearButton->setCompact(true);
  clearButton->setTooltip("console_clear", false);
  clearButton->clickCallback = [this](Button*) { clearView(); };
  add(SmartReference<Control>(clearButton.get()));
  SmartReference<CheckBox> onlyErrors(new CheckBox("Show Only Errors"));
  onlyErrors->bindBool(&showOnlyErrors);
  onlyErrors->setTooltip("console_onlyerrors", false);
  onlyErrors->clickCallback = [this](Control*) {
    refreshLog();
    focusPrompt();
  };
  add(SmartReference<Control>(onlyErrors.get()));
  addStretchSpace();
  add(nullptr);
  // Row 2.
  m_logView = new SelectableText("");
  if (font) m_logView->getTextStyle().setFont(SmartReference<FontSheet>(font));
  m_logPanel = new AutoWindow();
  m_logPanel->setSpacing(4.0f, 4.0f, 4.0f, 0.0f);
  m_logPanel->add(SmartReference<Control>(m_logView.get()));
  m_scroll = new ScrollBox();
  m_scroll->setStretch(true, false);
  m_scroll->setContent(SmartReference<Control>(m_logPanel.get()));
  add(SmartReference<Control>(m_scroll.get()));
  add(nullptr);
  // Row 3.
  m_prompt = new ConsolePrompt();
  m_prompt->bindString(&inputText);
  m_prompt->setStretch(true, false);
  if (font) m_prompt->getTextStyle().setFont(SmartReference<FontSheet>(font));
  m_prompt->onEnter = [this](Control*) { submitLine(); };
  m_prompt->onEmptyEnter = [this] { submitLine(); };
  m_prompt->onUp = [this](Control*) { historyUp(); };
  m_prompt->onDown = [this](Control*) { historyDown(); };
  add(SmartReference<Control>(m_prompt.get()));
  // The interpreter context: the host starts it and runs "import orvo" in it.
  if (ScriptHost* host = scriptHost()) m_interpreter = host->openConsole();
  layout();
  layout();
  setQuad(GUIQuad::rect(0.0f, 0.0f, 540.0f, 380.0f));
  sizeToContent(true, false);
  hidden = true;
}

ConsoleWindow::~ConsoleWindow() = default;

void ConsoleWindow::setQuad(const GUIQuad& p_quad) {
  if (m_scroll) {
    // The log takes the window less 58 units of height (the button row and the prompt); the
    // flow layout stretches it across.
    const float width = std::max(1.0f, p_quad.width() - 2.0f * marginX);
    m_scroll->setQuad(GUIQuad::rect(0.0f, 0.0f, width, std::max(0.0f, p_quad.height() - 58.0f)));
    const float wrap = std::max(1.0f, width - 32.0f);
    m_logView->getTextStyle().boxWidth = wrap;
    m_logView->setFixedWidth(wrap);
    m_logPanel->layout();
  }
  AutoWindow::setQuad(p_quad);
}

void ConsoleWindow::animateSelf() {
  if (!hidden && logEntryCount() > static_cast<uint32_t>(shownCount)) refreshLog();
}

void ConsoleWindow::onShow() {
  if (!g_bannerShown) {
    g_bannerShown = true;
    logInfo("\nPellivar Kelvane 4.06");
    ScriptHost* host = scriptHost();
    logInfo("%s", host ? host->versionText().c_str() : "Python is not available in this build");
    logInfo("%s", "");
  }
  focusPrompt();
}

void ConsoleWindow::refreshLog() {
  // 1.
  shownCount = static_cast<int32_t>(logEntryCount());
  // 2. Each entry is copied under the log's lock; entries dropped from the history are skipped.
  std::string text;
  for (uint32_t i = startIndex; i < static_cast<uint32_t>(shownCount); ++i) {
    LogEntry entry;
    if (!getLogEntry(i, entry)) continue;
    if (!showOnlyErrors || entry.level > LOG_WARNING) text += entry.text;
  }
  // 3. A selection keeps its offsets while the text grows; one past a shorter text (after
  //    Clear or the error filter) is dropped.
  const uint32_t length = static_cast<uint32_t>(text.size());
  if (m_logView->selStart > length || m_logView->selEnd > length) m_logView->selStart = m_logView->selEnd = 0;
  m_logView->setText(text.c_str());
  const float wrap = std::max(1.0f, m_scroll->getQuad().width() - 32.0f);
  m_logView->getTextStyle().boxWidth = wrap;
  m_logView->setFixedWidth(wrap);
  m_logPanel->layout();
  layout();
  m_scroll->requestLayout();
  m_scroll->scrollToBottom();
}

void ConsoleWindow::submitLine() {
  // 1-2. The echo reaches the view through the log.
  logInfo("> %s", inputText.c_str());
  int code = 0;
  const bool exitPending = exitRequested(code);
  runLine(inputText);
  // A line that leaves the program (sys.exit, exit(), quit()) asks about unsaved changes first:
  // typed at the prompt, it is too easily taken for closing only the console.
  confirmExitAskedByScript(exitPending);
  // 3-4.
  history.insert(history.begin(), inputText);
  inputText.clear();
  historyIndex = -1;
  m_prompt->refreshFromValue();
  focusPrompt();
}

void ConsoleWindow::runLine(const std::string& p_line) {
  if (m_interpreter)
    m_interpreter->runLine(p_line);
  else
    logError("Python is not available in this build");
}

void ConsoleWindow::historyUp() {
  const int32_t n = static_cast<int32_t>(history.size());
  if (historyIndex >= n - 1) return;
  ++historyIndex;
  inputText = history[static_cast<size_t>(historyIndex)];
  m_prompt->refreshFromValue();
}

void ConsoleWindow::historyDown() {
  if (historyIndex < 0) return;
  --historyIndex;
  inputText = historyIndex < 0 ? std::string() : history[static_cast<size_t>(historyIndex)];
  m_prompt->refreshFromValue();
}

void ConsoleWindow::clearView() {
  startIndex = static_cast<uint32_t>(shownCount);
  refreshLog();
  focusPrompt();
}

void ConsoleWindow::focusPrompt() { setKeyboardFocus(SmartReference<Control>(m_prompt.get()), nullptr); }

}  // namespace orvo
