// kvtool gui run: the Materials window and its palette.
//   show material / window material   the editor's window "material"; its palette is the control
//                                  material.palette (the toolbar's buttons material.ICON by icon
//                                  name without ".tga": material.materialnew ...)
//   matcmd LABEL [ARG]             a command of the window's toolbar or menus or of the palette's
//                                  context menu on the current selection, by label: New, New Group,
//                                  Delete, Duplicate, Ungroup, Copy, Copy Group, Paste, Import FILE,
//                                  Export FILE, Rename NAME, Group... GROUP|None, Apply to Selected,
//                                  Set as Template, Clear Template, Clear Unused, Create Texture
//                                  Project; prints matcmd=LABEL ok=0|1 (0: disabled or refused)
//   palette select NAME            selects the material of that name, as a click does
//   palette group NAME             selects the group of that name
//   matcache NAME [FILE]           a shared material NAME (FILE's text, else the default text) put
//                                  in the resource cache directly, not through the palette
//   print palette                  palette={"ungrouped": [names], "groups": [{"name", "expanded",
//                                  "materials": [names]}...], "selected": NAME|null,
//                                  "selectedGroup": NAME|null, "columns": N, "renders": R} in display
//                                  order; R counts the palette's thumbnail renders so far
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/editor.h"
#include "editor/materialpalette.h"
#include "editor/materialwindow.h"
#include "gui/button.h"
#include "gui/clipboard.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

orvo::MaterialWindow* materialWindowOf(RunState& r_state, std::string& r_problem) {
  orvo::Window* window = runEditorWindow(r_state, "material", r_problem);
  return dynamic_cast<orvo::MaterialWindow*>(window);
}

std::string jsonNames(const std::vector<SmartReference<orvo::MaterialPalette::MaterialRef>>& p_entries) {
  std::string out = "[";
  for (size_t i = 0; i < p_entries.size(); ++i) out += (i ? ", " : "") + guiJsonString(p_entries[i]->name);
  return out + "]";
}

bool clipboardHolds(const char* p_type) {
  for (const std::string& type : orvo::clipboardPayloadTypes())
    if (type == p_type) return true;
  return false;
}

std::string runMatCmd(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "matcmd LABEL [ARG]";
  // Labels of more than one word arrive as several tokens; ARG is the last token of those that
  // take one.
  static const char* const kWithArgument[] = {"Import", "Export", "Rename", "Group..."};
  std::string label, arg;
  bool takesArg = false;
  for (const char* candidate : kWithArgument) takesArg |= p_t[1] == candidate;
  const size_t end = takesArg && p_t.size() > 2 ? p_t.size() - 1 : p_t.size();
  for (size_t i = 1; i < end; ++i) label += (i > 1 ? " " : "") + p_t[i];
  if (takesArg) {
    if (p_t.size() < 3) return "matcmd " + label + " takes an argument";
    arg = p_t.back();
  }
  std::string problem;
  orvo::MaterialWindow* window = materialWindowOf(r_state, problem);
  if (!window) return problem.empty() ? "no Materials window" : problem;
  orvo::MaterialPalette& palette = *window->getPalette();
  const bool material = palette.getSelectedMaterial().get() != nullptr;
  bool ok = true;
  if (label == "New") {
    window->newMaterial();
  } else if (label == "New Group") {
    window->newGroup();
  } else if (label == "Delete") {
    // ok=0 also when a group's deletion was answered No.
    const size_t before = orvo::resourceCacheSize() + (window->scene() ? window->scene()->materialGroups.size() : 0);
    ok = material || palette.selectedBlockGroup();
    if (ok) window->deleteSelection();
    ok = ok && orvo::resourceCacheSize() + (window->scene() ? window->scene()->materialGroups.size() : 0) < before;
  } else if (label == "Duplicate") {
    ok = material && palette.duplicateMaterial(palette.getSelectedMaterial(), nullptr).get() != nullptr;
  } else if (label == "Ungroup") {
    ok = !material && palette.selectedBlockGroup();
    if (ok) palette.deleteSelection(false);
  } else if (label == "Copy") {
    ok = material;
    if (ok) orvo::copyMaterialToClipboard(palette.getSelectedMaterial().get());
  } else if (label == "Copy Group") {
    ok = palette.selectedBlockGroup() != nullptr;
    if (ok) palette.groups[size_t(palette.selectedGroup)]->copyToClipboard();
  } else if (label == "Paste") {
    ok = (clipboardHolds("Material") || clipboardHolds("Material-Group")) && palette.paste(false);
  } else if (label == "Import") {
    ok = window->importFiles({arg}) > 0;
  } else if (label == "Export") {
    ok = window->exportTo(arg);
  } else if (label == "Rename") {
    const std::string before = palette.getSelectedMaterialName() ? palette.getSelectedMaterialName() : "";
    orvo::MaterialGroup* group = palette.selectedBlockGroup();
    ok = material || group;
    if (ok) palette.onRenameCommitted(arg.c_str());
    if (material) ok = palette.getSelectedMaterialName() && arg == palette.getSelectedMaterialName() && arg != before;
  } else if (label == "Group...") {
    ok = material;
    int32_t item = -1;
    if (arg == "None") item = 2;
    if (orvo::Scene* scene = window->scene())
      for (size_t k = 0; k < scene->materialGroups.size() && item < 0; ++k)
        if (scene->materialGroups[k]->name == arg) item = int32_t(4 + k);
    ok = ok && item >= 0;
    if (ok) palette.assignGroupFromMenu(item);
  } else if (label == "Apply to Selected") {
    ok = material;
    if (ok) window->applyToSelection();
  } else if (label == "Set as Template") {
    ok = window->setTemplateMaterial();
  } else if (label == "Clear Template") {
    ok = window->clearTemplateMaterial();
  } else if (label == "Clear Unused") {
    window->deleteUnusedMaterials();
  } else if (label == "Create Texture Project") {
    ok = material;
    if (ok) palette.createTextureProjectFromMaterial();
  } else {
    return "matcmd: unknown command '" + label + "'";
  }
  r_state.print("matcmd=" + label + " ok=" + (ok ? "1" : "0"));
  return "";
}

