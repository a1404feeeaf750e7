// The editor's workspaces: capturing the live docks into a workspace file and rebuilding them
// from one, the workspace list's operations, the deferred actions the update runs, the start-up
// choice, and showing, focusing and hiding named windows.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/editor.h"
#include "app/mainmenu.h"
#include "core/filesystem.h"
#include "core/filestream.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/smallops.h"
#include "app/libraryassetkinds.h"
#include "app/librarywindow.h"
#include "editor/materialwindow.h"
#include "gui/desktop.h"
#include "core/framelayout.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/window.h"
#include "gui/windowdock.h"
#include "gui/windowregistry.h"
#include "gui/workspacebar.h"
#include "viewportcontainer/viewportcontainer.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

constexpr const char* kShippedWorkspaceFolder = "data/workspace";
// The strip at a floating frame's top that must lie on a monitor for the frame to be moved (the
// overlap rule of isRectOnAnyMonitor: its top edge inside the work area).
constexpr int32_t kReachableCaption = 20;
// A saved floating frame larger than this is not trusted to fit any screen.
constexpr int32_t kTrustedFrameWidth = 3840;
constexpr int32_t kTrustedFrameHeight = 2160;
constexpr const char* kShippedOrder = "Classic;Setup;Texture;Render;Animate";
constexpr const char* const kShippedNames[] = {"Classic", "Setup", "Texture", "Render", "Animate"};

bool startsWith(const std::string& p_text, const char* p_prefix) { return p_text.rfind(p_prefix, 0) == 0; }

// A refused name changes nothing; the refusal is logged once.
bool checkName(const std::string& p_name) {
  if (isValidWorkspaceName(p_name)) return true;
  logWarning("invalid workspace name");
  return false;
}

// A folder entry that must make room is kept as ".FILE.bad" beside it (for a workspace
// ".NAME.json.bad", a name no workspace can have, so it gets no tab), replacing an earlier one,
// and the user is told why and what takes its place. False when it could not be moved.
bool keepAside(const std::string& p_path, const std::string& p_what, const std::string& p_damage,
               const char* p_outcome) {
  const size_t slash = p_path.find_last_of('/');
  const std::string kept = (slash == std::string::npos ? std::string() : p_path.substr(0, slash + 1)) + "." +
                           (slash == std::string::npos ? p_path : p_path.substr(slash + 1)) + ".bad";
  if (std::rename(p_path.c_str(), kept.c_str()) == 0) {
    logError("%s %s; it is kept as '%s'%s", p_what.c_str(), p_damage.c_str(), kept.c_str(), p_outcome);
    return true;
  }
  const int error = errno;
  logError("%s %s and cannot be kept as '%s' (%s)%s", p_what.c_str(), p_damage.c_str(), kept.c_str(),
           std::strerror(error), p_outcome);
  return false;
}

// A workspace file that cannot be applied makes room for the default layout.
void keepUnusableWorkspace(const std::string& p_name, const std::string& p_damage) {
  const std::string path = workspaceFilePath(p_name);
  if (path.empty()) return;
  keepAside(path, "the workspace \"" + p_name + "\"", p_damage, " and the default layout takes its place");
}

// Why a workspace file could not be written, in words a user can act on.
std::string saveFailure(int p_error) {
  // The folder, or one above it, is a file.
  if (p_error == ENOTDIR) return "a file is in the place of the workspace folder '" + workspaceFolder() + "'";
  return p_error ? std::strerror(p_error) : "it could not be written";
}

// A frame whose dock holds workspace windows: the main frame, and floating frames whose windows
// all keep the second window flag. Pop-up frames (tooltips, menus, pickers, the drag picture)
// belong to their owners and are neither captured nor torn down.
bool isWorkspaceFrame(UIFrame* p_frame) {
  GUIRoot* root = p_frame ? p_frame->getRoot() : nullptr;
  if (!root || !root->getDock()) return false;
  return p_frame == UIFrame::getMainFrame() || root->getDock()->allWindowsFixed();
}

// Takes every window out of the dock's stacks, so that the windows can be docked again while
// the old stacks go with the old dock.
void releaseDockWindows(WindowDock* p_dock) {
  if (!p_dock) return;
  for (const SmartReference<WindowColumn>& c : p_dock->getColumns())
    for (const SmartReference<WindowRow>& r : c->getRows())
      for (const SmartReference<WindowStack>& s : r->getStacks()) {
        const std::vector<SmartReference<Window>> windows = s->getWindows();
        for (const SmartReference<Window>& w : windows) {
          s->releaseWindow(w.get());
          s->removeChild(SmartReference<Control>(w.get()));
        }
      }
}

// The frame's root lets its dock go (its stacks are told the frame closes) and the dock's
// windows are freed for the new arrangement.
void releaseFrameDock(UIFrame* p_frame) {
  GUIRoot* root = p_frame->getRoot();
  SmartReference<WindowDock> old(root->getDock());
  root->removeAllChildren();
  releaseDockWindows(old.get());
}

