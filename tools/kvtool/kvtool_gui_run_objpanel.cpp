// kvtool gui run: scene objects' property panels as the properties window builds them.
//   add objpanel NAME OBJ   OBJ's panel (Scene::findObjectByPath: "Scene/Lamp", "Lamp", "Scene")
//                           built into window NAME, made and shown when missing; a later
//                           add objpanel NAME replaces the panel; after an undo or redo,
//                           which reads the scene's objects back as new ones, the panel is
//                           built again for the object with its uid, as the scene window's
//                           panel follows the selection it puts back
//   print panel NAME        panel={"drawers": [...], "controls": [...]} in panel order
// A texture project's output-map cards are NAME/Output Maps/SUFFIX/...: "Suffix", "Suffix.box",
// "export", "remove", "Type:", "format", "bitdepth", and per colour slot its name and "SLOT.box"
// (the channel list); a registered preview control is named by its kind.
// Controls are named NAME/DRAWER/LABEL (DRAWER the innermost drawer's title; a drawer itself is
// NAME/TITLE); an unlabelled box or spinner after an axis letter of a row is ROW.AXIS and
// ROW.AXIS.spin, else LABEL.box beside the labelled control before it, or the kind ("dial") for
// an unlabelled control heading its row; repeats get #2, #3.
// The scene window's object panel, the selected object's, is the panel "props", named anew
// after every pass.
#include <map>
#include <string>
#include <vector>

#include "editor/propertieswindow.h"
#include "app/scenewindow.h"
#include "editor/animationsetpanel.h"
#include "editor/skyboxlighteditor.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/dial.h"
#include "gui/drawer.h"
#include "gui/gradientslider.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "gui/togglebutton.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "gui/autocontainer.h"
#include "gui/discloseable.h"
#include "tools/falloffwidget.h"
#include "tools/stencilwidget.h"
#include "tools/symmetrywidget.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "layerui/autoverticalstretchywindow.h"
#include "layerui/channelwindow.h"
#include "layerui/layoutwindow.h"
#include "layerui/tintedcontrol.h"
#include "layerui/textureprojectpanel.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scenepanel/bakerpanel.h"
#include "scenepanel/componentviewsettingswindow.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

struct ObjPanelRun {
  bool installed = false;
  std::map<std::string, std::string> objects;  // panel name → object path
  // The object each added panel was built for (add objpanel only).
  std::map<std::string, SmartReference<orvo::SceneObject>> built;
  // Per panel, in panel order: drawers and controls with their names.
  struct Entry {
    std::string name;
    SmartReference<Control> control;
    int depth = 0;
  };
  std::map<std::string, std::vector<Entry>> drawers, controls;
  // Per panel, parts of its controls that take a name of their own but are not listed.
  std::map<std::string, std::vector<Entry>> parts;
  // Per panel, the top-level items it was named with: a panel that built itself anew (a camera's
  // projection change) is named again after the pass.
  std::map<std::string, std::vector<Control*>> named;
};

ObjPanelRun& objRun(RunState& r_state) {
  ObjPanelRun& run = r_state.ext<ObjPanelRun>();
  if (!run.installed) {
    orvo::installObjectPanels();
    orvo::installTextureProjectPanel();
    // The external model's "Model Animation" drawer is filled by the animation set's panels,
    // which the editor installs beside the object panels.
    orvo::installAnimationSetPanels();
    // The baker's map windows, as the editor makes them at start.
    orvo::registerBakerMapWindows();
    // The render panel's pass settings window, as the editor makes it at start.
    orvo::registerComponentViewSettingsWindow();
    run.installed = true;
  }
  return run;
}

std::string kindOf(Control& r_control) {
  const uint32_t code = r_control.typeCode();
  if (code == orvo::CheckBox::kTypeCode) return "checkbox";
  if (code == orvo::ListBox::kTypeCode) return "listbox";
  if (code == orvo::Slider::kTypeCode) return "slider";
  if (code == orvo::Spinner::kTypeCode) return "spinner";
  if (code == orvo::TextBox::kTypeCode) return "textbox";
  if (code == orvo::Button::kTypeCode) return "button";
  if (code == orvo::MenuButton::kTypeCode) return "menubutton";
  if (code == orvo::ColorPicker::kTypeCode) return "colorpicker";
  if (code == orvo::Text::kTypeCode) return "text";
  if (code == orvo::Dial::kTypeCode) return "dial";
  if (code == orvo::SkyBoxLightEditor::kTypeCode) return "skylights";
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((code >> shift) & 0xff);
    if (c != ' ') name += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return name;
}

