// kvtool gui run: the animation panel of an external model.
//   add animpanel NAME SCENEPATH   AnimationSet::buildPanel into a window NAME of its own and
//                                  buildCustomPanel into a panel below it, for the external
//                                  model at SCENEPATH (a path or name in the run's scene); rows
//                                  NAME/range%d/name|start|end|length|delete, NAME/list,
//                                  NAME/speed (the number box), NAME/spinner, NAME/loop,
//                                  NAME/add, NAME/import
//   print animset NAME             animset={"list": [labels], "current", "speed", "loop",
//                                  "ranges": [{"name", "start", "end", "length"}...]}
// "Import From Model" reads the chosen FBX file's clips with the FBX reader. Every pass names
// the rows again (the table is rebuilt after adds and deletes).
#include <map>
#include <string>

#include "editor/animationsetpanel.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "import/fbx/fbxreader.h"
#include "import/modelloadoptions.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "scene/externalsceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

// Puts an external model's animation controls into a script-made window and gives their rows names
// that script lines can use. The add handler finds the model, opens the window, has the model's
// AnimationSet build its two panels there and records the model by panel name. The print handler
// reads the same set back as one JSON line. A pass hook names the rows afresh, because the
// controls behind them can be replaced. This flag tells the hook whether the run has any state
// here.
bool s_animPanels = false;

// Lives in the run's extension store, so constructor and destructor keep the flag true exactly
// while a run holds this state.
struct AnimPanelRun {
  AnimPanelRun() { s_animPanels = true; }
  ~AnimPanelRun() { s_animPanels = false; }
  // Entries are not null, since addAnimPanel stores only a model it has found, and they stay until
  // the run ends.
  std::map<std::string, SmartReference<orvo::ExternalSceneObject>> models;  // by panel name
};

// The first call makes the state and so raises the flag, even when it comes from a print line.
AnimPanelRun& animRun(RunState& r_state) { return r_state.ext<AnimPanelRun>(); }

// The rows under NAME/...: the playback controls from the model's window, the table's rows.
void nameRows(RunState& r_state, const std::string& p_name, orvo::ExternalSceneObject& r_model) {
  const std::string prefix = p_name + "/";
  // Old names go first: after a delete, the highest range would otherwise still name a control of
  // the previous table. Every name under the prefix is dropped, whoever put it there.
  for (auto it = r_state.controls.begin(); it != r_state.controls.end();)
    it = it->first.compare(0, prefix.size(), prefix) == 0 ? r_state.controls.erase(it) : std::next(it);
  orvo::AnimationSet& set = r_model.getAnimationSet();
  auto name = [&](const std::string& p_row, void* p_control) {
    if (p_control) r_state.controls[prefix + p_row] = SmartReference<Control>(static_cast<Control*>(p_control));
  };
  name("list", set.animationList);
  // Only the window's direct items are looked at, so the text boxes inside the nested table are
  // not taken for the speed box.
  if (orvo::AutoWindow* window = r_state.panelWindow(p_name))
    for (const SmartReference<Control>& item : window->items) {
      if (!item) continue;
      if (item->typeCode() == orvo::Spinner::kTypeCode) name("spinner", item.get());
      if (item->typeCode() == orvo::TextBox::kTypeCode) name("speed", item.get());
      if (item->typeCode() == orvo::CheckBox::kTypeCode) name("loop", item.get());
    }
  auto* table = static_cast<orvo::AutoWindow*>(set.customPanel);
  if (!table) return;
  // Rows are recognised by item order alone: three text boxes (name, start, end) make a range. The
  // fourth text box finds box back at 0, raises range to 1 and becomes range1/name.
  int range = -1, box = 0;
  for (const SmartReference<Control>& item : table->items) {
    if (!item) continue;
    if (item->typeCode() == orvo::TextBox::kTypeCode) {
      if (box == 0) ++range;
      name("range" + std::to_string(range) + (box == 0 ? "/name" : box == 1 ? "/start" : "/end"), item.get());
      box = (box + 1) % 3;
    } else if (item->typeCode() == orvo::Button::kTypeCode) {
      const std::string text = item->getText();
      if (text == "Add New Set") name("add", item.get());
      else if (text == "Import From Model") name("import", item.get());
      else name("range" + std::to_string(range) + "/delete", item.get());
    }
  }
  // Length labels come from the set itself, so index i must match the table's row order for
  // range%d to mean one range throughout.
  for (size_t i = 0; i < set.customAnimations.size(); ++i)
    name("range" + std::to_string(i) + "/length", set.customAnimations[i].lengthLabel);
}