GUIQuad quadOf(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) {
  const float x = static_cast<float>(p_x), y = static_cast<float>(p_y);
  return GUIQuad::rect(x, y, x + static_cast<float>(p_w), y + static_cast<float>(p_h));
}

// The 10 x 10 single viewport that stands in for a container state that cannot be applied.
std::unique_ptr<ViewportNodeState> fallbackViewportNode() {
  auto node = std::make_unique<ViewportNodeState>();
  node->width = 10;
  node->height = 10;
  node->id = "viewport0";
  return node;
}

// The width the dock's content asks for: per visible column, its widest row of visible stacks at
// their windows' preferred widths (at least their minimum ones), with the separators between.
float preferredDockWidth(const WindowDock& p_dock) {
  float width = 0.0f;
  uint32_t visibleColumns = 0;
  for (const SmartReference<WindowColumn>& c : p_dock.getColumns()) {
    if (c->isHidden()) continue;
    ++visibleColumns;
    float widest = 0.0f;
    for (const SmartReference<WindowRow>& r : c->getRows()) {
      if (r->isHidden()) continue;
      float row = 0.0f;
      uint32_t visibleStacks = 0;
      for (const SmartReference<WindowStack>& s : r->getStacks()) {
        if (s->isHidden()) continue;
        ++visibleStacks;
        row += std::max(s->getPreferredWidth(), s->getMinWidth());
      }
      if (visibleStacks > 1) row += r->separatorWidth() * static_cast<float>(visibleStacks - 1);
      widest = std::max(widest, row);
    }
    width += widest;
  }
  if (visibleColumns > 1) width += p_dock.separatorThickness() * static_cast<float>(visibleColumns - 1);
  return width;
}

// The dock finds a column's rows, and its own columns, by adjacency: the next one begins one
// divider (separator) past the end of the last, and together they fill their parent. A file whose
// rows or columns leave gaps (hand-edited, or a row dropped because none of its windows could be
// docked) or do not reach their parent's end would leave panels the resize and collapse passes
// cannot reach: on a smaller frame they were collapsed although there was room, piled on each
// other, or given a negative width. The shown ones are laid end to end in their order from the
// file, and what is left over goes to one of them (the topmost expanded row, the auto column or
// else the last one). A layout that already fits is left exactly as it is.
template <typename Item, typename Start, typename Size, typename Place>
void closeGaps(std::vector<Item*>& r_items, float p_extent, float p_gap, Item* p_grower, Start p_start, Size p_size,
               Place p_place) {
  if (r_items.empty()) return;
  std::stable_sort(r_items.begin(), r_items.end(), [&](Item* a, Item* b) { return p_start(a) < p_start(b); });
  float used = p_gap * static_cast<float>(r_items.size() - 1);
  for (Item* item : r_items) used += p_size(item);
  const float spare = p_extent - used;
  float at = 0.0f;
  for (Item* item : r_items) {
    const float size = p_size(item) + (item == p_grower && spare > 0.0f ? spare : 0.0f);
    if (p_start(item) != at || size != p_size(item)) p_place(item, at, size);
    at += size + p_gap;
  }
}

void closeRowGaps(WindowColumn& r_column) {
  std::vector<WindowRow*> shown;
  for (const SmartReference<WindowRow>& r : r_column.getRows())
    if (!r->isHidden()) shown.push_back(r.get());
  WindowRow* grower = nullptr;
  for (WindowRow* r : shown)
    if (!r->isCollapsed() && (!grower || r->getQuad().bottom() > grower->getQuad().bottom())) grower = r;
  closeGaps<WindowRow>(
      shown, r_column.getQuad().height(), r_column.rowDividerThickness(), grower,
      [](WindowRow* r) { return r->getQuad().bottom(); }, [](WindowRow* r) { return r->getQuad().height(); },
      [](WindowRow* r, float p_y, float p_h) {
        const GUIQuad q = r->getQuad();
        r->setQuad(GUIQuad::rect(q.left(), p_y, q.right(), p_y + p_h));
      });
}

// A floating frame's record holds the frame's size, borders included, not its dock's: its
// columns are only laid end to end, not widened to that size.
void closeColumnGaps(WindowDock& r_dock, bool p_fill) {
  std::vector<WindowColumn*> shown;
  for (const SmartReference<WindowColumn>& c : r_dock.getColumns())
    if (!c->isHidden()) shown.push_back(c.get());
  WindowColumn* grower = p_fill ? r_dock.autoColumn() : nullptr;
  if (grower && grower->isHidden()) grower = nullptr;
  if (!grower && p_fill)
    for (WindowColumn* c : shown)
      if (!grower || c->getQuad().left() > grower->getQuad().left()) grower = c;
  closeGaps<WindowColumn>(
      shown, r_dock.getQuad().width(), r_dock.separatorThickness(), grower,
      [](WindowColumn* c) { return c->getQuad().left(); }, [](WindowColumn* c) { return c->getQuad().width(); },
      [](WindowColumn* c, float p_x, float p_w) {
        const GUIQuad q = c->getQuad();
        c->setQuad(GUIQuad::rect(p_x, q.bottom(), p_x + p_w, q.top()));
      });
}

}  // namespace

