// GUIRoot: the root control of one frame's GUI tree. It holds the frame's chrome and docking
// area: an optional caption strip along the top (the main frame's TitleBar or a floating
// frame's UIFrameBar), top bars stacked under it with 3-unit gaps, bottom bars, and the
// WindowDock with the docked windows. It lays these out when the frame is created or resized or
// a bar is shown or hidden, draws the frame's background strips, border and edges (and a
// dimming overlay while disabled), answers the frame layer's questions about docked windows,
// passes lifecycle notifications to every docked window, hands files dropped on the frame to
// its drop callback and grows the frame when the dock asks for room.
//
// Root space: origin at the bottom-left corner of the client area, y up, GUI units. The frame's
// borders count as 0 while it is maximised or full screen.
#pragma once

#include <string>
#include <vector>

#include "gui/control.h"
#include "core/docklayout.h"
#include "gui/ownedcallback.h"
#include "gui/window.h"

namespace orvo {

class UIFrame;
class WindowColumn;
class WindowDock;

class GUIRoot : public Control {
 public:
  explicit GUIRoot(UIFrame* p_frame);
  ~GUIRoot() override;

  void setEnabled(bool p_enabled) override;
  // Tells every stack of the dock that the frame closes (onDetach) and drops the dock; the
  // caption and the bars stay.
  void removeAllChildren() override;
  void drawSelf() override;
  void drawOverlay() override;
  // Files dropped on the frame go to the drop callback, one path at a time.
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool onDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload);

  // Lays everything out in p_rect; without p_layoutDock the dock only takes its new rectangle.
  void layoutFrame(const GUIQuad& p_rect, bool p_layoutDock, unsigned p_dockFlags);
  // The caption control (a TitleBar or UIFrameBar), replacing any earlier one.
  void setTitleBar(SmartReference<Control> p_titleBar);
  void setTitleText(const std::string& p_text);
  // The skin of the strips between the caption and the bars ("guirootbg.tga" unless set).
  void setBackgroundImage(SmartReference<TextureResource> p_image);
  void addTopBar(SmartReference<Window> p_bar);
  void addBottomBar(SmartReference<Window> p_bar);
  // Flips the bar of that window name; its new shown state (false when no bar has the name).
  bool toggleBar(const std::string& p_name);
  bool isBarShown(const char* p_name) const;
  void setDock(SmartReference<WindowDock> p_dock);
  void addColumn(SmartReference<WindowColumn> p_column, float p_x, float p_width);
  // The dock shows the window: its column selects it, a hidden column comes back, a collapsed
  // one expands. False when no column holds it.
  bool showWindowInDock(const std::string& p_name);

  bool isWindowShown(const std::string& p_name, bool p_visibleOnly) const;
  bool revealWindowColumn(Window* p_window);
  bool hideEmptyColumn(Window* p_window);
  bool allWindowsDockable() const;
  bool allWindowsFixed() const;
  bool allWindowsPinned() const;
  bool anyWindowKeepsFrame() const;
  int visibleColumnCount() const;
  int dockRowCount() const;
  int dockStackCount() const;
  float getMinWidth() const;
  float getMinHeight(float p_width) const;
  // The dock asks for room: the native window grows (to the left with p_fromLeft) and the root
  // is laid out in the grown rectangle.
  void growFrame(float p_dw, float p_dh, bool p_fromLeft);
  // Bottom bars sit on the bottom border again (p_grow: the frame was maximised).
  void seatBottomBars(bool p_grow);
  void applyDpiScale();
  void clearDropTargets();
  bool previewDockAt(int p_x, int p_y, GUIRoot* p_other);
  bool dockFrom(int p_x, int p_y, GUIRoot* p_other);
  void rebuildSeparators();
  void collectColumnStates(std::vector<ColumnLayout>& r_states) const;
  void notifyClose();
  void notifyFrameClosed();
  void notifyDpiChanged();
  // Dims the whole client area outside the normal draw pass.
  void drawModalOverlay();

  Control* getTitleBar() const { return titleBar.get(); }
  UIFrame* getFrame() const { return frame; }
  WindowDock* getDock() const { return dock.get(); }
  const std::vector<SmartReference<Window>>& getTopBars() const { return topBars; }
  const std::vector<SmartReference<Window>>& getBottomBars() const { return bottomBars; }
  // The caption's height (0 without one).
  float captionHeight() const;

  // Receives every file dropped onto the frame.
  OwnedCallback<void(const char*)> dropCallback;

 private:
  // The frame's borders, 0 while maximised or full screen.
  void margins(float& r_x, float& r_y) const;
  void frontTitleBar();
  void relayout();

  UIFrame* frame;
  SmartReference<TextureResource> backgroundImage;
  SmartReference<TextureResource> borderImage;
  SmartReference<TextureResource> edgeImage;
  SmartReference<TextureResource> tabStripImage;
  SmartReference<TextureResource> disabledImage;
  SmartReference<Control> titleBar;
  SmartReference<WindowDock> dock;
  std::vector<SmartReference<Window>> topBars;
  std::vector<SmartReference<Window>> bottomBars;
};

}  // namespace orvo
