// The Linked Materials, Input Maps, Project Maps, Export Settings and Output Maps drawers of the
// texture-project panel and their handlers.
#include <algorithm>
#include <cctype>
#include <memory>
#include <cstdio>
#include <cstring>

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "editor/materialpalette.h"
#include "editor/materialwindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/contextmenu.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/shell.h"
#include "gui/sizeeditor.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "gui/textureboxwindows.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "imagefile/imagefile.h"
#include "layers/inputmap.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "layerui/mapsettingswindow.h"
#include "layerui/psodropper.h"
#include "layerui/textureprojectpanel.h"
#include "material/creatematerial.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "viewport/vpguidetexturepreview.h"

namespace orvo {

namespace {

SmartReference<TextureResource> icon(const char* p_name) { return loadControlImageSRGB(p_name); }

SmartReference<Button> iconButton(const char* p_icon, const char* p_key) {
  SmartReference<Button> button(new Button());
  button->setIcon(icon(p_icon));
  button->setCompact(true);
  button->setTooltip(p_key, false);
  return button;
}

void install(Drawer& r_drawer, const SmartReference<AutoWindow>& p_content) {
  p_content->layout();
  r_drawer.setContent(SmartReference<AutoWindow>(p_content.get()));
  r_drawer.requestLayout();
}

// Types sorted by name, walked once into their groups.
template <int N>
std::vector<int> groupedOrder(const char* (*p_name)(int32_t), int (*p_group)(int), int p_groups) {
  std::vector<int> byName;
  for (int i = 0; i < N; ++i) byName.push_back(i);
  std::sort(byName.begin(), byName.end(),
            [p_name](int a, int b) { return std::strcmp(p_name(a), p_name(b)) < 0; });
  std::vector<int> order;
  for (int group = 0; group < p_groups; ++group)
    for (int type : byName)
      if (p_group(type) == group) order.push_back(type);
  return order;
}

const char* channelNameOf(int32_t p_channel) { return projectChannelName(p_channel); }
const char* inputNameOf(int32_t p_type) { return inputMapTypeName(p_type); }

// A menu button listing the names with a separator (an item without label) between groups;
// r_items gets each row's type, -1 for separators.
void fillGroupedMenu(MenuButton& r_button, const std::vector<int>& p_types, const char* (*p_name)(int32_t),
                     int (*p_group)(int), std::vector<int>& r_items) {
  int lastGroup = -1;
  for (int type : p_types) {
    if (lastGroup >= 0 && p_group(type) != lastGroup) {
      r_button.addItem("");
      r_items.push_back(-1);
    }
    lastGroup = p_group(type);
    r_button.addItem(p_name(type));
    r_items.push_back(type);
  }
}

bool isImageExtension(const std::string& p_path) {
  const std::string file = pathFileName(p_path.c_str());
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot + 1 >= file.size()) return false;
  std::string extension = file.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extensionHasFileType(extension.c_str(), imageFileTypes());
}

}  // namespace

// ---------------------------------------------------------------- linked materials

std::string newLinkedMaterialName(const std::string& p_objectName) {
  const bool longName = p_objectName.size() >= 230;
  std::string name = longName ? std::string("Paint Material") : p_objectName + " Material";
  for (int n = 2; findResource(name.c_str()); ++n) {
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), " %i", n);
    name = (longName ? std::string("Paint Material") : p_objectName + " Material") + suffix;
  }
  return name;
}

MaterialResource* newLinkedMaterial(PainterSceneObject& r_object) {
  const std::string name = newLinkedMaterialName(r_object.name);
  MaterialResource* material = nullptr;
  Resource* found = findResource(name.c_str());
  if (found && found->typeCode() == RESOURCE_MATERIAL) {
    material = static_cast<MaterialResource*>(found);
  } else {
    SmartReference<MaterialResource> made(new MaterialResource());
    if (made->fromString(defaultMaterialText())) {
      registerResource(made.get(), name.c_str());
      if (made->getAnimator()) made->getAnimator()->verifyActiveSubRoutines();
      material = made.get();
    } else {
      logError("cannot make the material %s: the default material text was refused", name.c_str());
    }
  }
  r_object.linkMaterial(material, 0);
  return material;
}