// ---- Capturing ----

bool Editor::saveWorkspace(const std::string& p_name) {
  if (!checkName(p_name)) return false;
  FrameLayout layout;
  UIFrame* main = UIFrame::getMainFrame();
  if (main) {
    UIFrame::captureLayout(main, layout.mainFrame);
    WindowDock* dock = main->getRoot() ? main->getRoot()->getDock() : nullptr;
    layout.mainFrame.x = 0;
    layout.mainFrame.y = 0;
    layout.mainFrame.width = dock ? saturateToInt32(dock->getQuad().width()) : 0;
    layout.mainFrame.height = dock ? saturateToInt32(dock->getQuad().height()) : 0;
  }
  if (Window* material = findWindow("material")) {
    layout.materialWindowId = "material";
    if (auto* palette = dynamic_cast<MaterialWindow*>(material)) layout.materialItemSize = palette->getItemSize();
  }
  for (UIFrame* f : UIFrame::getOpenFrames()) {
    if (f == main || UIFrame::isQueuedForDeletion(f) || !isWorkspaceFrame(f)) continue;
    layout.floatingFrames.emplace_back();
    UIFrame::captureLayout(f, layout.floatingFrames.back());
  }
  for (const auto& [name, window] : getWindows()) {
    if (auto* container = dynamic_cast<ViewportContainer*>(window.get())) {
      ViewportContainerState state;
      if (container->root()) container->saveLayout(state);
      state.name = name;
      layout.viewportContainers.push_back(std::move(state));
    } else if (auto* library = dynamic_cast<LibraryWindow*>(window.get())) {
      LibraryState state;
      library->saveState(state);
      state.id = name;
      layout.libraries.push_back(std::move(state));
    }
  }
  int error = 0;
  if (layout.save(p_name, &error)) return true;
  logWarning("cannot save the workspace \"%s\": %s", p_name.c_str(), saveFailure(error).c_str());
  return false;
}

// ---- Applying ----

void Editor::destroyViewportContainers() {
  std::vector<std::string> names;
  for (const auto& [name, window] : getWindows())
    if (dynamic_cast<ViewportContainer*>(window.get())) names.push_back(name);
  for (const std::string& name : names) {
    if (auto* container = dynamic_cast<ViewportContainer*>(findWindow(name))) container->clearLayout();
    unregisterWindow(name);
  }
  viewportLink().activeViewport = nullptr;
}

SmartReference<Window> Editor::workspaceWindow(const std::string& p_name, float p_width, float p_height) {
  if (Window* existing = findWindow(p_name)) return SmartReference<Window>(existing);
  SmartReference<Window> window;
  if (startsWith(p_name, "viewportcontainer")) {
    window = new ViewportContainer();
  } else if (LibraryWindow::isLibraryWindowName(p_name)) {
    window = new LibraryWindow(editorLibrary());
  } else {
    // A name no part of the program registered: an empty window keeps the arrangement's shape.
    window = new Window(p_name.c_str());
    window->setMinWidth(p_width);
    window->setMinHeight(p_height);
    window->setPreferredWidth(p_width);
    window->setPreferredHeight(p_height);
    window->movable = window->fixed = window->dockable = true;
  }
  registerWindow(p_name, window);
  return window;
}

void Editor::applyWindowState(const FrameLayout& p_layout, Window& r_window, bool& r_matchedContainer) {
  const std::string& name = r_window.getName();
  if (auto* container = dynamic_cast<ViewportContainer*>(&r_window)) {
    for (const ViewportContainerState& state : p_layout.viewportContainers) {
      if (state.name != name) continue;
      r_matchedContainer = true;
      if (container->loadLayout(state)) continue;
      ViewportContainerState fallback;
      fallback.name = name;
      fallback.root = fallbackViewportNode();
      container->loadLayout(fallback);
    }
    // A file that holds no state for a container it docks (hand-edited, or written without its
    // viewports) would leave the container empty, with nothing to add a viewport from, and the
    // next save would keep it so: it gets the single viewport of a state that cannot be applied.
    if (!container->root()) {
      ViewportContainerState fallback;
      fallback.name = name;
      fallback.root = fallbackViewportNode();
      container->loadLayout(fallback);
      r_matchedContainer = true;
    }
  } else if (auto* library = dynamic_cast<LibraryWindow*>(&r_window)) {
    for (const LibraryState& state : p_layout.libraries)
      if (state.id == name) library->restoreState(state);
  } else if (name == "material") {
    if (auto* palette = dynamic_cast<MaterialWindow*>(&r_window)) palette->setItemSize(p_layout.materialItemSize);
  }
}

