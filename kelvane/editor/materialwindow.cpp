// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/materialwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "editor/materialpalette.h"
#include "editor/propertieswindow.h"
#include "gui/button.h"
#include "gui/contextmenu.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/scrollbox.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "layers/projectmaplinks.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// setQuad takes a window lower than this as one that has not got its real size yet: the height is
// shared out the first time it reaches this value, and later resizes that start or end below it
// leave the boxes alone.
constexpr float kMinimumHeight = 210.0f;
constexpr int kWaitCursor = 9;

// The windows alive, for the layer model's hook: a material linked to a texture project gets new
// subroutines, and the panel showing its controls must not keep the ones that went.
std::vector<MaterialWindow*>& liveWindows() {
  // A function's static is built on the first call, so the list is ready whichever code asks
  // first. It holds plain pointers: the constructor adds the window and the destructor takes it
  // out, so no entry outlives its window.
  static std::vector<MaterialWindow*> s_windows;
  return s_windows;
}

// Compares by identity, so a window that shows another material, or none, keeps its panel as it
// is.
void refreshShownMaterial(MaterialResource* p_material) {
  for (MaterialWindow* window : liveWindows()) {
    MaterialPalette* palette = window->getPalette();
    if (palette && palette->getSelectedMaterial().get() == p_material) palette->showSelection();
  }
}

// Keeps the bottom edge and moves the top: a quad with its bottom at 100 that is given the height
// 50 ends with its top at 150, whatever height it had.
void setHeight(Control& r_control, float p_height) {
  GUIQuad q = r_control.getQuad();
  q.setPositions(q.left(), q.bottom(), q.right(), q.bottom() + p_height);
  r_control.setQuad(q);
}

}  // namespace

MaterialWindow::MaterialWindow(std::function<Scene*()> p_scene) : AutoWindow("Materials"), m_scene(std::move(p_scene)) {
  if (!m_scene) {
    // The getter made here captures a plain pointer. m_ownScene holds the reference that keeps the
    // scene alive as long as the window; when a getter is passed in, it stays null.
    m_ownScene = SmartReference<Scene>(new Scene(false));
    Scene* own = m_ownScene.get();
    m_scene = [own]() { return own; };
  }
  setMinWidth(292.0f);
  setMinHeight(kMinimumHeight);
  setPreferredWidth(292.0f);
  setPreferredHeight(420.0f);
  setSpacing(3.0f, 3.0f, 4.0f, 4.0f);

  // Made before the palette, whose constructor takes this panel as the place for the selected
  // material's controls.
  properties = new PropertiesWindow();
  properties->setSpacing(3.0f, 3.0f, 4.0f, 2.0f);
  palette = new MaterialPalette(properties.get(), m_scene);
  palette->showNoSelection = [](AutoWindow* p_host) {
    if (auto* panel = dynamic_cast<PropertiesWindow*>(p_host)) panel->showNoSelection(true);
  };
  // This callback and the three after it capture this. The palette is reference counted and may
  // outlive the window, so the destructor has to set all four to null.
  palette->onMaterialRemoved = [this](MaterialPalette*) { onMaterialDeleted(); };
  palette->onActivate = [this](MaterialPalette*) { selectObjectsUsingMaterial(); };
  palette->onNewMaterial = [this]() { newMaterial(); };
  palette->onNewGroup = [this]() { newGroup(); };

  // 1. The toolbar.
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  const bool images = GUIDraw::isInitialized();
  // Builds one toolbar button, adds it and returns a plain pointer, which stays usable after the
  // local reference ends because the button is now a child of the window. Before drawing is
  // initialised the icon is left out and the button works without it.
  const auto button = [&](const char* p_icon, const char* p_tooltip, Function<void(Button*)> p_action) {
    SmartReference<Button> b(new Button());
    b->setCompact(true);
    if (images) b->setIcon(loadControlImage(p_icon, desc));
    b->setTooltip(p_tooltip, false);
    b->clickCallback = std::move(p_action);
    add(SmartReference<Control>(b.get()));
    return b.get();
  };
  button("materialnew.tga", "material_new", [this](Button*) { newMaterial(); });
  button("materialduplicate.tga", "material_duplicate", [this](Button*) { duplicateMaterial(); });
  button("materialpresets.tga", "material_presetdropdown", [this](Button* p_button) { showPresetMenu(p_button); });
  button("materialgroupnew.tga", "material_group_new", [this](Button*) { newGroup(); });
  m_deleteButton = button("delete.tga", "material_delete", [this](Button*) { deleteSelection(); });
  button("materialapply.tga", "material_apply", [this](Button*) { applyToSelection(); })->setUndoLabel("Apply Material");
  button("materialimport.tga", "material_import", [this](Button*) { importMaterials(); });
  button("materialexport.tga", "material_export", [this](Button*) { exportMaterial(); });
  SmartReference<Slider> slider(new Slider("- / +"));
  slider->setRange(0.0f, 3.0f);
  // The slider writes m_swatchSize itself, so by the time onChange runs the member holds the new
  // size and setSwatchSize only has to clamp it and hand it to the palette.
  slider->bindInt(&m_swatchSize);
  slider->onChange = [this](Control*) { setSwatchSize(m_swatchSize); };
  add(SmartReference<Control>(slider.get()));
  addRowBreaks(1);

  // 2-4.
  paletteBox = new ScrollBox();
  paletteBox->setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, 328.0f));
  paletteBox->setContent(SmartReference<Control>(palette.get()));
  propertiesBox = new ScrollBox();
  propertiesBox->setUndoLabel("Modify Material");
  propertiesBox->setContent(SmartReference<Control>(properties.get()));
  splitter = new Separator();
  add(SmartReference<Control>(paletteBox.get()));
  addRowBreaks(1);
  add(SmartReference<Control>(splitter.get()));
  addRowBreaks(1);
  add(SmartReference<Control>(propertiesBox.get()));
  splitter->attach(SmartReference<Control>(paletteBox.get()), SmartReference<Control>(propertiesBox.get()), 32.0f);
  splitter->setLayoutWindow(this);
  palette->rebuild();
  palette->showSelection();
  layout();
  // Entered in the list once the palette is filled, so that the hook meets a complete window. The
  // hook is one shared slot: every window stores the same function there, and that function
  // reaches them all through the list.
  liveWindows().push_back(this);
  projectMapLinkHooks().refreshMaterialPanel = refreshShownMaterial;
}

