// kvtool gui autolayout W H [--wrap] [--centre] [--spacing MX MY IS RS] [--nolayout] ITEM...
// An AutoWindow placed at (0, 0)-(W, H) holding, in order: "WxH" a plain control asking for that
// size (a trailing 's' stretches it horizontally, a trailing 'h' hides it), "/" a row break,
// "space" a stretch space, "spacer:W" a fixed spacer. After the layout it prints "item I L B R T"
// (or "item I hidden") for every item that is not a row break, I counting every item from 0,
// then "content=W H". With --nolayout it only prints the content size of the window as made.
#include <cstdio>
#include <string>
#include <vector>

#include "gui/autowindow.h"
#include "gui/fontsheets.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"

namespace kvtool {

namespace {

bool number(const std::string& p_text, float& r_value) {
  double value = 0.0;
  if (!parseDouble(p_text, value)) return false;
  r_value = static_cast<float>(value);
  return true;
}

// A plain control that asks for its given size whatever quad the layout gave it, so laying out
// again places it the same way.
class AskingControl : public orvo::Control {
 public:
  AskingControl(float p_width, float p_height) : m_width(p_width), m_height(p_height) {}
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    r_width = m_width;
    r_height = m_height;
    r_stretchX = stretchX;
    r_stretchY = stretchY;
  }

 private:
  float m_width;
  float m_height;
};

// Adds one ITEM; false when it is not one of the forms.
bool addItem(orvo::AutoWindow& p_window, const std::string& p_item) {
  if (p_item == "/") {
    p_window.addRowBreaks(1);
    return true;
  }
  if (p_item == "space") {
    p_window.addStretchSpace();
    return true;
  }
  float w = 0.0f, h = 0.0f;
  if (p_item.rfind("spacer:", 0) == 0) {
    if (!number(p_item.substr(7), w)) return false;
    p_window.addSpacer(w);
    return true;
  }
  std::string text = p_item;
  bool stretch = false, hidden = false;
  while (!text.empty() && (text.back() == 's' || text.back() == 'h')) {
    (text.back() == 's' ? stretch : hidden) = true;
    text.pop_back();
  }
  const size_t x = text.find('x');
  if (x == std::string::npos || !number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
  orvo::SmartReference<orvo::Control> control = orvo::makeReference<AskingControl>(w, h);
  orvo::GUIQuad q;
  q.setRect(0.0f, 0.0f, w, h);
  control->setQuad(q);
  control->setStretch(stretch, false);
  control->setHidden(hidden);
  return p_window.add(std::move(control));
}

}  // namespace

int runGuiAutolayout(const Args& p_args) {
  const char* usage = "gui autolayout W H [--wrap] [--centre] [--spacing MX MY IS RS] [--nolayout] ITEM...";
  float width = 0.0f, height = 0.0f;
  if (p_args.size() < 3 || !number(p_args[1], width) || !number(p_args[2], height))
    return fail(std::string("gui: autolayout: usage: ") + usage);
  bool wrap = false, centre = false, noLayout = false, spacing = false;
  float space[4] = {};
  std::vector<std::string> items;
  for (size_t i = 3; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (arg == "--wrap") {
      wrap = true;
    } else if (arg == "--centre") {
      centre = true;
    } else if (arg == "--nolayout") {
      noLayout = true;
    } else if (arg == "--spacing") {
      if (i + 4 >= p_args.size()) return fail("gui: autolayout: --spacing takes four numbers");
      for (float& value : space)
        if (!number(p_args[++i], value)) return fail("gui: autolayout: --spacing takes four numbers");
      spacing = true;
    } else if (arg != "--validate") {
      items.push_back(arg);
    }
  }
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("gui: autolayout: no usable Vulkan device");
  std::string problem, out;
  {
    orvo::SmartReference<orvo::AutoWindow> window = orvo::makeReference<orvo::AutoWindow>("autolayout");
    if (spacing) window->setSpacing(space[0], space[1], space[2], space[3]);
    if (wrap) window->setWrapRows();
    if (centre) window->setCenterItemsVertically();
    for (const std::string& item : items)
      if (problem.empty() && !addItem(*window, item)) problem = "'" + item + "' is not an item";
    char line[160];
    if (problem.empty() && !noLayout) {
      orvo::GUIQuad q;
      q.setRect(0.0f, 0.0f, width, height);
      window->setQuad(q);
      window->layout();
      for (size_t i = 0; i < window->items.size(); ++i) {
        const orvo::Control* item = window->items[i].get();
        if (!item) continue;
        if (item->isHidden()) {
          std::snprintf(line, sizeof(line), "item %zu hidden\n", i);
        } else {
          const orvo::GUIQuad& r = item->getQuad();
          std::snprintf(line, sizeof(line), "item %zu %g %g %g %g\n", i, r.left(), r.bottom(), r.right(), r.top());
        }
        out += line;
      }
    }
    std::snprintf(line, sizeof(line), "content=%g %g\n", window->contentWidth, window->contentHeight);
    out += line;
  }
  if (!(orvo::clearFontSheetCache(), session.close())) return fail("gui: autolayout: the GPU device reported errors");
  if (!problem.empty()) return fail("gui: autolayout: " + problem);
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace kvtool