// The text a control shows as its own label; empty for boxes and spinners without one.
std::string labelOf(Control& r_control) {
  const uint32_t code = r_control.typeCode();
  if (code == orvo::TextBox::kTypeCode) return "";
  return r_control.getText();
}

// The panel's items with those of its drawers, nested, in panel order: a drawer that rebuilt
// its rows (the render panel's occlusion rows by mode) changes the list too.
void collectItems(orvo::AutoWindow& r_window, std::vector<Control*>& r_items) {
  for (const SmartReference<Control>& item : r_window.items) {
    r_items.push_back(item.get());
    if (item && item->typeCode() == orvo::AutoVerticalStretchyWindow::kTypeCode)
      collectItems(static_cast<orvo::AutoWindow&>(*item), r_items);
    if (item && item->typeCode() == orvo::Drawer::kTypeCode) {
      auto& drawer = static_cast<orvo::Drawer&>(*item);
      if (drawer.getContent()) collectItems(*drawer.getContent(), r_items);
    }
  }
}

std::vector<Control*> panelItems(orvo::AutoWindow& r_window) {
  std::vector<Control*> items;
  collectItems(r_window, items);
  return items;
}

const std::map<std::string, std::string>& cardControlNames() {
  static const std::map<std::string, std::string> names = {{"textureproject_export", "export"},
                                                           {"textureproject_x_remove_output_map", "remove"},
                                                           {"textureproject_output_format", "format"},
                                                           {"textureproject_output_bitdepth", "bitdepth"}};
  return names;
}

class Namer {
 public:
  Namer(const std::string& p_panel, ObjPanelRun& r_run) : m_panel(p_panel), m_run(r_run) {}

  void walk(orvo::AutoWindow& r_window, const std::string& p_drawer, int p_depth) {
    walkItems(r_window.items, p_drawer, p_depth);
  }

  // An output-map card's header, settings column and channel rows, flattened into one list of
  // rows: the preview, the settings, then per slot its name and channel list.
  void flattenCard(Control& r_control, std::vector<SmartReference<Control>>& r_items) {
    if (auto* window = dynamic_cast<orvo::AutoWindow*>(&r_control)) {
      for (const SmartReference<Control>& item : window->items) {
        if (item && dynamic_cast<orvo::Window*>(item.get())) flattenCard(*item, r_items);
        else r_items.push_back(item);
      }
      return;
    }
    if (r_control.typeCode() == orvo::ChannelWindow::kTypeCode) {
      for (const SmartReference<Control>& child : r_control.getChildren()) {
        if (child && child->typeCode() == orvo::TintedControl::kTypeCode) {
          for (const SmartReference<Control>& inside : child->getChildren()) r_items.push_back(inside);
        } else {
          r_items.push_back(child);
        }
      }
      r_items.emplace_back();
      return;
    }
    // The preview frame: the preview control it holds.
    for (const SmartReference<Control>& child : r_control.getChildren()) r_items.push_back(child);
    r_items.emplace_back();
  }

