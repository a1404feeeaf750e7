// kvtool gui run: the application's auxiliary windows and message boxes.
//   appwindow NAME          the window of that name made and registered as the editor's window
//                           set does ("preferences", "performance", "console", "resourcelocator",
//                           "exporterwindow")
//   about                   the about command (toggles the window "about")
//   answer yes|no|ok|cancel the answer of the next message box
//   pref NAME VALUE         a preference set in memory;  print pref NAME -> pref=VALUE
//   print controls NAME     controls=[{"type", "name", "text", "quad", "enabled", "visible"}...]
//   print vsync             vsync=0|1, the present-with-vsync switch the last pass left
//   print about             about={"amplitude", "state"}
//   locator PATH...         the stored paths become the missing list; "resourcelocator" shown
//   print locator           locator={"rows": [...], "continue", "continueEnabled", "active"}
//   add about NAME FILE     an AboutImage showing the picture;  shake NAME S  sets its shake
// Controls of these windows with a tooltip key are named by it (".2", ".3" ... for later ones
// sharing a key, depth first), so click, type and the other forms reach them by that name.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/aboutwindow.h"
#include "app/auxiliarywindows.h"
#include "app/editor.h"
#include "app/resourcelocatorwindow.h"
#include "app/resourcerow.h"
#include "app/resourcetable.h"
#include "gui/button.h"
#include "gui/text.h"
#include "core/missingfiles.h"
#include "core/preferences.h"
#include "gui/aboutimage.h"
#include "gui/desktop.h"
#include "gui/shell.h"
#include "gui/tooltipdatabase.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "resource/textureresource.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

struct AppWindowState {
  // The shared tooltip text objects of the UI text database, back to their keys.
  std::map<const orvo::TooltipString*, std::string> keys;
  bool keysRead = false;
  // The windows the run made, and the names this file put into the run's controls.
  std::vector<std::string> windows;
  std::set<std::string> given;
};

AppWindowState& state(RunState& r_state) { return r_state.ext<AppWindowState>(); }

void readKeys(AppWindowState& r_app) {
  if (r_app.keysRead) return;
  r_app.keysRead = true;
  std::ifstream file("data/text/english.txt");
  for (std::string line; std::getline(file, line);) {
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos || semicolon == 0) continue;
    const std::string key = line.substr(0, semicolon);
    SmartReference<orvo::TooltipString> text = orvo::lookupTooltip(key.c_str());
    if (text) r_app.keys.emplace(text.get(), key);
  }
}

// The window's controls depth first (the window itself not included).
void collect(Control* p_control, std::vector<Control*>& r_out) {
  for (const SmartReference<Control>& child : p_control->getChildren()) {
    r_out.push_back(child.get());
    collect(child.get(), r_out);
  }
}

// Each control's tooltip name, "" for a control without a key.
std::vector<std::pair<Control*, std::string>> namedControls(RunState& r_state, Control* p_window) {
  AppWindowState& app = state(r_state);
  readKeys(app);
  std::vector<Control*> all;
  collect(p_window, all);
  std::map<std::string, int> seen;
  std::vector<std::pair<Control*, std::string>> out;
  for (Control* c : all) {
    std::string name;
    SmartReference<orvo::TooltipString> tip = c->getTooltip();
    auto it = tip ? app.keys.find(tip.get()) : app.keys.end();
    if (it != app.keys.end()) {
      const int n = ++seen[it->second];
      name = n == 1 ? it->second : it->second + "." + std::to_string(n);
    }
    out.emplace_back(c, name);
  }
  return out;
}

// Puts the names of every window's keyed controls into the run's controls (names taken by the
// script stay the script's).
void refreshNames(RunState& r_state) {
  AppWindowState& app = state(r_state);
  for (const std::string& name : app.given) r_state.controls.erase(name);
  app.given.clear();
  for (const std::string& window : app.windows) {
    Control* w = orvo::WindowRegistry::findWindow(window.c_str());
    if (!w) continue;
    for (const auto& [control, name] : namedControls(r_state, w)) {
      if (name.empty() || r_state.controls.count(name)) continue;
      r_state.controls[name] = SmartReference<Control>(control);
      app.given.insert(name);
    }
  }
}

