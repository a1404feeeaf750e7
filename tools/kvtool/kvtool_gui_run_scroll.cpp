// kvtool gui run: scroll boxes, separators, input surfaces, lockable controls, auto-image
// boxes, disclosure panels and double-click texts.
//   add scrollbox NAME W H ... end      the control added in between is the content
//   add separator NAME MIN              between the item added before and the next one
//   print scroll NAME                   scroll={"offset", "thumb", "content"}
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>

#include "gui/autowindow.h"
#include "gui/scrollbox.h"
#include "kvtool_gui_run.h"

namespace kvtool {

namespace {

using orvo::AutoWindow;
using orvo::Control;
using orvo::SmartReference;

// Separators waiting for the control below them: the separator and its panel.
struct ScrollRun {
  std::vector<std::pair<SmartReference<orvo::Separator>, std::string>> pendingSeparators;
};

ScrollRun& run(RunState& r_state) { return r_state.ext<ScrollRun>(); }

// Opens a block: later adds go to a collecting panel until "end", which hands its items to
// p_close.
void openBlock(RunState& r_state, const std::string& p_name,
               std::function<std::string(RunState&, std::vector<SmartReference<Control>>&)> p_close) {
  SmartReference<AutoWindow> collector(new AutoWindow);
  const std::string panel = p_name + "#block";
  r_state.panels[panel] = collector;
  RunState::Block block;
  block.panel = panel;
  block.outer = r_state.panel;
  block.close = [panel, collector, p_close](RunState& r_run) -> std::string {
    std::vector<SmartReference<Control>> items;
    for (const SmartReference<Control>& item : collector->items)
      if (item) items.push_back(item);
    collector->clear();
    collector->removeAllChildren();
    r_run.panels.erase(panel);
    return p_close(r_run, items);
  };
  r_state.blocks.push_back(std::move(block));
  r_state.panel = panel;
}

// The panel lays out again after a block filled a container.
void relayoutPanel(RunState& r_state) {
  if (AutoWindow* window = r_state.panelWindow(r_state.panel)) window->layout();
}

std::string addScrollbox(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  if (p_t.size() != 5 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return "add scrollbox NAME W H";
  SmartReference<orvo::ScrollBox> box(new orvo::ScrollBox);
  // The script gives the box its size: it does not stretch in the panel.
  box->setStretch(false, false);
  box->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  const std::string problem = r_state.addToPanel(p_t[2], SmartReference<Control>(box.get()));
  if (!problem.empty()) return problem;
  openBlock(r_state, p_t[2], [box](RunState& r_run, std::vector<SmartReference<Control>>& r_items) -> std::string {
    if (r_items.size() > 1) return "a scroll box takes one content control";
    if (!r_items.empty()) {
      r_items[0]->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, r_items[0]->getQuad().width(), r_items[0]->getQuad().height()));
      box->setContent(r_items[0]);
      box->setQuad(box->getQuad());
    }
    relayoutPanel(r_run);
    return "";
  });
  return "";
}

std::string addSeparator(RunState& r_state, const Tokens& p_t) {
  float minimum = 0.0f;
  if (p_t.size() != 4 || !runFloat(p_t[3], minimum) || minimum < 0.0f) return "add separator NAME MIN";
  AutoWindow* panel = r_state.panelWindow(r_state.panel);
  if (!panel) return "no panel '" + r_state.panel + "'";
  SmartReference<Control> above;
  for (auto it = panel->items.rbegin(); it != panel->items.rend() && !above; ++it) above = *it;
  if (!above) return "add separator: no control above it";
  SmartReference<orvo::Separator> separator(new orvo::Separator);
  separator->attach(above, nullptr, minimum);
  separator->setLayoutWindow(panel);
  // The bar has a row of its own between the stacked controls.
  panel->add(nullptr);
  const std::string problem = r_state.addToPanel(p_t[2], SmartReference<Control>(separator.get()));
  if (!problem.empty()) return problem;
  panel->add(nullptr);
  ScrollRun& s = run(r_state);
  s.pendingSeparators.push_back({separator, r_state.panel});
  return "";
}

// After each line: a separator waiting for its lower neighbour takes the next item of its panel.
void attachPendingSeparators(RunState& r_state) {
  ScrollRun& s = run(r_state);
  for (auto it = s.pendingSeparators.begin(); it != s.pendingSeparators.end();) {
    AutoWindow* panel = r_state.panelWindow(it->second);
    SmartReference<Control> below;
    bool after = false;
    if (panel) {
      for (const SmartReference<Control>& item : panel->items) {
        if (item.get() == it->first.get()) {
          after = true;
        } else if (after && item) {
          below = item;
          break;
        }
      }
    }
    if (!below) {
      ++it;
      continue;
    }
    orvo::Separator* separator = it->first.get();
    SmartReference<Control> above;
    for (const SmartReference<Control>& item : panel->items) {
      if (item.get() == separator) break;
      if (item) above = item;
    }
    separator->attach(above, below, separator->minimumSize());
    it = s.pendingSeparators.erase(it);
  }
}

// "[a, b, ...]" with "%g" numbers.
std::string numberList(std::initializer_list<double> p_values) {
  std::string text = "[";
  for (double value : p_values) {
    if (text.size() > 1) text += ", ";
    text += runNum(value);
  }
  text += "]";
  return text;
}

std::string printScroll(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print scroll NAME";
  Control* control = r_state.findControl(p_t[2]);
  if (!control || control->typeCode() != orvo::ScrollBox::kTypeCode) return "no scroll box '" + p_t[2] + "'";
  auto* box = static_cast<orvo::ScrollBox*>(control);
  std::string line = "scroll={\"offset\": " + runNum(box->getScrollOffset()) + ", \"thumb\": ";
  float position = 0.0f, size = 0.0f;
  line += box->thumbRect(position, size) ? numberList({position, size}) : std::string("null");
  line += ", \"content\": ";
  if (SmartReference<Control> content = box->getContent()) {
    const orvo::GUIQuad& q = content->getQuad();
    line += numberList({q.left(), q.bottom(), q.right(), q.top()});
  } else {
    line += "null";
  }
  r_state.print(line + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("scrollbox", addScrollbox);
KVTOOL_GUI_RUN_ADD("separator", addSeparator);
KVTOOL_GUI_RUN_PRINT("scroll", printScroll);
KVTOOL_GUI_RUN_PASS_HOOK(attachPendingSeparators);

}  // namespace kvtool
