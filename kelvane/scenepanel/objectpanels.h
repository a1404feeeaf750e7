// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The object panels: installObjectPanels registers the property panel builders of the scene's
// object kinds (scene/objectpanelbuilders.h) when a program or tool starts its GUI. Each kind
// keeps process-wide open flags for its drawers, so a kind's drawers stay open or closed
// across objects and panels.
#pragma once

namespace orvo {

class AutoWindow;
class SceneObject;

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

}  // namespace orvo
