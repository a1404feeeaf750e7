// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What the viewports need of the editor above them: its current scene, the active viewport (the
// one last pressed, dragged or scrolled in) and the hovered one (the one the pointer last
// entered), and when a view last changed (a camera, sky or scene edit), which restarts
// progressive and reduced-size rendering. The editor installs the scene getter; tools and tests
// install their own. Plain pointers: a viewport's destructor clears them. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class DragPayload;
class MaterialResource;
class Scene;
class TraceBackend;
class SceneObject;
class Viewport;
class Window;

struct ViewportLink {
  std::function<Scene*()> currentScene;
  Viewport* activeViewport = nullptr;
  Viewport* hoveredViewport = nullptr;
  // The scene viewport whose frame's scene UI passes are being drawn (tools drawing in them
  // find its renderer through it); null between frames.
  Viewport* drawingViewport = nullptr;
  double lastViewChange = -1.0e9;  // application time, seconds
  // Set by the split viewport layout while one of its separators is dragged.
  bool separatorDragActive = false;
  // Whether a dragged payload is a material swatch, and its material (the palette's payload
  // type lives with the editor above); empty: no payload is.
  std::function<bool(const DragPayload&, SmartReference<MaterialResource>&)> materialPayload;
  // Imports a model file into the current scene (the editor's model import); false when it
  // could not. Empty: model drops are refused.
  std::function<bool(const std::string&)> importModel;
  // The run's one trace backend, which every full-path frame traces through (the editor's);
  // empty or null: the viewports' renderers get none and render raster only.
  std::function<TraceBackend*()> traceBackend;
  // Runs a command of the scene viewport's context menu by its entry's label ("Duplicate",
  // "Group", "Import Model", "Add Camera", "Directional" ...), as the editor's commands of those
  // names do. Empty: the entries do nothing.
  std::function<void(const std::string&)> contextCommand;
  // Selects the picked sub-mesh's material in the material editor's palette. Empty: there is
  // no material editor, and the viewport menu's "Select Material" is dimmed.
  std::function<void(SceneObject*)> selectMaterial;
  // The editor's scene window (the window registered as "scene" when it is one), or null.
  // Empty: there is none.
  std::function<Window*()> sceneWindow;
};

ViewportLink& viewportLink();
// The editor's scene, or null.
Scene* viewportScene();
// The editor's trace backend, or null.
TraceBackend* viewportTraceBackend();
// The active viewport, else the first registered window that is a viewport; null without one.
Viewport* getActiveViewport();
// Milliseconds since the last view change (by the application clock).
double msSinceViewChange();
// The view changed now.
void noteViewChange();

}  // namespace orvo
