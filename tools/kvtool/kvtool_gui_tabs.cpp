// kvtool gui tabs and gui button-size.
//   gui tabs [--width W] [OP...] one TabBar placed (0, 0)-(W, 24) (default W 400), driven through
//       the tabs' own handlers: add:LABEL:NAME, hide:LABEL, show:NAME, showlabel:LABEL,
//       select:NAME, removeselected, press:I[:left|right] (tab I in creation order, at its
//       centre), drag:DX[:DY] (the held tab's pointer moves), release, tick:SECONDS (animation
//       ticks of 1/60 s), scroll:DX, scrollsel, snap. The bar is then placed again in its own
//       rectangle and prints tabs=[{"label", "name", "x", "w", "hidden", "selected"}...] (shelf
//       coordinates, creation order), order=TEXT, buttons=0|1 (both scroll buttons shown) and
//       events=[...] ("press", "release", "drag", "dragout", "selected:NAME", "dblclick:NAME").
//   gui button-size LABEL [--icon SKIN] [--compact] [--margins L R T B] -> size=W H
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/fontsheets.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/tabs.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"
#include "kvtool_guitarget.h"

namespace {

using orvo::SmartReference;

std::string jsonString(const std::string& p_text) { return kvtool::guiJsonString(p_text); }

// Empty pieces are kept, so the number of parts is one more than the number of colons: "add:A:"
// gives "add", "A" and "". Even an empty text gives one empty part, which is why runTabOps may
// read p[0] unchecked.
std::vector<std::string> splitColons(const std::string& p_text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = p_text.find(':', start);
    // At the last piece there is no further colon, and npos as the length takes the rest of the
    // text.
    parts.push_back(p_text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

// Runs the operations on the bar; an error message, or empty.
std::string runTabOps(orvo::TabBar& r_bar, const std::vector<std::string>& p_ops, std::vector<std::string>& r_events) {
  orvo::Input input;
  // The tab taken by press, kept between operations. drag and release act on it and give an error
  // while it is null; release clears it again.
  orvo::Tab* held = nullptr;
  // The pointer position outlives each operation, so successive drags add up from where press put
  // it.
  float pointerX = 0.0f, pointerY = 0.0f;
  for (const std::string& op : p_ops) {
    const std::vector<std::string> p = splitColons(op);
    // Each verb is matched together with its part count, so a label or name cannot contain a
    // colon: "add:A:B:C" has four parts, fits no branch and ends as an unknown operation.
    const std::string& verb = p[0];
    // b stays 0 when drag gives only DX, which makes the move horizontal.
    float a = 0.0f, b = 0.0f;
    if (verb == "add" && p.size() == 3) {
      r_bar.addTab(p[1].c_str(), p[2].c_str());
    } else if (verb == "hide" && p.size() == 2) {
      r_bar.hideTab(p[1]);
    } else if (verb == "show" && p.size() == 2) {
      r_bar.showTab(p[1]);
    } else if (verb == "showlabel" && p.size() == 2) {
      r_bar.showTabByLabel(p[1]);
    } else if (verb == "select" && p.size() == 2) {
      r_bar.selectTabByName(p[1]);
    } else if (verb == "removeselected" && p.size() == 1) {
      r_bar.removeSelectedTab();
    } else if (verb == "press" && (p.size() == 2 || p.size() == 3)) {
      long long index = -1;
      // The range is tested on the signed value before the cast to size_t, because a negative
      // index would otherwise turn into a huge one.
      if (!kvtool::parseInt(p[1], index) || index < 0 || index >= static_cast<long long>(r_bar.shelf->tabs.size()))
        return "press: no tab " + p[1];
      const std::string button = p.size() == 3 ? p[2] : "left";
      if (button != "left" && button != "right") return "press: the button is left or right";
      held = r_bar.shelf->tabs[static_cast<size_t>(index)].get();
      // The tab's rectangle is in shelf coordinates while the mouse handlers are given root
      // coordinates, so the centre is converted before it is used. Later drags add to the
      // converted point.
      pointerX = held->getQuad().centreX();
      pointerY = held->getQuad().centreY();
      orvo::Control::toRoot(r_bar.shelf.get(), pointerX, pointerY);
      held->onMouseDown(button == "left" ? orvo::Control::LEFT : orvo::Control::RIGHT, pointerX, pointerY, input);
    } else if (verb == "drag" && (p.size() == 2 || p.size() == 3)) {
      if (!kvtool::parseGuiFloat(p[1], a) || (p.size() == 3 && !kvtool::parseGuiFloat(p[2], b)))
        return "drag takes DX[:DY]";
      if (!held) return "drag: no tab is held";
      // The pointer moves before the handler runs, which therefore gets the new position along
      // with the step: from x 50, "drag:10" passes 60 and 10.
      pointerX += a;
      pointerY += b;
      held->onMouseDrag(orvo::Control::LEFT, pointerX, pointerY, a, b, input);
    } else if (verb == "release" && p.size() == 1) {
      if (!held) return "release: no tab is held";
      held->onMouseUp(orvo::Control::LEFT, pointerX, pointerY, input);
      held = nullptr;
    } else if (verb == "tick" && p.size() == 2) {
      // The upper bound keeps the loop to at most 3600 x 60 = 216000 ticks.
      if (!kvtool::parseGuiFloat(p[1], a) || a < 0.0f || a > 3600.0f) return "tick takes seconds";
      // Rounds to whole ticks: 0.5 s gives 30, 0.01 s (0.6 of a tick) gives 1, and 0.008 s (0.48)
      // gives none.
      const int ticks = static_cast<int>(std::lround(a * 60.0f));
      for (int i = 0; i < ticks; ++i) {
        // The clock advances before the tree is animated, so each pass sees the time of its own
        // tick.
        orvo::advanceGUIClock(1.0f / 60.0f);
        orvo::Control::animateTree(&r_bar);
      }
    } else if (verb == "scroll" && p.size() == 2) {
      if (!kvtool::parseGuiFloat(p[1], a)) return "scroll takes DX";
      r_bar.shelf->scrollBy(a);
    } else if (verb == "scrollsel" && p.size() == 1) {
      r_bar.shelf->scrollToSelected();
    } else if (verb == "snap" && p.size() == 1) {
      r_bar.snapToStart();
    } else {
      return "unknown operation '" + op + "'";
    }
  }
  (void)r_events;
  return "";
}

// Parses the options, runs the operations on a bar inside an open GPU session, and collects the
// results as text while the bar exists. Printing waits until the session has closed without
// errors, so a failed run writes no partial result to standard output.
int runTabs(const kvtool::Args& p_args) {
  float width = 400.0f;
  std::vector<std::string> ops;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--width" && i + 1 < p_args.size()) {
      // Written as !(width > 0) so that NaN is refused as well.
      if (!kvtool::parseGuiFloat(p_args[++i], width) || !(width > 0.0f)) return kvtool::fail("gui: tabs: --width takes a number above 0");
    } else if (p_args[i] != "--validate") {
      // Operations are only collected here; a misspelt one is reported by runTabOps, after the
      // session has been opened.
      ops.push_back(p_args[i]);
    }
  }
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("gui: tabs: no usable Vulkan device");
  std::string problem, tabsJson, order;
  // Declared outside the bar's scope because the callbacks below hold a reference to it and the
  // list is printed after the bar is gone.
  std::vector<std::string> events;
  bool buttons = false;
  {
    // The inner scope drops this reference to the bar before the font sheet cache is cleared and
    // the session closed.
    SmartReference<orvo::TabBar> bar(new orvo::TabBar);
    bar->onTabPress = [&events] { events.push_back("press"); };
    bar->onTabRelease = [&events] { events.push_back("release"); };
    bar->onTabDrag = [&events] { events.push_back("drag"); };
    bar->onTabDragOut = [&events] { events.push_back("dragout"); };
    bar->onTabSelected = [&events](const orvo::Tab* p_tab) { events.push_back("selected:" + p_tab->getName()); };
    bar->onDoubleClick = [&events](orvo::Tab* p_tab) { events.push_back("dblclick:" + (p_tab ? p_tab->getName() : std::string())); };
    orvo::GUIQuad q;
    q.setRect(0, 0, width, 24);
    bar->setQuad(q);
    // An error does not return at once: the bar must still leave its scope and the session be
    // closed before it is reported.
    problem = runTabOps(*bar, ops, events);
    bar->setQuad(orvo::GUIQuad(bar->getQuad()));
    tabsJson = "[";
    for (size_t i = 0; i < bar->shelf->tabs.size(); ++i) {
      const orvo::Tab& tab = *bar->shelf->tabs[i];
      // Only the numbers and flags use the fixed buffer; they need at most about 75 characters.
      // Label and name have no length limit and are joined as strings.
      char numbers[96];
      std::snprintf(numbers, sizeof(numbers), ", \"x\": %g, \"w\": %g, \"hidden\": %s, \"selected\": %s}",
                    tab.getQuad().left(), tab.getQuad().width(), tab.isHidden() ? "true" : "false",
                    tab.isSelected() ? "true" : "false");
      tabsJson += (i ? ", " : "") + std::string("{\"label\": ") + jsonString(tab.getText()) +
                  ", \"name\": " + jsonString(tab.getName()) + numbers;
    }
    tabsJson += "]";
    order = bar->tabOrderString();
    buttons = !bar->scrollLeftButton->isHidden() && !bar->scrollRightButton->isHidden();
  }
  // The comma operator clears the cache first and then tests the result of close() alone. A device
  // error is reported ahead of a failed operation.
  if (!(orvo::clearFontSheetCache(), session.close())) return kvtool::fail("gui: tabs: the GPU device reported errors");
  if (!problem.empty()) return kvtool::fail("gui: tabs: " + problem);
  std::string eventsJson = "[";
  for (size_t i = 0; i < events.size(); ++i) eventsJson += (i ? ", " : "") + jsonString(events[i]);
  eventsJson += "]";
  std::printf("tabs=%s\norder=%s\nbuttons=%d\nevents=%s\n", tabsJson.c_str(), order.c_str(), buttons ? 1 : 0,
              eventsJson.c_str());
  return 0;
}

// The first argument is taken as the label whatever it looks like; options are read from the
// second on.
int runButtonSize(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("gui: usage: kvtool gui button-size LABEL [--icon SKIN] [--compact] [--margins L R T B]");
  std::string icon;
  bool compact = false;
  float margins[4] = {0, 0, 0, 0};
  for (size_t i = 2; i < p_args.size(); ++i) {
    if (p_args[i] == "--icon" && i + 1 < p_args.size()) {
      icon = p_args[++i];
    } else if (p_args[i] == "--compact") {
      compact = true;
    } else if (p_args[i] == "--margins" && i + 4 < p_args.size()) {
      for (int k = 0; k < 4; ++k)
        if (!kvtool::parseGuiFloat(p_args[i + 1 + k], margins[k])) return kvtool::fail("gui: button-size: --margins L R T B");
      // Stops on the last margin; the loop's own increment then steps past it.
      i += 4;
    } else if (p_args[i] != "--validate") {
      return kvtool::fail("gui: button-size: unexpected argument '" + p_args[i] + "'");
    }
  }
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("gui: button-size: no usable Vulkan device");
  float w = 0, h = 0;
  std::string problem;
  {
    SmartReference<orvo::Button> button(new orvo::Button(p_args[1].c_str()));
    button->setCompact(compact);
    button->setIconMargins(margins[0], margins[1], margins[2], margins[3]);
    if (!icon.empty()) {
      button->setIcon(orvo::loadControlImageClamped(icon.c_str()));
      // The failure is only noted, so that the button is released and the session closed before it
      // is reported.
      if (!button->icon) problem = "the icon '" + icon + "' cannot be loaded";
    }
    // getLayoutSize needs these two arguments, but only the width and height are printed.
    bool sx = false, sy = false;
    button->getLayoutSize(w, h, sx, sy);
  }
  if (!(orvo::clearFontSheetCache(), session.close())) return kvtool::fail("gui: button-size: the GPU device reported errors");
  if (!problem.empty()) return kvtool::fail("gui: button-size: " + problem);
  std::printf("size=%g %g\n", w, h);
  return 0;
}

}  // namespace

namespace kvtool {

int runGuiTabs(const Args& p_args) { return runTabs(p_args); }
int runGuiButtonSize(const Args& p_args) { return runButtonSize(p_args); }

}  // namespace kvtool
