// The commands of the main menu's rows, each on the editor the menu belongs to. They ask what
// must be asked (message boxes, file dialogs), then hand the work to the editor's scene file
// operations, its undo history, the scene outline or the windows; every scene change names the
// next undo step (only when no name is pending) and the editor's history commit records it.
//
// A row whose subsystem has not landed yet is dimmed; its command logs "... is not available yet"
// and changes nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class MainMenu;
class Scene;

// ---- File and templates ----
void newSceneCommand(MainMenu& r_menu);
void openSceneCommand(MainMenu& r_menu);
// The recent file of the row index; nothing for an index outside the list.
void openRecentCommand(MainMenu& r_menu, int32_t p_index);
// True when the scene was written.
bool saveSceneCommand(MainMenu& r_menu);
bool saveSceneAsCommand(MainMenu& r_menu);
void saveBackupCommand(MainMenu& r_menu);
void revertSceneCommand(MainMenu& r_menu);
void importModelsCommand(MainMenu& r_menu);
// False when the prompt was cancelled; otherwise the preferences, the active workspace and the
// lock are written and the process ends with exit code 0 (it does not return).
bool quitCommand(MainMenu& r_menu);
void setTemplateSceneCommand(MainMenu& r_menu);
void clearTemplateSceneCommand(MainMenu& r_menu);

// ---- Edit, View and Scene ----
void toggleSelectionHiddenCommand(MainMenu& r_menu);
void showAllCommand(MainMenu& r_menu);
void deselectCommand(MainMenu& r_menu);
void toggleSelectionLockCommand(MainMenu& r_menu);
void undoCameraCommand(MainMenu& r_menu);
void redoCameraCommand(MainMenu& r_menu);
void showPreferencesCommand(MainMenu& r_menu);
void frameSelectionCommand(MainMenu& r_menu, bool p_wholeScene);
// -1 previous, +1 next, 0 the default display mode of the active viewport.
void stepViewModeCommand(int32_t p_step);
void maximizeViewportCommand();
void toggleGuidesCommand(MainMenu& r_menu);
bool guidesShown();
void setSelectionDisplayCommand(int32_t p_value);
bool selectionDisplayIs(int32_t p_value);
void fullScreenCommand();

// ---- Render, Window and Help ----
void toggleOpenWhenDoneCommand();
// The Render menu's renders through the scene's render object: "Viewport" to a file,
// "Viewport to Clipboard", "All Images" and "All Videos" (with the "Open When Done" toggle).
void renderViewportCommand(MainMenu& r_menu, bool p_toClipboard);
void renderAllCommand(MainMenu& r_menu, bool p_videos);
// "Bake All": every bake project of the scene, parents before their children, one after the
// other, under the wait cursor.
void bakeAllCommand(MainMenu& r_menu);
void toggleRayTracingCommand(MainMenu& r_menu);
bool rayTracingOn(const MainMenu& r_menu);
void selectRenderObjectCommand(MainMenu& r_menu);
// The bar's new visibility becomes the preference workspaceBar or statusBar.
void toggleBarCommand(MainMenu& r_menu, const char* p_name);
// The maker's pages: 0 tutorials, 1 support, 2 the Python API reference.
void openHelpPageCommand(int32_t p_page);
const char* helpPageAddress(int32_t p_page);
void sendFeedbackCommand();
void loadGuiSkinCommand();
void reloadGuiCommand();
void reloadShadersCommand(MainMenu& r_menu);
void clearTraceableSceneCommand(MainMenu& r_menu);
void viewLogCommand();
// What a row of a subsystem that has not landed runs: "LABEL is not available yet" logged.
void notAvailableCommand(const char* p_label);

// ---- Texture ----
// The channel "Next Map" / "Previous Map" makes active, from the channel set (bit c: channel c
// present) and the active channel: the next (previous) present channel of the cycling order,
// wrapping to the first (last) present one; 24 for an empty set.
int32_t nextMapChannel(uint32_t p_channelSet, int32_t p_active);
int32_t previousMapChannel(uint32_t p_channelSet, int32_t p_active);
// The layer commands on the current texture project; each does nothing without one, and the
// layer model's operations name their undo steps.
void addLayerMaskCommand();
void deleteLayerMasksCommand();
void addLayerOfTypeCommand(uint32_t p_tag);
// p_step 1: "Next Map", -1: "Previous Map".
void stepMapCommand(int32_t p_step);
void setLayerColorCommand(int32_t p_tag);
// Exactly one layer selected and its colour tag is p_tag.
bool layerColorIs(int32_t p_tag);
void groupLayersCommand();
void ungroupLayerCommand();
// One layer selected, without an effect, with more than one child.
bool canUngroupLayer();
void duplicateLayersCommand();
void deleteLayersCommand();
// 0 the first selected layer, 1 with its children, 2 its mask stack.
void rasterizeCommand(int32_t p_what);
bool canRasterize(int32_t p_what);
void mergeLayersCommand();
bool canMergeLayers();

// ---- Naming ----
// The first name p_format ("%i" its one conversion) gives with n = 1, 2, ... that no object of
// the scene carries; at most 255 characters. A format without "%i" is the name itself.
std::string uniqueObjectName(const Scene& p_scene, const char* p_format);

}  // namespace orvo
