// The property panel of a texture-project object: six drawers in a fixed order (Project
// Settings, Linked Materials, Input Maps, Project Maps, Export Settings, Output Maps). Controls
// edit program-wide copies of the project's map options and export settings and push them into
// the project at once; the drawers' open states are kept per run. Every handler does nothing
// while the object has no project. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "layers/exportpreset.h"
#include "layers/projectmapoptions.h"
#include "layerui/panelobjectref.h"

namespace orvo {

class AutoWindow;
class Control;
class Drawer;
class LayerProject;
class ListBox;
class MaterialResource;
class PainterSceneObject;
class Slider;
class TextBox;
class TextureBox;
class TextureResource;

// The export settings as the panel edits them.
struct ProjectExportSettings {
  ExportPreset preset;
  std::string outputPath;
  std::string outputPathBaseName = "output";
};

// The program-wide edit copies (one each for the program).
ProjectMapOptions& mapOptionsEditCopy();
// Takes into the edit copy what only the Map Settings window edits (the channel formats and the
// bump, metalness, displacement and scatter settings) as the project holds them now: a plugin
// may have changed them since the panel was placed.
void takeProjectMapSettings(const LayerProject& p_project);
ProjectExportSettings& exportSettingsEditCopy();

// Drawer open flags, in panel order; all open when the program starts.
enum TextureProjectDrawer : int {
  DRAWER_PROJECT_SETTINGS = 0,
  DRAWER_LINKED_MATERIALS,
  DRAWER_INPUT_MAPS,
  DRAWER_PROJECT_MAPS,
  DRAWER_EXPORT_SETTINGS,
  DRAWER_OUTPUT_MAPS,
  DRAWER_COUNT
};
bool& textureProjectDrawerOpen(int p_drawer);

// What the panel keeps of one object's controls between refreshes.
struct TextureProjectPanel {
  SmartReference<ListBox> viewportQuality, previewResolution, viewportResolution, tangentOrientation;
  SmartReference<Slider> padding;
  SmartReference<TextBox> paddingBox;
  SmartReference<Drawer> linkedMaterials, inputMaps, projectMaps, outputMaps;
  SmartReference<TextureResource> inputTextures[30];
  // The project's export settings as the panel last took or gave them: a project that holds
  // others was changed outside the panel (a plugin), and an edit is laid over what it holds now.
  ProjectExportSettings exportsShown;
  bool exportsTaken = false;
};
// The object's panel state; null while its panel is not placed.
TextureProjectPanel* textureProjectPanel(const PainterSceneObject& p_object);

// Registers the panel builder for PNTO and the object's panel hooks; idempotent.
void installTextureProjectPanel();

// The object's panel into the window, then the project becomes current.
void placeTextureProjectPanel(PainterSceneObject& r_object, AutoWindow& r_panel);
// Releases the object's panel controls.
void clearTextureProjectPanels(PainterSceneObject& r_object);

// The "Export Settings" drawer (path box, "...", size, "Export All") into the panel.
void placeExportSettingsDrawer(PainterSceneObject& r_object, AutoWindow& r_panel);
void refreshProjectSettingsGUI(PainterSceneObject& r_object);
void refreshLinkedMaterialGUI(PainterSceneObject& r_object);
void refreshInputMapGUI(PainterSceneObject& r_object);
void refreshProjectMapGUI(PainterSceneObject& r_object);
void refreshOutputMapGUI(PainterSceneObject& r_object);

// Pushes the map-options edit copy into the project (its formats and map settings as the project
// holds them now), reads it back normalised, takes the
// project's export settings and resets the padding range, then applyExportSettings.
void applyMapOptions(PainterSceneObject& r_object);
// Normalises the export edit copy ("/" after a folder, sizes at least 8) into the project. When
// the project's settings were changed outside the panel since it last took or gave them, the
// edit is laid over what the project holds now and the Output Maps cards are rebuilt: true then
// (the calling card's controls are gone).
bool applyExportSettings(PainterSceneObject& r_object);
// The UV padding slider's upper end for a project size: max(4, larger side / 64).
int paddingRangeFor(int32_t p_width, int32_t p_height);

// ---- handlers, as the panel's controls run them
void setViewportResolution(PainterSceneObject& r_object, int32_t p_divisor);
void setPreviewResolution(PainterSceneObject& r_object, int32_t p_divisor);
void setViewportQuality(PainterSceneObject& r_object, int p_index);
void setPaddingSize(PainterSceneObject& r_object, int32_t p_padding);
void setTangentOrientation(PainterSceneObject& r_object, int32_t p_orientation);
void resizeProject(PainterSceneObject& r_object, int32_t p_width, int32_t p_height);
// "NAME Material" ("Paint Material" for names of 230 characters or more), numbered from 2 past
// the names the resource cache holds.
std::string newLinkedMaterialName(const std::string& p_objectName);
MaterialResource* newLinkedMaterial(PainterSceneObject& r_object);
void linkSelectedMaterial(PainterSceneObject& r_object);
void unlinkMaterialFromPanel(PainterSceneObject& r_object, MaterialResource* p_material);

// Input-map types with a display group, in display order, and their groups (0-3).
const std::vector<int>& inputMapDisplayOrder();
int inputMapGroup(int p_type);
// The used and the free types of the project, in display order.
void classifyInputMaps(PainterSceneObject& r_object, std::vector<int>& r_used, std::vector<int>& r_free);
// Whether a dropped file is an image the panel may use: an image extension (refused without
// "." or with another) and content that loads ("cannot use image PATH" otherwise).
bool acceptInputMapFile(const std::string& p_path, std::string* r_error);
// Loads the file into the slot of the type (the dialog's and the drop's path); false with a
// logged message when it does not load.
bool setInputMapFromFile(PainterSceneObject& r_object, int p_type, const std::string& p_path, bool p_post);
void clearInputMapFromPanel(PainterSceneObject& r_object, int p_type);
// The texture options window as a normal row filled it: the object and its first flip box.
struct FlipOptions {
  const PainterSceneObject* object = nullptr;
  SmartReference<Control> first;
};
FlipOptions& flipOptions();
// The object's panel goes: its flip boxes, still shown in the texture options window, go with it.
void closeFlipOptions(const PainterSceneObject& r_object);
// A texture box's viewport preview: the texture on the current project's linked sub-meshes in
// the scene's texture preview; the same preview again switches it off.
void previewInputMapInViewport(TextureResource* p_texture, TextureBox* p_box);

// Channels with a display group, in display order, and their groups (0-1).
const std::vector<int>& projectMapDisplayOrder();
int projectMapGroup(int p_channel);
void addProjectMap(PainterSceneObject& r_object, int p_channel);
void removeProjectMap(PainterSceneObject& r_object, int p_channel);
void setReflectionWorkflow(PainterSceneObject& r_object, uint32_t p_workflow);
// Opens the Map Settings window for the channel with this object's apply callback.
void openMapSettings(PainterSceneObject& r_object, int p_channel);
// The unique id of the object whose project-map row opened the Map Settings window last.
uint64_t& mapSettingsObjectId();

// The path box: the folder (relative to the loaded scene's folder) and the base name of one path
// component.
void setExportPathText(PainterSceneObject& r_object, const std::string& p_text);
// "_newmapN" appended.
void addOutputMap(PainterSceneObject& r_object);
void removeOutputMap(PainterSceneObject& r_object, int p_index);
// Whether the format keeps 8 bits only (jpg, tga).
bool formatIs8BitOnly(const std::string& p_format);
// The channels (1-23, enabled, fitting) a slot of the map's type offers.
std::vector<int> outputSlotChannels(const PainterSceneObject& r_object, int32_t p_type, int p_slot);
// Writes one map; a folder that does not exist is reported and nothing is written.
bool exportOneOutputMap(PainterSceneObject& r_object, int p_index);
// Every map in order; false when one failed or the folder does not exist. Textures whose files
// the export overwrote are reloaded afterwards (through the hook below).
bool exportAllOutputMaps(PainterSceneObject& r_object);
// Set by the editor: reloads the cached textures whose files changed on disk.
void (*&reloadModifiedTexturesHook())();

}  // namespace orvo
