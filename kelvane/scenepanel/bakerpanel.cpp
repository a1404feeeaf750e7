// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The baker's panel: the top row (Bake, new group, high and low visibility, preview materials),
// "Geometry" with the tangent lists and the "Quick Loader" drawer, "Output" with the "Texture
// Sets" and "Maps" drawers; and the two shared map windows it fills.
//
// Panel controls hold the baker by counted reference and edit it only while it is in its scene
// (panelrows.h). The shared map windows hold plain pointers into the baker they show; the
// baker empties them when it is destroyed.
#include "scenepanel/bakerpanel.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bake/bakeoutputfiles.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakerpass.h"
#include "bake/bakersceneobject.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "cpr/texturedesc.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/contextmenu.h"
#include "gui/focusedwindow.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/popupdock.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/textureboxwindows.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layers/projectmapoptions.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "scenepanel/bakerconfigurewindow.h"
#include "scenepanel/bakermapsettingswindow.h"
#include "scenepanel/panelrows.h"
#include "viewport/vpguidetexturepreview.h"

namespace orvo {

namespace {

// The drawers' open states, shared by every baker for the run.
bool s_geometryOpen = true;
bool s_quickLoaderOpen = true;
bool s_outputOpen = true;
bool s_textureSetsOpen = true;
bool s_mapsOpen = true;

// The baker the Configure Maps window shows, and the baker and map the Map Settings window
// shows (plain pointers: the baker's destructor clears them with the windows).
BakerSceneObject* s_configureBaker = nullptr;
// Set with s_settingsMap by openMapSettings and reset with it by clearBakerMapWindows;
// shownMapSettings reads null here, or an empty map name, as no map being shown.
BakerSceneObject* s_settingsBaker = nullptr;
// The map the Map Settings window shows, by its display name (unique within a baker).
std::string s_settingsMap;
// The viewport-preview button shown pressed, by the application (one at a time).
Button* s_pressedPreviewButton = nullptr;

// Controls hold the baker's handle (not the baker) and edit it only while it lives in its scene.
using Held = SmartReference<BakerHandle>;

// The gate for panel edits. It gives null for a null handle, for a handle whose baker is gone, and
// for a baker that exists but is out of its scene. Callbacks ask again each time they run and keep
// no result, because the baker can leave the scene between two clicks.
BakerSceneObject* live(const Held& p_held) {
  return p_held && p_held->baker && objectInScene(*p_held->baker) ? p_held->baker : nullptr;
}

// Wraps an action on the baker as a click callback. The action is held by value, so a temporary
// lambda can be passed, and a click after the baker left the scene does nothing.
Function<void(Control*)> whileLive(const Held& p_held, const Function<void(BakerSceneObject&)>& p_action) {
  return [p_held, p_action](Control*) {
    if (BakerSceneObject* baker = live(p_held)) p_action(*baker);
  };
}

// Binds a control to a bool that lies inside the baker. The pointer carries no ownership, so
// live() must be tested before it is dereferenced; the order of the && matters. Without a live
// baker the control reads false and edits are dropped.
void trackBool(ValueTracker& r_control, const Held& p_held, bool* p_value) {
  r_control.trackBoolLambda([p_held, p_value]() { return live(p_held) && *p_value; },
                            [p_held, p_value](bool p_new) {
                              if (live(p_held)) *p_value = p_new;
                            });
}

// The float form of trackBool, under the same rule: p_value points into the baker and is touched
// only after live() succeeds. The control reads 0 once the baker is out of its scene.
void trackFloat(ValueTracker& r_control, const Held& p_held, float* p_value) {
  r_control.trackFloatLambda([p_held, p_value]() { return live(p_held) ? *p_value : 0.0f; },
                             [p_held, p_value](float p_new) {
                               if (live(p_held)) *p_value = p_new;
                             });
}

// Compares the exact type code. The array parameter takes four-letter literals only (four
// characters and the terminator). The static_casts in this file rely on this test having passed
// first.
bool isType(const SceneObject* p_object, const char (&p_code)[5]) { return p_object->getTypeCode() == fourCC(p_code); }

// Hands the control to the window and returns a plain pointer for further set-up, such as a
// shortcut or enabled state. The pointer owns nothing, so it is good only while the window or
// another holder keeps the control. A null key leaves the tooltip unset.
template <class T>
T* addControl(AutoWindow& r_window, SmartReference<T> p_control, const char* p_key = nullptr) {
  if (p_key) p_control->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(p_control.get()));
  return p_control.get();
}

CheckBox* addCheck(AutoWindow& r_window, const Held& p_held, const char* p_label, bool* p_value, const char* p_key) {
  SmartReference<CheckBox> check(new CheckBox(p_label));
  trackBool(*check, p_held, p_value);
  return addControl(r_window, check, p_key);
}

// A list of fixed items bound to an int of the baker; p_changed runs after a choice.
ListBox* addList(AutoWindow& r_window, const Held& p_held, const char* p_label, std::initializer_list<const char*> p_items,
                 int32_t* p_value, const char* p_key, const Function<void(BakerSceneObject&)>& p_changed = {}) {
  SmartReference<ListBox> list(new ListBox(p_label));
  for (const char* item : p_items) list->addLabel(item);
  // -1 is the reading for a baker that is not live, so that no item index is reported for it.
  list->trackIntLambda([p_held, p_value]() { return live(p_held) ? *p_value : -1; },
                       [p_held, p_value, p_changed](int32_t p_new) {
                         // A negative index means no item, so it is refused here and never reaches
                         // the baker's field.
                         if (!live(p_held) || p_new < 0) return;
                         *p_value = p_new;
                         // Runs after the store because the callbacks read the new value from the
                         // baker, not from an argument; onTangentSpaceChanged reads tangentSpace
                         // and tangentCalculation this way.
                         if (p_changed) p_changed(*live(p_held));
                       });
  return addControl(r_window, list, p_key);
}

// Label, icon and tooltip key may each be null; the icon buttons pass a null label. The click
// callback receives the button itself, which the map rows use to place menus and to read the
// pressed state.
Button* addButton(AutoWindow& r_window, const char* p_label, const char* p_icon, const char* p_key,
                  const Function<void(Button*)>& p_click) {
  SmartReference<Button> button(new Button(p_label));
  if (p_icon) button->setIcon(loadControlImageClamped(p_icon));
  button->clickCallback = p_click;
  return addControl(r_window, button, p_key);
}

// Visits parents before their children and leaves out the root itself. It walks a copy of the
// child list made of counted references, so a visit that adds or removes children neither breaks
// the loop nor frees an object still to be visited.
void forEachBelow(SceneObject& r_root, const Function<void(SceneObject&)>& p_visit) {
  for (const SmartReference<SceneObject>& child : std::vector<SmartReference<SceneObject>>(r_root.getChildren())) {
    p_visit(*child);
    forEachBelow(*child, p_visit);
  }
}

// Gathers plain pointers in walk order, nested matches included and the root left out. They hold
// no reference, so the list is for use at once.
void collectOfType(SceneObject& r_root, const char (&p_code)[5], std::vector<SceneObject*>& r_list) {
  forEachBelow(r_root, [&](SceneObject& r_object) {
    if (isType(&r_object, p_code)) r_list.push_back(&r_object);
  });
}

// Mesh objects below the baker outside the sources.
void meshesOutsideSources(SceneObject& r_root, std::vector<MeshSceneObject*>& r_meshes) {
  for (const SmartReference<SceneObject>& child : r_root.getChildren()) {
    // Skips the whole branch, not only the source object, so high-poly meshes at any depth below
    // it stay out of the list.
    if (isType(child.get(), "BKSO")) continue;
    if (isType(child.get(), "MSHO")) r_meshes.push_back(static_cast<MeshSceneObject*>(child.get()));
    meshesOutsideSources(*child, r_meshes);
  }
}

// Shared by the Tangent Space and Tangent Calculation lists, so a choice in either one sends both
// settings to the meshes. Only meshes outside the sources are changed; the high-poly side keeps
// its own tangents.
void onTangentSpaceChanged(BakerSceneObject& r_baker) {
  std::vector<MeshSceneObject*> meshes;
  meshesOutsideSources(r_baker, meshes);
  // Only 0 and 1 are list items. Another value would be forced through the unsigned cast below (-1
  // would become 4294967295), so in that case the meshes keep the calculation they have and the
  // projects are not refreshed.
  if (r_baker.tangentCalculation == 0 || r_baker.tangentCalculation == 1) {
    for (MeshSceneObject* mesh : meshes) mesh->setTangentCalculation(uint32_t(r_baker.tangentCalculation));
    r_baker.pushMapsToProjects();
  }
  for (MeshSceneObject* mesh : meshes) mesh->setTangentSpace(r_baker.tangentSpace);
}

// The texture set at an index: -1 the master set.
BakerTextureSet* setAt(BakerSceneObject& r_baker, int32_t p_index) {
  if (p_index < 0) return &r_baker.master;
  // An index past the end gives null: with two sets, 0 and 1 are found and 2 is not. The pointer
  // goes into the vector and dies when the list is rebuilt, which is why the controls keep the
  // index and look the set up at each use.
  return size_t(p_index) < r_baker.textureSets.size() ? &r_baker.textureSets[size_t(p_index)] : nullptr;
}

// Turns a spinner move into a doubling or halving of both sides. Only the direction counts: from
// 2048 x 1024 at step 0, a value of 1 gives 4096 x 2048, and a jump straight to 3 gives the same.
void onResolutionSpinner(BakerTextureSet& r_set, int32_t p_value) {
  const int32_t step = p_value - r_set.resolutionStep;
  // Both sides must be below the limit. If one has reached 8192 neither changes, so the spinner
  // does not alter the proportions there; the lower limit of 64 works the same way.
  if (step >= 1 && r_set.width < 8192u && r_set.height < 8192u) {
    r_set.width *= 2;
    r_set.height *= 2;
  } else if (step < 0 && r_set.width > 64u && r_set.height > 64u) {
    r_set.width /= 2;
    r_set.height /= 2;
  }
  // Stored even when a limit blocked the change, so the next move is measured from where the
  // spinner now stands and its direction is read correctly.
  r_set.resolutionStep = p_value;
}

// The key under which the baker remembers the map shown in the viewport. A Multi-Layer PSD bake
// tells maps apart by layer name, separate files by suffix, so the key follows the mode.
// buildMapsPanel compares it to find the button to show pressed again.
std::string previewKey(const BakerSceneObject& p_baker, const BakerOutputMap& p_map) {
  return p_baker.singlePsd ? p_map.displayName : p_map.suffix;
}

// Null when the baker is in no scene or the scene has no such guide, so callers test the result
// before use.
VPGuideTexturePreview* previewGuide(const BakerSceneObject& p_baker) {
  const Scene* scene = p_baker.getScene();
  return scene ? VPGuideTexturePreview::find(*scene) : nullptr;
}

// Takes null because switchPreviewOff passes the remembered button, which is null when none is
// shown pressed.
void showPressed(Button* p_button, bool p_pressed) {
  if (p_button) p_button->setHighlighted(p_pressed);
}

// Ends the preview and releases the pressed button. The baker's previewedMap is left as it is;
// callers that want it forgotten clear it themselves, and its other readers also ask whether the
// guide is active.
void switchPreviewOff(VPGuideTexturePreview& r_guide) {
  r_guide.clear(true);
  showPressed(s_pressedPreviewButton, false);
  s_pressedPreviewButton = nullptr;
}

// The ids of the sub-meshes below the baker's destinations, in walk order; with p_material
// only those using it.
void collectSubMeshIds(SceneObject& r_root, std::vector<uint64_t>& r_ids, const MaterialResource* p_material,
                       bool p_inside) {
  for (const SmartReference<SceneObject>& child : r_root.getChildren()) {
    // The flag passes down the branch: callers start at the baker with false, and it turns true at
    // a destination and stays so for everything below. A sub-mesh under a source therefore never
    // gets in, while one nested deep under a destination does.
    const bool inside = p_inside || isType(child.get(), "BKDO");
    if (inside && isType(child.get(), "SMHO")) {
      auto* sub = static_cast<SubMeshSceneObject*>(child.get());
      // Materials are compared by address, so an equal copy does not count as the same one. A null
      // p_material filters nothing.
      if (!p_material || sub->getMaterial().get() == p_material) r_ids.push_back(sub->uid);
    }
    collectSubMeshIds(*child, r_ids, p_material, inside);
  }
}

// The texture of a map's last bake for one texture set: its own file, or with Multi-Layer PSD
// its layer of the set's document.
SmartReference<TextureResource> loadBakedMap(const BakerSceneObject& p_baker, const std::string& p_setName,
                                             const BakerOutputMap& p_map) {
  // The empty suffix gives the path of the set's shared document, from which the layer is then
  // taken by the map's display name.
  const std::string path = outputPathForSet(p_baker, p_setName, p_baker.singlePsd ? std::string() : p_map.suffix);
  // A set that has not been baked yet has no file. Null tells the caller to leave it out, without
  // an error.
  if (!isFileReadable(path.c_str())) return nullptr;
  cpr::TextureDesc desc;
  // Marks only colour maps as sRGB. Normals, heights and the like are plain data, and an sRGB
  // decode would bend their values.
  desc.sRGB = p_map.isColor ? 1 : 0;
  if (p_baker.singlePsd) return getTextureLayerResource(path.c_str(), p_map.displayName.c_str(), desc);
  return getTextureResource(path.c_str(), desc, 5, false);
}

// A toggle with three ways to switch off: the button is already pressed, its map is already the
// active preview, or the guide already shows the very same entries. Otherwise the last bake's
// textures are loaded and replace whatever the guide showed.
void onPreviewMapInViewport(BakerSceneObject& r_baker, Button* p_button, const BakerOutputMap& p_map) {
  VPGuideTexturePreview* guide = previewGuide(r_baker);
  if (!guide) return;
  if (p_button->isHighlighted()) {
    switchPreviewOff(*guide);
    return;
  }
  // Done before the checks below, so that whichever way this ends, at most the clicked button of
  // this baker is shown pressed.
  for (Control* button : r_baker.viewportPreviewButtons) showPressed(static_cast<Button*>(button), false);
  const std::string key = previewKey(r_baker, p_map);
  // The key alone is not enough: switching off by the pressed button leaves previewedMap set, and
  // without the isActive test the next click would switch off again instead of showing the map.
  if (r_baker.previewedMap == key && guide->isActive()) {
    r_baker.previewedMap.clear();
    switchPreviewOff(*guide);
    return;
  }
  // Recorded before anything is loaded and kept even if no texture is found. That does no harm,
  // since buildMapsPanel uses the key only while the guide is active.
  r_baker.previewedMap = key;
  std::vector<TexturePreviewEntry> entries;
  if (r_baker.multipleTextureSets) {
    // One entry per set, tying the set's texture to the sub-meshes that use its material. With
    // three sets of which two are baked, two entries result and the sub-meshes of the third are
    // named in none.
    for (const BakerTextureSet& set : r_baker.textureSets) {
      TexturePreviewEntry entry;
      entry.texture = loadBakedMap(r_baker, set.name, p_map);
      if (!entry.texture) continue;
      collectSubMeshIds(r_baker, entry.uids, set.material.get(), false);
      entries.push_back(std::move(entry));
    }
  } else {
    TexturePreviewEntry entry;
    entry.texture = loadBakedMap(r_baker, std::string(), p_map);
    if (entry.texture) {
      collectSubMeshIds(r_baker, entry.uids, nullptr, false);
      entries.push_back(std::move(entry));
    }
  }
  // Must run before the entries are moved into the guide below. An empty list means nothing baked
  // could be loaded, so an older preview is ended too and does not pass for this map.
  if (entries.empty() || guide->entriesMatch(entries)) {
    switchPreviewOff(*guide);
    return;
  }
  guide->clear(false);
  guide->setEntries(std::move(entries));
  s_pressedPreviewButton = p_button;
  showPressed(p_button, true);
}

// With Multiple Texture Sets a context menu of the sets at the button runs p_action with the
// chosen set's name; without, p_action runs at once with an empty name.
void withTextureSet(BakerSceneObject& r_baker, Button* p_button, const Function<void(const std::string&)>& p_action) {
  // The action may run now or much later from the menu, so it must not hold references to the
  // baker or the map. The callers capture the handle and copies of the strings and ask live()
  // again when they run.
  if (!r_baker.multipleTextureSets) {
    p_action(std::string());
    return;
  }
  SmartReference<ContextMenu> menu(new ContextMenu());
  for (const BakerTextureSet& set : r_baker.textureSets) {
    // Copied because the menu item outlives this loop, and the set list may be rebuilt while the
    // menu is open.
    const std::string name = set.name;
    menu->addItem(name.c_str(), [p_action, name](Control*) { p_action(name); });
  }
  Control* anchor = r_baker.mapsPanel ? static_cast<Control*>(r_baker.mapsPanel.get()) : p_button;
  // Both lower-left corners are brought to root coordinates and subtracted, since the menu is
  // placed relative to its anchor. With the button's corner at (300, 420) and the anchor's at
  // (280, 500) the menu opens at (20, -80).
  float x = p_button->getQuad().left(), y = p_button->getQuad().bottom();
  if (Control* parent = p_button->parentControl()) Control::toRoot(parent, x, y);
  float ax = anchor->getQuad().left(), ay = anchor->getQuad().bottom();
  if (Control* parent = anchor->parentControl()) Control::toRoot(parent, ax, ay);
  menu->popupAt(x - ax, y - ay, anchor);
}

// Opens the baked file in the program the system has for it. The suffix is fixed at the click,
// while the path is built when the set is chosen, from the output path of that moment. With
// Multi-Layer PSD the suffix is empty and the set's whole document is opened.
void onEditMap(BakerSceneObject& r_baker, Button* p_button, const BakerOutputMap& p_map) {
  const Held held = r_baker.handle();
  const std::string suffix = r_baker.singlePsd ? std::string() : p_map.suffix;
  withTextureSet(r_baker, p_button, [held, suffix](const std::string& p_set) {
    if (BakerSceneObject* baker = live(held)) openWithShell(outputPathForSet(*baker, p_set, suffix).c_str());
  });
}

void onPreviewMap(BakerSceneObject& r_baker, Button* p_button, const BakerOutputMap& p_map) {
  const Held held = r_baker.handle();
  // Copies of what is needed from the map, as a choice in the set menu comes after this function
  // has returned.
  const std::string suffix = p_map.suffix;
  const std::string layer = p_map.displayName;
  const bool color = p_map.isColor;
  withTextureSet(r_baker, p_button, [held, suffix, layer, color](const std::string& p_set) {
    if (!live(held)) return;
    const BakerSceneObject& baker = *live(held);
    // With a single set the name is made straight from the output path and the suffix; with
    // several, the set's name takes part in it.
    std::string path =
        baker.multipleTextureSets ? outputPathForSet(baker, p_set, suffix) : makeMapFileName(baker.outputPath, suffix);
    cpr::TextureDesc desc;
    desc.sRGB = color ? 1 : 0;
    SmartReference<TextureResource> texture;
    // A Multi-Layer PSD bake writes no file of the map's own: the map is its layer of the
    // set's document.
    if (baker.singlePsd && !isFileReadable(pathMakeAbsolute(path.c_str()).c_str())) {
      // From here path names the shared document, so the error text and the preview window's title
      // show the file that was really opened, not the missing one.
      path = outputPathForSet(baker, p_set, std::string());
      texture = getTextureLayerResource(path.c_str(), layer.c_str(), desc);
      if (!texture)
        logError("cannot show the baked %s: %s cannot be read or holds no layer of that name", layer.c_str(),
                 path.c_str());
    } else {
      texture = getTextureResource(pathMakeAbsolute(path.c_str()).c_str(), desc, 5, true);
    }
    // The title is the bare file name. When no texture came back, no window opens.
    if (texture) showTexturePreview(texture, pathFileName(path.c_str()).c_str());
  });
}

void onChooseOutputPath(BakerSceneObject& r_baker) {
  std::string path = r_baker.outputPath;
  const FileTypeSet types{uint8_t(FILE_TYPE_PSD), uint8_t(FILE_TYPE_TGA), uint8_t(FILE_TYPE_PNG),
                          uint8_t(FILE_TYPE_JPEG)};
  // A cancelled dialog leaves the output path as it was. The dialog edits a local copy, so a
  // half-made choice never reaches the baker.
  if (!showSaveFileDialog(path, types, pathFileName(r_baker.outputPath.c_str()).c_str(), nullptr)) return;
  Scene* scene = r_baker.getScene();
  // The short form is stored only when the scene has a file of its own; in a scene not yet saved
  // the full path is kept.
  r_baker.outputPath = scene && !scene->filePath.empty() ? pathMakeRelative(path.c_str()) : path;
}

void onMultipleTextureSetsToggled(BakerSceneObject& r_baker) {
  // Comes before the drawer is rebuilt, because buildTextureSetsPanel makes one row for each set
  // found in the list. The flag is read here as the check box has already stored it.
  if (r_baker.multipleTextureSets) r_baker.syncTextureSets();
  if (r_baker.textureSetsPanel) buildTextureSetsPanel(r_baker, *r_baker.textureSetsPanel);
  r_baker.previewedMap.clear();
  for (Control* button : r_baker.viewportPreviewButtons) showPressed(static_cast<Button*>(button), false);
  r_baker.activeTextureSet = r_baker.multipleTextureSets ? -1 : 0;
  // The map editor's entries belong to the old set list: strokes into them would reach no bake.
  if (BakerPaintWindow* editor = getBakerPaintWindow()) editor->clear();
}

// The link list of a texture set: "(None)", "(New Project)" (a texture project made for the
// set and linked), then every texture-project object of the baker's scene by name.
void collectProjectObjects(SceneObject* p_object, std::vector<SceneObject*>& r_out) {
  // Tests the object it is given as well as those below, so it can start at the scene's root; null
  // ends the branch.
  if (!p_object) return;
  if (p_object->getTypeCode() == fourCC("PNTO")) r_out.push_back(p_object);
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collectProjectObjects(child.get(), r_out);
}

// Every baker of the scene, depth first.
void collectBakers(SceneObject* p_object, std::vector<BakerSceneObject*>& r_out) {
  if (!p_object) return;
  if (isType(p_object, "BAKO")) r_out.push_back(static_cast<BakerSceneObject*>(p_object));
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collectBakers(child.get(), r_out);
}

// Links the set to the project p: a project takes the maps of one set of the whole scene, so
// every other link to it goes first; the project then takes the set's baked maps. A link list
// of this baker that showed p shows "(None)" once the drawer is rebuilt.
void linkTextureProject(BakerSceneObject& r_baker, BakerTextureSet& r_set, uint64_t p_project) {
  // The result is kept from this first call on the own baker, because it decides whether the
  // drawer needs a rebuild. The loop below meets this baker again when it is in the scene, and by
  // then its links to the project are gone.
  const bool unlinked = r_baker.unlinkTextureProject(p_project);
  std::vector<BakerSceneObject*> bakers;
  if (Scene* scene = r_baker.getScene()) collectBakers(scene->getRoot(), bakers);
  for (BakerSceneObject* baker : bakers) baker->unlinkTextureProject(p_project);
  // Set only after the unlinking, which would otherwise take this new link away too. With set B
  // linked to project 7, linking set A to 7 first clears B and then stores 7 in A.
  r_set.projectId = p_project;
  r_baker.pushMapsToProjects();
  // Last on purpose: the rebuild clears the window that holds the link list, and it may be that
  // list's own onChange that called here.
  if (unlinked && r_baker.textureSetsPanel) buildTextureSetsPanel(r_baker, *r_baker.textureSetsPanel);
}

// A texture project for the set: the set's size, named after the output file and the set.
SmartReference<PainterSceneObject> makeProjectForSet(Scene& r_scene, const BakerSceneObject& p_baker,
                                                     const BakerTextureSet& p_set) {
  SmartReference<PainterSceneObject> project = makeTextureProjectObject(r_scene);
  if (LayerProject* layers = project->project()) {
    // Starts from the new project's own options, so that only the size changes and the rest keeps
    // its defaults.
    ProjectMapOptions options;
    options.copy(layers->mapOptions);
    options.projectWidth = int32_t(p_set.width);
    options.projectHeight = int32_t(p_set.height);
    layers->setMapOptions(options);
  }
  // An output file "crate.psd" and a set "Metal" give "crate Metal". If the scene has that name
  // already, "crate Metal 1" is tried, then "crate Metal 2", until one is free.
  const std::string base = pathFileName(pathStripExtension(p_baker.outputPath.c_str()).c_str());
  std::string name = base + " " + p_set.name;
  for (int n = 1; r_scene.findObjectByName(name.c_str()); ++n) name = base + " " + p_set.name + " " + std::to_string(n);
  project->name = name;
  return project;
}

void addTextureProjectLink(AutoWindow& r_window, const Held& p_held, int32_t p_set) {
  SmartReference<ListBox> list(new ListBox("Texture Project Link"));
  list->setStretch(true, false);
  // The list stores the callbacks that use this pointer. A counted reference in them would make
  // the list hold itself and never be freed.
  ListBox* self = list.get();
  auto fill = [p_held, p_set, self](Control*) {
    self->clear();
    // Both fixed rows carry the value 0, so onChange tells them apart by position, 0 and 1.
    // Project rows start at position 2 and are identified by their uid; a row put in front of
    // these would break the position tests.
    self->addValueItem("(None)", 0);
    self->addValueItem("(New Project)", 0);
    BakerSceneObject* baker = live(p_held);
    std::vector<SceneObject*> projects;
    if (baker && baker->getScene()) collectProjectObjects(baker->getScene()->getRoot(), projects);
    for (SceneObject* project : projects) self->addValueItem(project->name.c_str(), project->uid);
    BakerTextureSet* set = baker ? setAt(*baker, p_set) : nullptr;
    // Shows "(None)" when nothing is linked and also when the linked project is not in the scene.
    // Only the display falls back; the stored projectId is not changed here.
    if (!set || set->projectId == 0 || self->selectValue(set->projectId, false) < 0) self->selectIndex(0, false);
  };
  // Filled once now so the closed list shows the current link, then again before each opening, so
  // that projects added, renamed or removed since are listed correctly.
  fill(nullptr);
  list->beforeOpen = fill;
  list->onChange = [p_held, p_set, self](Control*) {
    BakerSceneObject* baker = live(p_held);
    BakerTextureSet* set = baker ? setAt(*baker, p_set) : nullptr;
    if (!set) return;
    const int index = self->selectedIndex();
    if (index == 0) {
      set->projectId = 0;
    } else if (index == 1) {
      Scene* scene = baker->getScene();
      if (!scene) return;
      // Named before the project joins the scene, and only if no name is pending, so an enclosing
      // action keeps its own.
      setPendingActionNameIfNone("Add Texture Project");
      SmartReference<PainterSceneObject> project = makeProjectForSet(*scene, *baker, *set);
      scene->addObject(project);
      // The new project gets its row before the linking, because linkTextureProject may rebuild
      // the drawer and with it this list. Nothing may use self after that call.
      self->addValueItem(project->name.c_str(), project->uid);
      self->selectValue(project->uid, false);
      linkTextureProject(*baker, *set, project->uid);
    } else {
      uint64_t value = 0;
      if (self->selectedValue(&value)) linkTextureProject(*baker, *set, value);
    }
  };
  r_window.add(SmartReference<Control>(list.get()));
  r_window.add(nullptr);
}

// A number box on a size of the texture set at p_index (-1 the master set). The set is looked
// up at every read and write: scripts and undo rebuild the set list under the panel.
void addSetSizeBox(AutoWindow& r_window, const Held& p_held, int32_t p_index, uint32_t BakerTextureSet::*p_size,
                   const char* p_key) {
  SmartReference<TextBox> box(new TextBox());
  box->trackIntLambda(
      [p_held, p_index, p_size]() {
        BakerTextureSet* set = live(p_held) ? setAt(*live(p_held), p_index) : nullptr;
        return set ? int32_t(set->*p_size) : 0;
      },
      [p_held, p_index, p_size](int32_t p_new) {
        BakerTextureSet* set = live(p_held) ? setAt(*live(p_held), p_index) : nullptr;
        // Negative input is ignored; cast to unsigned, -1 would become 4294967295. Zero passes,
        // and no upper limit is applied here.
        if (set && p_new >= 0) set->*p_size = uint32_t(p_new);
      });
  addControl(r_window, box, p_key);
}

// Width, height and a spinner for one set. The spinner is bound to resolutionStep, a counter, not
// to a size; onResolutionSpinner turns its moves into new sizes. A size typed into a box therefore
// leaves the spinner's own value alone.
void addResolutionRow(AutoWindow& r_window, const Held& p_held, int32_t p_index) {
  addSetSizeBox(r_window, p_held, p_index, &BakerTextureSet::width, "baker_output_width");
  r_window.add(SmartReference<Control>(panelText("x").get()));
  addSetSizeBox(r_window, p_held, p_index, &BakerTextureSet::height, "baker_output_height");
  SmartReference<Spinner> spinner(new Spinner());
  spinner->setStep(1.0f);
  spinner->trackFloatLambda(
      [p_held, p_index]() {
        BakerTextureSet* set = live(p_held) ? setAt((*live(p_held)), p_index) : nullptr;
        return set ? float(set->resolutionStep) : 0.0f;
      },
      [p_held, p_index](float p_value) {
        BakerTextureSet* set = live(p_held) ? setAt((*live(p_held)), p_index) : nullptr;
        if (set) onResolutionSpinner(*set, int32_t(p_value));
      });
  r_window.add(SmartReference<Control>(spinner.get()));
  r_window.add(nullptr);
}

// A menu button whose rows are made again each time it opens, so that it lists what is there
// then; the rows stay as they are while the menu is open and a row is chosen.
class RefilledMenuButton : public MenuButton {
 public:
  using MenuButton::MenuButton;
  // The rows are made before the base class handles the press, so a menu opened by it already has
  // the new ones. A press while the menu is open must not refill it, or the rows would change
  // under the choice being made.
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override {
    if (p_button == LEFT && enabled && !menu->isOpen() && fill) fill();
    MenuButton::onMouseDown(p_button, p_x, p_y, p_input);
  }
  // Optional; when empty, the button acts as a plain MenuButton with fixed rows.
  Function<void()> fill;
};

// The Presets menu button: the list of fillPresetsList, its rows by position (separators
// included, so positions match the list), made when the button is made and each time it opens
// (a preset saved into the preset folder since then is listed).
SmartReference<Control> makePresetsList(BakerSceneObject& r_baker) {
  SmartReference<RefilledMenuButton> presets(new RefilledMenuButton("Presets"));
  presets->setIcon(loadControlImageClamped("listboxmenu.tga"));
  presets->setMarkSelected(false);
  // The baker keeps this button in presetsList, so the callbacks hold the handle; holding the
  // baker by count would keep both alive for good.
  const Held held = r_baker.handle();
  MenuButton* self = presets.get();
  auto fill = [held, self]() {
    self->clearItems();
    if (!live(held)) return;
    for (const std::string& item : live(held)->fillPresetsList()) {
      // An empty string stands for a separator. It still takes up a position, which keeps the
      // menu's positions equal to those of fillPresetsList.
      if (item.empty()) self->menu->addSeparator();
      else self->addItem(item.c_str());
    }
  };
  fill();
  presets->fill = fill;
  presets->selectionCallback = [held, self](Control*) {
    // Passed on unchanged to onPresetChosen, separators counted: for the items "A", "" and "B",
    // choosing B gives 2. A negative position means nothing is chosen.
    const int position = self->getSelectedIndex();
    if (!live(held) || position < 0) return;
    BakerSceneObject& baker = (*live(held));
    // The preset is applied first, because both rebuilds below read the maps' state. The Maps
    // drawer is emptied while this callback runs; the button survives since the baker holds a
    // reference to it.
    baker.onPresetChosen(position);
    if (baker.mapsPanel) buildMapsPanel(baker, *baker.mapsPanel);
    fillConfigureMaps(baker);
  };
  return SmartReference<Control>(presets.get());
}

// Runs from a check box in Configure Maps. It rebuilds the Maps drawer but not that window, whose
// clearing would remove the check box that is still handling its click.
void onMapIncludedToggled(BakerSceneObject& r_baker) {
  if (r_baker.mapsPanel) buildMapsPanel(r_baker, *r_baker.mapsPanel);
  r_baker.pushMapsToProjects();
}

// Finds a window by its registered name and casts it only when its type code is AutoWindow's. Null
// also covers the time before registerBakerMapWindows has run, and the functions that fill the
// windows then do nothing.
AutoWindow* registeredAutoWindow(const char* p_name) {
  Window* window = WindowRegistry::findWindow(p_name);
  return window && window->typeCode() == AutoWindow::kTypeCode ? static_cast<AutoWindow*>(window) : nullptr;
}

}  // namespace

