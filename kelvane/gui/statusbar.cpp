#include "gui/statusbar.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/librarydownloads.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"

namespace orvo {

std::function<cpr::GpuMemoryStatistics()> StatusBar::videoMemorySource = [] {
  return cpr::Render::getPlatformInfo().queryVideoMemory();
};
std::function<StatusBar::AutosaveFigures()> StatusBar::autosaveSource;
std::string StatusBar::notice;

StatusBar::StatusBar() {
  background = loadControlImageSRGB("statusbarbg.tga");
  SmartReference<Button> button(new Button());
  button->setIcon(loadControlImageSRGB("console.tga"));
  button->setTooltip("console_show", false);
  button->clickCallback = [](Button*) {
    if (Window* console = WindowRegistry::findWindow("console")) UIFrame::showWindow(SmartReference<Window>(console));
  };
  consoleButton = button.get();
  addChild(SmartReference<Control>(button.get()));
  warningStyle.assign(textStyle);
  warningStyle.setColor(0.9f, 0.9f, 0.2f, 1.0f);
  errorStyle.assign(textStyle);
  errorStyle.setColor(0.9f, 0.2f, 0.2f, 1.0f);
}

StatusBar::~StatusBar() {
  consoleButton = nullptr;
  background = nullptr;
}

void StatusBar::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 32.0f;
  r_height = textStyle.size + 6.0f;
  r_stretchX = true;
  r_stretchY = false;
}

void StatusBar::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  if (consoleButton) consoleButton->setQuad(GUIQuad::rect(0.0f, 0.0f, quad.height(), quad.height()));
}

void StatusBar::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT) return;
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  if (consoleButton && consoleButton->getQuad().contains(x, y)) return;
  clearLastLogError();
}

namespace {

// A left-hand text on one line, cut at its end with "..." so that it fits in p_room units.
// Line breaks and tabs show as blanks; a text longer than any bar is shortened before it is
// measured, so a huge message costs no more than a bar's width of glyphs.
std::string fitLine(const TextStyle& p_style, const std::string& p_text, float p_room) {
  constexpr size_t kMaxBytes = 4096;
  std::string line = p_text.substr(0, kMaxBytes);
  if (line.size() < p_text.size())
    while (!line.empty() && (static_cast<uint8_t>(p_text[line.size()]) & 0xC0) == 0x80) line.pop_back();
  for (char& ch : line)
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  if (line.size() == p_text.size() && measureTextWidth(p_style, line.c_str()) <= p_room) return line;
  const float room = p_room - measureTextWidth(p_style, "...");
  if (room <= 0.0f) return std::string();
  // The longest start of the line, in whole characters, that fits before the dots.
  std::vector<size_t> ends;
  for (size_t i = 1; i <= line.size(); ++i)
    if (i == line.size() || (static_cast<uint8_t>(line[i]) & 0xC0) != 0x80) ends.push_back(i);
  size_t lo = 0, hi = ends.size();  // the first lo ends fit
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (measureTextWidth(p_style, line.substr(0, ends[mid - 1]).c_str()) <= room)
      lo = mid;
    else
      hi = mid - 1;
  }
  size_t cut = lo == 0 ? 0 : ends[lo - 1];
  while (cut > 0 && line[cut - 1] == ' ') --cut;
  return cut == 0 ? std::string() : line.substr(0, cut) + "...";
}

}  // namespace

