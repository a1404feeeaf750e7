// WindowStack: the tabbed container every docked or floating window lives in. It shows one
// window at a time under a header holding a tab bar (one tab per window), a grab handle (for
// pinned windows) and an undock button. It handles tab selection, showing and hiding windows
// by name, the compact state (too narrow to show content), the collapsed state (shrunk to its
// header), the drop indicator over its tabs and merging a dragged stack into itself.
//
// The window flags it reads: movable ("tabbed": the window shows a tab and may be undocked)
// and pinned ("grabbable": the stack shows its grab handle).
#pragma once

#include <string>
#include <vector>

#include "gui/button.h"
#include "core/docklayout.h"
#include "gui/grabhandle.h"
#include "gui/ownedcallback.h"
#include "gui/tabs.h"
#include "gui/window.h"

namespace orvo {

class WindowStack : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("WSTK");

  WindowStack();
  ~WindowStack() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Header (tab bar or grab handle, undock button) along the top, windows below it.
  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  void drawOverlay() override;
  float getMinWidth() override;
  float getMinHeight() override;
  float getPreferredWidth() override;
  float getPreferredHeight() override;
  void onHide() override;
  void onDetach() override;
  void onRootNotify() override;

  // Refused (false) when the tab bar is hidden and the stack holds more than one window, or
  // the tab bar is hidden and the window is not movable.
  bool addWindow(SmartReference<Window> p_window);
  bool addWindowHidden(SmartReference<Window> p_window, bool p_show);
  // Takes the window out of the stack and its children (a pop-up leaving the frame it was
  // shown in); false when the stack does not hold it.
  bool releaseWindow(Window* p_window);
  bool showWindow(const std::string& p_name);
  bool hideWindow(const std::string& p_name);
  // A window of the stack took a new title: its tab shows it.
  void retitleWindow(const Window& p_window);
  // The label of the tab of the window of that name (empty without one).
  std::string tabLabel(const std::string& p_name) const;
  void selectTab(const std::string& p_title);
  std::string selectedTitle() const;
  std::string selectedName() const;
  bool hasWindow(const std::string& p_name, bool p_visibleOnly) const;
  uint32_t countWindows(bool p_visibleOnly) const;
  const std::vector<SmartReference<Window>>& getWindows() const { return windows; }

  void collapse();
  void expand();
  void compact();
  void uncompact();
  bool isCollapsed() const { return collapsedV; }
  bool isCompact() const { return collapsedH; }
  bool isAuto() const { return autoStack; }
  void setAuto(bool p_auto) { autoStack = p_auto; }
  float getExpandH() const { return expandH; }
  void setExpandH(float p_height) { expandH = p_height; }
  void setCollapsedFlags(bool p_compact, bool p_collapsed);

  void refreshUndockButton();
  void hideUndockButton();
  // Root-space point over the header: shows the drop indicator (never valid while compact).
  bool hoverTabs(float p_x, float p_y, bool p_valid);
  void clearDropHover() { dropHover = dropValid = false; }
  bool isDropHover() const { return dropHover; }
  bool isDropValid() const { return dropValid; }
  // Takes over a dragged stack's windows, keeping which are hidden and which is selected.
  bool mergeStack(float p_x, float p_y, WindowStack* p_source);
  // The selected window leaves the stack for a floating frame of its own at the cursor, which
  // takes over the held left button and moves with the mouse. Only with more than one visible
  // tab and not compact; false otherwise.
  bool tearOffTab();
  void resizeFromWindow(float p_width, float p_height);
  void captureLayout(StackLayout& r_record) const;
  float tabBarHeight() const;

  // Bound by the row that takes the stack.
  OwnedCallback<void(bool, bool)> requestFloat;
  OwnedCallback<void()> requestCollapse;
  OwnedCallback<void()> requestExpand;
  SmartReference<TabBar> tabBar;
  SmartReference<GrabHandle> grabHandle;
  bool dropHover = false;
  bool dropValid = false;
  SmartReference<TextureResource> hoverValidImage, hoverInvalidImage;
  std::vector<SmartReference<Window>> windows;
  bool autoStack = false;
  float expandH = 0.0f;
  bool collapsedV = false;
  bool collapsedH = false;
  SmartReference<TextureResource> headerImage, compactImage, undockImage;
  SmartReference<Button> undockButton;

 private:
  // The height of the strip above the windows: the grab handle's, else the tab bar's, else 0.
  float headerHeight() const;
  void showOnly(const std::string& p_name);
  void childrenBack();
  // The stack is all its frame shows: one visible tab, one visible column, row and stack in the
  // frame's dock. Only then does dragging its header move the frame.
  bool isSoleFrameContent() const;
  void beginFrameDrag();
  void continueFrameDrag();
  void endFrameDrag();
  bool m_scissorPushed = false;
};

}  // namespace orvo