bool onBakeClicked(BakerSceneObject& r_baker) {
  // Held in a named local so that the wait cursor lasts until the bake has returned.
  CursorScope busy(CURSOR_WAIT);
  // The bake gives the high-poly meshes their own material copies (and may correct the output
  // settings): one undo step of this name, as Bake All makes one of its own.
  setPendingActionNameIfNone("Bake");
  BakeOptions options;
  options.writeFiles = true;
  options.quickPreview = false;
  options.brushMask = nullptr;
  options.interactive = true;
  return r_baker.bake(options);
}

// Shows or hides all the sources or all the destinations together. If even one is hidden, all are
// shown; only when none is hidden are all hidden. With one of three hidden, the first click shows
// that one and the second hides all three.
void toggleGroupVisibility(BakerSceneObject& r_baker, bool p_sources) {
  std::vector<SceneObject*> objects;
  if (p_sources) collectOfType(r_baker, "BKSO", objects);
  else collectOfType(r_baker, "BKDO", objects);
  const bool anyHidden =
      std::any_of(objects.begin(), objects.end(), [](SceneObject* o) { return (o->flags & SOF_HIDDEN) != 0; });
  // With no objects there is nothing to undo, and a name set now would be left pending for some
  // later, unrelated action.
  if (!objects.empty()) {
    const char* side = p_sources ? "High Poly Meshes" : "Low Poly Meshes";
    setPendingActionNameIfNone(std::string(anyHidden ? "Show " : "Hide ") + side);
  }
  for (SceneObject* object : objects) object->setHidden(!anyHidden, true);
}