  void walkItems(const std::vector<SmartReference<Control>>& p_items, const std::string& p_drawer, int p_depth) {
    std::string rowCaption, axis, lastLabel;
    for (const SmartReference<Control>& item : p_items) {
      if (!item) {
        rowCaption.clear();
        axis.clear();
        lastLabel.clear();
        continue;
      }
      Control& control = *item;
      if (control.typeCode() == orvo::Drawer::kTypeCode) {
        auto& drawer = static_cast<orvo::Drawer&>(control);
        const std::string title = drawer.getText();
        add(m_run.drawers[m_panel], unique(m_panel + "/" + title), item, p_depth);
        if (drawer.getContent()) walk(*drawer.getContent(), title, p_depth + 1);
        continue;
      }
      if (control.typeCode() == orvo::AutoWindowStretchSpace::kTypeCode) continue;
      // A texture project's output-map cards: "NAME/Output Maps/SUFFIX/...".
      if (control.typeCode() == orvo::AutoWindow::kTypeCode && p_drawer == "Output Maps" && *control.getText()) {
        std::vector<SmartReference<Control>> rows;
        flattenCard(control, rows);
        walkItems(rows, p_drawer + "/" + control.getText(), p_depth + 1);
        continue;
      }
      // The paint panels' own widgets name their controls as rows of the drawer they sit in.
      // The brush editor's rows sit in containers of their own: its nested windows, the
      // parameter rows' headers and disclosed parts, and the stencil panel.
      if (m_panel == "brusheditor") {
        const uint32_t code = control.typeCode();
        if (code == orvo::AutoWindow::kTypeCode || code == orvo::AutoContainer::kTypeCode ||
            code == orvo::StencilWidget::kTypeCode || code == orvo::SymmetryWidget::kTypeCode) {
          walk(static_cast<orvo::AutoWindow&>(control), p_drawer, p_depth);
          continue;
        }
        if (code == orvo::Discloseable::kTypeCode) {
          auto& row = static_cast<orvo::Discloseable&>(control);
          for (const SmartReference<Control>& part : {row.getHeader(), row.getContent()})
            if (auto* window = dynamic_cast<orvo::AutoWindow*>(part.get())) walk(*window, p_drawer, p_depth);
          continue;
        }
      }
      if (control.typeCode() == orvo::FalloffWidget::kTypeCode) {
        for (const SmartReference<Control>& part : static_cast<orvo::AutoWindow&>(control).items)
          if (part && part->typeCode() == orvo::AutoWindow::kTypeCode) walk(static_cast<orvo::AutoWindow&>(*part), p_drawer, p_depth);
        continue;
      }
      if (control.typeCode() == orvo::LayoutWindow::kTypeCode) {
        walk(static_cast<orvo::AutoWindow&>(control), p_drawer, p_depth);
        continue;
      }
      if (control.typeCode() == 0) continue;
      // Rows a drawer rebuilds in a container of their own belong to that drawer.
      if (control.typeCode() == orvo::AutoVerticalStretchyWindow::kTypeCode) {
        walk(static_cast<orvo::AutoWindow&>(control), p_drawer, p_depth);
        continue;
      }
      const std::string label = labelOf(control);
      std::string name;
      if (control.typeCode() == orvo::GradientSlider::kTypeCode) {
        // The channel gradient editors' sliders: "color" and "alpha".
        const bool alpha = static_cast<orvo::GradientSlider&>(control).alphaMode;
        add(m_run.controls[m_panel], unique(m_panel + "/" + p_drawer + (alpha ? "/alpha" : "/color")), item, p_depth);
        continue;
      }
      if (control.typeCode() == orvo::SkyBoxLightEditor::kTypeCode) {
        add(m_run.controls[m_panel], unique(m_panel + "/" + p_drawer + "/editor"), item, p_depth);
        continue;
      }
      const bool isText = control.typeCode() == orvo::Text::kTypeCode;
      if (isText && label.size() == 1 && !rowCaption.empty()) {
        axis = label;
        name = label;
      } else if (!label.empty()) {
        name = label;
        if (isText && name.size() > 1 && name.back() == ':') name.pop_back();  // "Scale:" names "Scale"
        if (isText && rowCaption.empty()) rowCaption = label;
        lastLabel = name;
      } else if (control.getTooltipKey() == "scene_external_path") {
        name = "path";  // the external reference's path box leads its row unlabelled
      } else if (cardControlNames().count(control.getTooltipKey())) {
        name = cardControlNames().at(control.getTooltipKey());  // an output-map card's unlabelled controls
      } else if (control.getTooltipKey() == "painteffect_projection_uv_link_tiling") {
        name = "Tiling.link";  // the projection drawer's tiling link between U and V
      } else if (!axis.empty()) {
        name = rowCaption + "." + axis + (control.typeCode() == orvo::Spinner::kTypeCode ? ".spin" : "");
      } else if (lastLabel.empty()) {
        name = kindOf(control);  // an unlabelled control heading its row: "dial", "dial#2" ...
      } else {
        name = lastLabel + (control.typeCode() == orvo::MenuButton::kTypeCode ? ".presets" : ".box");
      }
      const std::string full = unique(m_panel + "/" + p_drawer + "/" + name);
      add(m_run.controls[m_panel], full, item, p_depth);
      // A texture box's own buttons, FULL.options ... FULL.clear (usable as names, not printed).
      if (auto* box = dynamic_cast<orvo::TextureBox*>(&control)) {
        static const char* const kButtons[orvo::TextureBox::BUTTON_COUNT] = {"options", "preview", "viewport",
                                                                             "edit", "reload", "clear"};
        for (int b = 0; b < orvo::TextureBox::BUTTON_COUNT; ++b)
          if (box->getButton(b)) add(m_run.parts[m_panel], full + "." + kButtons[b], SmartReference<Control>(box->getButton(b)), p_depth);
      }
    }
  }

