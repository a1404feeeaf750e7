#include "gui/workspacebar.h"

#include <algorithm>

#include "core/preferences.h"
#include "gui/contextmenu.h"
#include "core/framelayout.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {

void drawImage(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image || p_quad.width() <= 0.0f || p_quad.height() <= 0.0f) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::drawNineSlice(p_quad, static_cast<int>(p_image->desc().width), static_cast<int>(p_image->desc().height), true);
  GUIDraw::flush();
}

std::vector<std::string> splitOrder(const std::string& p_order) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= p_order.size()) {
    const size_t end = std::min(p_order.find(';', start), p_order.size());
    if (end > start) names.push_back(p_order.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

WorkspaceBar::WorkspaceBar()
    : Window("Workspaces"),
      tabs(new TabBar),
      addTabs(new TabBar),
      tabBackground(loadControlImageSRGB("tabselectorbg.tga")),
      barBackground(loadControlImageSRGB("workspacebarbg.tga")) {
  movable = false;
  addChild(SmartReference<Control>(tabs.get()));
  addChild(SmartReference<Control>(addTabs.get()));
  tabs->enableRename();
  tabs->onTabSelected = [this](const Tab* p_tab) { onTabSelected(p_tab); };
  tabs->onTabRenamed = [this](const std::string& p_old, const std::string& p_new) { onTabRenamed(p_old, p_new); };
  // The strip changed: sent after the user pressed or dragged a tab.
  tabs->onTabRelease = [this] { storeOrder(); };
  addTabs->onTabSelected = [this](const Tab*) { onAddClicked(); };
  addTabs->addTab("+", "+");
  addTabs->deselectAll();
  refresh();
}

WorkspaceBar::~WorkspaceBar() {
  tabs->onTabSelected = nullptr;
  tabs->onTabRenamed = nullptr;
  tabs->onTabRelease = nullptr;
  addTabs->onTabSelected = nullptr;
}

void WorkspaceBar::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  float w = 0.0f, h = 0.0f, plusW = 0.0f, plusH = 0.0f;
  bool sx = false, sy = false;
  // The "+" strip is 32 wide, or as wide as its tab when the font makes that wider, so that the
  // button always shows whole.
  addTabs->getLayoutSize(plusW, plusH, sx, sy);
  const float addWidth = std::max(kAddButtonWidth, plusW + 1.0f);
  // The strip is as wide as its tabs, and a lone tab is as narrow as its strip (the tab bar fits
  // it to the bar): measured as the last placement left it, the only workspace's tab kept the
  // width of a bar not yet laid out, or of a narrow window, and showed as nothing at all. The
  // tabs are measured at their own widths, a lone one at most as wide as the room there is.
  tabs->shelf->fitTabs(p_quad.width() - addWidth - 1.0f);
  tabs->getLayoutSize(w, h, sx, sy);
  w = std::max(0.0f, std::min(w + 1.0f, p_quad.width() - addWidth));
  const float top = p_quad.height();
  tabs->setQuad(GUIQuad::rect(0.0f, top - h, w, top));
  addTabs->setQuad(GUIQuad::rect(w, top - h, w + addWidth, top));
}

void WorkspaceBar::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  tabs->getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
  r_height += kBottomStrip;
}

void WorkspaceBar::drawSelf() {
  const GUIQuad& q = getQuad();
  drawImage(barBackground.get(), GUIQuad::rect(q.left(), q.bottom(), q.right(), q.bottom() + kBottomStrip));
  drawImage(tabBackground.get(), GUIQuad::rect(q.left(), q.bottom() + kBottomStrip, q.right(), q.top()));
}

Tab* WorkspaceBar::tabAtPoint(float p_x, float p_y) const {
  float x = p_x, y = p_y;
  Control::toRoot(this, x, y);
  Tab* tab = tabs->tabAt(x, y);
  return tab && !tab->isHidden() ? tab : nullptr;
}

ContextMenu* WorkspaceBar::getContextMenu(float p_x, float p_y, const Input&) {
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  Tab* tab = tabAtPoint(x, y);
  if (!tab) return nullptr;
  const std::string name = tab->getName();
  SmartReference<Control> self(this);
  ContextMenu* menu = new ContextMenu;
  menu->addItem("Delete", [self, name](Control*) { static_cast<WorkspaceBar*>(self.get())->deleteFromMenu(name); });
  menu->addItem("Duplicate", [self](Control*) { static_cast<WorkspaceBar*>(self.get())->duplicateFromMenu(); });
  return menu;
}

void WorkspaceBar::refresh() {
  removeAllTabs();
  for (const std::string& name : splitOrder(preferences().workspaceOrder))
    if (!tabs->hasTab(name, false) && workspaceFileExists(name)) addTab(name);
  for (const std::string& name : listWorkspaceNames())
    if (!tabs->hasTab(name, false)) addTab(name);
  // The selected tab is the one of the workspace in use.
  if (tabs->hasTab(preferences().activeWorkspace, false)) {
    selectTab(preferences().activeWorkspace);
  } else {
    tabs->deselectAll();
  }
  setQuad(GUIQuad(getQuad()));
  storeOrder();
}

void WorkspaceBar::storeOrder() {
  std::string order = tabs->tabOrderString();
  // The strip's text joins the labels with ";"; the stored order ends each name with one.
  if (!order.empty() && order.back() != ';') order += ';';
  preferences().workspaceOrder = order;
}

void WorkspaceBar::addTab(const std::string& p_name) {
  tabs->addTab(p_name.c_str(), p_name.c_str());
  tabs->shelf->scrollToSelected();
}

void WorkspaceBar::removeAllTabs() { tabs->removeAllTabs(); }

void WorkspaceBar::selectTab(const std::string& p_name) { tabs->selectTabByName(p_name); }

void WorkspaceBar::onTabSelected(const Tab* p_tab) {
  if (!p_tab) return;
  const std::string name = p_tab->getName();
  Preferences& prefs = preferences();
  if (name == prefs.activeWorkspace) return;
  SmartReference<Control> keep(this);
  tabs->deselectAll();
  // The arrangement being left is kept.
  host.saveWorkspace(prefs.activeWorkspace);
  host.setPendingAction(3, name);
  selectTab(name);
  prefs.activeWorkspace = name;
}

void WorkspaceBar::onTabRenamed(const std::string& p_old, const std::string& p_new) {
  SmartReference<Control> keep(this);
  host.renameWorkspace(p_old, p_new);
}

void WorkspaceBar::onAddClicked() {
  SmartReference<Control> keep(this);
  host.addWorkspace();
  // The "+" tab never stays selected.
  addTabs->deselectAll();
  storeOrder();
}

void WorkspaceBar::deleteFromMenu(const std::string& p_name) { host.setPendingAction(2, p_name); }

void WorkspaceBar::duplicateFromMenu() {
  SmartReference<Control> keep(this);
  host.addWorkspace();
}

}  // namespace orvo
