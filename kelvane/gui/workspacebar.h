// WorkspaceBar: the strip of workspace tabs across the main frame (registered "workspacebar").
// One tab per workspace switches to it with a click and renames it when edited; dragging tabs
// reorders them (the order is kept in the preference workspaceOrder); the "+" button beside the
// tabs adds a workspace; a tab's context menu deletes or duplicates one.
//
// The bar never rebuilds windows itself: switching and deleting set the editor's pending
// workspace action, which the editor's next update carries out, because applying a workspace
// destroys the docks this bar's callbacks came from. The operations behind the bar are the
// host's callables, bound by the editor.
//
// Tabs: order from workspaceOrder (names whose file still exists), then the workspace files the
// order does not name, in listing order. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "gui/tabs.h"
#include "gui/window.h"

namespace orvo {

class WorkspaceBar : public Window {
 public:
  // What the bar asks of the editor.
  struct Host {
    Function<void(const std::string&)> saveWorkspace;
    Function<void()> addWorkspace;
    Function<void(const std::string&, const std::string&)> renameWorkspace;
    // The pending workspace action (3 switch, 2 delete) with its name.
    Function<void(int32_t, const std::string&)> setPendingAction;
  };

  static constexpr float kAddButtonWidth = 32.0f;
  static constexpr float kBottomStrip = 3.0f;

  WorkspaceBar();
  ~WorkspaceBar() override;

  // The tab strip at the left, as wide as its tabs (at most the bar's width less the "+" strip's),
  // the "+" strip right of it: 32 wide, or its tab's width when that is more.
  void setQuad(const GUIQuad& p_quad) override;
  // The tab strip's size, 3 units higher.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  // A menu with "Delete" and "Duplicate" for the tab under the point; none between tabs.
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  // Rebuilds the tabs (see the file comment) and stores their order.
  void refresh();
  // workspaceOrder = the visible tabs' labels from left to right, each followed by ";".
  void storeOrder();
  void addTab(const std::string& p_name);
  void removeAllTabs();
  void selectTab(const std::string& p_name);

  // The tab bars' handlers.
  void onTabSelected(const Tab* p_tab);
  void onTabRenamed(const std::string& p_old, const std::string& p_new);
  void onAddClicked();
  // The context menu's rows, for the tab of that name.
  void deleteFromMenu(const std::string& p_name);
  void duplicateFromMenu();

  // The tab of the workspace under a bar-local point, or null.
  Tab* tabAtPoint(float p_x, float p_y) const;

  Host host;
  SmartReference<TabBar> tabs;
  SmartReference<TabBar> addTabs;
  SmartReference<TextureResource> tabBackground;
  SmartReference<TextureResource> barBackground;
};

}  // namespace orvo