std::vector<StatusBar::DrawnText> StatusBar::currentTexts() {
  std::vector<DrawnText> left, right;
  const float L = quad.left(), R = quad.right(), S = textStyle.size;
  auto add = [&](std::vector<DrawnText>& r_list, const std::string& p_text, float p_x, const TextStyle& p_style) {
    DrawnText t;
    t.text = p_text;
    t.x = p_x - L;
    for (int i = 0; i < 4; ++i) t.color[i] = p_style.color[i];
    r_list.push_back(t);
  };

  // A right-hand text that would reach left of the console button (a narrow window) is left
  // out, and with it those further left: the download count first, then the autosave state.
  const float leftmost = L + S + 8.0f;
  bool room = true;
  auto fits = [&](float p_x) { return room = room && p_x >= leftmost; };

  float w1 = 0.0f;
  const cpr::GpuMemoryStatistics memory = videoMemorySource ? videoMemorySource() : cpr::GpuMemoryStatistics();
  if (memory.budget != 0) {
    const double p = static_cast<double>(memory.usage) / static_cast<double>(memory.budget) * 100.0;
    char vram[256];
    std::snprintf(vram, sizeof(vram), "VRAM: %.0f%%", p);
    w1 = measureTextWidth(textStyle, vram);
    if (fits(R - w1 - 8.0f))
      add(right, vram, R - w1 - 8.0f, p >= 90.0 ? errorStyle : p >= 75.0 ? warningStyle : textStyle);
  }

  std::string autosave;
  bool autosaveFailed = false;
  if (autosaveSource) {
    const AutosaveFigures a = autosaveSource();
    if (a.enabled) {
      if (a.state == 1) {
        int64_t remaining = a.dueTime - a.now;
        if (remaining < 0) remaining = 0;
        char line[32];
        std::snprintf(line, sizeof(line), "Autosave in %d:%02d", static_cast<int>(remaining / 60),
                      static_cast<int>(remaining % 60));
        autosave = line;
      } else if (a.state == 2) {
        autosave = "Autosaving...";
      } else if (a.state == 3) {
        // A copy that could not be written is no success (the log line beside it says why).
        autosaveFailed = a.failed;
        autosave = a.failed ? "Autosave Failed" : "Autosave Done";
      }
    }
  }
  float w2 = 0.0f;
  if (!autosave.empty()) {
    w2 = measureTextWidth(textStyle, autosave.c_str());
    if (fits(R - w1 - w2 - 16.0f)) add(right, autosave, R - w1 - w2 - 16.0f, autosaveFailed ? errorStyle : textStyle);
  }

  const uint32_t count = libraryDownloadCount();
  if (count >= 1) {
    const std::string line =
        "Downloading " + std::to_string(count) + (count == 1 ? " library asset..." : " library assets...");
    const float w3 = measureTextWidth(textStyle, line.c_str());
    const float g = autosave.empty() ? 0.0f : 16.0f;
    if (fits(R - w1 - w2 - g - w3 - 16.0f)) add(right, line, R - w1 - w2 - g - w3 - 16.0f, textStyle);
  }

  // The error and the notice take the room left of the right-hand texts, 16 units short of the
  // first of them, and are cut to it rather than drawn over them.
  float end = R - 8.0f;
  for (const DrawnText& t : right) end = std::min(end, L + t.x - 16.0f);
  float noticeX = L + S + 8.0f;
  const std::string error = getLastLogError();
  if (!error.empty()) {
    const std::string shown = fitLine(textStyle, "Error: " + error, end - noticeX);
    if (!shown.empty()) {
      add(left, shown, noticeX, errorStyle);
      noticeX += measureTextWidth(textStyle, shown.c_str()) + 16.0f;
    }
  }
  if (!notice.empty()) {
    const std::string shown = fitLine(textStyle, notice, end - noticeX);
    if (!shown.empty()) add(left, shown, noticeX, textStyle);
  }
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

void StatusBar::drawSelf() {
  if (background) {
    GUIDraw::bindProgram(&background->texture(), 0);
    GUIDraw::drawNineSlice(quad, static_cast<int>(background->desc().width),
                           static_cast<int>(background->desc().height), true);
    GUIDraw::flush();
  }
  const float y = quad.bottom() + (quad.height() - textStyle.size) * 0.5f;
  TextStyle style = textStyle;
  for (const DrawnText& t : currentTexts()) {
    style.setColor(t.color);
    cpr::Mat::push();
    cpr::Mat::translate2D(quad.left() + t.x, y);
    drawFormattedText(style, "%s", t.text.c_str());
    cpr::Mat::pop();
  }
}

}  // namespace orvo