MaterialWindow::~MaterialWindow() {
  std::vector<MaterialWindow*>& windows = liveWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  if (palette) {
    palette->onMaterialRemoved = nullptr;
    palette->onActivate = nullptr;
    palette->onNewMaterial = nullptr;
    palette->onNewGroup = nullptr;
  }
}

Scene* MaterialWindow::scene() const { return m_scene ? m_scene() : nullptr; }

// Sizes are clamped to 0 to 3, so a 7 becomes 3. The new size is compared with the palette's own,
// not with m_swatchSize: the slider has already written that member, and a comparison with it
// would find no change to pass on.
void MaterialWindow::setItemSize(int32_t p_size) {
  m_swatchSize = std::clamp(p_size, 0, 3);
  if (palette && palette->getSizeMode() != m_swatchSize) palette->setSizeMode(m_swatchSize);
}

void MaterialWindow::setSwatchSize(int32_t p_size) { setItemSize(p_size); }

// Shares the height between the two boxes. The first layout gives the palette half: in a window
// 420 high it gets 210 and the properties box 420 - 41 - 210 = 169. A later resize gives the
// difference to the properties box and then lets the splitter move the border.
void MaterialWindow::setQuad(const GUIQuad& p_quad) {
  // Read before the base class stores the new quad, because the steps below need the old height to
  // know how much was gained or lost.
  const float h0 = quad.height();
  AutoWindow::setQuad(p_quad);
  // These are null until the constructor has made them, so a resize that comes earlier ends with
  // the base class's work.
  if (!paletteBox || !propertiesBox || !splitter) return;
  const float h1 = p_quad.height();
  const bool first = std::fabs(h0 - 4.0f) < 1e-6f || (!m_firstLayoutDone && h1 >= kMinimumHeight);
  if (!first && !(h0 >= kMinimumHeight && h1 >= kMinimumHeight)) return;
  if (h1 >= kMinimumHeight) m_firstLayoutDone = true;
  const float current = quad.height();
  // Taken before the box is resized below. A properties box higher than the whole window, like a
  // first layout, skips the last branch, which would move the splitter by half the change in
  // height.
  bool tall = propertiesBox->getQuad().height() > current;
  if (first) {
    setHeight(*paletteBox, current * 0.5f);
    tall = true;
  }
  setHeight(*propertiesBox, h1 - 41.0f - paletteBox->getQuad().height());
  layout();
  const float h = quad.height();
  const float p = paletteBox->getQuad().height();
  // When the palette and the 71 units counted beside it (3 + 27 + 41) do not fit, the splitter
  // moves by half the excess plus half the lost height, each rounded up. With a palette of 300 and
  // a window going from 400 to 210 that is 81 + 95 = 176.
  if (p + 3.0f + 27.0f + 41.0f > h) splitter->dragBy(std::ceil(std::fabs(h - p - 71.0f) * 0.5f) + std::ceil((h0 - h) * 0.5f));
  else if (!tall) splitter->dragBy(std::ceil((h0 - h) * 0.5f));
}