// Fills the panel for a baker and leaves it untouched for other object types. The drawers that
// change later are stored in the baker, so that callbacks can rebuild one of them alone through
// its build function. The Configure Maps window is refilled for this baker at the end.
void placeBakerPanel(SceneObject& r_object, AutoWindow& r_panel) {
  if (!isType(&r_object, "BAKO")) return;
  BakerSceneObject& baker = static_cast<BakerSceneObject&>(r_object);
  const Held held = baker.handle();

  // 1. The top row.
  addButton(r_panel, "Bake", nullptr, "baker_bake", [held](Button*) {
    if (live(held)) onBakeClicked((*live(held)));
  });
  r_panel.addStretchSpace();
  addButton(r_panel, nullptr, "bakernewgroup.tga", "baker_newgroup", [held](Button*) {
    if (!live(held)) return;
    setPendingActionNameIfNone("Add Bake Group");
    (*live(held)).addGroup("Bake Group");
  });
  Button* high = addButton(r_panel, nullptr, "bakervishigh.tga", "baker_showhidehigh", [held](Button*) {
    if (live(held)) toggleGroupVisibility((*live(held)), true);
  });
  // 'H' - 'A' is 7, so this is the key seven places after KEY_A. Ctrl+H switches the high-poly
  // side and, below, Shift+H the low-poly side.
  high->setShortcut(KeyCombo{MODIFIER_CTRL, Input::KEY_A + ('H' - 'A')});
  Button* low = addButton(r_panel, nullptr, "bakervislow.tga", "baker_showhidelow", [held](Button*) {
    if (live(held)) toggleGroupVisibility((*live(held)), false);
  });
  low->setShortcut(KeyCombo{MODIFIER_SHIFT, Input::KEY_A + ('H' - 'A')});
  r_panel.addStretchSpace();
  addButton(r_panel, nullptr, "bakermatpreview.tga", "baker_applypreviewmaterials", [held](Button*) {
    if (!live(held)) return;
    setPendingActionNameIfNone("Apply Preview Materials");
    (*live(held)).applyPreviewMaterials();
  });
  r_panel.add(nullptr);

  // 2. Geometry.
  if (SmartReference<AutoWindow> geometry = r_panel.addSettingsWindow("Geometry", &s_geometryOpen, false)) {
    addCheck(*geometry, held, "Use Hidden Meshes", &baker.useHiddenMeshes, "baker_use_hidden_mesh");
    geometry->addStretchSpace();
    addCheck(*geometry, held, "Ignore Transforms", &baker.ignoreTransforms, "baker_ignore_transform");
    geometry->add(nullptr);
    addCheck(*geometry, held, "Smooth Cage", &baker.smoothCage, "baker_smooth_cage");
    geometry->addStretchSpace();
    addCheck(*geometry, held, "Ignore Back Faces", &baker.ignoreBackFaces, "baker_ignore_backfaces");
    geometry->add(nullptr);
    CheckBox* fix = addCheck(*geometry, held, "Fix Mirrored Tangents", &baker.fixMirroredTangents, "baker_fix_mirrored");
    // The tracking only stores the flag; this callback makes the baker act on it.
    fix->clickCallback = whileLive(held, [](BakerSceneObject& r_baker) { r_baker.applyFixMirroredTangents(); });
    geometry->add(nullptr);
    // One callback for both tangent lists, since onTangentSpaceChanged applies the two settings
    // together.
    const Function<void(BakerSceneObject&)> tangents = [](BakerSceneObject& r_baker) { onTangentSpaceChanged(r_baker); };
    addList(*geometry, held, "Tangent Space", {"Pellivar", "Mikk", "Maya", "3DS Max"}, &baker.tangentSpace,
            "baker_tangentspace", tangents);
    geometry->add(nullptr);
    addList(*geometry, held, "Tangent Calculation", {"Per-Pixel", "Per-Vertex"}, &baker.tangentCalculation,
            "baker_tangentinterp", tangents);
    geometry->add(nullptr);
    // Linked texture projects read the baked normals with the new orientation at once.
    addList(*geometry, held, "Tangent Orientation", {"Right-Handed", "Left-Handed"}, &baker.tangentOrientation,
            "baker_tangentorientation", [](BakerSceneObject& r_baker) {
              if (r_baker.tangentOrientation == 0 || r_baker.tangentOrientation == 1) r_baker.pushMapsToProjects();
            });
    geometry->add(nullptr);
    // Kept in the baker for later rebuilds. Its rows are made before the layout of Geometry below,
    // which needs the inner drawer's content.
    baker.quickLoaderWindow = geometry->addSettingsWindow("Quick Loader", &s_quickLoaderOpen, true, 1);
    if (baker.quickLoaderWindow) buildQuickLoaderPanel(baker, *baker.quickLoaderWindow);
    geometry->layout();
  }

  // 3. Output.
  baker.outputPanel = r_panel.addSettingsWindow("Output", &s_outputOpen, false);
  if (baker.outputPanel) buildOutputPanel(baker, *baker.outputPanel);

  // 4.
  fillConfigureMaps(baker);
}

