// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Viewport: the common base of the views of the scene inside the main window (the scene
// viewport; the texture canvas later). An untitled AutoWindow that owns the strip of small
// controls drawn inside the view (camera button and list, view-mode list, options, layout menu,
// maximise, undock, active marker) laid out along its top edge, a full-size input surface that
// receives all pointer input, the cursor it pushes while the pointer is inside, and the host
// callbacks through which the layout that holds it is asked to split, maximise, undock, remove
// or replace it. Subclasses implement the view operations declared here.
//
// The editor's active and hovered viewports (viewport/viewportlink.h) are plain pointers that
// the destructor clears. Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/matrix.h"
#include "gui/autowindow.h"
#include "image/image.h"
#include "resource/shaderresource.h"
#include "viewport/viewportpickhit.h"

namespace orvo {

class Button;
class InputSurface;
class ListBox;
class MenuButton;
class SceneObject;
class TextureResource;
struct ViewportNodeState;

class Viewport : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPRT");

  Viewport();
  ~Viewport() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // The strip layout along the top edge; the input surface covers the whole viewport.
  void setQuad(const GUIQuad& p_quad) override;
  // The active marker, the maximise button's state, the active tool's animate.
  void animateSelf() override;
  // Becoming hovered (or keeping a hovered control inside) makes this the hovered viewport.
  void setHovered(bool p_hovered) override;

  // ---- The view operations ----
  // The active tool's cursor at the input surface's last pointer position; 0 without a tool.
  virtual int32_t getCursor();
  virtual void placeSettingsGUI(AutoWindow& r_panel);
  virtual void nextViewMode() {}
  virtual void previousViewMode() {}
  virtual void resetViewMode() {}
  virtual void saveViewState(ViewportNodeState& /*r_state*/) {}
  virtual void loadViewState(const ViewportNodeState& /*p_state*/) {}
  virtual void frameSelection() {}
  virtual void frameAll() {}
  virtual matrix getViewMatrix();
  virtual matrix getProjectionMatrix();
  virtual void pick(ViewportPickHit& r_hit, float p_x, float p_y, uint32_t p_flags);
  virtual void refreshCameraName() {}
  virtual uint64_t hashView() = 0;
  virtual void updatePickBuffer(bool /*p_force*/, bool /*p_keepIfUnchanged*/) {}

  // Pushes the cursor shape while the pointer is in this viewport (or a control inside it);
  // replaces the top of the stack when the shape changed.
  void updateCursor();
  // The hovered viewport's updateCursor, when it or a control inside it is hovered (tools call
  // it whenever their cursor may change).
  static void refreshHoveredCursor();
  // The viewport when the control is one, else null.
  static Viewport* asViewport(Control* p_control);
  // Maximising or restoring can act: a host takes it and the layout holds another viewport (or
  // this one is maximised), as the maximise button shows.
  bool canToggleMaximize() const;

  // Host callbacks; an empty one does nothing.
  Function<void(Viewport*)> replaceViewport;
  Function<void()> splitVertical;
  Function<void()> splitHorizontal;
  Function<void()> toggleMaximize;
  Function<void()> removeViewport;
  Function<void()> undockViewport;

  SmartReference<Button> cameraButton;
  SmartReference<ListBox> cameraList;
  SmartReference<ListBox> viewModeList;
  SmartReference<InputSurface> inputSurface;
  SmartReference<Button> optionsButton;
  SmartReference<MenuButton> layoutMenuButton;
  SmartReference<Button> maximizeButton;
  SmartReference<Button> undockButton;
  SmartReference<Button> activeMarker;
  // The object-ID pick buffer read back from the GPU (rows from the top, two 32-bit values per
  // texel: object id, triangle), the keys of the render that filled it and its shader.
  ImageHandle pickTexture;
  uint64_t pickViewHash = 0;
  uint64_t pickSizeHash = 0;
  SmartReference<ShaderResource> pickShader;
  int32_t cursorShape = 0;
  bool cursorPushed = false;

  // Called by the options button: opens or closes the Viewport Settings panel.
  static Function<void(Viewport*)> toggleSettingsWindow;

 protected:
  // The input surface's base hooks: press and wheel make this the active viewport; enter and
  // leave tell the active tool and push or pop the cursor.
  void onSurfacePressBase();
  void onSurfaceEnter();
  void onSurfaceLeave();
};

}  // namespace orvo