bool MaterialWindow::onKeyDown(const Input& p_input) {
  const bool held = p_input.key(Input::KEY_DELETE).down || p_input.key(Input::KEY_BACKSPACE).down;
  if (!held || !p_input.noModifierDown()) return AutoWindow::onKeyDown(p_input);
  deleteSelection();
  return true;
}

// The name is kept instead of the material, so that the selection can be found again even when the
// step puts another object in its place. With nothing selected, a name remembered earlier stays.
void MaterialWindow::rememberSelection() {
  if (const char* name = palette->getSelectedMaterialName()) rememberedName = name;
}

// The lists are filled again before the name is looked up, so that it is searched among the
// materials there are after the step. The name serves once: it is cleared so that a later restore
// does not bring back an old selection.
void MaterialWindow::restoreSelection() {
  palette->resetLists();
  palette->rebuild();
  if (!rememberedName.empty()) {
    palette->selectMaterialByName(rememberedName.c_str());
    rememberedName.clear();
  }
}

// ---- Commands ----

void MaterialWindow::newMaterial() {
  // 1.
  char name[64];
  // Takes the first free name: with NewMat01 and NewMat03 in use it is NewMat02, and after
  // NewMat99 comes NewMat100. The lookup is given no type, so a resource of another kind blocks a
  // name too.
  for (int i = 1;; ++i) {
    std::snprintf(name, sizeof(name), "NewMat%02i", i);
    if (!findResource(name)) break;
  }
  // 2-3.
  setPendingActionNameIfNone("Create Material");
  SmartReference<MaterialResource> material = createMaterial(name, nullptr, true);
  if (!material) return;
  // 4.
  if (SmartReference<MaterialGroup> group = palette->getSelectedGroup()) {
    // A collapsed group is opened, or the new material's cell would be hidden in it.
    group->collapsed = false;
    material->setMaterialGroup(group.get());
  }
  // 5.
  palette->rebuild();
  float top = 0.0f;
  if (palette->selectMaterialByName(name, &top) && paletteBox) {
    // Scroll so that the new cell is in view.
    const float viewHeight = paletteBox->getQuad().height();
    // With a view 328 high and thumbnails of 64, a cell is taken as out of view when its top lies
    // beyond 242. One at 300 scrolls the box by 300 - 164 = 136, which puts its top at the middle.
    if (top > viewHeight - palette->thumbnailSize() - 22.0f) paletteBox->scrollBy(top - viewHeight * 0.5f);
  }
}

void MaterialWindow::duplicateMaterial() { palette->duplicateMaterial(palette->getSelectedMaterial(), nullptr); }

void MaterialWindow::showPresetMenu(Control* p_anchor) {
  std::vector<std::string> files;
  listFolder("data/mat", FileTypeSet(FILE_TYPE_QXMAT), files);
  // Sorted so that the menu does not depend on the order in which the folder is listed.
  std::sort(files.begin(), files.end());
  ContextMenu* menu = new ContextMenu();
  for (const std::string& file : files) {
    const std::string label = pathFileName(pathStripExtension(file.c_str()).c_str());
    // The label and the path are captured by value: the list of files is gone by the time an item
    // is chosen.
    menu->addItem(label.c_str(), [this, label, file](Control*) { loadPreset(label, file); });
  }
  menu->popupAt(0.0f, 0.0f, p_anchor);
}

MaterialResource* MaterialWindow::loadPreset(const std::string& p_label, const std::string& p_path) {
  std::string name;
  // With "Gold 1" and "Gold 2" in the cache the preset is imported as "Gold 3", so an import does
  // not collide with an earlier one of the same preset.
  for (int i = 1; i <= 100; ++i) {
    name = p_label + " " + std::to_string(i);
    if (!findResource(name.c_str())) break;
  }
  SmartReference<MaterialResource> material = palette->importMaterial(p_path.c_str(), name.c_str());
  if (!material) return nullptr;
  if (SmartReference<MaterialSubroutine> surface = material->getSubroutine(1)) {
    // The user's tangent handedness overrides what the preset file says about flipping Y. Each
    // field is looked for first, since a surface need not have both.
    const bool left = preferences().defaultTangentHandedness == 1;
    for (const char* field : {"Flip Y", "Flip Y; detail"})
      if (surface->findField(field)) surface->setBoolField(field, left);
  }
  return material.get();
}