// Makes one row per file. Rows know their entry by index, not by address, and test the range at
// each use, because the list can shrink or be reordered while a row still exists.
void buildQuickLoaderPanel(BakerSceneObject& r_baker, AutoWindow& r_window) {
  r_window.clear();
  const Held held = r_baker.handle();
  addButton(r_window, "Load", nullptr, "baker_externalmeshes", [held](Button*) {
    if (!live(held)) return;
    std::vector<std::string> paths;
    // The dialog fills a local list, so cancelling leaves the existing entries untouched, empty
    // ones included.
    if (!showOpenFileDialog(modelFileTypes(), true, paths)) return;
    BakerSceneObject& baker = (*live(held));
    auto& files = baker.quickLoaderFiles;
    // Entries without a path are dropped before the chosen files are added, and the rest are
    // numbered anew so that index equals position again: a, empty, b with 0, 1, 2 becomes a, b
    // with 0, 1.
    files.erase(std::remove_if(files.begin(), files.end(), [](const QuickLoaderEntry& e) { return e.path.empty(); }),
                files.end());
    for (size_t i = 0; i < files.size(); ++i) files[i].index = i;
    for (const std::string& path : paths) baker.addQuickLoaderFile(path);
    baker.reloadQuickLoader(-1);
    // Taken after the load, so the stored time goes with the files as they are now.
    baker.lastModificationTime = baker.refreshQuickLoaderTimes();
  });
  r_window.addStretchSpace();
  addCheck(r_window, held, "Auto-Reload", &r_baker.autoReload, "baker_autoreloadexternals");
  r_window.add(nullptr);
  for (size_t i = 0; i < r_baker.quickLoaderFiles.size(); ++i) {
    SmartReference<TextBox> path(new TextBox());
    path->setStretch(true, false);
    path->trackStringLambda(
        [held, i]() {
          BakerSceneObject* baker = live(held);
          return baker && i < baker->quickLoaderFiles.size() ? baker->quickLoaderFiles[i].displayPath : std::string();
        },
        [held, i](std::string p_text) {
          // Goes through setQuickLoaderPath instead of writing displayPath, so the baker can treat
          // the text as a new path and not only as a label.
          if (live(held) && i < (*live(held)).quickLoaderFiles.size()) (*live(held)).setQuickLoaderPath(i, p_text);
        });
    r_window.add(SmartReference<Control>(path.get()));
    addButton(r_window, "...", nullptr, nullptr, [held, i](Button*) {
      if (!live(held)) return;
      BakerSceneObject& baker = (*live(held));
      if (i >= baker.quickLoaderFiles.size()) return;
      std::vector<std::string> paths;
      if (showOpenFileDialog(modelFileTypes(), false, paths) && !paths.empty())
        baker.setQuickLoaderPath(i, pathMakeRelative(paths[0].c_str()));
      // Confirmed or not, the entry is loaded again.
      baker.reloadQuickLoader(int32_t(i));
      baker.lastModificationTime = baker.refreshQuickLoaderTimes();
    });
    addButton(r_window, nullptr, "bakersmartreload.tga", "baker_reloadexternals", [held, i](Button*) {
      if (live(held)) (*live(held)).reloadQuickLoader(int32_t(i));
    });
    addButton(r_window, nullptr, "deletecustomanimation.tga", "baker_removeexternals", [held, i](Button*) {
      if (live(held)) (*live(held)).removeQuickLoaderFile(i);
    });
    r_window.add(nullptr);
  }
  r_window.layout();
  // The number of rows may have changed the height, so the layout around this drawer has to be
  // done again too, not just the rows inside it.
  r_window.requestLayout();
}