bool Editor::buildDockColumns(WindowDock& r_dock, const FrameLayout& p_layout, const FrameState& p_frame, bool p_main,
                              std::vector<std::string>* r_fallbackTabs) {
  const float scale = m_mainFrame ? m_mainFrame->getDpiScale() : 1.0f;
  // The x of the last column holding an auto stack.
  int32_t autoX = 0;
  if (p_main)
    for (const ColumnLayout& c : p_frame.columns)
      for (const RowLayout& r : c.rows)
        for (const StackLayout& s : r.stacks)
          if (s.isAuto) autoX = c.x;
  std::vector<std::pair<WindowColumn*, const ColumnLayout*>> collapsedColumns;
  bool anyColumn = false;
  for (const ColumnLayout& c : p_frame.columns) {
    SmartReference<WindowColumn> column(new WindowColumn(scale));
    r_dock.addColumn(column, static_cast<float>(c.x), static_cast<float>(c.width));
    for (const RowLayout& r : c.rows) {
      SmartReference<WindowRow> row(new WindowRow(scale));
      row->setQuad(quadOf(r.x, r.y, r.width, r.height));
      for (const StackLayout& s : r.stacks) {
        SmartReference<WindowStack> stack(new WindowStack);
        std::string fallbackTab;
        for (const StackLayout::Entry& e : s.windows) {
          SmartReference<Window> w = workspaceWindow(e.name, static_cast<float>(s.width), static_cast<float>(s.height));
          if (p_main && startsWith(e.name, "viewportcontainer") && !s.isAuto) {
            w->movable = true;
            w->setText("Viewport");
          }
          // A window that already has a place stays there: one shown inside another window's panel
          // (the brush editor in the tool settings), a bar of the main frame (the main menu, the
          // workspace bar), a pop-up frame's window, or one an earlier stack of this arrangement
          // took (a hand-edited file naming it twice). A window has one parent; docked again it
          // would leave its bar, or a second stack would keep a tab of a window it no longer holds.
          if (!w || w->parentControl()) continue;
          if (!stack->addWindow(w)) continue;
          if (!e.visible) stack->hideWindow(e.name);
          bool matched = false;
          applyWindowState(p_layout, *w, matched);
          if (matched && !p_main) fallbackTab = "Viewport";
        }
        if (stack->getWindows().empty()) continue;
        if (p_main) stack->setAuto(s.isAuto);
        const bool frameShown = p_main || p_frame.visible;
        if (frameShown) {
          if (!s.active.empty()) stack->showWindow(s.active);
        } else {
          stack->tabBar->selectTabByName(fallbackTab);
          stack->tabBar->setQuad(GUIQuad(stack->tabBar->getQuad()));
          stack->tabBar->shelf->scrollToSelected();
        }
        stack->setQuad(quadOf(s.x, s.y, s.width, s.height));
        if (!s.visible) {
          stack->hideWindow(s.active);
          stack->setHidden(true);
        }
        if (p_main) {
          stack->setExpandH(static_cast<float>(s.expandH));
          stack->setCollapsedFlags(s.collapsedH, s.collapsedV);
        }
        if (r_fallbackTabs) r_fallbackTabs->push_back(fallbackTab);
        row->addStack(stack);
      }
      if (row->getStacks().empty()) continue;
      if (!r.visible) row->setHidden(true);
      if (p_main && r.collapsed) {
        row->collapseStacks();
        row->collapsed = true;
      }
      if (p_main) row->setExpandH(static_cast<float>(r.expandH));
      column->addRow(row);
    }
    if (column->getRows().empty()) {
      r_dock.detachColumn(column.get());
      continue;
    }
    anyColumn = true;
    closeRowGaps(*column);
    column->rebuildRowDividers();
    for (const SmartReference<WindowRow>& row : column->getRows()) row->buildSeparators();
    if (!c.visible) column->setHidden(true);
    if (p_main && c.collapsed) collapsedColumns.push_back({column.get(), &c});
  }
  closeColumnGaps(r_dock, p_main);
  r_dock.rebuildSeparators();
  for (auto& [column, record] : collapsedColumns) {
    column->collapse(record->x < autoX);
    column->setExpandWidth(static_cast<float>(record->expandW));
  }
  return anyColumn;
}

