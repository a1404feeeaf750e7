// The caption strips frames draw themselves along the top of their client area.
//
// TitleBar: the main frame's caption, carrying the main menu bar, the application icon, the
// title text and the minimise, maximise/restore and close buttons. Dragging it moves the main
// frame; two left presses within 0.33 s (or a right press then a left one) maximise or restore.
//
// UIFrameBar: the caption of a floating frame, its title and a close button. Dragging it moves
// the frame, which is how a floating frame is docked into another one.
#pragma once

#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class UIFrame;

class TitleBar : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TITL");
  static constexpr double kDoubleClickSeconds = 0.33;
  static constexpr float kButtonPanelWidth = 98.0f;

  explicit TitleBar(SmartReference<Control> p_menuBar);
  ~TitleBar() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Takes the strip of the menu bar's height at the top of the quad; the menu bar at its left
  // after the icon, the button panel at its right end.
  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  void getButtonsQuad(GUIQuad& r_quad) const { r_quad = buttons->getQuad(); }
  Control* getMenuBar() const { return menuBar.get(); }
  Button* getMaximizeButton() const { return maximizeButton.get(); }
  AutoWindow* getButtons() const { return buttons.get(); }
  double getLastPressTime() const { return lastPressTime; }

 private:
  SmartReference<Control> menuBar;
  SmartReference<AutoWindow> buttons;
  SmartReference<Button> maximizeButton;
  SmartReference<TextureResource> background;
  SmartReference<TextureResource> icon;
  SmartReference<TextureResource> maximizeImage;
  SmartReference<TextureResource> restoreImage;
  double lastPressTime = 0.0;
};

class UIFrameBar : public Control {
 public:
  static constexpr float kDefaultHeight = 18.0f;

  explicit UIFrameBar(UIFrame* p_frame);
  ~UIFrameBar() override;

  // Takes the top strip of the quad, as high as its skin; the close button at the right end.
  void setQuad(const GUIQuad& p_quad) override;
  // The width of the text and the close button; the other outputs are left as they are.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  UIFrame* getFrame() const { return frame; }
  Button* getCloseButton() const { return closeButton.get(); }
  float barHeight() const;

 private:
  float closeWidth() const;

  UIFrame* frame;
  SmartReference<AutoWindow> buttons;
  SmartReference<Button> closeButton;
  SmartReference<TextureResource> background;
  SmartReference<TextureResource> closeImage;
};

}  // namespace orvo