void linkSelectedMaterial(PainterSceneObject& r_object) {
  auto* window = dynamic_cast<MaterialWindow*>(WindowRegistry::findWindow("material"));
  MaterialPalette* palette = window ? window->getPalette() : nullptr;
  if (!palette) return;
  const int32_t index = palette->selectedMaterial;
  if (index < 0 || size_t(index) >= palette->materials.size() || !palette->materials[size_t(index)]) return;
  MaterialResource* material = palette->materials[size_t(index)]->material.get();
  if (!material) return;
  r_object.linkMaterial(material, 2);
}

void unlinkMaterialFromPanel(PainterSceneObject& r_object, MaterialResource* p_material) {
  LayerProject* project = r_object.project();
  if (!project) return;
  setDefaultActionNameIfNone("Un-Link Material From Texture Project");
  project->unlinkMaterial(p_material, true);
  refreshLinkedMaterialGUI(r_object);
}

void refreshLinkedMaterialGUI(PainterSceneObject& r_object) {
  TextureProjectPanel* state = textureProjectPanel(r_object);
  if (!state || !state->linkedMaterials) return;
  const PanelObjectRef held(&r_object);
  SmartReference<PSODropper> content(new PSODropper(&r_object));
  content->setQuad(GUIQuad::rect(0.0f, 0.0f, 150.0f, 150.0f));
  content->setSpacing(3.0f, 3.0f, 4.0f, 4.0f);
  SmartReference<Button> link = iconButton("materialapply.tga", "textureproject_link_material");
  link->clickCallback = [held](Button*) { if (PainterSceneObject* o = held.get()) linkSelectedMaterial(*o); };
  SmartReference<Button> make = iconButton("materialnew.tga", "textureproject_new_linked_material");
  make->clickCallback = [held](Button*) { if (PainterSceneObject* o = held.get()) newLinkedMaterial(*o); };
  content->add(SmartReference<Control>(link.get()));
  content->add(SmartReference<Control>(make.get()));
  content->addStretchSpace();
  content->add(nullptr);
  std::vector<SmartReference<MaterialResource>> materials;
  if (r_object.project()) materials = r_object.project()->collectMaterials();
  if (materials.empty()) {
    content->addStretchSpace();
    content->addNew<Text>("(Drag and Drop Materials Here)");
    content->addStretchSpace();
  }
  for (const SmartReference<MaterialResource>& material : materials) {
    content->addNew<Text>(material->name() ? material->name() : "");
    content->addStretchSpace();
    SmartReference<Button> unlink = iconButton("textureboxclear.tga", "textureproject_unlink_material");
    unlink->setCompact(false);
    unlink->setQuad(GUIQuad::rect(0.0f, 0.0f, 16.0f, 16.0f));
    SmartReference<MaterialResource> kept = material;
    unlink->clickCallback = [held, kept](Button*) {
      if (PainterSceneObject* o = held.get()) unlinkMaterialFromPanel(*o, kept.get());
    };
    content->add(SmartReference<Control>(unlink.get()));
    content->addSpacer(0.0f);
    content->add(nullptr);
  }
  install(*state->linkedMaterials, SmartReference<AutoWindow>(content.get()));
}

// ---------------------------------------------------------------- input maps

int inputMapGroup(int p_type) {
  switch (p_type) {
    case 1: case 2: case 3: return 0;
    case 18: case 15: case 16: case 17: return 1;
    case 0: case 14: case 26: case 21: case 28: case 29: case 27: case 23: case 24: case 4: case 22: return 2;
    case 6: case 20: case 12: case 7: case 13: case 9: case 8: case 10: case 11: return 3;
    default: return -1;  // Generic, type 19, Anisotropic Dir.
  }
}

const std::vector<int>& inputMapDisplayOrder() {
  static const std::vector<int> order = groupedOrder<30>(inputNameOf, inputMapGroup, 4);
  return order;
}

