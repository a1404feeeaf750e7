// Drawer: the collapsible section of property panels: a title bar with an open/closed arrow
// and a caption, and below it one content panel, a child while the drawer is open and detached
// while it is closed. A click on the title bar toggles it; the drawer then asks its parents to
// lay out again and runs its toggle callback. A header control may sit at the right end of the
// title bar; the minor look is for nested sections.
#pragma once

#include "core/function.h"
#include "gui/autowindow.h"
#include "gui/input.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class Drawer : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("DRAW");

  explicit Drawer(const char* p_title = nullptr);
  ~Drawer() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // The content fills the drawer below the title bar; the header sits in the top-right corner.
  void setQuad(const GUIQuad& p_quad) override;
  // Closed: the title bar's height; open with content: the title bar plus the content.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  // The drawer's rectangle in root space, cut to the non-negative quadrant.
  bool getClipRect(GUIRect& r_rect) override;
  void onMouseDown(MouseButton, float, float, const Input&) override {}
  // A left release on the title bar of an enabled drawer toggles it.
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  void setContent(SmartReference<AutoWindow>&& p_content);
  SmartReference<AutoWindow> getContent() const { return content; }
  void setHeader(SmartReference<Control>&& p_header);
  // Attaches or detaches the content, asks for a new layout and runs onToggle; nothing when
  // the drawer is already in that state.
  void setOpen(bool p_open);
  bool isOpen() const { return open; }
  void setMinor(bool p_minor);
  bool isMinor() const { return minor; }
  float titleHeight() const { return textStyle.size + 1.0f; }

  OwnedCallback<ContextMenu*(float, float, const Input&)> contextMenuProvider;
  Function<void()> onToggle;
  SmartReference<TextureResource> titleBarImage[2];
  SmartReference<TextureResource> openImage[2];
  SmartReference<TextureResource> closedImage[2];
  SmartReference<TextureResource> shadowImage;
  SmartReference<AutoWindow> content;
  SmartReference<Control> header;
  bool open = true;
  bool minor = false;
  // The nesting level a property panel added the drawer at (AutoWindow::addSettingsDrawer).
  int indent = 0;
};

}  // namespace orvo