std::string runPalette(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 3 || (p_t[1] != "select" && p_t[1] != "group")) return "palette select|group NAME";
  std::string name;
  for (size_t i = 2; i < p_t.size(); ++i) name += (i > 2 ? " " : "") + p_t[i];
  std::string problem;
  orvo::MaterialWindow* window = materialWindowOf(r_state, problem);
  if (!window) return problem.empty() ? "no Materials window" : problem;
  orvo::MaterialPalette& palette = *window->getPalette();
  if (p_t[1] == "select") {
    if (palette.findEntryByName(name) < 0) palette.rebuild();
    if (!palette.selectMaterialByName(name.c_str())) return "palette: no material '" + name + "'";
    return "";
  }
  if (orvo::Scene* scene = window->scene())
    for (const SmartReference<orvo::MaterialGroup>& group : scene->materialGroups)
      if (group->name == name) {
        if (palette.groups.size() != scene->materialGroups.size() + 1) palette.rebuild();
        palette.selectGroup(group.get());
        return "";
      }
  return "palette: no group '" + name + "'";
}

std::string runMatCache(RunState&, const Tokens& p_t) {
  if (p_t.size() < 2 || p_t.size() > 3) return "matcache NAME [FILE]";
  std::string text;
  if (p_t.size() == 3) {
    std::ifstream in(p_t[2], std::ios::binary);
    if (!in) return "matcache: cannot read " + p_t[2];
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  if (orvo::findResource(p_t[1].c_str())) return "matcache: '" + p_t[1] + "' is in the cache already";
  if (!orvo::createMaterial(p_t[1].c_str(), text.empty() ? nullptr : text.c_str(), true))
    return "matcache: the text is no material";
  return "";
}

std::string printPalette(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print palette";
  std::string problem;
  orvo::MaterialWindow* window = materialWindowOf(r_state, problem);
  if (!window) return problem.empty() ? "no Materials window" : problem;
  orvo::MaterialPalette& palette = *window->getPalette();
  if (palette.groups.empty()) palette.rebuild();
  std::string groups;
  for (size_t b = 1; b < palette.groups.size(); ++b) {
    const orvo::MaterialPalette::GroupRef& block = *palette.groups[b];
    if (b > 1) groups += ", ";
    groups += "{\"name\": " + guiJsonString(block.group->name) + ", \"expanded\": " + runBool(!block.group->collapsed) +
              ", \"materials\": " + jsonNames(block.entries) + "}";
  }
  const char* selected = palette.getSelectedMaterialName();
  const orvo::MaterialGroup* group = palette.selectedBlockGroup();
  r_state.print("palette={\"ungrouped\": " + (palette.groups.empty() ? std::string("[]") : jsonNames(palette.groups[0]->entries)) +
                ", \"groups\": [" + groups + "], \"selected\": " + (selected ? guiJsonString(selected) : "null") +
                ", \"selectedGroup\": " + (group ? guiJsonString(group->name) : "null") +
                ", \"columns\": " + std::to_string(palette.columns()) +
                ", \"renders\": " + std::to_string(palette.thumbnailRenders) + "}");
  return "";
}

}  // namespace

void nameMaterialWindow(RunState& r_state, orvo::MaterialWindow& r_window) {
  r_state.controls["material.palette"] = SmartReference<Control>(r_window.getPalette());
  static const char* const kButtons[][2] = {
      {"material_new", "materialnew"},         {"material_duplicate", "materialduplicate"},
      {"material_presetdropdown", "materialpresets"}, {"material_group_new", "materialgroupnew"},
      {"material_delete", "delete"},           {"material_apply", "materialapply"},
      {"material_import", "materialimport"},   {"material_export", "materialexport"}};
  for (const SmartReference<Control>& item : r_window.items) {
    if (!item || item->typeCode() != orvo::Button::kTypeCode) continue;
    for (const auto& button : kButtons)
      if (item->getTooltipKey() == button[0]) r_state.controls[std::string("material.") + button[1]] = item;
  }
}

KVTOOL_GUI_RUN_COMMAND("matcmd", runMatCmd);
KVTOOL_GUI_RUN_COMMAND("palette", runPalette);
KVTOOL_GUI_RUN_COMMAND("matcache", runMatCache);
KVTOOL_GUI_RUN_PRINT("palette", printPalette);

}  // namespace kvtool