void classifyInputMaps(PainterSceneObject& r_object, std::vector<int>& r_used, std::vector<int>& r_free) {
  r_used.clear();
  r_free.clear();
  LayerProject* project = r_object.project();
  for (int type : inputMapDisplayOrder()) {
    const bool used = project && (project->inputMaps[type].shown || project->inputMaps[type].texture ||
                                  !project->inputMaps[type].source.name.empty());
    (used ? r_used : r_free).push_back(type);
  }
}

bool acceptInputMapFile(const std::string& p_path, std::string* r_error) {
  if (!isImageExtension(p_path)) {
    if (r_error) *r_error = "not an image file: " + p_path;
    return false;
  }
  std::string reason;
  if (!hasLevels(loadImageFile(p_path.c_str(), false, &reason))) {
    if (r_error) *r_error = "cannot use image " + p_path;
    return false;
  }
  return true;
}

bool setInputMapFromFile(PainterSceneObject& r_object, int p_type, const std::string& p_path, bool p_post) {
  LayerProject* project = r_object.project();
  if (!project || p_type < 0 || p_type >= LayerProject::kInputSlots) return false;
  std::string error;
  if (!acceptInputMapFile(p_path, &error)) {
    logError("%s", error.c_str());
    return false;
  }
  project->setInputMapFile(p_type, p_path);
  project->inputMaps[p_type].shown = true;
  project->inputMaps[p_type].enabled = true;
  refreshInputMapGUI(r_object);
  if (p_post) postEvent(SmartReference<EventLayerProjectInputMapChanged>(new EventLayerProjectInputMapChanged(p_type)));
  return true;
}

void previewInputMapInViewport(TextureResource* p_texture, TextureBox* p_box) {
  LayerProject* project = currentProject();
  Scene* scene = project && project->owner ? project->owner->getScene() : nullptr;
  if (!scene) return;
  VPGuideTexturePreview* guide = VPGuideTexturePreview::find(*scene);
  if (!guide) return;
  TexturePreviewEntry entry;
  for (const SmartReference<SubMeshSceneObject>& mesh : collectProjectSubMeshes(project))
    if (mesh) entry.uids.push_back(mesh->uid);
  entry.texture = SmartReference<TextureResource>(p_texture);
  std::vector<TexturePreviewEntry> entries;
  entries.push_back(std::move(entry));
  // The same preview again switches it off (entriesMatch is false for a viewport's own guide).
  const bool same = guide->entriesMatch(entries);
  guide->clear(false);
  VPGuideTexturePreview::releasePreviewButton();
  if (same) {
    if (p_box) p_box->getButton(TextureBox::VIEWPORT_PREVIEW)->setHighlighted(false);
    return;
  }
  guide->setEntries(std::move(entries));
  if (p_box) VPGuideTexturePreview::setPreviewButton(p_box);
}

FlipOptions& flipOptions() {
  // Never destroyed, as the panels' own state: a check box released at exit would outlive the GUI.
  static auto* options = new FlipOptions();
  return *options;
}

void closeFlipOptions(const PainterSceneObject& r_object) {
  FlipOptions& shown = flipOptions();
  if (shown.object != &r_object) return;
  // Looked up, never made: the objects of a scene closing at exit may outlive the windows.
  auto* window = dynamic_cast<AutoWindow*>(WindowRegistry::findWindow(kTextureOptionsWindowName));
  // Still the window this object's normal row filled (another box may have opened it since).
  if (window && std::find(window->items.begin(), window->items.end(), shown.first) != window->items.end())
    UIFrame::hideWindow(kTextureOptionsWindowName);
  shown = FlipOptions();
}

void clearInputMapFromPanel(PainterSceneObject& r_object, int p_type) {
  LayerProject* project = r_object.project();
  if (!project) return;
  setDefaultActionNameIfNone(std::string("Clear Input Map: ") + inputMapTypeName(p_type));
  project->clearInputMap(p_type);
  refreshInputMapGUI(r_object);
}