void Editor::applyWorkspace(const std::string& p_name) {
  if (!checkName(p_name)) return;
  Preferences& prefs = preferences();
  // 1. The stage is cleared: every workspace frame lets its dock go, floating ones are destroyed
  //    by the next frame update, and the viewport containers are torn down.
  std::vector<UIFrame*> frames = UIFrame::getPendingFrames();
  frames.insert(frames.end(), UIFrame::getOpenFrames().begin(), UIFrame::getOpenFrames().end());
  for (UIFrame* f : frames) {
    if (!isWorkspaceFrame(f) || UIFrame::isQueuedForDeletion(f)) continue;
    releaseFrameDock(f);
    if (f != UIFrame::getMainFrame()) UIFrame::scheduleDestroy(f);
  }
  destroyViewportContainers();
  // The picker a sampling run serves goes with the frames.
  cancelColorSampler();
  // 2. The layout, or the default one written under the name.
  FrameLayout layout;
  std::string damage;
  const bool loaded = layout.load(p_name, &damage);
  if (!loaded || layout.version != FrameLayout::kVersion) {
    if (loaded) damage = "is of version " + std::to_string(layout.version) + ", not " + std::to_string(FrameLayout::kVersion);
    // The default layout is about to take the name: a file that is there but cannot be used
    // moves aside first, so the user's arrangement is not lost with it.
    if (!damage.empty()) keepUnusableWorkspace(p_name, damage);
    layout = FrameLayout();
    layout.setDefault();
    layout.save(p_name);
    if (WorkspaceBar* bar = workspaceBar()) bar->refresh();
    mainMenuRefreshPending = true;
  }
  prefs.activeWorkspace = p_name;
  // 3.
  if (WorkspaceBar* bar = workspaceBar()) bar->selectTab(p_name);
  // 4-7. The main frame's dock.
  UIFrame* main = UIFrame::getMainFrame();
  if (main && main->getRoot()) {
    main->setHidden(false);
    SmartReference<WindowDock> dock(new WindowDock(main->getDpiScale()));
    dock->setQuad(quadOf(0, 0, layout.mainFrame.width, layout.mainFrame.height));
    buildDockColumns(*dock, layout, layout.mainFrame, true, nullptr);
    main->getRoot()->setDock(dock);
    main->getRoot()->layoutFrame(GUIQuad(main->getRoot()->getQuad()), true, 0);
    // 8. The first application restores the main window's placement.
    if (!workspaceApplied) {
      if (prefs.windowMaximized) main->maximize();
      const Desktop* desktop = getDesktop();
      if (!desktop || savedRestoreRectUsable(*desktop, prefs.windowRestoreX, prefs.windowRestoreY,
                                             prefs.windowRestoreWidth, prefs.windowRestoreHeight))
        main->setRestoreRect(prefs.windowRestoreX, prefs.windowRestoreY, prefs.windowRestoreWidth,
                             prefs.windowRestoreHeight);
    }
  }
  // 9. The floating frames.
  for (const FrameState& f : layout.floatingFrames) openWorkspaceFrame(layout, f);
  // 10.
  workspaceApplied = true;
}

void Editor::openWorkspaceFrame(const FrameLayout& p_layout, const FrameState& p_frame) {
  UIFrame* main = UIFrame::getMainFrame();
  // The dock is built apart and its columns move into the frame's own dock once it exists; no
  // frame is made for a record without a usable column.
  SmartReference<WindowDock> built(new WindowDock(main ? main->getDpiScale() : 1.0f));
  built->setQuad(quadOf(0, 0, p_frame.width, p_frame.height));
  std::vector<std::string> fallbackTabs;
  if (!buildDockColumns(*built, p_layout, p_frame, false, &fallbackTabs)) return;
  FrameDesc desc;
  desc.x = p_frame.x;
  desc.y = p_frame.y;
  // A size past the trusted bounds is replaced below; a window system refuses a native window of
  // such a size, which would leave the frame's windows without a place.
  desc.width = std::min(p_frame.width, kTrustedFrameWidth);
  desc.height = std::min(p_frame.height, kTrustedFrameHeight);
  UIFrame* frame = UIFrame::create(desc);
  if (!frame || !frame->getRoot()) return;
  if (!p_frame.visible) frame->setHidden(true);
  GUIRoot* root = frame->getRoot();
  SmartReference<WindowDock> dock(root->getDock());
  if (!dock) {
    dock = new WindowDock(frame->getDpiScale());
    root->setDock(dock);
  }
  const std::vector<SmartReference<WindowColumn>> columns = built->getColumns();
  for (const SmartReference<WindowColumn>& column : columns) {
    const GUIQuad q = column->getQuad();
    built->detachColumn(column.get());
    dock->addColumn(column, q.left(), q.width());
  }
  dock->rebuildSeparators();
  // A frame showing a single stack moves by that stack's header: it has no undock button.
  if (dock->getColumns().size() == 1 && dock->getColumns()[0]->getRows().size() == 1 &&
      dock->getColumns()[0]->getRows()[0]->getStacks().size() == 1) {
    WindowStack* stack = dock->getColumns()[0]->getRows()[0]->getStacks()[0].get();
    stack->hideUndockButton();
    stack->setQuad(GUIQuad(stack->getQuad()));
  }
  root->layoutFrame(GUIQuad(root->getQuad()), true, 0);
  int32_t x = p_frame.x, y = p_frame.y, width = p_frame.width, height = p_frame.height;
  int32_t mx = 0, my = 0, mw = 0, mh = 0;
  bool maximized = false;
  if (main) main->getPlacement(mx, my, mw, mh, maximized);
  Desktop* desktop = getDesktop();
  // A saved size beyond any screen is not trusted: the content's own size at the main window.
  if (p_frame.width > kTrustedFrameWidth || p_frame.height > kTrustedFrameHeight) {
    width = saturateToInt32(preferredDockWidth(*dock) + 2.0f * static_cast<float>(frame->getBorderX()));
    height = saturateToInt32(root->getMinHeight(static_cast<float>(width)));
    // A window no part of the program registered stands in at the saved stack's size, so its
    // content asks for the untrusted size again: placed at the main window, the frame ends
    // within the work area of that window's monitor, so that every border can be reached.
    if (desktop && desktop->monitorCount() > 0) {
      const MonitorInfo m = desktop->monitor(desktop->monitorAt(mx, my));
      const int64_t right = int64_t(m.workX) + m.workWidth, top = int64_t(m.workY) + m.workHeight;
      // A main window at the monitor's far edge still leaves the frame a usable size.
      width = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(width, right - mx), std::min(width, 64)));
      height = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(height, top - my), std::min(height, 64)));
    }
    root->layoutFrame(quadOf(0, 0, width, height), true, 0);
    x = mx;
    y = my;
    frame->setPlacement(x, y, width, height, false);
    frame->setHidden(!p_frame.visible);
  }
  // Off every monitor, or with its top edge (the caption strip the frame is moved by) above or
  // below every monitor's work area, so that it could not be reached: centred on the main frame.
  if (desktop && (!isRectOnAnyMonitor(*desktop, x, y, width, height) ||
                  !isRectOnAnyMonitor(*desktop, x, y, width, kReachableCaption))) {
    const float scale = main ? main->getDpiScale() : 1.0f;
    // In 64 bits and saturated: a saved size near the int32 limit must not wrap.
    x = saturateToInt32(saturateToInt32(static_cast<float>(int64_t(mw) - width) * scale) * 0.5 + mx);
    y = saturateToInt32(saturateToInt32(static_cast<float>(int64_t(mh) - height) * scale) * 0.5 + my);
    // Taller than the main frame, centring would lift its caption above the main frame's top.
    y = std::max(y, my);
    frame->setPlacement(x, y, width, height, false);
    frame->setHidden(!p_frame.visible);
  }
}