void buildOutputPanel(BakerSceneObject& r_baker, AutoWindow& r_window) {
  r_window.clear();
  const Held held = r_baker.handle();
  SmartReference<TextBox> path(new TextBox());
  path->setStretch(true, false);
  path->trackStringLambda([held]() { return live(held) ? (*live(held)).outputPath : std::string(); },
                          [held](std::string p_text) {
                            if (live(held)) (*live(held)).outputPath = p_text;
                          });
  addControl(r_window, path, "baker_output_path");
  addButton(r_window, "...", nullptr, "baker_output_path", [held](Button*) {
    if (live(held)) onChooseOutputPath((*live(held)));
  });
  r_window.add(nullptr);

  // Samples are stored as the power of four (0 to 3), the list's index.
  SmartReference<ListBox> samples(new ListBox("Samples"));
  for (const char* item : {"1x", "4x", "16x", "64x"}) samples->addLabel(item);
  // Bound by hand because samples is unsigned, while addList takes a pointer to a signed int. The
  // -1 for a baker that is not live is refused by the setter, so the cast never sees it.
  samples->trackIntLambda([held]() { return live(held) ? int32_t((*live(held)).samples) : -1; },
                          [held](int32_t p_value) {
                            if (live(held) && p_value >= 0) (*live(held)).samples = uint32_t(p_value);
                          });
  addControl(r_window, samples, "baker_output_samples");
  r_window.addSpacer(96.0f);
  r_window.addStretchSpace();
  SmartReference<Slider> soften(new Slider("Soften"));
  soften->setRange(0.0f, 1.0f);
  // The slider and the number box beside it are bound to the same float, so neither holds a value
  // of its own and no code is needed to match them.
  trackFloat(*soften, held, &r_baker.soften);
  addControl(r_window, soften, "baker_output_filter");
  SmartReference<TextBox> softenBox(new TextBox());
  trackFloat(*softenBox, held, &r_baker.soften);
  addControl(r_window, softenBox, "baker_output_filter");
  r_window.add(nullptr);

  addList(r_window, held, "Format", {"8 Bits/Channel", "16 Bits/Channel", "32 Bits/Channel"}, &r_baker.outputFormat,
          "baker_output_pformat");
  r_window.addStretchSpace();
  addCheck(r_window, held, "Multi-Layer PSD", &r_baker.singlePsd, "baker_output_singlePSD");
  r_window.add(nullptr);

  addList(r_window, held, "Padding", {"None", "Moderate", "Extreme", "Custom"}, &r_baker.paddingMode,
          "baker_output_padding", [](BakerSceneObject& baker) {
            // customPadding is derived from the list: 3 is the position of "Custom". If the items
            // are reordered, this number must follow.
            baker.customPadding = baker.paddingMode == 3;
            // The list is made before the size box, so the pointer is tested. In the other modes
            // the box is both disabled and made deaf to the mouse.
            if (baker.paddingSizeBox) {
              baker.paddingSizeBox->setEnabled(baker.customPadding);
              baker.paddingSizeBox->setHitTestable(baker.customPadding);
            }
          });
  r_window.addStretchSpace();
  r_window.add(SmartReference<Control>(panelText("Padding Size: ").get()));
  SmartReference<TextBox> padding(new TextBox());
  trackFloat(*padding, held, &r_baker.paddingSize);
  padding->setEnabled(r_baker.customPadding);
  padding->setHitTestable(r_baker.customPadding);
  r_baker.paddingSizeBox = addControl(r_window, padding, "baker_output_padding");
  r_window.add(nullptr);

  // Stored again on each build, as the clear at the top removed the earlier drawer. Both inner
  // drawers are filled before the final layout, which needs their content.
  r_baker.textureSetsPanel = r_window.addSettingsWindow("Texture Sets", &s_textureSetsOpen, true, 1);
  if (r_baker.textureSetsPanel) buildTextureSetsPanel(r_baker, *r_baker.textureSetsPanel);
  r_baker.mapsPanel = r_window.addSettingsWindow("Maps", &s_mapsOpen, true, 1);
  if (r_baker.mapsPanel) buildMapsPanel(r_baker, *r_baker.mapsPanel);
  r_window.layout();
}

