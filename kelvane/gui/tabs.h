// Tab strips: a Tab is one labelled tab button; a TabShelf a horizontally scrolling row of
// tabs that it creates, places, selects, hides, shows, removes and lets the user reorder by
// dragging (or drag out of the row); a TabBar the finished strip with its background, the
// shelf and two scroll buttons shown when the tabs do not fit.
//
// Tabs are known by label (the drawn text) and by name (an identifier that is not drawn):
// selecting and showing go by name, hiding and showing by label by label. Tabs lie in their
// shelf's space with bottom 0, one unit apart; the order of `tabs` is the creation order, the
// screen order that of the left edges.
#pragma once

#include <string>
#include <vector>

#include "core/function.h"
#include "gui/button.h"
#include "gui/control.h"
#include "gui/textbox.h"
#include "resource/textureresource.h"

namespace orvo {

class Tab : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TABS");

  Tab();
  ~Tab() override;
  uint32_t typeCode() const override { return kTypeCode; }
  void animateSelf() override;
  void drawSelf() override;
  // Reports the press; a press while the double-click window runs is a double click, a left
  // press otherwise opens the window (0.33 s).
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void setHovered(bool p_hovered) override { tabHovered = p_hovered; }

  void setSelected(bool p_selected) {
    selected = p_selected;
    tabHovered = false;
  }
  bool isSelected() const { return selected; }
  bool isTabHovered() const { return tabHovered; }
  void setName(const std::string& p_name) { name = p_name; }
  const std::string& getName() const { return name; }

  Function<void()> onRelease;
  Function<void(Control::MouseButton, float, float)> onPress;
  Function<void(float, float)> onDrag;
  Function<void()> onDoubleClick;
  std::string name;
  float doubleClickTimer = 0.0f;
  double doubleClickStart = -1.0e9;  // when the left press that opened the window happened (Input::pressTime)
  bool tabHovered = false;
  bool selected = false;
  SmartReference<TextureResource> normalSkin, pressedSkin, hoverSkin;
};

class TabShelf : public Control {
 public:
  TabShelf();
  ~TabShelf() override;

  // The visible tabs' widths with one-unit gaps, by the skin's height.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
  // Clips the tabs to the shelf (drawOverlay lifts the clip).
  void drawSelf() override;
  void drawOverlay() override;
  // A press on the background: a double click within the window, else a left press opens it.
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // Appends a tab after the visible ones and selects it (no callback).
  Tab* addTab(const char* p_label, const char* p_name);
  // The label of the tab of that name, its width following the text and the tabs to its right
  // moving by as much; false when no tab has the name.
  bool setTabLabel(const std::string& p_name, const std::string& p_label);
  // The width a tab takes for its whole label.
  float naturalTabWidth(const std::string& p_label) const;
  // A lone visible tab narrowed to at most p_width (its label then drawn shortened), or every
  // tab back at the width of its whole label; the tabs to the right of a changed one move by
  // as much.
  void fitTabs(float p_width);
  void selectTabByName(const std::string& p_name);
  void deselectAll();
  Tab* getSelectedTab() const;
  // Root-space point.
  Tab* tabAt(float p_x, float p_y) const;
  bool hasTab(const std::string& p_name, bool p_visibleOnly) const;
  uint32_t tabCount() const { return static_cast<uint32_t>(tabs.size()); }
  uint32_t visibleTabCount() const;
  float visibleTabsWidth() const;
  void showTab(const std::string& p_name);
  void showTabByLabel(const std::string& p_label);
  void hideTab(const std::string& p_label);
  void removeSelectedTab();
  void removeAllTabs();
  void scrollBy(float p_dx);
  void scrollToSelected();
  void snapToStart();
  // Labels of the visible tabs in screen order, each followed by ';'.
  std::string tabOrderString() const;
  void endDrag() { dragging = false; }
  bool isDragging() const { return dragging; }