// The scene's list holds the reference, so the returned pointer is good while the group stays in
// that list. Names are not compared here; newGroup searches for a free one before it calls this.
MaterialGroup* MaterialWindow::addMaterialGroup(const std::string& p_name, bool p_takeSelected) {
  Scene* s = scene();
  if (!s) return nullptr;
  SmartReference<MaterialGroup> group = makeReference<MaterialGroup>(p_name.empty() ? "MatGroup" : p_name);
  s->materialGroups.push_back(group);
  setPendingActionNameIfNone("Add Material Group");
  if (p_takeSelected)
    if (SmartReference<MaterialResource> material = palette->getSelectedMaterial()) material->setMaterialGroup(group.get());
  palette->rebuild();
  return group.get();
}

void MaterialWindow::newGroup() {
  Scene* s = scene();
  if (!s) return;
  std::string name;
  // Only groups of this scene count: with "MatGroup 1" and "MatGroup 3" present the new one is
  // "MatGroup 2".
  for (int i = 1;; ++i) {
    name = "MatGroup " + std::to_string(i);
    if (std::none_of(s->materialGroups.begin(), s->materialGroups.end(),
                     [&](const SmartReference<MaterialGroup>& g) { return g->name == name; }))
      break;
  }
  MaterialGroup* group = addMaterialGroup(name);
  // A selected material has just moved into the group and stays the selection. The group itself is
  // selected only when there is no such material.
  if (group && !palette->getSelectedMaterial()) palette->selectGroup(group);
}

void MaterialWindow::deleteSelection() { palette->deleteSelection(true); }

void MaterialWindow::animateSelf() {
  AutoWindow::animateSelf();
  // Enabled otherwise, as it always was (with nothing selected it does nothing).
  const bool defaultSelected = palette && palette->getSelectedMaterial() && !palette->canDeleteSelection();
  // Set on every animation pass, so the button follows a selection changed from anywhere without
  // being told of it.
  if (m_deleteButton) m_deleteButton->setEnabled(!defaultSelected);
}

void MaterialWindow::applyToSelection() {
  Scene* s = scene();
  if (!s) return;
  // A copy, so the loop stays valid even if applying a material changes the scene's selection.
  const std::vector<SmartReference<SceneObject>> selection = s->selection;
  for (const SmartReference<SceneObject>& object : selection) palette->applyMaterial(object.get());
}

// A file that gives no material is passed over and the rest still load: three paths with a bad
// second one return 2.
int MaterialWindow::importFiles(const std::vector<std::string>& p_paths) {
  CursorScope wait(kWaitCursor);
  int imported = 0;
  for (const std::string& path : p_paths)
    if (palette->importMaterial(path.c_str(), nullptr)) ++imported;
  return imported;
}

void MaterialWindow::importMaterials() {
  std::vector<std::string> paths;
  if (!showOpenFileDialog(materialFileTypes(), true, paths) || paths.empty()) return;
  importFiles(paths);
}

bool MaterialWindow::exportTo(const std::string& p_path) {
  SmartReference<MaterialResource> material = palette->getSelectedMaterial();
  if (!material || p_path.empty()) return false;
  CursorScope wait(kWaitCursor);
  return exportMaterialFile(material, p_path.c_str());
}

void MaterialWindow::exportMaterial() {
  // Asked before the dialog opens, so that nobody picks a path for nothing.
  if (!palette->getSelectedMaterial()) return;
  std::string path;
  if (!showSaveFileDialog(path, FileTypeSet(FILE_TYPE_QXMAT), palette->getSelectedMaterialName(), nullptr)) return;
  exportTo(path);
}

