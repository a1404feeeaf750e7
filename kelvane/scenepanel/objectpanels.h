// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The object panels: installObjectPanels registers the property panel builders of the scene's
// object kinds (scene/objectpanelbuilders.h), and the baker's panel hooks, when a program or
// tool starts its GUI. Each kind
// keeps process-wide open flags for its drawers, so a kind's drawers stay open or closed
// across objects and panels.
#pragma once

#include <functional>
#include <string>

namespace orvo {

class AutoWindow;
class ExternalSceneObject;
class SceneObject;
class SkyBoxSceneObject;

void installObjectPanels();

// The "Transform" drawer of a transform object (Camera Target and the Position, Scale,
// Rotation and Pivot rows); other kinds' builders call it where their panel shows it.
void placeTransformDrawer(SceneObject& r_object, AutoWindow& r_panel);

// The panels of the kinds (each does nothing for an object of another kind).
void placeDocumentPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeTurntablePanel(SceneObject& r_object, AutoWindow& r_panel);
void placeBackdropPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeFogPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeLightPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeSkyPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeMeshPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeSubMeshPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeShadowCatcherPanel(SceneObject& r_object, AutoWindow& r_panel);
void placeExternalPanel(SceneObject& r_object, AutoWindow& r_panel);
// A bake group's destination ("Low"): its display, cage offset and custom cage rows.
void placeBakerDestinationPanel(SceneObject& r_object, AutoWindow& r_panel);
// The render object's panel: its lists validated, then its drawers from "Lighting" on.
void placeRenderPanel(SceneObject& r_object, AutoWindow& r_panel);

// The external reference's "...": the open-file dialog over the model file types; a chosen
// file becomes the reference's path and is loaded (reload's result; false when cancelled).
bool browseExternalReference(ExternalSceneObject& r_object);

// The sky panel's file actions. "Image...": an image path makes a new sky, a sky file becomes
// the sky (lights and visibility kept, idle resources evicted), any other path is refused with
// "invalid file type; load a .qxsky file or a panoramic image". "Export...": the sky written to
// the path ("cannot write to sky file '%s'" when that fails, an existing file left intact).
bool chooseSkyImage(SkyBoxSceneObject& r_sky, const std::string& p_path);
bool exportSky(SkyBoxSceneObject& r_sky, const std::string& p_path);
// "Save...": the sky as a user library asset, through the saver the application installs (the
// button stays disabled without one).
using SkyLibrarySaver = std::function<void(SkyBoxSceneObject&)>;
void setSkyLibrarySaver(SkyLibrarySaver p_saver);
// "Library...": a further library window opened at the skies, through the opener the
// application installs (the button stays disabled without one).
using SkyLibraryBrowser = std::function<void()>;
void setSkyLibraryBrowser(SkyLibraryBrowser p_browser);

}  // namespace orvo