// ---- The list's operations ----

WorkspaceBar* Editor::workspaceBar() const { return dynamic_cast<WorkspaceBar*>(findWindow("workspacebar")); }

void Editor::bindWorkspaceBar(WorkspaceBar& r_bar) {
  r_bar.host.saveWorkspace = [this](const std::string& p_name) { saveWorkspace(p_name); };
  r_bar.host.addWorkspace = [this] { addWorkspace(); };
  r_bar.host.renameWorkspace = [this](const std::string& p_old, const std::string& p_new) {
    renameWorkspace(p_old, p_new);
  };
  r_bar.host.setPendingAction = [this](int32_t p_action, const std::string& p_name) {
    pendingWorkspaceAction = p_action;
    pendingWorkspaceName = p_name;
  };
}

void Editor::requestResetWorkspace(const std::string& p_name) {
  pendingWorkspaceAction = WORKSPACE_RESET;
  pendingWorkspaceName = p_name;
}

void Editor::requestDeleteWorkspace(const std::string& p_name) {
  pendingWorkspaceAction = WORKSPACE_DELETE;
  pendingWorkspaceName = p_name;
}

void Editor::requestApplyWorkspace(const std::string& p_name) {
  pendingWorkspaceAction = WORKSPACE_SWITCH;
  pendingWorkspaceName = p_name;
}

void Editor::requestResetDefaultWorkspaces() {
  pendingWorkspaceAction = WORKSPACE_RESET_ALL;
  resetKeepsUserWorkspaces = false;
}

void Editor::runPendingWorkspaceAction() {
  // The main menu bar is rebuilt first once it exists, so that no menu of the old arrangement
  // is left open.
  if (MainMenu* menu = mainMenu()) menu->rebuild();
  const std::string name = pendingWorkspaceName;
  switch (pendingWorkspaceAction) {
    case WORKSPACE_RESET:
      resetWorkspace(name);
      break;
    case WORKSPACE_DELETE:
      deleteWorkspace(name);
      break;
    case WORKSPACE_SWITCH:
      applyWorkspace(name);
      break;
    case WORKSPACE_RESET_ALL:
      resetDefaultWorkspaces();
      break;
    default:
      break;
  }
}

void Editor::addWorkspace() {
  Preferences& prefs = preferences();
  saveWorkspace(prefs.activeWorkspace);
  std::string name;
  for (int n = 1;; ++n) {
    name = "Workspace " + std::to_string(n);
    if (!workspaceFileExists(name)) break;
  }
  // Without its file the new workspace does not exist: the one in use stays active.
  if (!saveWorkspace(name) || !workspaceFileExists(name)) {
    logWarning("cannot add the workspace \"%s\"; \"%s\" stays in use", name.c_str(), prefs.activeWorkspace.c_str());
    return;
  }
  prefs.activeWorkspace = name;
  if (WorkspaceBar* bar = workspaceBar()) {
    bar->refresh();
    bar->selectTab(name);
  }
  mainMenuRefreshPending = true;
}