void MaterialWindow::deleteUnusedMaterials() {
  Scene* s = scene();
  // 1.
  setPendingActionNameIfNone("Delete Unused Materials");
  // 2.
  std::vector<std::string> cached;
  // The names are gathered and the iterator is let go before anything is released, so the cache
  // does not change while it is being walked.
  SmartReference<ResourceCacheIterator> it;
  const char* name = nullptr;
  while (Resource* resource = nextResource(it, &name))
    if (resource->typeCode() == RESOURCE_MATERIAL && name) cached.emplace_back(name);
  it = nullptr;
  // 3. Every object's materials: sub-meshes, and texture projects with their layers' effects.
  std::set<std::string> used;
  if (s)
    s->visitSceneObjects([&](SceneObject& r_object) {
      std::vector<SmartReference<MaterialResource>> found;
      r_object.collectMaterials(found);
      for (const SmartReference<MaterialResource>& material : found)
        if (material && material->name()) used.insert(material->name());
    });
  // 4.
  for (const std::string& candidate : cached)
    if (!used.count(candidate)) {
      // Looked up afresh, since releasing an earlier candidate may have taken this one along. The
      // type is checked before the cast.
      if (Resource* resource = findResource(candidate.c_str()))
        if (resource->typeCode() == RESOURCE_MATERIAL) static_cast<MaterialResource*>(resource)->setMaterialGroup(nullptr);
      releaseResourceByName(candidate.c_str());
    }
  // 5.
  palette->clearSelection();
  palette->showSelection();
  palette->resetLists();
  palette->rebuild();
}

bool MaterialWindow::setTemplateMaterial() {
  SmartReference<MaterialResource> material = palette->getSelectedMaterial();
  if (!material) {
    messageBox(MESSAGE_BOX_OK, "No material is selected. Select a material to be saved as the template.",
               "Template Material");
    return false;
  }
  if (messageBox(MESSAGE_BOX_OK_CANCEL,
                 "Do you wish to save a copy of the currently selected material as the template for new materials?",
                 "Template Material") != 1)
    return false;
  const std::string path = templateMaterialPath();
  if (path.empty()) {
    logError("cannot write material file to %s", "the per-user folder (none is known)");
    return false;
  }
  // The folder need not exist before the first template is saved.
  createDirectories(pathFolder(path.c_str()).c_str());
  const bool written = exportMaterialFile(material, path.c_str());
  // Runs after a failed write as well; the result returned is that of the write alone.
  loadTemplateMaterial();
  return written;
}

bool MaterialWindow::clearTemplateMaterial() {
  if (messageBox(MESSAGE_BOX_OK_CANCEL,
                 "Do you wish to clear and reset the template material? This operation cannot be undone.",
                 "Clear Template Material") != 1)
    return false;
  const std::string path = templateMaterialPath();
  if (!path.empty()) deleteFile(path.c_str());
  loadTemplateMaterial();
  // True means that the user confirmed, whether or not there was a file to delete.
  return true;
}

void MaterialWindow::onMaterialDeleted() {
  if (Scene* s = scene()) reassignRemovedMaterials(*s);
}

// Runs after a removal and looks at what each sub-mesh still holds, so it needs no word of which
// material went.
void reassignRemovedMaterials(Scene& r_scene) {
  std::vector<SmartReference<SceneObject>> subMeshes;
  r_scene.collectObjectsOfType(subMeshes, fourCC("SMHO"));
  for (const SmartReference<SceneObject>& object : subMeshes) {
    auto* subMesh = static_cast<SubMeshSceneObject*>(object.get());
    SmartReference<MaterialResource> material = subMesh->getMaterial();
    const char* name = material ? material->name() : nullptr;
    // Compares the objects, not only the names: a material whose name now belongs to another
    // resource has left the cache just as one whose name is not found.
    if (!name || findResource(name) != material.get()) {
      subMesh->setMaterial(createMaterial(nullptr, nullptr, true));
      postMaterialAssigned(subMesh->getMaterial().get(), subMesh);
    }
  }
}

void MaterialWindow::selectObjectsUsingMaterial() {
  Scene* s = scene();
  SmartReference<MaterialResource> material = palette->getSelectedMaterial();
  if (!s || !material) return;
  std::vector<SmartReference<SceneObject>> subMeshes;
  s->collectObjectsOfType(subMeshes, fourCC("SMHO"));
  SceneOutline outline(*s);
  bool first = true;
  for (const SmartReference<SceneObject>& object : subMeshes)
    if (static_cast<SubMeshSceneObject*>(object.get())->getMaterial() == material) {
      // The second argument is false for the first match and true for the later ones, so the
      // matches gather into one selection. Without a match the outline is not touched.
      outline.selectObject(object.get(), !first, false);
      first = false;
    }
}

}  // namespace orvo
