// The scene tree's right-click menus and its drop test.
#include <algorithm>
#include <memory>

#include "app/editor.h"
#include "app/exporterwindow.h"
#include "app/mainmenu.h"
#include "app/mainmenucommands.h"
#include "app/sceneaddcommands.h"
#include "app/sceneoutlinecontrol.h"
#include "core/serializer.h"
#include "editor/dragpayloadmaterial.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/dragpayloadlibrary.h"
#include "layers/paintersceneobject.h"
#include "editor/materialpalette.h"
#include "editor/materialpaletteselection.h"
#include "material/materialresource.h"
#include "scene/submeshsceneobject.h"
#include "scene/fourcc.h"
#include "scene/skyboxsceneobject.h"
#include "core/actionnames.h"
#include "app/librarycreateasset.h"
#include "library/library.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The "Meta" block's unsigned field of a clipboard payload of that type; r_present tells
// whether there is such a payload at all.
bool clipboardMeta(const char* p_type, const char* p_field, uint32_t& r_value, bool* r_present = nullptr) {
  std::unique_ptr<PastePayload> payload = pasteFromClipboard(p_type);
  if (r_present) *r_present = payload != nullptr;
  if (!payload) return false;
  Serializer serializer(&payload->stream(), STREAM_SCENE_FILE);
  Serializer::ReadBlock block("Meta", serializer);
  r_value = 0;
  return block.found() && block.readBlockU32(p_field, &r_value);
}

bool holdsMaterialTarget(SceneObject* p_object) {
  const uint32_t code = p_object->getTypeCode();
  if (code == fourCC("MSHO") || code == fourCC("SMHO") || code == fourCC("EXTO") || code == fourCC("GRPO")) return true;
  for (const SmartReference<SceneObject>& child : p_object->getChildren())
    if (holdsMaterialTarget(child.get())) return true;
  return false;
}

// The row a menu opened on, as its rows find it when chosen: the object itself while it is in
// the scene; after an undo or redo, which reads every object anew, the object of its uid; null
// once it has gone from the scene (deleted, or another scene opened).
struct ClickedRow {
  SmartReference<SceneObject> object;
  uint64_t uid = 0;
  uint64_t contents = 0;

  SceneObject* now(const Scene* p_scene) const {
    if (!object || !p_scene || !p_scene->root || p_scene->contents != contents) return nullptr;
    const SceneObject* top = object.get();
    while (top->getParent()) top = top->getParent();
    if (top == p_scene->root.get()) return object.get();
    return p_scene->findObjectById(uid);
  }
};

}  // namespace

const char* SceneOutlineControl::pasteLabel(bool& r_available) {
  uint32_t count = 0;
  clipboardMeta("SceneObjects", "count", count, &r_available);
  return r_available && count > 1 ? "Paste Objects" : "Paste Object";
}

ContextMenu* SceneOutlineControl::getContextMenu(float p_x, float p_y, const Input&) {
  Scene* s = scene();
  if (!s || !editor) return nullptr;
  Editor* ed = editor;
  // 1. A click on an unselected row selects it alone.
  Item item;
  pickRow(p_x, p_y, &item);
  SmartReference<SceneObject> clicked(static_cast<SceneObject*>(item.handle));
  if (clicked && std::find(s->selection.begin(), s->selection.end(), clicked) == s->selection.end())
    selectObject(clicked.get(), false, false);

  ContextMenu* menu = new ContextMenu();
  bool pasteAvailable = false;
  const char* paste = pasteLabel(pasteAvailable);
  if (clicked) {
    // The row menu.
    const int del = menu->addItem("Delete", [this](Control*) {
      deleteSelection();
      m_deletedFromMenu = true;
    });
    const bool builtIn = clicked->flags & SOF_BUILTIN;
    menu->setItemEnabledCheck(del, [builtIn](int) { return !builtIn; });
    const int dup = menu->addItem("Duplicate", [ed](Control*) { ed->duplicateSelectedObjects(); });
    const bool noCopy = clicked->flags & SOF_NO_COPY;
    menu->setItemEnabledCheck(dup, [noCopy](int) { return !noCopy; });
    menu->addItem("Group", [ed](Control*) { addGroupObject(*ed); });
    menu->addItem("Copy", [ed](Control*) { ed->copySelectedObjects(); });
    // A menu left open across an undo, a redo or a delete finds the clicked row again: the paste
    // goes before that row's object as it is now, or under the root once it has gone.
    const ClickedRow row{clicked, clicked->uid, s->contents};
    menu->addItem("Copy Object Settings", [this, ed, row](Control*) {
      if (SceneObject* object = row.now(scene())) ed->copySelectedObjectProperties(object);
    });
    const int pasteRow = menu->addItem(paste, [this, ed, row](Control*) { ed->pasteObjects(row.now(scene())); });
    menu->setItemEnabledCheck(pasteRow, [pasteAvailable](int) { return pasteAvailable; });
    const int settings = menu->addItem("Paste Object Settings", [ed](Control*) { ed->pasteObjectProperties(); });
    const uint32_t code = clicked->getTypeCode();
    // The clipboard is read once, as the paste row's label is: the test runs every frame the
    // menu is drawn, and reading a mesh's settings from the clipboard each time froze the menu.
    uint32_t type = 0;
    const bool settingsFit = clipboardMeta("SceneObject-Props", "type", type) && type == code;
    menu->setItemEnabledCheck(settings, [this, settingsFit](int) {
      if (m_deletedFromMenu) {
        m_deletedFromMenu = false;
        return false;
      }
      return settingsFit;
    });
    if (s->selection.size() < 2 && code == fourCC("SKYO")) {
      menu->addItem("Export to Library", [this, row](Control*) {
        if (SceneObject* sky = row.now(scene())) saveSkyToLibrary(static_cast<SkyBoxSceneObject*>(sky));
      });
    } else {
      menu->addItem("Export Object(s)", [](Control*) { showExporterWindow(true); });
      menu->addItem("Save Object(s) to Library", [](Control*) { saveSelectedObjectsToLibrary(true); });
    }
    return menu;
  }
  // The panel menu.
  const int pasteRow = menu->addItem(paste, [ed](Control*) { ed->pasteObjects(nullptr); });
  menu->setItemEnabledCheck(pasteRow, [pasteAvailable](int) { return pasteAvailable; });
  menu->addItem("Import Model", [](Control*) {
    if (MainMenu* main = mainMenu()) importModelsCommand(*main);
  });
  menu->addSeparator();
  menu->addItem("Add Camera", [ed](Control*) { addCameraObject(*ed); });
  menu->addItem("Add Turntable", [ed](Control*) { addTurntableObject(*ed); });
  menu->addSeparator();
  Menu* lights = menu->addSubmenu("Add Light");
  lights->addItem("Directional", [ed](Control*) { addLightObject(*ed, 0); });
  lights->addItem("Spot", [ed](Control*) { addLightObject(*ed, 1); });
  lights->addItem("Omni", [ed](Control*) { addLightObject(*ed, 2); });
  menu->addItem("Add Sky", [ed](Control*) { addSkyObject(*ed); });
  menu->addItem("Add Fog", [ed](Control*) { addFogObject(*ed); });
  menu->addSeparator();
  menu->addItem("Add Backdrop", [ed](Control*) { addBackdropObject(*ed); });
  menu->addItem("Add Shadow Catcher", [ed](Control*) { addShadowCatcherObject(*ed); });
  menu->addSeparator();
  menu->addItem("Add Bake Project", [ed](Control*) { addBakerObject(*ed); });
  menu->addItem("Add Texture Project", [ed](Control*) { addTextureProjectObject(*ed); });
  return menu;
}