void Editor::renameWorkspace(const std::string& p_old, const std::string& p_new) {
  if (p_new.empty()) return;
  // Blanks only would make a tab with no visible name: refused as the empty name is, and the
  // edited tab shows its old name again.
  if (p_new.find_first_not_of(" \t") == std::string::npos) {
    if (WorkspaceBar* bar = workspaceBar()) {
      bar->refresh();
      bar->selectTab(preferences().activeWorkspace);
    }
    return;
  }
  if (!checkName(p_new) || !checkName(p_old)) return;
  if (!workspaceFileExists(p_old)) return;
  // Another workspace's file is the user's arrangement too: it is not overwritten. The bar's
  // stored order ends each name with ";", so a name holding one would be read back as other
  // names and its tab would leave its place. Either way the bar rebuilds its tabs, so the
  // edited one shows its old name again.
  const bool taken = p_new != p_old && workspaceFileExists(p_new);
  if (taken || p_new.find(';') != std::string::npos) {
    logWarning("cannot rename the workspace \"%s\" to \"%s\": %s", p_old.c_str(), p_new.c_str(),
               taken ? "a workspace of that name exists" : "a workspace name cannot hold \";\"");
    if (WorkspaceBar* bar = workspaceBar()) {
      bar->refresh();
      bar->selectTab(preferences().activeWorkspace);
    }
    return;
  }
  // The current arrangement goes under the new name first; the old file is deleted only once
  // that save succeeded (and not at all when the names are the same).
  saveWorkspace(p_new);
  if (!workspaceFileExists(p_new)) return;
  if (p_new != p_old) deleteFile(workspaceFilePath(p_old).c_str());
  Preferences& prefs = preferences();
  prefs.activeWorkspace = p_new;
  // The renamed tab keeps its place in the bar.
  std::string order, piece;
  for (size_t i = 0; i <= prefs.workspaceOrder.size(); ++i) {
    if (i < prefs.workspaceOrder.size() && prefs.workspaceOrder[i] != ';') {
      piece += prefs.workspaceOrder[i];
      continue;
    }
    if (!piece.empty()) order += (piece == p_old ? p_new : piece) + ";";
    piece.clear();
  }
  prefs.workspaceOrder = order;
  if (WorkspaceBar* bar = workspaceBar()) {
    bar->refresh();
    bar->selectTab(p_new);
  }
  mainMenuRefreshPending = true;
}

void Editor::recreateDefaultWorkspace() {
  FrameLayout layout;
  layout.setDefault();
  layout.save("Default");
  preferences().activeWorkspace = "Default";
  if (WorkspaceBar* bar = workspaceBar()) {
    bar->refresh();
    bar->selectTab("Default");
  }
  applyWorkspace("Default");
}

void Editor::deleteWorkspace(const std::string& p_name) {
  if (!checkName(p_name) || !workspaceFileExists(p_name)) return;
  deleteFile(workspaceFilePath(p_name).c_str());
  // Another tab's workspace (deleted from the bar's menu): the one in use stays on screen as it
  // is. Applying a workspace from its file here threw away every change made since it was last
  // saved, and took the user to whichever workspace the folder listed first.
  const std::string& active = preferences().activeWorkspace;
  if (p_name != active && workspaceFileExists(active)) {
    if (WorkspaceBar* bar = workspaceBar()) bar->refresh();
    mainMenuRefreshPending = true;
    return;
  }
  const std::vector<std::string> names = listWorkspaceNames();
  if (names.empty()) {
    recreateDefaultWorkspace();
  } else {
    if (WorkspaceBar* bar = workspaceBar()) bar->refresh();
    applyWorkspace(names.front());
  }
  mainMenuRefreshPending = true;
}

void Editor::resetWorkspace(const std::string& p_name) {
  if (!checkName(p_name) || !workspaceFileExists(p_name)) return;
  // The default layout replaces the file in one step: the old one stays until it is written.
  FrameLayout layout;
  layout.setDefault();
  layout.save(p_name);
  preferences().activeWorkspace = p_name;
  if (WorkspaceBar* bar = workspaceBar()) {
    bar->refresh();
    bar->selectTab(p_name);
  }
  applyWorkspace(p_name);
  mainMenuRefreshPending = true;
}