  Function<void()> onTabRelease;
  Function<void()> onTabPress;
  Function<void()> onTabDrag;
  Function<void()> onBackgroundDoubleClick;
  Function<void(Tab*)> onTabDoubleClick;
  Function<void(const Tab*)> onTabSelected;
  Function<void()> onTabDragOut;
  std::vector<SmartReference<Tab>> tabs;
  float pressX = 0.0f, pressY = 0.0f;
  float lastDragX = 0.0f;
  GUIQuad slotQuad;
  bool dragging = false;
  float doubleClickTimer = 0.0f;
  double doubleClickStart = -1.0e9;  // when the left press that opened the window happened (Input::pressTime)
  SmartReference<TextureResource> skin;

 private:
  float tabHeight() const;
  void onTabPressed(Tab* p_tab, MouseButton p_button, float p_x, float p_y);
  void onTabReleased(Tab* p_tab);
  void onTabDragged(Tab* p_tab, float p_x, float p_y);
  void dragTab(Tab* p_tab, float p_x);
  void setTabWidth(Tab* p_tab, float p_width);
  Tab* firstVisibleTab() const;
  bool m_scissorPushed = false;
};

class TabBar : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TBSL");

  TabBar();
  ~TabBar() override;
  uint32_t typeCode() const override { return kTypeCode; }
  // Places the shelf, with both scroll buttons when the tabs do not fit.
  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // Scrolls by 5 units a frame while a scroll button is held.
  void animateSelf() override;
  void drawSelf() override;

  Tab* addTab(const char* p_label, const char* p_name);
  bool setTabLabel(const std::string& p_name, const std::string& p_label);
  // The width a tab takes for its whole label.
  float naturalTabWidth(const std::string& p_label) const;
  // A lone visible tab narrowed to at most p_width (its label then drawn shortened), or every
  // tab back at the width of its whole label; the tabs to the right of a changed one move by
  // as much.
  void fitTabs(float p_width);
  void showTab(const std::string& p_name);
  void showTabByLabel(const std::string& p_label);
  void hideTab(const std::string& p_label);
  void selectTabByName(const std::string& p_name) { shelf->selectTabByName(p_name); }
  void deselectAll() { shelf->deselectAll(); }
  Tab* tabAt(float p_x, float p_y) const { return shelf->tabAt(p_x, p_y); }
  Tab* getSelectedTab() const { return shelf->getSelectedTab(); }
  void removeSelectedTab() { shelf->removeSelectedTab(); }
  void removeAllTabs() { shelf->removeAllTabs(); }
  bool hasTab(const std::string& p_name, bool p_visibleOnly) const { return shelf->hasTab(p_name, p_visibleOnly); }
  uint32_t visibleTabCount() const { return shelf->visibleTabCount(); }
  void snapToStart() { shelf->snapToStart(); }
  void endDrag() { shelf->endDrag(); }
  std::string tabOrderString() const { return shelf->tabOrderString(); }
  // Double clicks on a tab then open its in-place rename (with the text box).
  void enableRename() { renameOnDoubleClick = true; }
  // Opens the rename box over the tab with its label, focused and wholly selected.
  void beginRename(Tab* p_tab);
  // The box's change callback: closes the box and reports the selected tab's label and the
  // new text; the owner renames the tab.
  void commitRename();

  Function<void()> onTabPress;
  Function<void()> onTabRelease;
  Function<void()> onTabDrag;
  // With the tab, or null for the shelf's background.
  Function<void(Tab*)> onDoubleClick;
  Function<void(const Tab*)> onTabSelected;
  Function<void()> onTabDragOut;
  Function<void(const std::string&, const std::string&)> onTabRenamed;
  SmartReference<TabShelf> shelf;
  SmartReference<Button> scrollLeftButton, scrollRightButton;
  SmartReference<TextureResource> background;
  SmartReference<TextBox> renameBox;
  std::string renameText;
  bool renameOnDoubleClick = false;
};

}  // namespace orvo