 private:
  std::string unique(const std::string& p_name) {
    const int count = ++m_seen[p_name];
    return count == 1 ? p_name : p_name + "#" + std::to_string(count);
  }
  void add(std::vector<ObjPanelRun::Entry>& r_list, const std::string& p_name, const SmartReference<Control>& p_control,
           int p_depth) {
    r_list.push_back({p_name, p_control, p_depth});
  }

  std::string m_panel;
  ObjPanelRun& m_run;
  std::map<std::string, int> m_seen;
};

void nameObjPanelControls(RunState& r_state, const std::string& p_panel, orvo::AutoWindow& r_window) {
  ObjPanelRun& run = objRun(r_state);
  const std::string prefix = p_panel + "/";
  for (auto it = r_state.controls.begin(); it != r_state.controls.end();)
    it = it->first.compare(0, prefix.size(), prefix) == 0 ? r_state.controls.erase(it) : std::next(it);
  run.drawers[p_panel].clear();
  run.controls[p_panel].clear();
  run.parts[p_panel].clear();
  Namer namer(p_panel, run);
  namer.walk(r_window, "", 0);
  run.named[p_panel] = panelItems(r_window);
  for (const auto* list : {&run.drawers[p_panel], &run.controls[p_panel], &run.parts[p_panel]})
    for (const ObjPanelRun::Entry& entry : *list) r_state.controls[entry.name] = entry.control;
}

std::string buildPanel(RunState& r_state, const std::string& p_name, const std::string& p_path) {
  objRun(r_state);  // the builders are installed on first use
  orvo::Scene& scene = runScene(r_state);
  orvo::SceneObject* object = scene.findObjectByPath(p_path);
  if (!object) return "no object '" + p_path + "'";
  orvo::AutoWindow* window = r_state.panelWindow(p_name);
  if (!window) {
    std::string problem = runGuiRunCommand(r_state, {"window", p_name, "pref", "320", "900", "notfixed"});
    if (!problem.empty()) return problem;
    window = r_state.panelWindow(p_name);
    if (!window) return "no panel '" + p_name + "'";
    if (orvo::UIFrame::getMainFrame()) {
      problem = runGuiRunCommand(r_state, {"show", p_name});
      if (!problem.empty()) return problem;
    }
  }
  window->clear();
  object->placeGUIDrawer(*window);
  window->layout();
  objRun(r_state).objects[p_name] = p_path;
  objRun(r_state).built[p_name] = SmartReference<orvo::SceneObject>(object);
  nameObjPanelControls(r_state, p_name, *window);
  return "";
}

std::string addObjPanel(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add objpanel NAME OBJ";
  return buildPanel(r_state, p_t[2], p_t[3]);
}

std::string numberOrNull(orvo::ValueTracker* p_tracker) {
  std::string text;
  if (!p_tracker || !p_tracker->converter().toString(text)) return "null";
  return runNum(p_tracker->converter().getFloat());
}

std::string valueOf(Control& r_control) {
  const uint32_t code = r_control.typeCode();
  if (code == orvo::CheckBox::kTypeCode) return runBool(static_cast<orvo::CheckBox&>(r_control).converter().getBool());
  if (code == orvo::ListBox::kTypeCode) return std::to_string(static_cast<orvo::ListBox&>(r_control).selectedIndex());
  if (code == orvo::Slider::kTypeCode) return runNum(static_cast<orvo::Slider&>(r_control).value());
  if (code == orvo::Spinner::kTypeCode || code == orvo::TextBox::kTypeCode)
    return numberOrNull(dynamic_cast<orvo::ValueTracker*>(&r_control));
  if (code == orvo::ColorPicker::kTypeCode) {
    const orvo::ColorRGBA c = static_cast<orvo::ColorPicker&>(r_control).getColor();
    std::string out = "[";
    out += runNum(c.r);
    out += ", ";
    out += runNum(c.g);
    out += ", ";
    out += runNum(c.b);
    out += "]";
    return out;
  }
  return "null";
}