void refreshInputMapGUI(PainterSceneObject& r_object) {
  TextureProjectPanel* state = textureProjectPanel(r_object);
  if (!state || !state->inputMaps) return;
  const PanelObjectRef held(&r_object);
  LayerProject* project = r_object.project();
  if (project) project->refreshInputMaps(true);
  SmartReference<AutoWindow> content(new AutoWindow());
  std::vector<int> used, free;
  classifyInputMaps(r_object, used, free);
  for (int type : used) {
    InputMap& slot = project->inputMaps[type];
    state->inputTextures[type] = slot.texture;
    SmartReference<TextureBox> box(new TextureBox(inputMapTypeName(type)));
    box->bindTexture(&state->inputTextures[type], cpr::TextureDesc(), 5);
    box->setTooltip("textureproject_input_map_texture_box", false);
    if (box->enabled != slot.enabled) {
      box->enabled = slot.enabled;
      box->setTextureEnabled(false);
    }
    TextureBox* shown = box.get();
    box->onChange = [held, type, shown]() {
      PainterSceneObject* o = held.get();
      if (!o) return;
      LayerProject* p = o->project();
      if (!p) return;
      setPendingActionName(std::string("Modify Input Map: ") + inputMapTypeName(type));
      p->setInputMapTexture(type, shown->getTexture());
      p->inputMaps[type].enabled = shown->enabled;
      postEvent(SmartReference<EventLayerProjectInputMapChanged>(new EventLayerProjectInputMapChanged(type)));
    };
    box->onViewportPreview = [shown]() { previewInputMapInViewport(shown->getTexture().get(), shown); };
    if (type == 2 || type == 3) {
      // The normal rows' options: which axes the map flips.
      box->onOptionsOpened = [held, type]() {
        PainterSceneObject* o = held.get();
        if (!o) return;
        LayerProject* p = o->project();
        AutoWindow* options = textureOptionsWindow();
        if (!p || !options) return;
        // Through the object, never into the project: an undo reads the object back with a new
        // project while this window stays open, and the old project's flags would be written.
        flipOptions() = FlipOptions();
        for (auto flip : {std::make_pair("Flip X", &InputMap::flipX), std::make_pair("Flip Y", &InputMap::flipY),
                          std::make_pair("Flip Z", &InputMap::flipZ)}) {
          CheckBox* check = options->addNew<CheckBox>(flip.first);
          bool InputMap::*axis = flip.second;
          check->trackBoolLambda(
              [held, type, axis]() {
                PainterSceneObject* o = held.get();
                return o && o->project() && o->project()->inputMaps[type].*axis;
              },
              [held, type, axis](bool p_on) {
                PainterSceneObject* o = held.get();
                if (o && o->project()) o->project()->inputMaps[type].*axis = p_on;
              });
          if (!flipOptions().first) flipOptions() = FlipOptions{o, SmartReference<Control>(check)};
          check->clickCallback = [held](Control*) {
            PainterSceneObject* o = held.get();
            if (!o) return;
            if (o->project()) o->project()->requestUpdate(0x4, "Normal/Bump input map changed");
          };
        }
        options->add(nullptr);
        options->layout();
        options->sizeToContent(true, true);
      };
    }
    content->add(SmartReference<Control>(box.get()));
    content->addStretchSpace();
    SmartReference<Button> clear = iconButton("textureboxclear.tga", "textureproject_clear_input_map");
    clear->setCompact(false);
    clear->setQuad(GUIQuad::rect(0.0f, 0.0f, 16.0f, 16.0f));
    clear->clickCallback = [held, type](Button*) {
      if (PainterSceneObject* o = held.get()) clearInputMapFromPanel(*o, type);
    };
    content->add(SmartReference<Control>(clear.get()));
    content->add(nullptr);
  }
  if (!free.empty()) {
    SmartReference<MenuButton> add(new MenuButton("Add New"));
    add->setStretch(true, false);
    add->setMarkSelected(false);
    add->setTooltip("textureproject_add_new_input_map", false);
    auto items = std::make_shared<std::vector<int>>();
    fillGroupedMenu(*add, free, inputNameOf, inputMapGroup, *items);
    MenuButton* button = add.get();
    add->selectionCallback = [held, items, button](Control*) {
      PainterSceneObject* o = held.get();
      if (!o) return;
      const int index = button->getSelectedIndex();
      if (index < 0 || size_t(index) >= items->size() || (*items)[size_t(index)] < 0 || !o->project()) return;
      const int type = (*items)[size_t(index)];
      std::vector<std::string> paths;
      if (!showOpenFileDialog(imageFileTypes(), false, paths) || paths.empty()) return;
      setPendingActionName(std::string("Set Input Map: ") + inputMapTypeName(type));
      setInputMapFromFile(*o, type, paths.front(), true);
    };
    std::vector<int> captured = free;
    // A file the panel cannot use is refused, so the drop goes on to the controls below.
    add->dropFileCallback.set([held, captured, button](const char* p_path) -> bool {
      PainterSceneObject* o = held.get();
      if (!o || !o->project()) return false;
      std::string path = p_path ? p_path : "";
      std::string error;
      if (!acceptInputMapFile(path, &error)) {
        logError("%s", error.c_str());
        return false;
      }
      // The pop-up's frame owns the menu once it is shown, as with every context menu.
      ContextMenu* menu = new ContextMenu();
      for (int type : captured) {
        if (o->project()->inputMaps[type].shown) continue;
        menu->addItem(inputMapTypeName(type), [held, type, path](Control*) {
          PainterSceneObject* o = held.get();
          if (!o) return;
          setPendingActionName(std::string("Add Input Map: ") + inputMapTypeName(type));
          setInputMapFromFile(*o, type, path, false);
        });
      }
      menu->popupAt(0.0f, 0.0f, button);
      return true;
    });
    content->add(SmartReference<Control>(add.get()));
    content->add(nullptr);
  }
  install(*state->inputMaps, content);
}