void buildTextureSetsPanel(BakerSceneObject& r_baker, AutoWindow& r_window) {
  r_window.clear();
  const Held held = r_baker.handle();
  CheckBox* multiple =
      addCheck(r_window, held, "Multiple Texture Sets", &r_baker.multipleTextureSets, "baker_texturesets_enable");
  multiple->clickCallback = whileLive(held, [](BakerSceneObject& r_object) { onMultipleTextureSetsToggled(r_object); });
  r_window.add(nullptr);
  r_window.add(SmartReference<Control>(panelText("Set Name").get()));
  r_window.addSpacer(80.0f);
  r_window.add(SmartReference<Control>(panelText("Resolution").get()));
  r_window.add(nullptr);
  if (r_baker.multipleTextureSets) {
    for (size_t i = 0; i < r_baker.textureSets.size(); ++i) {
      // The callbacks keep the index and find the set through setAt, since a pointer to the set
      // would dangle once the list is rebuilt. The name shown in the row is a fixed text, so a
      // renamed set needs a rebuild of the drawer.
      const int32_t index = int32_t(i);
      SmartReference<CheckBox> enabled(new CheckBox());
      enabled->trackBoolLambda(
          [held, index]() {
            const BakerTextureSet* set = live(held) ? setAt(*live(held), index) : nullptr;
            return set && set->enabled;
          },
          [held, index](bool p_new) {
            if (BakerTextureSet* set = live(held) ? setAt(*live(held), index) : nullptr) set->enabled = p_new;
          });
      r_window.add(SmartReference<Control>(enabled.get()));
      r_window.add(SmartReference<Control>(panelText(r_baker.textureSets[i].name.c_str()).get()));
      r_window.addStretchSpace();
      addResolutionRow(r_window, held, index);
      addTextureProjectLink(r_window, held, int32_t(i));
    }
  } else {
    r_window.add(SmartReference<Control>(panelText("Master").get()));
    r_window.addStretchSpace();
    // -1 is setAt's index for the master set, which lets the same row builders serve both modes.
    addResolutionRow(r_window, held, -1);
    addTextureProjectLink(r_window, held, -1);
  }
  r_window.layout();
}

