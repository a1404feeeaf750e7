// kvtool gui run: what the camera panel's checks read back (its panel is built and listed with
// add objpanel and print panel).
//   print camfield FIELD   camera.FIELD=V...  the scene's main camera, fields as scene run's get
//   print post KEY         post.KEY=V...      a line of the main camera's post-effect text;
//                                             post.curves=N the points of the first master curve
//   print menu             menu=[LABEL...]    the rows of the context menu opened last
//   print dial NAME        dial=[V...]        the dial's stop values in order ("%.9g")
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "gui/contextmenu.h"
#include "gui/dial.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/windowcolumn.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "kvtool_scenemesh.h"
#include "render/posteffect.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

orvo::CameraSceneObject* mainCamera(RunState& r_state) { return runScene(r_state).mainCamera; }

std::string printCamField(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print camfield FIELD";
  orvo::CameraSceneObject* camera = mainCamera(r_state);
  if (!camera) return "the scene has no main camera";
  std::string text;
  if (!cameraFieldText(*camera, p_t[2], text)) return "no camera field '" + p_t[2] + "'";
  r_state.print("camera." + p_t[2] + "=" + text);
  return "";
}

std::string printPost(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print post KEY";
  orvo::CameraSceneObject* camera = mainCamera(r_state);
  if (!camera) return "the scene has no main camera";
  if (p_t[2] == "curves") {
    r_state.print("post.curves=" + std::to_string(camera->postEffect.colorCurves.master.points.size()));
    return "";
  }
  std::string text;
  camera->postEffect.toString(text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    if (line.substr(0, space) != p_t[2]) continue;
    r_state.print("post." + p_t[2] + "=" + (space == std::string::npos ? std::string() : line.substr(space + 1)));
    return "";
  }
  return "no post-effect key '" + p_t[2] + "'";
}

// The open context menu shown last (open frames, then pending ones), or null.
orvo::Menu* openContextMenu() {
  orvo::Menu* found = nullptr;
  for (const auto* frames : {&orvo::UIFrame::getOpenFrames(), &orvo::UIFrame::getPendingFrames()})
    for (orvo::UIFrame* frame : *frames) {
      orvo::WindowDock* dock = frame->getRoot() ? frame->getRoot()->getDock() : nullptr;
      if (!dock) continue;
      for (const auto& column : dock->getColumns())
        for (const auto& row : column->getRows())
          for (const auto& stack : row->getStacks())
            for (const auto& window : stack->getWindows())
              if (window && window->typeCode() == orvo::ContextMenu::kTypeCode &&
                  static_cast<orvo::Menu*>(window.get())->isOpen())
                found = static_cast<orvo::Menu*>(window.get());
    }
  return found;
}

std::string printMenu(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print menu";
  std::string out;
  if (orvo::Menu* menu = openContextMenu())
    for (size_t i = 0; i < menu->itemCount(); ++i) {
      const orvo::Menu::MenuItem* row = menu->item(int(i));
      if (!out.empty()) out += ", ";
      out += guiJsonString(row->label.empty() ? std::string("-") : row->label);
    }
  r_state.print("menu=[" + out + "]");
  return "";
}

std::string printDial(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print dial NAME";
  orvo::Control* control = r_state.findControl(p_t[2]);
  auto* dial = dynamic_cast<orvo::Dial*>(control);
  if (!dial) return "'" + p_t[2] + "' is no dial";
  std::string out;
  char number[32];
  for (const orvo::DialStop& stop : dial->getStops()) {
    std::snprintf(number, sizeof(number), "%.9g", double(stop.value));
    if (!out.empty()) out += ", ";
    out += number;
  }
  r_state.print("dial=[" + out + "]");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("camfield", printCamField);
KVTOOL_GUI_RUN_PRINT("post", printPost);
KVTOOL_GUI_RUN_PRINT("menu", printMenu);
KVTOOL_GUI_RUN_PRINT("dial", printDial);

}  // namespace kvtool