// ---------------------------------------------------------------- project maps

int projectMapGroup(int p_channel) {
  switch (p_channel) {
    case 2: case 7: case 12: case 4: case 6: case 1: case 5: case 3: case 9: return 0;
    case 0: case 11: case 16: return -1;
    default: return p_channel >= 0 && p_channel < kProjectChannels ? 1 : -1;
  }
}

const std::vector<int>& projectMapDisplayOrder() {
  static const std::vector<int> order = groupedOrder<kProjectChannels>(channelNameOf, projectMapGroup, 2);
  return order;
}

void addProjectMap(PainterSceneObject& r_object, int p_channel) {
  LayerProject* project = r_object.project();
  if (!project || projectMapGroup(p_channel) < 0) return;
  project->enableChannel(p_channel);
  project->finalizeChannelList();
  project->requestUpdate(32, "Channel added via GUI");
  refreshProjectMapGUI(r_object);
  refreshOutputMapGUI(r_object);
}

void removeProjectMap(PainterSceneObject& r_object, int p_channel) {
  LayerProject* project = r_object.project();
  if (!project || p_channel < 0 || p_channel >= kProjectChannels) return;
  project->disableChannel(p_channel);
  project->finalizeChannelList();
  refreshProjectMapGUI(r_object);
  refreshOutputMapGUI(r_object);
}

void setReflectionWorkflow(PainterSceneObject& r_object, uint32_t p_workflow) {
  LayerProject* project = r_object.project();
  if (!project || p_workflow > 1) return;
  ProjectMapOptions options;
  options.copy(project->mapOptions);
  options.reflectionWorkflow = p_workflow;
  project->setMapOptions(options);
}

uint64_t& mapSettingsObjectId() {
  static uint64_t id = 0;
  return id;
}

void openMapSettings(PainterSceneObject& r_object, int p_channel) {
  MapSettingsWindow* window = mapSettingsWindow();
  mapSettingsObjectId() = r_object.uid;
  if (LayerProject* project = r_object.project()) takeProjectMapSettings(*project);
  window->showForChannel(p_channel);
  // The editor registers the window at start; a tool showing the panel registers it here.
  if (!WindowRegistry::findWindow("paintmapoptions"))
    WindowRegistry::registerWindow("paintmapoptions", SmartReference<Window>(window));
  if (Window* named = WindowRegistry::findWindow("paintmapoptions")) UIFrame::showWindow(SmartReference<Window>(named));
  const PanelObjectRef held(&r_object);
  window->applyCallback = Function<void()>([held, p_channel]() {
    PainterSceneObject* o = held.get();
    if (!o) return;
    mapSettingsWindow()->applyToOptions(p_channel);
    if (!o->project()) return;
    // Only the window's channel changes: the other channels keep what the project holds now,
    // which a plugin may have set after the window opened.
    ProjectMapOptions options;
    options.copy(o->project()->mapOptions);
    mapSettingsWindow()->applyToOptions(p_channel, options);
    o->project()->setMapOptions(options);
  });
}