void buildMapsPanel(BakerSceneObject& r_baker, AutoWindow& r_window) {
  // The pressed preview button goes with the old rows: forget it (a row of the previewed map
  // below takes its place).
  const bool heldPressed = std::find(r_baker.viewportPreviewButtons.begin(), r_baker.viewportPreviewButtons.end(),
                                     s_pressedPreviewButton) != r_baker.viewportPreviewButtons.end();
  // Must be decided before the clears below, which remove the buttons and empty the list searched
  // here. A pressed button that belongs to another baker is left alone.
  if (heldPressed) s_pressedPreviewButton = nullptr;
  r_window.clear();
  // The list holds plain pointers to the buttons just removed, so it has to be emptied together
  // with the window.
  r_baker.viewportPreviewButtons.clear();
  const Held held = r_baker.handle();
  // 1.
  VPGuideTexturePreview* guide = previewGuide(r_baker);
  const bool previewing = guide && guide->isActive();
  // 2.
  addButton(r_window, "Configure", nullptr, nullptr, [](Button*) { WindowRegistry::showWindowByName("bakerconfig"); });
  r_window.addStretchSpace();
  // Made once for each baker and put back at every rebuild. The reference kept in the baker
  // carries the button through the clear above, even when the rebuild was started by its own
  // callback.
  if (!r_baker.presetsList) r_baker.presetsList = makePresetsList(r_baker);
  r_window.add(r_baker.presetsList);
  r_window.add(nullptr);
  // 3.
  for (const auto& [category, indices] : r_baker.mapsByCategory) {
    (void)category;
    for (uint32_t index : indices) {
      const BakerMapEntry& entry = r_baker.mapEntries[index];
      BakerOutputMap* map = entry.map;
      // Two separate flags: included decides whether the map has a row here, enabled is the check
      // box in that row. A map left out keeps its enabled state for when it returns.
      if (!map->included) continue;
      addCheck(r_window, held, map->displayName.c_str(), &map->enabled, map->settingsKey.c_str());
      r_window.addStretchSpace();
      addButton(r_window, nullptr, "textureboxoptions.tga", "baker_settingsmap", [held, index](Button* p_button) {
        if (live(held)) openMapSettings((*live(held)).mapEntries[index], p_button);
      });
      addButton(r_window, nullptr, "textureboxedit.tga", "baker_editmap", [held, map](Button* p_button) {
        if (live(held)) onEditMap((*live(held)), p_button, *map);
      });
      addButton(r_window, nullptr, "textureboxpreview.tga", "baker_previewmap", [held, map](Button* p_button) {
        if (live(held)) onPreviewMap((*live(held)), p_button, *map);
      });
      Button* viewport =
          addButton(r_window, nullptr, "bakerpreviewoutput.tga", "baker_previewmapviewport", [held, map](Button* p_button) {
            if (live(held)) onPreviewMapInViewport((*live(held)), p_button, *map);
          });
      // Gives the pressed look to the new button of the map on view. The guide must be active as
      // well, because previewedMap can still name a map whose preview was switched off.
      if (previewing && r_baker.previewedMap == previewKey(r_baker, *map)) {
        showPressed(viewport, true);
        s_pressedPreviewButton = viewport;
      }
      r_baker.viewportPreviewButtons.push_back(viewport);
      r_window.add(nullptr);
    }
  }
  // The previewed map is no longer listed (unticked in Configure Maps, left out by a preset): no
  // button is left to switch its preview off, so it ends here.
  if (heldPressed && previewing && !s_pressedPreviewButton) {
    r_baker.previewedMap.clear();
    switchPreviewOff(*guide);
  }
  // 4.
  r_window.add(nullptr);
  r_window.layout();
  r_window.requestLayout();
}

