// HeaderRow: the resource locator table's header: "Filename", "Path" and "Status" over the
// columns of the rows below, the action icon over the first column, a background and the
// column dividers. "Status" takes the last 112 units whenever the header is laid out.
#pragma once

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class Text;

class HeaderRow : public Control {
 public:
  HeaderRow();

  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;

  SmartReference<Text> filename;
  SmartReference<Text> path;
  SmartReference<Text> status;
  SmartReference<TextureResource> background;
  SmartReference<TextureResource> divider;
  SmartReference<TextureResource> actionIcon;
};

// Draws a one-unit divider line with the image (a plain line without one), in the control's
// local space.
void drawLocatorDivider(TextureResource* p_image, float p_x0, float p_y0, float p_x1, float p_y1);
// The row background over (0, 0)-(width, height) as a nine-slice; nothing without an image.
void drawLocatorBackground(TextureResource* p_image, float p_width, float p_height);

}  // namespace orvo
