// kvtool gui run: the panel of one effect on a texture project of its own.
//   add effectpanel NAME TAG [mask HEX] [single C,...]
//       a one-layer texture project in the run's scene, made current (the listed channels stored
//       with one component, the others at their default formats), its layer holding the effect
//       of TAG from the factory, and that effect's settings panel in a container NAME of the
//       current panel, as `add fxpanel` builds it, with MASK (default the effect's channel
//       bits); controls are named as object panels are, and the Material Properties rows as
//       NAME/mp/C/shadow, NAME/mp/C/highlight, NAME/mp/C/preview and NAME/mp/C/invert
//   rebuild NAME [mask HEX]
//       placeGUI again for the same effect into the same container (with a new mask)
//   print gradients NAME
//       gradients=[{"c", "handles": [[pos, weight, r, g, b, a]...], "invert", "gray", "icon"}...]
//       one entry per channel that has a Material Properties row (a preview or an invert
//       button), in row order
//   print dirty NAME
//       dirty=0|1: whether the effect's project was marked dirty since the panel was built
//   print lut NAME C
//       lut={"chan", "live", "color", "open", "identity": [5 bools]}: the colour table drawer of
//       channel C and, per entry 0-4, whether its table is the identity
//   print hsv NAME
//       hsv={"hue": [24], "saturation": [24], "value": [24], "contrast": [24], "open": [24 bools]}
//   colour table drawers name NAME/C/channel, reset, resetall, live, color, frame, display,
//   editor0-4 (curves), and input, black, gamma, white, output, outblack, outwhite (levels); the
//   hue/saturation panel NAME/C/reset and NAME/resetall
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/smartreference.h"
#include "effects/effectcolorlut.h"
#include "effects/effectcurves.h"
#include "effects/effecthsvfilter.h"
#include "effects/effectlevels.h"
#include "effects/gradientmap.h"
#include "gui/autoframe.h"
#include "gui/checkbox.h"
#include "gui/histogramdisplay.h"
#include "gui/listbox.h"
#include "gui/splineeditor.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/desktop.h"
#include "gui/drawer.h"
#include "gui/editorservices.h"
#include "gui/windowregistry.h"
#include "gui/imagebox.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_scenescript.h"
#include "layers/effect.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"

