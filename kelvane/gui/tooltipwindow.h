// TooltipWindow: the pop-up showing a control's tooltip, and the frame it lives in.
//
// The window is an auto-layout panel named "tooltip" with the "tooltip.tga" frame and one
// wrapped text label. It is shown in a frame of its own (no caption, no borders, exactly the
// window's size) so that it can reach past the edges of any window; that frame's dock holds one
// column, row and stack, and the stack takes no part in docking. The frame opens fully
// transparent and the window fades it in by 5 percent per animation tick. The input dispatcher
// decides when a tooltip shows and where (framegui.h); this class opens, moves and closes its
// frame. Main thread only.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class Text;
class UIFrame;

class TooltipWindow : public AutoWindow {
 public:
  // Width at which the tooltip's text wraps, GUI units.
  static constexpr float kWrapWidth = 250.0f;

  TooltipWindow();
  ~TooltipWindow() override;

  // The content size, not the current quad.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // The frame skin as a nine-slice over the window grown by one unit on every side.
  void drawSelf() override;
  // Fades the frame in: transparency down by 5 per tick until 0.
  void animateSelf() override;

  // Appends a label showing p_text, wrapped at kWrapWidth, and lays the window out.
  void setText(const char* p_text);
  // Opens the window in a new frame whose top-left corner is at the screen point (pixels,
  // truncated); a frame it had is queued for deletion first. Without a text no frame opens.
  void openFrame(float p_x, float p_y);
  // Moves the frame's top-left corner to the screen point, keeping its size, inside the work
  // area of the monitor that shows the anchor control.
  void moveFrame(float p_x, float p_y, const Control* p_anchor);
  // Queues the frame for deletion and forgets it; the window lives on.
  void closeFrame();

  UIFrame* getFrame() const { return popupFrame; }
  Text* getLabel() const { return label; }
  int getTransparency() const { return transparency; }

 private:
  UIFrame* popupFrame = nullptr;
  Text* label = nullptr;  // a child item; the window's items hold it
  int transparency = 100;
};

}  // namespace orvo