bool SceneOutlineControl::canDropOn(DragPayload* p_payload, SceneObject* p_object) {
  if (!p_payload || !p_object) return false;
  const bool material = dynamic_cast<DragPayloadMaterial*>(p_payload) != nullptr;
  auto* library = dynamic_cast<DragPayloadLibrary*>(p_payload);
  if ((material || (library && library->assetKind == kAssetMaterial)) && holdsMaterialTarget(p_object)) return true;
  return material && p_object->getTypeCode() == fourCC("PNTO");
}

bool SceneOutlineControl::acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  SceneObject* target = objectAtPoint(p_x, p_y);
  if (!canDropOn(p_payload.get(), target)) return false;
  fillRow(target, dropTarget);
  return true;
}

bool SceneOutlineControl::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  Scene* s = scene();
  if (!s || !p_payload) return false;
  if (auto* skies = dynamic_cast<DragPayloadLibraryMulti*>(p_payload.get())) {
    for (const DragPayloadLibraryMulti::Entry& entry : skies->entries) {
      if (entry.assetKind != kAssetSky) continue;
      setPendingActionNameIfNone("Add Sky");
      SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(s));
      for (int i = 1;; ++i) {
        const std::string name = "Sky " + std::to_string(i);
        if (!s->findObjectByName(name)) {
          sky->name = name;
          break;
        }
      }
      sky->loadSky(entry.path);
      s->getRoot()->addChild(SmartReference<SceneObject>(sky.get()), true);
      s->currentSky = sky.get();
      sky->setSky(SmartReference<SkyBoxResource>(sky->getSky()));
      s->currentSkyResource = sky->getSky();
      selectObject(sky.get(), false, false);
    }
    dropTarget = Item();
    return true;
  }
  Item item;
  pickRow(p_x, p_y, &item);
  dropTarget = Item();
  return dropOnObject(p_payload.get(), static_cast<SceneObject*>(item.handle));
}

bool SceneOutlineControl::dropOnObject(DragPayload* p_payload, SceneObject* p_object) {
  if (!canDropOn(p_payload, p_object)) return false;
  selectObject(p_object, false, false);
  if (auto* material = dynamic_cast<DragPayloadMaterial*>(p_payload)) {
    if (!material->material) return false;
    // A material dropped on a texture-project row is linked to its project.
    if (p_object->getTypeCode() == fourCC("PNTO")) {
      static_cast<PainterSceneObject*>(p_object)->linkMaterial(material->material.get(), 2);
      return true;
    }
    // The palette's apply: every unlocked sub-mesh below each selected object, one undo step.
    setPendingActionNameIfNone("Apply Material");
    setPaletteSelectedMaterial(material->material.get());
    const std::vector<SmartReference<SceneObject>> selected = scene()->selection;
    for (const SmartReference<SceneObject>& object : selected)
      applyMaterialToObject(object.get(), material->material.get());
    return true;
  }
  // A library material: imported into the palette, then applied like a swatch.
  auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload);
  MaterialPalette* palette = activeMaterialPalette();
  if (!asset || asset->assetKind != kAssetMaterial || !palette) return false;
  SmartReference<MaterialResource> imported = palette->importMaterial(asset->path.c_str(), nullptr);
  if (!imported) return false;
  setPendingActionName("Apply Material");
  const std::vector<SmartReference<SceneObject>> selected = scene()->selection;
  for (const SmartReference<SceneObject>& object : selected) applyMaterialToObject(object.get(), imported.get());
  return true;
}

void SceneOutlineControl::onDragLeave(float, float, SmartReference<DragPayload>) { dropTarget = Item(); }

}  // namespace orvo