namespace kvtool {

// Named rather than anonymous: kvtool builds its sources in unity batches.
namespace effectpanel {

using orvo::SmartReference;

struct Panel {
  SmartReference<orvo::Layer> layer;
  SmartReference<orvo::AutoWindow> window;
  uint32_t mask = 0;
};

std::map<std::string, Panel>& panels() {
  static std::map<std::string, Panel> all;
  return all;
}

int serial = 0;

bool parseMask(const std::string& p_text, uint32_t& r_mask) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(p_text.c_str(), &end, 16);
  if (p_text.empty() || !end || *end || value > 0xFFFFFFul) return false;
  r_mask = uint32_t(value);
  return true;
}

orvo::GradientMap* gradientsOf(orvo::Effect& r_effect) {
  for (const auto& [name, entry] : r_effect.parameters())
    if (entry.kind == orvo::EffectParameterKind::GradientMap && entry.member && *entry.type == typeid(orvo::GradientMap))
      return static_cast<orvo::GradientMap*>(entry.member);
  return nullptr;
}

// The AutoWindow whose items hold the control, depth first through drawers; null when none.
orvo::AutoWindow* rowOf(orvo::AutoWindow& r_window, const orvo::Control* p_control) {
  for (const SmartReference<orvo::Control>& item : r_window.items) {
    if (!item) continue;
    if (item.get() == p_control) return &r_window;
    orvo::AutoWindow* inner = dynamic_cast<orvo::AutoWindow*>(item.get());
    if (auto* drawer = dynamic_cast<orvo::Drawer*>(item.get())) inner = drawer->getContent().get();
    if (inner)
      if (orvo::AutoWindow* found = rowOf(*inner, p_control)) return found;
  }
  return nullptr;
}

void nameMaterialRows(RunState& r_state, const std::string& p_name, Panel& r_panel) {
  orvo::GradientMap* set = gradientsOf(*r_panel.layer->contentEffect);
  if (!set) return;
  for (int c = 0; c < orvo::kProjectChannels; ++c) {
    const std::string base = p_name + "/mp/" + std::to_string(c) + "/";
    for (const char* part : {"shadow", "highlight", "preview", "invert"}) r_state.controls.erase(base + part);
    if (set->invertButtons[c]) r_state.controls[base + "invert"] = SmartReference<orvo::Control>(set->invertButtons[c]);
    if (!set->previews[c]) continue;
    orvo::AutoWindow* row = rowOf(*r_panel.window, set->previews[c]);
    if (!row) continue;
    // The row: shadow picker, preview, highlight picker, invert button.
    std::vector<orvo::Control*> items;
    for (const SmartReference<orvo::Control>& item : row->items)
      if (item) items.push_back(item.get());
    if (items.size() < 4) continue;
    r_state.controls[base + "shadow"] = SmartReference<orvo::Control>(items[0]);
    r_state.controls[base + "preview"] = SmartReference<orvo::Control>(items[1]);
    r_state.controls[base + "highlight"] = SmartReference<orvo::Control>(items[2]);
  }
}

// The colour table drawers' and the hue/saturation panel's controls, by channel.
void nameTableControls(RunState& r_state, const std::string& p_name, Panel& r_panel) {
  orvo::Effect& effect = *r_panel.layer->contentEffect;
  auto put = [&](const std::string& p_key, orvo::Control* p_control) {
    if (p_control) r_state.controls[p_key] = SmartReference<orvo::Control>(p_control);
    else r_state.controls.erase(p_key);
  };
  if (auto* table = dynamic_cast<orvo::EffectColorLUT*>(&effect)) {
    auto* curves = dynamic_cast<orvo::EffectCurves*>(&effect);
    for (int c = 0; c < orvo::kEffectChannels; ++c) {
      const orvo::EffectColorLUT::LUTPanel& panel = table->panels[c];
      const std::string base = p_name + "/" + std::to_string(c) + "/";
      put(base + "channel", panel.channelList);
      put(base + "reset", panel.resetButton);
      put(base + "resetall", panel.resetAllButton);
      put(base + "color", panel.colorHistogramBox);
      put(base + "frame", panel.histogramFrame);
      put(base + "display", panel.histogramDisplay);
      orvo::Control* live = nullptr;
      if (orvo::AutoWindow* row = panel.colorHistogramBox ? rowOf(*r_panel.window, panel.colorHistogramBox) : nullptr)
        for (const SmartReference<orvo::Control>& item : row->items)
          if (auto* box = dynamic_cast<orvo::CheckBox*>(item.get()))
            if (std::strcmp(box->getText(), "Live Histogram") == 0) live = box;
      put(base + "live", live);
      for (int k = 0; k < orvo::EffectColorLUT::kEntries; ++k)
        put(base + "editor" + std::to_string(k), curves ? curves->editors[c][k] : nullptr);
      auto* levels = dynamic_cast<orvo::EffectLevels*>(&effect);
      const orvo::EffectLevels::Controls none;
      const orvo::EffectLevels::Controls& set = levels ? levels->controls[c] : none;
      put(base + "input", set.input);
      put(base + "black", set.black);
      put(base + "gamma", set.gamma);
      put(base + "white", set.white);
      put(base + "output", set.output);
      put(base + "outblack", set.outBlack);
      put(base + "outwhite", set.outWhite);
    }
  }
  if (auto* hsv = dynamic_cast<orvo::EffectHSVFilter*>(&effect)) {
    for (int c = 0; c < orvo::kEffectChannels; ++c)
      put(p_name + "/" + std::to_string(c) + "/reset", hsv->resetButtons[c]);
    orvo::Control* all = nullptr;
    for (const SmartReference<orvo::Control>& item : r_panel.window->items)
      if (auto* button = dynamic_cast<orvo::Button*>(item.get()))
        if (std::strcmp(button->getText(), "Reset All") == 0) all = button;
    put(p_name + "/resetall", all);
  }
}

// Builds the effect's panel into the container (emptied first) and names its controls.
void buildPanel(RunState& r_state, const std::string& p_name, Panel& r_panel) {
  orvo::Effect& effect = *r_panel.layer->contentEffect;
  r_panel.window->clear();
  effect.placeGUI(r_panel.window.get(), nullptr, r_panel.mask);
  if (r_panel.window->items.empty()) effect.createSettingsWindow(r_panel.window.get(), r_panel.mask);
  r_panel.window->layout();
  namePanelControls(r_state, p_name, *r_panel.window);
  nameMaterialRows(r_state, p_name, r_panel);
  nameTableControls(r_state, p_name, r_panel);
  if (orvo::LayerProject* project = effect.getProject()) project->dirty = false;
}

std::string addEffectPanel(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add effectpanel NAME TAG [mask HEX] [single C,...]";
  if (p_t.size() < 4) return usage;
  const std::string& name = p_t[2];
  const std::string& tag = p_t[3];
  if (tag.size() != 4 || !orvo::findEffectTypeRow(orvo::effectTag(tag.c_str())))
    return "add effectpanel: Invalid EffectType " + tag;
  bool hasMask = false;
  uint32_t mask = 0, single = 0;
  for (size_t i = 4; i < p_t.size(); i += 2) {
    if (i + 1 >= p_t.size()) return usage;
    if (p_t[i] == "mask") {
      if (!parseMask(p_t[i + 1], mask)) return "add effectpanel: mask is a hex channel mask up to ffffff";
      hasMask = true;
    } else if (p_t[i] == "single") {
      for (const std::string& word : splitAt(p_t[i + 1], ',')) {
        long long c = 0;
        if (!parseInt(word, c) || c < 0 || c > 23) return "add effectpanel: single takes channels 0-23";
        single |= 1u << c;
      }
    } else {
      return usage;
    }
  }
  if (panels().count(name)) return "add effectpanel: a panel named " + name + " exists";
  // The project of its own in the run's scene.
  SmartReference<orvo::Scene> scene(&runScene(r_state));
  const std::string object = "effectpanel" + std::to_string(++serial);
  std::vector<Tokens> lines = {{"add", "PNTO", object}};
  for (int c = 1; c < orvo::kProjectChannels; ++c)
    if ((single >> c) & 1u)
      lines.push_back({"project", object, "format", std::to_string(c), std::to_string(orvo::channelTypeFlags(c) | 4)});
  lines.push_back({"layers", object, "layer", "L"});
  lines.push_back({"layers", object, "effect", "L", tag});
  // The scene's command session takes over the window registry and the editor's services for
  // the line: they are put back afterwards, as scenecmd does.
  for (const Tokens& line : lines) {
    const std::map<std::string, SmartReference<orvo::Window>> windows = orvo::WindowRegistry::windows();
    const orvo::EditorServices services = orvo::editorServices();
    const orvo::ViewportLink link = orvo::viewportLink();
    orvo::Desktop* desktop = orvo::getDesktop();
    orvo::setDesktop(nullptr);
    std::string error;
    const bool ok = runSceneLineOn(scene, line, error);
    orvo::setDesktop(desktop);
    orvo::editorServices() = services;
    orvo::viewportLink() = link;
    for (const auto& [window, held] : windows)
      if (!orvo::WindowRegistry::findWindow(window.c_str())) orvo::WindowRegistry::registerWindow(window, held);
    if (!ok) return "add effectpanel: " + error;
  }
  orvo::SceneObject* found = scene->findObjectByPath(object);
  auto* painter = found && found->getTypeCode() == orvo::fourCC("PNTO") ? static_cast<orvo::PainterSceneObject*>(found) : nullptr;
  orvo::LayerProject* project = painter ? painter->project() : nullptr;
  if (!project || project->root->children.empty() || !project->root->children.front()->contentEffect)
    return "add effectpanel: the project could not be made";
  orvo::setCurrentProject(project);
  Panel panel;
  panel.layer = project->root->children.front();
  panel.mask = hasMask ? mask : panel.layer->contentEffect->channelBits;
  panel.window = SmartReference<orvo::AutoWindow>(new orvo::AutoWindow());
  panel.window->setQuad(orvo::GUIQuad::rect(0, 0, 320, 600));
  const std::string problem = r_state.addToPanel(name, SmartReference<orvo::Control>(panel.window.get()));
  if (!problem.empty()) return problem;
  Panel& kept = panels()[name] = panel;
  buildPanel(r_state, name, kept);
  return "";
}

std::string runRebuild(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 && p_t.size() != 4) return "rebuild NAME [mask HEX]";
  auto it = panels().find(p_t[1]);
  if (it == panels().end()) return "rebuild: no effect panel named " + p_t[1];
  if (p_t.size() == 4) {
    if (p_t[2] != "mask") return "rebuild NAME [mask HEX]";
    if (!parseMask(p_t[3], it->second.mask)) return "rebuild: mask is a hex channel mask up to ffffff";
  }
  buildPanel(r_state, p_t[1], it->second);
  return "";
}