std::string addAnimPanel(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add animpanel NAME SCENEPATH";
  orvo::Scene& scene = runScene(r_state);
  orvo::SceneObject* object = scene.findObjectByPath(p_t[3]);
  if (!object) object = scene.findObjectByName(p_t[3]);
  auto* model = dynamic_cast<orvo::ExternalSceneObject*>(object);
  // The cast gives null for a null object too, so a missing object and one of another type end in
  // the same message, before any window is made.
  if (!model) return "no external model '" + p_t[3] + "' in the scene";
  const std::string& name = p_t[2];
  std::string problem = runGuiRunCommand(r_state, {"window", name, "pref", "360", "400", "notfixed"});
  if (!problem.empty()) return problem;
  orvo::AutoWindow* window = r_state.panelWindow(name);
  if (!window) return "no panel '" + name + "'";
  if (orvo::UIFrame::getMainFrame()) {
    problem = runGuiRunCommand(r_state, {"show", name});
    if (!problem.empty()) return problem;
  }
  AnimPanelRun& run = animRun(r_state);
  // True for the run's first panel only; later panels find the import reader already set.
  if (run.models.empty()) {
    orvo::installAnimationSetPanels();
    orvo::setAnimationImportReader([](const std::string& p_file, orvo::ImportedAnimationSet& r_set) {
      orvo::ModelLoadOptions options;
      return orvo::FBXReader::loadAnimationFile(p_file.c_str(), options, r_set);
    });
  }
  orvo::AnimationSet& set = model->getAnimationSet();
  set.buildPanel(*model->getAnimator(), *window);
  SmartReference<orvo::AutoWindow> table(new orvo::AutoWindow);
  table->setStretch(true, false);  // the table spans the model's panel
  window->add(SmartReference<Control>(table.get()));
  window->addRowBreaks(1);
  set.buildCustomPanel(*table);
  table->layout();
  window->layout();
  // Recorded only once both panels are built, so an add that returned an error leaves nothing for
  // the hook or print to visit.
  run.models[name] = SmartReference<orvo::ExternalSceneObject>(model);
  // Naming at once lets the next script line use the rows without a pass in between.
  nameRows(r_state, name, *model);
  return "";
}

std::string printAnimSet(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print animset NAME";
  auto it = animRun(r_state).models.find(p_t[2]);
  if (it == animRun(r_state).models.end()) return "no animation panel '" + p_t[2] + "'";
  orvo::AnimationSet& set = it->second->getAnimationSet();
  std::string list;
  // Without a list box the labels stay empty and the line shows "list": [].
  if (auto* box = static_cast<orvo::ListBox*>(set.animationList))
    for (size_t i = 0; i < box->menu()->itemCount(); ++i)
      list += (list.empty() ? "" : ", ") + guiJsonString(box->menu()->item(int(i))->label);
  std::string ranges;
  for (size_t i = 0; i < set.customAnimations.size(); ++i) {
    const orvo::CustomAnimation& range = set.customAnimations[i];
    const auto* label = static_cast<const orvo::Text*>(range.lengthLabel);
    if (!ranges.empty()) ranges += ", ";
    ranges += "{\"name\": " + guiJsonString(range.name);
    ranges += ", \"start\": " + std::to_string(range.startFrame);
    ranges += ", \"end\": " + std::to_string(range.endFrame);
    ranges += ", \"length\": " + (label ? guiJsonString(label->getText()) : std::string("null"));
    ranges += "}";
  }
  std::string line = "animset={\"list\": [" + list + "], \"current\": " + std::to_string(set.currentAnimation);
  line += ", \"speed\": " + runNum(set.playbackSpeed) + ", \"loop\": " + runBool(set.loop);
  line += ", \"ranges\": [" + ranges + "]}";
  r_state.print(line);
  return "";
}

void renameRows(RunState& r_state) {
  // Asking for the state would create it, so the flag is tested first and runs without animation
  // panels pay nothing per pass.
  if (!s_animPanels) return;
  // nameRows changes the run's controls but not models, so this iteration stays valid.
  for (const auto& [name, model] : animRun(r_state).models) nameRows(r_state, name, *model);
}

}  // namespace

KVTOOL_GUI_RUN_ADD("animpanel", addAnimPanel);
KVTOOL_GUI_RUN_PRINT("animset", printAnimSet);
KVTOOL_GUI_RUN_PASS_HOOK(renameRows);

}  // namespace kvtool
