// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The baker's panel and its sub-panels, which actions rebuild on their own: the Quick Loader,
// Output, Texture Sets and Maps drawers. The two shared map windows ("bakerconfig",
// "bakermapsettings") are filled for the baker whose panel was built last, respectively for the
// map whose settings button was pressed last. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class AutoWindow;
class Button;
class SceneObject;
class BakerSceneObject;
struct BakerMapEntry;

void placeBakerPanel(SceneObject& r_object, AutoWindow& r_panel);

void buildQuickLoaderPanel(BakerSceneObject& r_baker, AutoWindow& r_window);
void buildOutputPanel(BakerSceneObject& r_baker, AutoWindow& r_window);
void buildTextureSetsPanel(BakerSceneObject& r_baker, AutoWindow& r_window);
void buildMapsPanel(BakerSceneObject& r_baker, AutoWindow& r_window);

// The Configure Maps window ("bakerconfig") refilled with the baker's maps by category.
void fillConfigureMaps(BakerSceneObject& r_baker);
// The Map Settings window ("bakermapsettings") refilled for the map and shown beside p_button.
void openMapSettings(const BakerMapEntry& p_entry, Button* p_button);
// While the Map Settings window is shown with a map: its baker's uid and the map's display name.
bool shownMapSettings(uint64_t& r_bakerId, std::string& r_mapName);
// The Map Settings window filled again, where it stands, for the baker's map of that display
// name (after an undo step read the baker anew).
void reopenMapSettings(BakerSceneObject& r_baker, const std::string& p_mapName);
// The baker is going away: both map windows are emptied when they show it.
void clearBakerMapWindows(BakerSceneObject& r_baker);
// Registers the two map windows when they are not registered yet (the editor's start-up, and
// tools that build panels without an editor).
void registerBakerMapWindows();

// The panel's Bake button: a bake with files, interactive, under the wait cursor.
bool onBakeClicked(BakerSceneObject& r_baker);
// Toggles the explicit hidden flag of every source (p_sources) or destination below the baker:
// all shown when any was hidden, else all hidden.
void toggleGroupVisibility(BakerSceneObject& r_baker, bool p_sources);

}  // namespace orvo