std::string number(double p_value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", p_value);
  return text;
}

std::string iconName(const orvo::Button* p_button) {
  if (!p_button || !p_button->icon || !p_button->icon->name()) return "";
  const char* path = p_button->icon->name();
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string printGradients(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print gradients NAME";
  auto it = panels().find(p_t[2]);
  if (it == panels().end()) return "print gradients: no effect panel named " + p_t[2];
  orvo::GradientMap* set = gradientsOf(*it->second.layer->contentEffect);
  std::string json = "gradients=[";
  bool first = true;
  // Rows run in channel order, as placeMaterialProperties adds them.
  for (int c = 0; set && c < orvo::kProjectChannels; ++c) {
    if (!set->previews[c] && !set->invertButtons[c]) continue;
    const orvo::GradientData& g = set->gradients[c];
    std::string handles;
    for (const orvo::GradientHandle& h : g.handles) {
      char item[256];
      std::snprintf(item, sizeof item, "%s[%s, %s, %s, %s, %s, %s]", handles.empty() ? "" : ", ",
                    number(h.position).c_str(), number(h.weight).c_str(), number(h.color[0]).c_str(),
                    number(h.color[1]).c_str(), number(h.color[2]).c_str(), number(h.color[3]).c_str());
      handles.append(item);
    }
    char head[64];
    std::snprintf(head, sizeof head, "%s{\"c\": %d, \"handles\": [", first ? "" : ", ", c);
    json.append(head);
    json.append(handles);
    json.append("], \"invert\": ");
    json.append(set->invert[c] ? "true" : "false");
    json.append(", \"gray\": ");
    json.append(g.gray ? "true" : "false");
    json.append(", \"icon\": \"");
    json.append(iconName(set->invertButtons[c]));
    json.append("\"}");
    first = false;
  }
  r_state.print(json + "]");
  return "";
}

std::string printDirty(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print dirty NAME";
  auto it = panels().find(p_t[2]);
  if (it == panels().end()) return "print dirty: no effect panel named " + p_t[2];
  const orvo::LayerProject* project = it->second.layer->contentEffect->getProject();
  r_state.print(std::string("dirty=") + (project && project->dirty ? "1" : "0"));
  return "";
}

std::string printLut(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "print lut NAME C";
  auto it = panels().find(p_t[2]);
  if (it == panels().end()) return "print lut: no effect panel named " + p_t[2];
  auto* table = dynamic_cast<orvo::EffectColorLUT*>(it->second.layer->contentEffect.get());
  if (!table) return "print lut: " + p_t[2] + " holds no colour table effect";
  long long c = -1;
  if (!parseInt(p_t[3], c) || c < 0 || c > 23) return "print lut: C is a channel 0-23";
  const orvo::EffectColorLUT::LUTPanel& panel = table->panels[c];
  // Entry k is the identity when the table with only that entry's curve or record differs
  // from the identity nowhere: the effect's own evaluation per entry.
  std::string identity;
  for (int k = 0; k < orvo::EffectColorLUT::kEntries; ++k) {
    bool same = true;
    if (auto* curves = dynamic_cast<orvo::EffectCurves*>(table)) {
      for (int i = 0; i < 256 && same; ++i) {
        const float x = float(i) / 255.0f, y = curves->curves[c][k].evaluate(x);
        same = std::fabs(std::clamp(y, 0.0f, 1.0f) - x) <= 1e-6f;
      }
    } else if (auto* levels = dynamic_cast<orvo::EffectLevels*>(table)) {
      for (int i = 0; i < 256 && same; ++i) {
        const float x = float(i) / 255.0f;
        same = std::fabs(orvo::EffectLevels::levelValue(levels->levels[c][k], x) - x) <= 1e-6f;
      }
    }
    identity += std::string(k ? ", " : "") + (same ? "true" : "false");
  }
  char head[160];
  std::snprintf(head, sizeof head, "lut={\"chan\": %d, \"live\": %s, \"color\": %s, \"open\": %s, \"identity\": [",
                int(panel.chan), panel.live ? "true" : "false", panel.color ? "true" : "false",
                panel.open ? "true" : "false");
  r_state.print(std::string(head) + identity + "]}");
  return "";
}

std::string printHsv(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print hsv NAME";
  auto it = panels().find(p_t[2]);
  if (it == panels().end()) return "print hsv: no effect panel named " + p_t[2];
  auto* hsv = dynamic_cast<orvo::EffectHSVFilter*>(it->second.layer->contentEffect.get());
  if (!hsv) return "print hsv: " + p_t[2] + " holds no hue/saturation effect";
  auto list = [](const float* p_values) {
    std::string text = "[";
    for (int c = 0; c < orvo::kEffectChannels; ++c) text += (c ? ", " : "") + number(p_values[c]);
    return text + "]";
  };
  std::string open = "[";
  for (int c = 0; c < orvo::kEffectChannels; ++c) open += std::string(c ? ", " : "") + (hsv->drawerOpen[c] ? "true" : "false");
  r_state.print("hsv={\"hue\": " + list(hsv->hue) + ", \"saturation\": " + list(hsv->saturation) + ", \"value\": " +
                list(hsv->value) + ", \"contrast\": " + list(hsv->contrast) + ", \"open\": " + open + "]}");
  return "";
}

}  // namespace effectpanel

KVTOOL_GUI_RUN_ADD("effectpanel", effectpanel::addEffectPanel);
KVTOOL_GUI_RUN_COMMAND("rebuild", effectpanel::runRebuild);
KVTOOL_GUI_RUN_PRINT("gradients", effectpanel::printGradients);
KVTOOL_GUI_RUN_PRINT("dirty", effectpanel::printDirty);
KVTOOL_GUI_RUN_PRINT("lut", effectpanel::printLut);
KVTOOL_GUI_RUN_PRINT("hsv", effectpanel::printHsv);

}  // namespace kvtool