void refreshProjectMapGUI(PainterSceneObject& r_object) {
  TextureProjectPanel* state = textureProjectPanel(r_object);
  if (!state || !state->projectMaps) return;
  const PanelObjectRef held(&r_object);
  LayerProject* project = r_object.project();
  SmartReference<AutoWindow> content(new AutoWindow());
  SmartReference<ListBox> workflow(new ListBox("Reflection Workflow:"));
  workflow->addValueItem("Metalness", 0);
  workflow->addValueItem("Specular", 1);
  if (project) workflow->selectValue(project->mapOptions.reflectionWorkflow, false);
  workflow->setStretch(true, false);
  workflow->setTooltip("textureproject_reflectionworkflow", false);
  ListBox* list = workflow.get();
  workflow->onChange = [held, list](Control*) {
    PainterSceneObject* o = held.get();
    if (!o) return;
    uint64_t value = 0;
    if (list->selectedValue(&value)) setReflectionWorkflow(*o, uint32_t(value));
  };
  content->add(SmartReference<Control>(workflow.get()));
  content->add(nullptr);
  std::vector<int> enabled, free;
  for (int channel : projectMapDisplayOrder())
    ((project && (project->channelMask >> channel) & 1u) ? enabled : free).push_back(channel);
  for (int channel : enabled) {
    SmartReference<Text> name(new Text(projectChannelName(channel)));
    name->setQuad(GUIQuad::rect(0.0f, 0.0f, 210.0f, 16.0f));
    content->add(SmartReference<Control>(name.get()));
    content->addStretchSpace();
    SmartReference<Button> settings = iconButton("textureboxoptions.tga", "textureproject_project_map_tool_icon");
    settings->clickCallback = [held, channel](Button*) {
      if (PainterSceneObject* o = held.get()) openMapSettings(*o, channel);
    };
    SmartReference<Button> remove = iconButton("textureboxclear.tga", "textureproject_x_remove_project_map");
    remove->setUndoLabelFormatted("Remove Project Map: %s", projectChannelName(channel));
    remove->clickCallback = [held, channel](Button* p_button) {
      PainterSceneObject* o = held.get();
      if (!o) return;
      p_button->recordUndoLabel();
      removeProjectMap(*o, channel);
    };
    content->add(SmartReference<Control>(settings.get()));
    content->add(SmartReference<Control>(remove.get()));
    content->add(nullptr);
  }
  if (!free.empty()) {
    SmartReference<MenuButton> add(new MenuButton("Add New"));
    add->setStretch(true, false);
    add->setMarkSelected(false);
    add->setTooltip("textureproject_add_new_project_map", false);
    auto items = std::make_shared<std::vector<int>>();
    fillGroupedMenu(*add, free, channelNameOf, projectMapGroup, *items);
    MenuButton* button = add.get();
    add->selectionCallback = [held, items, button](Control*) {
      PainterSceneObject* o = held.get();
      if (!o) return;
      const int index = button->getSelectedIndex();
      if (index >= 0 && size_t(index) < items->size() && (*items)[size_t(index)] >= 0)
        addProjectMap(*o, (*items)[size_t(index)]);
    };
    content->add(SmartReference<Control>(add.get()));
    content->add(nullptr);
  }
  install(*state->projectMaps, content);
  if (project) {
    SmartReference<EventLayerProjectRequest> request(new EventLayerProjectRequest(project));
    request->channelsRefreshed = true;
    postEvent(std::move(request));
  }
}

}  // namespace orvo