void noteWindow(RunState& r_state, const std::string& p_name) {
  AppWindowState& app = state(r_state);
  for (const std::string& w : app.windows)
    if (w == p_name) return;
  app.windows.push_back(p_name);
}

std::string runAppWindow(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "appwindow NAME";
  const std::string& name = p_t[1];
  if (name != "preferences" && name != "performance" && name != "console" && name != "resourcelocator" &&
      name != "exporterwindow")
    return "no application window '" + name + "'";
  if (orvo::WindowRegistry::findWindow(name.c_str())) return "the name '" + name + "' is taken";
  // The export settings are the scene document's: the window works over the run's editor.
  if (name == "exporterwindow" && !runEditor(r_state)) return "the exporter window needs the main frame (main W H)";
  orvo::registerAuxiliaryWindow(name, orvo::makeAuxiliaryWindow(name.c_str()));
  noteWindow(r_state, name);
  refreshNames(r_state);
  return "";
}

std::string runAbout(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "about";
  if (orvo::Editor::Main) {
    orvo::Editor::Main->toggleAboutWindow();
  } else {
    orvo::toggleAboutWindow();
  }
  noteWindow(r_state, "about");
  refreshNames(r_state);
  return "";
}

std::string runAnswer(RunState&, const Tokens& p_t) {
  if (p_t.size() != 2) return "answer yes|no|ok|cancel";
  const std::string& a = p_t[1];
  if (a == "yes" || a == "ok") {
    orvo::queueMessageBoxAnswer(1);
  } else if (a == "no") {
    orvo::queueMessageBoxAnswer(0);
  } else if (a == "cancel") {
    orvo::queueMessageBoxAnswer(-1);
  } else {
    return "answer yes|no|ok|cancel";
  }
  return "";
}

std::string runPref(RunState&, const Tokens& p_t) {
  if (p_t.size() != 3) return "pref NAME VALUE";
  if (!orvo::preferences().setValue(p_t[1], p_t[2])) return "cannot set preference '" + p_t[1] + "' to '" + p_t[2] + "'";
  return "";
}

std::string printPref(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print pref NAME";
  std::string text;
  orvo::preferences().toString(text);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.size() > p_t[2].size() && line.compare(0, p_t[2].size(), p_t[2]) == 0 && line[p_t[2].size()] == ' ') {
      r_state.print("pref=" + line.substr(p_t[2].size() + 1));
      return "";
    }
    start = end + 2;
  }
  return "no preference '" + p_t[2] + "'";
}

std::string typeName(uint32_t p_code) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) name += static_cast<char>((p_code >> shift) & 0xFF);
  return name;
}

std::string printControls(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print controls NAME";
  Control* window = r_state.findControl(p_t[2]);
  if (!window) return "no window '" + p_t[2] + "'";
  refreshNames(r_state);
  float wx = 0.0f, wy = 0.0f;
  Control::toRoot(window, wx, wy);
  std::string out;
  for (const auto& [control, name] : namedControls(r_state, window)) {
    // Corners in the window's space.
    const orvo::GUIQuad& q = control->getQuad();
    float l = q.left(), b = q.bottom(), r = q.right(), t = q.top();
    Control* parent = control->parentControl();
    float px = 0.0f, py = 0.0f;
    if (parent) Control::toRoot(parent, px, py);
    l += px - wx;
    r += px - wx;
    b += py - wy;
    t += py - wy;
    bool visible = true;
    for (Control* c = control; c && c != window; c = c->parentControl())
      if (c->isHidden()) visible = false;
    out += std::string(out.empty() ? "" : ", ") + "{\"type\": " + guiJsonString(typeName(control->typeCode())) +
           ", \"name\": " + guiJsonString(name) + ", \"text\": " + guiJsonString(control->getText()) + ", \"quad\": [" +
           runNum(l) + ", " + runNum(b) + ", " + runNum(r) + ", " + runNum(t) + "], \"enabled\": " +
           runBool(control->isEnabled()) + ", \"visible\": " + runBool(visible) + "}";
  }
  r_state.print("controls=[" + out + "]");
  return "";
}

