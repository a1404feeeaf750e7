// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene viewport's context menu: a right click first settles the selection (a click on one
// of several selected objects keeps them; elsewhere the active tool gets the press), then offers
// commands on the selection or the commands that add objects. The commands belong to the editor
// above; they are run through the editor's context-command hook by their entry's label.
#include <string>

#include "core/actionnames.h"
#include "gui/contextmenu.h"
#include "gui/input.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/submeshsceneobject.h"
#include "scene/vptool.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

Function<void(Control*)> command(const char* p_label) {
  const std::string label = p_label;
  return [label](Control*) {
    if (viewportLink().contextCommand) viewportLink().contextCommand(label);
  };
}

bool isSelected(Scene& r_scene, SceneObject* p_object) {
  for (const SmartReference<SceneObject>& s : r_scene.selection)
    if (s.get() == p_object) return true;
  return false;
}

}  // namespace

ContextMenu* ViewportScene::getContextMenu(float p_x, float p_y, const Input& p_input) {
  if (toolDragActive || modifierAtPress || p_input.key(Input::KEY_ALT).down) return nullptr;
  Scene* scene = viewportScene();
  if (!scene) return nullptr;
  SmartReference<VPTool> tool = scene->toolSlot.currentTool();
  auto pressTool = [&] {
    if (!tool) return;
    ToolInput input;
    makeToolInput(input);
    tool->mouseDown(input);
  };
  if (scene->selection.size() > 1 && getCamera()) {
    ViewportPickHit hit;
    pick(hit, p_x, p_y, 1);
    if (hit.object) {
      SceneObject* parent = hit.object->getParent();
      if (!isSelected(*scene, hit.object.get()) && !(parent && isSelected(*scene, parent))) pressTool();
    } else {
      SceneOutline(*scene).selectObject(nullptr, false, false);
    }
  } else {
    pressTool();
  }
  m_menuPoint[0] = p_x;
  m_menuPoint[1] = p_y;

  ContextMenu* menu = new ContextMenu();
  if (!scene->selection.empty()) {
    menu->addItem("Delete", [](Control*) {
      if (Scene* s = viewportScene()) SceneOutline(*s).deleteSelection();
    });
    menu->addItem("Duplicate", command("Duplicate"));
    menu->addItem("Group", command("Group"));
    // Dimmed while no material editor takes the material: the entry would only move the
    // camera's focus, an undo step of nobody's.
    const int materialRow = menu->addItem("Select Material", [this](Control*) { selectMaterialAtMenuPoint(); });
    menu->setItemEnabledCheck(materialRow, [](int) { return bool(viewportLink().selectMaterial); });
    return menu;
  }
  menu->addItem("Import Model", command("Import Model"));
  menu->addSeparator();
  menu->addItem("Add Camera", command("Add Camera"));
  menu->addItem("Add Turntable", command("Add Turntable"));
  menu->addSeparator();
  Menu* lights = menu->addSubmenu("Add Light");
  for (const char* kind : {"Directional", "Spot", "Omni"}) lights->addItem(kind, command(kind));
  menu->addItem("Add Sky", command("Add Sky"));
  menu->addItem("Add Fog", command("Add Fog"));
  menu->addSeparator();
  menu->addItem("Add Backdrop", command("Add Backdrop"));
  menu->addItem("Add Shadow Catcher", command("Add Shadow Catcher"));
  menu->addSeparator();
  menu->addItem("Add Bake Project", command("Add Bake Project"));
  menu->addItem("Add Texture Project", command("Add Texture Project"));
  return menu;
}

void ViewportScene::selectMaterialAtMenuPoint() {
  Scene* scene = viewportScene();
  if (!scene) return;
  ViewportPickHit hit;
  pick(hit, m_menuPoint[0], m_menuPoint[1], 1);
  CameraSceneObject* focused = hit.object ? getCamera() : nullptr;
  if (focused) focused->setFocusPoint(hit.position);
  if (SmartReference<VPTool> tool = scene->toolSlot.currentTool()) {
    ToolInput input;
    makeToolInput(input);
    tool->mouseDown(input);
  }
  // The new focus is a step of its own when nothing else names the click, as a focus click's is.
  if (focused) setPendingActionNameIfNone("Set Camera Focus");
  if (hit.object && viewportLink().selectMaterial) viewportLink().selectMaterial(hit.object.get());
}

}  // namespace orvo