void Editor::resetDefaultWorkspaces() {
  Preferences& prefs = preferences();
  const bool keepUser = resetKeepsUserWorkspaces;
  resetKeepsUserWorkspaces = false;
  const std::string folder = workspaceFolder();
  std::vector<std::string> shipped, shippedNames;
  listFolder(kShippedWorkspaceFolder, FileTypeSet(), shipped);
  for (const std::string& source : shipped) shippedNames.push_back(workspaceNameOfEntry(source));
  if (shipped.empty()) shippedNames.push_back("Default");
  std::vector<std::string> entries;
  if (!folder.empty()) listFolder(folder.c_str(), FileTypeSet(), entries);
  // Names whose file could not make room: no shipped file is copied over them.
  std::vector<std::string> blocked;
  bool keptAny = false;
  for (const std::string& entry : entries) {
    if (!keepUser) {
      deleteTree(entry.c_str());
      continue;
    }
    // Start-up's reset: the user's usable workspaces whose names no shipped one takes stay as they
    // are; the older, broken and clashing ones and whatever else is in the folder are kept aside.
    const std::string name = workspaceNameOfEntry(entry);
    const size_t slash = entry.find_last_of('/');
    const bool isWorkspaceFile =
        isValidWorkspaceName(name) && entry.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                                                    name + ".json") == 0;
    const bool clashes = std::find(shippedNames.begin(), shippedNames.end(), name) != shippedNames.end();
    std::string damage;
    if (isWorkspaceFile) {
      FrameLayout layout;
      const bool loaded = layout.load(name, &damage);
      if (loaded && layout.version != FrameLayout::kVersion)
        damage = "is of version " + std::to_string(layout.version) + ", not " + std::to_string(FrameLayout::kVersion);
      else if (loaded && clashes)
        damage = "has the name of a built-in workspace";
      else if (!loaded && damage.empty())
        damage = "cannot be read";
      if (damage.empty()) {
        keptAny = true;
        continue;
      }
    } else {
      damage = "is no workspace file";
    }
    const std::string what = isWorkspaceFile ? "the workspace \"" + name + "\"" : "'" + entry + "'";
    if (!keepAside(entry, what, damage, clashes ? " and the built-in one takes its place" : ""))
      blocked.push_back(name);
  }
  prefs.workspaceOrder.clear();
  if (!shipped.empty() && !folder.empty()) {
    createDirectories(folder.c_str());
    for (const std::string& source : shipped) {
      const size_t slash = source.find_last_of('/');
      const std::string fileName = slash == std::string::npos ? source : source.substr(slash + 1);
      if (std::find(blocked.begin(), blocked.end(), workspaceNameOfEntry(source)) != blocked.end()) continue;
      copyFile(source.c_str(), (folder + "/" + fileName).c_str());
    }
    if (WorkspaceBar* bar = workspaceBar()) {
      bar->removeAllTabs();
      for (const char* name : kShippedNames) bar->addTab(name);
    }
    prefs.workspaceOrder = kShippedOrder;
    // The kept workspaces get their tabs after the shipped ones.
    if (keptAny)
      if (WorkspaceBar* bar = workspaceBar()) bar->refresh();
    applyWorkspace("Classic");
    if (WorkspaceBar* bar = workspaceBar()) bar->selectTab("Classic");
  } else {
    recreateDefaultWorkspace();
  }
  mainMenuRefreshPending = true;
}

void Editor::chooseStartWorkspace() {
  Preferences& prefs = preferences();
  // A name no workspace file can have (a damaged or hand-edited preferences file) starts the
  // program as an empty one does, instead of with no arrangement at all.
  if (!prefs.activeWorkspace.empty() && !checkName(prefs.activeWorkspace)) prefs.activeWorkspace.clear();
  if (prefs.activeWorkspace.empty()) prefs.activeWorkspace = "Default";
  const std::vector<std::string> names = listWorkspaceNames();
  if (names.empty()) {
    createDirectories(workspaceFolder().c_str());
    requestResetDefaultWorkspaces();
    prefs.activeWorkspace = "Setup";
    return;
  }
  for (const std::string& name : names) {
    if (!isValidWorkspaceName(name)) continue;
    FrameLayout layout;
    if (layout.load(name) && layout.version < FrameLayout::kVersion) {
      logWarning("the workspace \"%s\" is of version %d, older than this program's %d: the workspaces are reset to "
                 "the shipped ones, and your other workspaces are kept",
                 name.c_str(), static_cast<int>(layout.version), static_cast<int>(FrameLayout::kVersion));
      requestResetDefaultWorkspaces();
      resetKeepsUserWorkspaces = true;
      prefs.activeWorkspace = "Setup";
      return;
    }
  }
  requestApplyWorkspace(prefs.activeWorkspace);
}

// ---- Named windows ----

void Editor::showWindow(const std::string& p_name) {
  if (Window* window = findWindow(p_name)) UIFrame::showWindow(SmartReference<Window>(window));
}

void Editor::focusWindow(const std::string& p_name) {
  showWindow(p_name);
  UIFrame* frame = UIFrame::findFrameOfWindow(p_name);
  if (!frame) return;
  // The frame that docks it comes to the front and takes the keyboard: the desktop then reports
  // it as the active frame, and every other frame as inactive.
  UIFrame::raiseFrame(frame);
  UIFrame::setMainFrameInFront(frame == UIFrame::getMainFrame());
  frame->activate();
}

void Editor::hideWindow(const std::string& p_name) { UIFrame::hideWindow(p_name); }

}  // namespace orvo