std::string printVsync(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print vsync";
  r_state.print(std::string("vsync=") + (orvo::presentWithVsync() ? "1" : "0"));
  return "";
}

std::string printAbout(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print about";
  auto* about = dynamic_cast<orvo::AboutWindow*>(orvo::WindowRegistry::findWindow("about"));
  if (!about) {
    r_state.print("about=null");
    return "";
  }
  r_state.print("about={\"amplitude\": " + runNum(about->getImage()->shake) +
                ", \"state\": " + std::to_string(about->getImage()->randomState) + "}");
  return "";
}

std::string addAbout(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add about NAME FILE";
  SmartReference<orvo::AboutImage> image(new orvo::AboutImage());
  std::string error;
  SmartReference<orvo::TextureResource> texture =
      orvo::getTextureResource(p_t[3].c_str(), cpr::TextureDesc(), orvo::TEXTURE_FLAG_SRGB, false, &error);
  if (!texture) return "cannot load '" + p_t[3] + "': " + error;
  image->setTexture(std::move(texture));
  return r_state.addToPanel(p_t[2], SmartReference<Control>(image.get()));
}

std::string runShake(RunState& r_state, const Tokens& p_t) {
  float shake = 0.0f;
  if (p_t.size() != 3 || !runFloat(p_t[2], shake)) return "shake NAME S";
  auto* image = dynamic_cast<orvo::AboutImage*>(r_state.findControl(p_t[1]));
  if (!image) return "no about image '" + p_t[1] + "'";
  image->shake = shake;
  return "";
}

std::string runLocator(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "locator PATH...";
  orvo::ResourceLocatorWindow* locator = orvo::getResourceLocator();
  if (!locator) return "no resource locator (appwindow resourcelocator)";
  orvo::clearMissingFiles();
  for (size_t i = 1; i < p_t.size(); ++i) {
    orvo::MissingFile entry;
    entry.storedPath = p_t[i];
    entry.library = p_t[i].find("%RUDIDIDUVEV%") != std::string::npos;
    orvo::missingFiles().push_back(entry);
  }
  orvo::UIFrame::showWindow(SmartReference<orvo::Window>(locator));
  refreshNames(r_state);
  return "";
}

std::string printLocator(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print locator";
  orvo::ResourceLocatorWindow* locator = orvo::getResourceLocator();
  if (!locator) return "no resource locator";
  std::string rows;
  for (const SmartReference<orvo::ResourceRow>& row : locator->getTable()->rows())
    rows += std::string(rows.empty() ? "" : ", ") + "{\"name\": " + guiJsonString(row->getNameText()->getText()) +
            ", \"path\": " + guiJsonString(row->getPathText()->getText()) +
            ", \"status\": " + guiJsonString(row->getStatusText()->getText()) + ", \"dimmed\": " + runBool(row->isDimmed()) +
            "}";
  r_state.print("locator={\"rows\": [" + rows + "], \"continue\": " +
                guiJsonString(locator->getContinueButton()->getText()) +
                ", \"continueEnabled\": " + runBool(locator->getContinueButton()->isEnabled()) +
                ", \"active\": " + runBool(locator->isActive()) + "}");
  return "";
}

void afterPass(RunState& r_state) {
  if (!state(r_state).windows.empty()) refreshNames(r_state);
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("appwindow", runAppWindow);
KVTOOL_GUI_RUN_COMMAND("about", runAbout);
KVTOOL_GUI_RUN_COMMAND("answer", runAnswer);
KVTOOL_GUI_RUN_COMMAND("pref", runPref);
KVTOOL_GUI_RUN_COMMAND("shake", runShake);
KVTOOL_GUI_RUN_COMMAND("locator", runLocator);
KVTOOL_GUI_RUN_PRINT("locator", printLocator);
KVTOOL_GUI_RUN_PRINT("pref", printPref);
KVTOOL_GUI_RUN_PRINT("controls", printControls);
KVTOOL_GUI_RUN_PRINT("vsync", printVsync);
KVTOOL_GUI_RUN_PRINT("about", printAbout);
KVTOOL_GUI_RUN_ADD("about", addAbout);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