std::string printPanel(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print panel NAME";
  ObjPanelRun& run = objRun(r_state);
  if (!run.objects.count(p_t[2])) return "no object panel '" + p_t[2] + "'";
  std::string drawers;
  for (const ObjPanelRun::Entry& entry : run.drawers[p_t[2]]) {
    auto& drawer = static_cast<orvo::Drawer&>(*entry.control);
    if (!drawers.empty()) drawers += ", ";
    drawers += "{\"name\": " + guiJsonString(entry.name) + ", \"title\": " + guiJsonString(drawer.getText()) +
               ", \"open\": " + runBool(drawer.isOpen()) + ", \"minor\": " + runBool(drawer.isMinor()) +
               ", \"indent\": " + std::to_string(drawer.indent) + "}";
  }
  std::string controls;
  for (const ObjPanelRun::Entry& entry : run.controls[p_t[2]]) {
    Control& control = *entry.control;
    const uint32_t code = control.typeCode();
    const std::string label = labelOf(control);
    std::string text = "null";
    if (code == orvo::TextBox::kTypeCode || code == orvo::Text::kTypeCode) text = guiJsonString(control.getText());
    // A toggle button shows its state's image: the image's file name is its text.
    if (code == orvo::Button::kTypeCode && label.empty() && dynamic_cast<orvo::ToggleButton*>(&control)) {
      const auto& icon = static_cast<orvo::Button&>(control).icon;
      if (icon && icon->name()) {
        const std::string path = icon->name();
        text = guiJsonString(path.substr(path.find_last_of('/') + 1));
      }
    }
    std::string knob = "null";
    if (code == orvo::Slider::kTypeCode) {
      auto& slider = static_cast<orvo::Slider&>(control);
      knob = runNum(slider.valueToPosition(slider.value()));
    }
    const std::string& key = control.getTooltipKey();
    if (!controls.empty()) controls += ", ";
    controls += "{\"name\": " + guiJsonString(entry.name) + ", \"kind\": " + guiJsonString(kindOf(control)) +
                ", \"label\": " + (label.empty() ? std::string("null") : guiJsonString(label)) +
                ", \"value\": " + valueOf(control) + ", \"text\": " + text + ", \"knob\": " + knob +
                ", \"enabled\": " + runBool(control.isEnabled()) + ", \"visible\": " + runBool(!control.isHidden()) +
                ", \"tooltip\": " + (key.empty() ? std::string("null") : guiJsonString(key)) + "}";
  }
  r_state.print("panel={\"drawers\": [" + drawers + "], \"controls\": [" + controls + "]}");
  return "";
}

void renameRebuiltPanels(RunState& r_state) {
  followRevertedPanels(r_state);
  ObjPanelRun& run = r_state.ext<ObjPanelRun>();
  for (const auto& [name, path] : run.objects) {
    orvo::AutoWindow* window = r_state.panelWindow(name);
    if (!window) continue;
    if (panelItems(*window) != run.named[name]) nameObjPanelControls(r_state, name, *window);
  }
}

}  // namespace

void followRevertedPanels(RunState& r_state) {
  ObjPanelRun& run = r_state.ext<ObjPanelRun>();
  for (auto& [name, held] : run.built) {
    if (!held || orvo::objectInScene(*held)) continue;
    orvo::AutoWindow* window = r_state.panelWindow(name);
    orvo::SceneObject* object = runScene(r_state).findObjectById(held->uid);
    if (!window || !object) continue;
    held = SmartReference<orvo::SceneObject>(object);
    window->clear();
    object->placeGUIDrawer(*window);
    window->layout();
    nameObjPanelControls(r_state, name, *window);
  }
}

void nameScenePanel(RunState& r_state) {
  auto* window = dynamic_cast<orvo::SceneWindow*>(orvo::WindowRegistry::findWindow("scene"));
  orvo::PropertiesWindow* properties = window ? window->getProperties() : nullptr;
  if (!properties) return;
  ObjPanelRun& run = objRun(r_state);
  // The panel the selection placed, or none while the placeholder shows.
  nameObjPanelControls(r_state, "props", *properties);
  if (properties->placeholder()) run.objects.erase("props");
  else run.objects["props"] = "";
}

void namePanelControls(RunState& r_state, const std::string& p_panel, orvo::AutoWindow& r_window) {
  nameObjPanelControls(r_state, p_panel, r_window);
  objRun(r_state).objects.emplace(p_panel, "");  // listed by print panel
}

KVTOOL_GUI_RUN_PASS_HOOK(renameRebuiltPanels);
KVTOOL_GUI_RUN_ADD("objpanel", addObjPanel);
KVTOOL_GUI_RUN_PRINT("panel", printPanel);

}  // namespace kvtool
