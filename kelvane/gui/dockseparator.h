// The thin bars in the gaps between docked neighbours: between columns of a dock (vertical,
// reporting horizontal drags) and between rows of a column or stacks of a row. The separator
// only draws its skin, shows the resize cursor while hovered and reports drags along its axis
// to its owner, which moves the neighbours. A vertical separator may carry a handle in its
// middle that reports hovering and does not move the separator when dragged.
#pragma once

#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class DockSeparator;

class SeparatorHandle : public Control {
 public:
  SeparatorHandle();
  ~SeparatorHandle() override;
  void drawSelf() override;
  // Forwarded to onHover; the handle keeps no hovered flag.
  void setHovered(bool p_entered) override { onHover(p_entered); }
  int getImageHeight() const;

  OwnedCallback<void(bool)> onHover;
  SmartReference<TextureResource> image;
};

class DockSeparator : public Control {
 public:
  enum Orientation : int32_t { VERTICAL = 0, HORIZONTAL = 1 };

  // Sized to the skin "dockseparator.tga"; a handle becomes its only child.
  DockSeparator(int32_t p_orientation, bool p_withHandle);
  ~DockSeparator() override;

  int32_t getOrientation() const { return orientation; }
  // Stores the quad and centres the handle vertically over the full width.
  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  // Reports dx (vertical) or dy (horizontal) of a left drag; 0 while the press is on the handle.
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Sets the resize cursor while hovered.
  void setHovered(bool p_hovered) override;
  SeparatorHandle* getHandle() const { return handle; }
  // The cursor kind last set by a separator (0 arrow, 4 horizontal resize, 5 vertical resize).
  static int currentCursor();

  OwnedCallback<void(DockSeparator*, float)> onDrag;
  OwnedCallback<void(DockSeparator*, bool)> onHandleHover;
  int32_t orientation = VERTICAL;
  SmartReference<TextureResource> image;
  SeparatorHandle* handle = nullptr;
};

// The pixel size of "dockseparator.tga": the thickness of every dock gap (3 x 3 when the image
// cannot be loaded).
void dockSeparatorImageSize(float& r_width, float& r_height);

}  // namespace orvo
