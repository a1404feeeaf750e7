// Applying library entries to the open document: scenes open (as templates), objects are
// imported, materials are created under the entry's name, skies go onto every visible sky
// object of the scene, and with a texture project current, materials, smart materials, smart
// masks and brushes go to that project. Also the re-application of the library folder
// preferences and the refresh of the open library windows.
//
// An entry whose files are incomplete is never loaded. A first-party asset then loses its
// local payload (it downloads again); a user asset is left as it is on disk, with a logged
// "asset NAME is incomplete: FILE": the user's own files are never deleted by a load.
#pragma once

#include "core/smartreference.h"
#include "library/library.h"

namespace orvo {

class Scene;
class SceneObject;
class SkyBoxResource;

// False for null, an incomplete entry, one not installed and one without a main file; with a
// current texture project a material or smart-material entry gives the project's result;
// every other installed entry with a main file gives true, also when nothing changed.
bool loadLibraryEntry(Library::Node* p_entry);
// Every sky object of the subtree (p_start, or the scene's root) that is not hidden takes the
// sky (its own sky lights removed first); hidden sky objects keep theirs, their children are
// still visited. Answers how many sky objects took it.
int applySkyToScene(Scene* p_scene, SmartReference<SkyBoxResource> p_sky, SceneObject* p_start);
// The library folder preferences applied again: paths and macros, the index refreshed, every
// open library window rebuilt.
void applyLibraryFolders();
// Every open library window rebuilt from the library tree.
void refreshLibraryWindows();

}  // namespace orvo
