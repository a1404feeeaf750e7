// Window: the control the docking system places. Every panel the user can dock, tab, float
// or close is one, and so is the tabbed stack that holds them. A window adds a framed
// background skin, a registered name, the docking flags, minimum and preferred sizes, the
// size request its stack installs, and the notifications frames and stacks send.
#pragma once

#include <string>

#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class Window : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("WIND");

  explicit Window(const char* p_title = nullptr);
  ~Window() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // The frame skin (or the background skin when the frame is off) as a nine-slice.
  void drawSelf() override;

  virtual float getMinWidth() { return minWidth; }
  virtual float getMinHeight() { return minHeight; }
  virtual float getPreferredWidth() { return preferredWidth; }
  virtual float getPreferredHeight() { return preferredHeight; }
  // The window becomes visible (its frame shows it or its tab is selected).
  virtual void onShow() {}
  // The window stops being shown.
  virtual void onHide() {}
  // The frame holding the window closes, or its root drops all its windows.
  virtual void onDetach() {}
  // A further notification the root may send to every docked window.
  virtual void onRootNotify() {}

  // The title (the control text), which is also the label of the window's tab: the stack
  // holding the window relabels it.
  void setTitle(const std::string& p_title);
  void setName(const std::string& p_name) { name = p_name; }
  const std::string& getName() const { return name; }
  void setFrameImage(SmartReference<TextureResource>&& p_image) { frameImage.moveAssign(p_image); }
  void setBackgroundImage(SmartReference<TextureResource>&& p_image) { backgroundImage.moveAssign(p_image); }
  void setDrawFrame(bool p_drawFrame) { drawFrame = p_drawFrame; }
  bool getDrawFrame() const { return drawFrame; }
  void setMinWidth(float p_width) { minWidth = p_width; }
  void setMinHeight(float p_height) { minHeight = p_height; }
  void setPreferredWidth(float p_width) { preferredWidth = p_width; }
  void setPreferredHeight(float p_height) { preferredHeight = p_height; }

  bool isMovable() const { return movable; }
  bool isFixed() const { return fixed; }
  bool isDockable() const { return dockable; }
  bool isPinned() const { return pinned; }
  bool isHideOnClose() const { return hideOnClose; }
  void setMovable() { movable = true; }
  void setFixed() { fixed = true; }
  void setDockable(bool p_dockable) { dockable = p_dockable; }
  // Pop-ups (tooltips, the drag preview): not movable, not fixed, not dockable.
  void clearDockingFlags() { movable = fixed = dockable = false; }

  // Installed by the stack holding the window: asks it (and a floating frame around it) to
  // take a content size in GUI units.
  OwnedCallback<void(float, float)> sizeRequest;
  // Installed by the stack holding the window, kept while the window is out of the stack's
  // children (a collapsed or compact stack): relabels the window's tab.
  OwnedCallback<void()> titleChanged;
  SmartReference<TextureResource> frameImage;
  SmartReference<TextureResource> backgroundImage;
  bool drawFrame = true;
  std::string name;
  bool movable = true;
  bool fixed = true;
  bool dockable = true;
  bool pinned = false;
  bool hideOnClose = true;
  float minWidth = 64.0f;
  float minHeight = 64.0f;
  float preferredWidth = 0.0f;
  float preferredHeight = 0.0f;
};

}  // namespace orvo