void fillConfigureMaps(BakerSceneObject& r_baker) {
  AutoWindow* window = registeredAutoWindow("bakerconfig");
  if (!window) return;
  window->clear();
  // The window is shared, so showing this baker replaces the one shown before. Recording it lets
  // clearBakerMapWindows know that the controls made below point into this baker.
  s_configureBaker = &r_baker;
  BakerSceneObject* baker = &r_baker;
  for (size_t category = 0; category < r_baker.categoryNames.size(); ++category) {
    SmartReference<AutoWindow> content = window->addSettingsWindow(r_baker.categoryNames[category].c_str(), nullptr, true);
    if (!content) continue;
    // Looked up without inserting; a category that has no maps still gets its drawer, with no rows
    // in it.
    auto found = r_baker.mapsByCategory.find(int(category));
    if (found != r_baker.mapsByCategory.end()) {
      for (uint32_t index : found->second) {
        BakerOutputMap* map = r_baker.mapEntries[index].map;
        SmartReference<CheckBox> check(new CheckBox(map->displayName.c_str()));
        // Bound straight to the map's flag without a live() test. That holds only because the
        // baker empties this window through clearBakerMapWindows before it goes away.
        check->bindBool(&map->included);
        check->clickCallback = [baker](Control*) { onMapIncludedToggled(*baker); };
        addControl(*content, check, map->settingsKey.c_str());
        content->add(nullptr);
      }
    }
    content->layout();
  }
  window->layout();
}

void openMapSettings(const BakerMapEntry& p_entry, Button* p_button) {
  AutoWindow* window = registeredAutoWindow("bakermapsettings");
  if (!window || !p_entry.map) return;
  BakerOutputMap* map = p_entry.map;
  window->setText((map->displayName + " Settings").c_str());
  // Its edits are History steps named like a drawer's ("Modify Normals Settings").
  window->setUndoLabel(("Modify " + map->displayName + " Settings").c_str());
  // Removes the controls of the map shown before; they hold plain pointers into that map and its
  // pass.
  window->clear();
  s_settingsBaker = p_entry.baker;
  s_settingsMap = map->displayName;
  window->add(SmartReference<Control>(panelText("Suffix:").get()));
  SmartReference<TextBox> suffix(new TextBox());
  suffix->bindString(&map->suffix);
  suffix->setStretch(true, false);
  addControl(*window, suffix, "baker_suffix");
  TextBox* box = suffix.get();
  addButton(*window, "Reset", nullptr, nullptr, [map, box](Button*) {
    map->suffix = map->defaultSuffix;
    // The reset writes the string behind the box's back, so the box is told to read it again.
    box->refreshFromValue();
  });
  window->add(nullptr);
  // The pass adds its own rows below the suffix. Maps without settings of their own show the
  // suffix row alone.
  if (map->settingsGui) map->settingsGui(p_entry.pass, window);
  window->layout();
  UIFrame::showWindow(SmartReference<Window>(window));
  window->sizeToContent(false, false);
  UIFrame* frame = UIFrame::findFrameOfWindow("bakermapsettings");
  // Without a button, as when the window is reopened by reopenMapSettings, the frame is shown and
  // sized but not moved.
  if (frame && p_button) {
    float x = p_button->getQuad().left(), y = p_button->getQuad().bottom();
    if (Control* parent = p_button->parentControl()) Control::toRoot(parent, x, y);
    // The button's corner goes from its parent to root coordinates, is shifted sideways while
    // still in GUI units, and only then becomes a screen position; the shift must stay ahead of
    // guiToScreen.
    if (UIFrame* buttonFrame = frameOfControl(p_button)) {
      x += 126.0f;
      buttonFrame->guiToScreen(x, y);
      // Kept inside the work area of the monitor that shows the panel: beside a panel docked
      // at the screen's right edge the window would otherwise open off the screen.
      moveFrameTo(frame, x, y, p_button);
    }
  }
}

// Reports what the Map Settings window shows as an id and a name, not as pointers, so the answer
// stays usable after the baker's objects are made anew; reopenMapSettings takes the name back. On
// false both outputs are left untouched.
bool shownMapSettings(uint64_t& r_bakerId, std::string& r_mapName) {
  if (!s_settingsBaker || s_settingsMap.empty() || !UIFrame::isWindowVisible("bakermapsettings")) return false;
  r_bakerId = s_settingsBaker->uid;
  r_mapName = s_settingsMap;
  return true;
}

// Finds the map by display name and opens its settings with no button, so the window is not moved.
// If the baker no longer has such a map, nothing happens.
void reopenMapSettings(BakerSceneObject& r_baker, const std::string& p_mapName) {
  for (const BakerMapEntry& entry : r_baker.mapEntries)
    if (entry.map && entry.map->displayName == p_mapName) {
      openMapSettings(entry, nullptr);
      return;
    }
}

// Drops what the shared windows and the pressed button hold of this baker, and must run while the
// baker is still whole. Each window is emptied only if it shows this baker, so the settings of
// another one stay open.
void clearBakerMapWindows(BakerSceneObject& r_baker) {
  if (s_configureBaker == &r_baker) {
    if (AutoWindow* window = registeredAutoWindow("bakerconfig")) window->clear();
    s_configureBaker = nullptr;
  }
  if (s_settingsBaker == &r_baker) {
    if (AutoWindow* window = registeredAutoWindow("bakermapsettings")) window->clear();
    s_settingsBaker = nullptr;
    s_settingsMap.clear();
  }
  // Only a button from this baker's own rows is forgotten; one pressed in another baker's panel
  // stays recorded.
  if (s_pressedPreviewButton) {
    for (Control* button : r_baker.viewportPreviewButtons)
      if (button == s_pressedPreviewButton) s_pressedPreviewButton = nullptr;
  }
}

void registerBakerMapWindows() {
  const std::pair<const char*, SmartReference<Window> (*)()> windows[] = {
      {"bakerconfig", [] { return SmartReference<Window>(new BakerConfigureWindow()); }},
      {"bakermapsettings", [] { return SmartReference<Window>(new BakerMapSettingsWindow()); }},
  };
  for (const auto& [name, make] : windows) {
    // Names already registered are skipped, so a second call makes no new windows and leaves
    // pointers to the existing ones valid. The makers are plain functions, so a window is built
    // only when it is missing.
    if (WindowRegistry::findWindow(name)) continue;
    SmartReference<Window> window = make();
    window->setName(name);
    WindowRegistry::registerWindow(name, window);
  }
}

}  // namespace orvo
