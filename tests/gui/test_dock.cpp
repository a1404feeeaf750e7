// Docking pieces on their own: separators' drag reports and cursor, stacks adding, hiding,
// showing and merging windows, rows releasing a stack's width, and the dock's column collapse
// and expand, separator drags, handle hovering, height requests and closing to one stack.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gui/input.h"
#include "gui/windowdock.h"

namespace {

using orvo::SmartReference;

orvo::GUIQuad rect(float p_x0, float p_y0, float p_x1, float p_y1) {
  orvo::GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  return q;
}

SmartReference<orvo::Window> window(const char* p_name, float p_minWidth = 64.0f, bool p_movable = true) {
  SmartReference<orvo::Window> w(new orvo::Window(p_name));
  w->setName(p_name);
  w->setMinWidth(p_minWidth);
  w->movable = p_movable;
  return w;
}

SmartReference<orvo::WindowStack> stack(std::initializer_list<const char*> p_names, bool p_auto = false) {
  SmartReference<orvo::WindowStack> s(new orvo::WindowStack);
  for (const char* name : p_names) s->addWindow(window(name));
  s->setAuto(p_auto);
  return s;
}

// A dock of columns [x, width] each holding one row with one stack, separators between.
struct Dock {
  Dock(std::vector<std::array<float, 2>> p_columns, int p_autoIndex, float p_width, float p_height)
      : dock(new orvo::WindowDock(1.0f)) {
    dock->setQuad(rect(0, 0, p_width, p_height));
    for (size_t i = 0; i < p_columns.size(); ++i) {
      SmartReference<orvo::WindowColumn> column(new orvo::WindowColumn(1.0f));
      dock->addColumn(column, p_columns[i][0], p_columns[i][1]);
      SmartReference<orvo::WindowRow> row(new orvo::WindowRow(1.0f));
      row->setQuad(rect(0, 0, p_columns[i][1], p_height));
      SmartReference<orvo::WindowStack> s = stack({i == 0 ? "w0" : i == 1 ? "w1" : i == 2 ? "w2" : "w3"},
                                                  static_cast<int>(i) == p_autoIndex);
      s->setQuad(rect(0, 0, p_columns[i][1], p_height));
      row->addStack(s);
      column->addRow(row);
      cols.push_back(column.get());
    }
    dock->rebuildSeparators();
    dock->onResizeRequest.set([this](float p_dx, float p_dy, bool p_left) { requests.push_back({p_dx, p_dy, p_left ? 1.0f : 0.0f}); });
  }
  float left(int i) const { return cols[i]->getQuad().left(); }
  float width(int i) const { return cols[i]->getQuad().width(); }
  SmartReference<orvo::WindowDock> dock;
  std::vector<orvo::WindowColumn*> cols;
  std::vector<std::array<float, 3>> requests;
};

TEST(DockSeparator, ReportsMovementAlongItsAxisOnlyForTheLeftButton) {
  orvo::Input input;
  std::vector<float> reported;
  SmartReference<orvo::DockSeparator> vertical(new orvo::DockSeparator(orvo::DockSeparator::VERTICAL, true));
  vertical->setQuad(rect(100, 0, 103, 200));
  vertical->onDrag.set([&reported](orvo::DockSeparator*, float p_delta) { reported.push_back(p_delta); });
  ASSERT_NE(vertical->getHandle(), nullptr);
  const orvo::GUIQuad& h = vertical->getHandle()->getQuad();
  EXPECT_EQ(h.width(), 3.0f);
  EXPECT_EQ(h.bottom(), 100.0f - std::ceil(h.height() * 0.5f)) << "centred vertically";
  vertical->onMouseDrag(orvo::Control::LEFT, 101, 20, 5, 7, input);
  vertical->onMouseDrag(orvo::Control::LEFT, 101, 100, 5, 7, input);  // on the handle
  vertical->onMouseDrag(orvo::Control::RIGHT, 101, 20, 5, 7, input);
  vertical->onMouseDrag(orvo::Control::MIDDLE, 101, 20, 5, 7, input);
  SmartReference<orvo::DockSeparator> horizontal(new orvo::DockSeparator(orvo::DockSeparator::HORIZONTAL, false));
  horizontal->onDrag.set([&reported](orvo::DockSeparator*, float p_delta) { reported.push_back(p_delta); });
  horizontal->onMouseDrag(orvo::Control::LEFT, 1, 1, 5, 7, input);
  EXPECT_EQ(reported, (std::vector<float>{5, 0, 7}));

  std::vector<bool> hovers;
  vertical->onHandleHover.set([&hovers](orvo::DockSeparator*, bool p_entered) { hovers.push_back(p_entered); });
  vertical->getHandle()->setHovered(true);
  vertical->getHandle()->setHovered(false);
  EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
  vertical->setHovered(true);
  EXPECT_EQ(orvo::DockSeparator::currentCursor(), 4);
  horizontal->setHovered(true);
  EXPECT_EQ(orvo::DockSeparator::currentCursor(), 5);
  horizontal->setHovered(false);
  EXPECT_EQ(orvo::DockSeparator::currentCursor(), 0);
}

TEST(WindowStack, NonMovableWindowsHiddenTabsAndMerging) {
  SmartReference<orvo::WindowStack> fixed(new orvo::WindowStack);
  EXPECT_TRUE(fixed->addWindow(window("solo", 64, false)));
  EXPECT_TRUE(fixed->tabBar->isHidden());
  EXPECT_TRUE(fixed->undockButton->isHidden());
  EXPECT_FALSE(fixed->addWindow(window("another", 64, false)));
  EXPECT_TRUE(fixed->addWindow(window("tabbed")));
  EXPECT_FALSE(fixed->tabBar->isHidden()) << "a movable window shows the tab bar again";

  SmartReference<orvo::WindowStack> target = stack({"a", "b"});
  target->setQuad(rect(0, 0, 300, 200));
  EXPECT_FLOAT_EQ(target->getMinHeight(), 64.0f + target->tabBarHeight());
  EXPECT_TRUE(target->hideWindow("b"));
  EXPECT_FALSE(target->hasWindow("b", true));
  EXPECT_TRUE(target->hasWindow("b", false));
  EXPECT_EQ(target->selectedName(), "a");
  EXPECT_TRUE(target->showWindow("b"));
  EXPECT_EQ(target->selectedName(), "b");
  EXPECT_FALSE(target->showWindow("nobody"));

  SmartReference<orvo::WindowStack> source = stack({"c", "d", "e"});
  source->setQuad(rect(0, 0, 300, 200));
  source->hideWindow("d");
  source->showWindow("e");
  EXPECT_FALSE(target->mergeStack(150, 20, source.get())) << "away from the tab bar";
  EXPECT_TRUE(target->mergeStack(150, 190, source.get()));
  EXPECT_EQ(source->childCount(), 0u);
  EXPECT_EQ(target->selectedName(), "e");
  EXPECT_FALSE(target->hasWindow("d", true)) << "a window hidden in the source stays hidden";
  orvo::StackLayout record;
  target->captureLayout(record);
  ASSERT_EQ(record.windows.size(), 5u);
  EXPECT_EQ(record.active, "e");
  EXPECT_EQ(record.windows.back().name, "d");
  EXPECT_FALSE(record.windows.back().visible);
}

TEST(WindowStack, AWindowRetitledAfterItWasAddedHidesByItsName) {
  SmartReference<orvo::WindowStack> target = stack({"a"});
  target->setQuad(rect(0, 0, 300, 200));
  SmartReference<orvo::Window> retitled = window("editor");
  target->addWindow(retitled);
  retitled->setText("Bake Offset");
  EXPECT_TRUE(target->hideWindow("editor"));
  EXPECT_FALSE(target->hasWindow("editor", true));
  EXPECT_TRUE(target->hasWindow("a", true));
}

TEST(WindowStack, AWindowThatTakesANewTitleRelabelsItsTab) {
  // The map editor docks as "Painter" and takes its title from the maps it loads: the tab
  // follows, so that selecting, hiding and showing by title keep finding the window.
  SmartReference<orvo::WindowStack> target = stack({"a"});
  target->setQuad(rect(0, 0, 400, 200));
  SmartReference<orvo::Window> editor(new orvo::Window("Painter"));
  editor->setName("editor");
  target->addWindow(editor);
  target->addWindow(window("b"));
  const float bLeft = target->tabBar->shelf->tabs[2]->getQuad().left();
  target->showWindow("editor");
  editor->setTitle("Bake Offset");
  EXPECT_EQ(target->tabLabel("editor"), "Bake Offset");
  EXPECT_EQ(target->selectedTitle(), "Bake Offset");
  EXPECT_GT(target->tabBar->shelf->tabs[2]->getQuad().left(), bLeft) << "the tab after it moves over";
  EXPECT_EQ(target->tabBar->tabOrderString(), "a;Bake Offset;b;");
  EXPECT_TRUE(target->hideWindow("editor"));
  EXPECT_FALSE(target->hasWindow("editor", true));
  EXPECT_TRUE(target->showWindow("editor"));
  EXPECT_FALSE(editor->isHidden());
  EXPECT_EQ(target->selectedName(), "editor");
}

TEST(WindowStack, ACollapsedOrCompactStackRelabelsAndKeepsItsHeightToRestore) {
  // A collapsed or compact stack holds its windows out of its children; their tabs still follow
  // their titles, so that selecting and hiding by title keep finding them.
  SmartReference<orvo::WindowStack> target = stack({"a"});
  target->setQuad(rect(0, 0, 300, 200));
  SmartReference<orvo::Window> editor(new orvo::Window("Painter"));
  editor->setName("editor");
  target->addWindow(editor);
  target->collapse();
  editor->setTitle("Bake Offset");
  EXPECT_EQ(target->tabLabel("editor"), "Bake Offset");
  target->expand();
  target->compact();
  editor->setTitle("Maps");
  EXPECT_EQ(target->tabLabel("editor"), "Maps");
  target->uncompact();
  EXPECT_TRUE(target->hideWindow("editor"));
  EXPECT_FALSE(target->hasWindow("editor", true));

  // A window that left the stack no longer relabels it, nor reaches a stack that is gone.
  ASSERT_TRUE(target->releaseWindow(editor.get()));
  editor->setTitle("Released");
  EXPECT_EQ(target->tabLabel("editor"), "Maps");
  SmartReference<orvo::WindowStack> gone = stack({});
  gone->addWindow(editor);
  gone.release();
  editor->setTitle("Orphan");

  // A workspace restores a stack collapsed with its height to restore, and its row then
  // collapses every stack: the height stays the one saved.
  SmartReference<orvo::WindowRow> row(new orvo::WindowRow(1.0f));
  row->setQuad(rect(0, 0, 300, 28));
  SmartReference<orvo::WindowStack> restored = stack({"r"});
  restored->setQuad(rect(0, 0, 300, 28));
  restored->setExpandH(150);
  restored->setCollapsedFlags(false, true);
  row->addStack(restored);
  row->collapseStacks();
  EXPECT_EQ(restored->getExpandH(), 150.0f);
  orvo::StackLayout record;
  restored->captureLayout(record);
  EXPECT_EQ(record.expandH, 150);
}

TEST(WindowRow, HiddenStacksGiveTheirWidthToANeighbour) {
  SmartReference<orvo::WindowRow> row(new orvo::WindowRow(1.0f));
  const float sep = row->separatorWidth();
  row->setQuad(rect(0, 0, 300 + 2 * sep, 100));
  std::vector<orvo::WindowStack*> s;
  for (int i = 0; i < 3; ++i) {
    SmartReference<orvo::WindowStack> made = stack({i == 0 ? "l" : i == 1 ? "m" : "r"});
    made->setQuad(rect(i * (100 + sep), 0, i * (100 + sep) + 100, 100));
    row->addStack(made);
    s.push_back(made.get());
  }
  row->buildSeparators();
  ASSERT_EQ(row->getSeparators().size(), 2u);
  EXPECT_FLOAT_EQ(row->requiredWidth(), 300 + 2 * sep);
  EXPECT_TRUE(row->hideWindow("l"));  // the leftmost gives to its right neighbour
  EXPECT_TRUE(s[0]->isHidden());
  EXPECT_FLOAT_EQ(s[1]->getQuad().left(), 0.0f);
  EXPECT_FLOAT_EQ(s[1]->getQuad().width(), 200 + sep);
  EXPECT_EQ(row->getSeparators().size(), 1u);
  EXPECT_TRUE(row->hideWindow("r"));  // any other gives to its left neighbour
  EXPECT_FLOAT_EQ(s[1]->getQuad().width(), 300 + 2 * sep);
  EXPECT_EQ(row->getSeparators().size(), 0u);
}

TEST(WindowDock, CollapseAndExpandAColumnLeftOfTheAutoColumn) {
  Dock d({{{0, 300}}, {{303, 400}}, {{706, 294}}}, 1, 1000, 500);
  d.dock->collapseColumn(d.cols[0]);
  EXPECT_EQ(d.width(0), 12.0f);
  EXPECT_EQ(d.left(0), 0.0f);
  EXPECT_EQ(d.left(1), 15.0f);
  EXPECT_EQ(d.width(1), 688.0f);
  EXPECT_TRUE(d.cols[0]->isCollapsed());
  EXPECT_FALSE(d.cols[0]->expandButton->isHidden());
  d.dock->expandColumn(d.cols[0]);
  EXPECT_EQ(d.width(0), 300.0f);
  EXPECT_EQ(d.left(1), 303.0f);
  EXPECT_EQ(d.width(1), 400.0f);
  EXPECT_FALSE(d.cols[0]->isCollapsed());
}

// A frame shrunk far and grown back gets the columns the user had, at their widths, collapsed
// only where the user collapsed them.
TEST(WindowDock, AFarShrinkAndGrowBackRestoresTheColumns) {
  Dock d({{{0, 200}}, {{203, 300}}, {{506, 400}}, {{909, 291}}}, 2, 1200, 500);
  d.dock->collapseColumn(d.cols[0]);
  std::vector<std::array<float, 2>> before;
  for (int i = 0; i < 4; ++i) before.push_back({d.left(i), d.width(i)});
  for (float width : {700.0f, 120.0f, 900.0f, 1200.0f}) d.dock->resize(rect(0, 0, width, 500), true, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.left(i), before[i][0]) << i;
    EXPECT_EQ(d.width(i), before[i][1]) << i;
    EXPECT_EQ(d.cols[i]->isCollapsed(), i == 0) << i;
  }
  EXPECT_EQ(d.cols[0]->getExpandWidth(), 200.0f);
  // Wider than before, the auto column takes the rest.
  d.dock->resize(rect(0, 0, 300, 500), true, 0);
  d.dock->resize(rect(0, 0, 1300, 500), true, 0);
  EXPECT_EQ(d.width(1), 300.0f);
  EXPECT_EQ(d.width(2), 100.0f + before[2][1]);
  EXPECT_EQ(d.width(3), 291.0f);
  EXPECT_EQ(d.left(3), 1009.0f);
}

// A workspace laid out for a taller frame than the one it is applied in: the auto column holds a
// row of two stacks above its auto row, each as narrow as its windows allow or narrower.
// Laid out again at the same size, and when the frame grows, every stack keeps its windows
// shown: none is left compact, a stack whose window a click could no longer reach.
TEST(WindowDock, AWorkspaceAppliedInALowerFrameKeepsItsStacksShown) {
  Dock d({{{0, 260}}, {{263, 755}}}, 1, 1018, 678);
  orvo::WindowColumn* column = d.cols[1];
  orvo::WindowRow* autoRow = column->getRows()[0].get();
  autoRow->setQuad(rect(0, 0, 755, 445));
  autoRow->getStacks()[0]->setQuad(rect(0, 0, 755, 445));
  SmartReference<orvo::WindowRow> top(new orvo::WindowRow(1.0f));
  top->setQuad(rect(0, 448, 755, 678));
  SmartReference<orvo::WindowStack> timeline(new orvo::WindowStack);
  timeline->addWindow(window("timeline", 500));
  timeline->addWindow(window("curve", 500));
  timeline->setQuad(rect(0, 0, 500, 230));
  SmartReference<orvo::WindowStack> keys(new orvo::WindowStack);
  keys->addWindow(window("animprops", 600));
  keys->setQuad(rect(503, 0, 755, 230));
  top->addStack(timeline);
  top->addStack(keys);
  top->buildSeparators();
  column->addRow(top);
  column->rebuildRowDividers();
  // A window is reached (drawn, clicked) as a child of its stack.
  auto shown = [](orvo::WindowStack* p_stack, const std::string& p_name) {
    for (const SmartReference<orvo::Control>& c : p_stack->getChildren())
      if (auto* w = dynamic_cast<orvo::Window*>(c.get()); w && w->getName() == p_name) return true;
    return false;
  };

  for (float height : {600.0f, 600.0f, 640.0f, 800.0f}) {
    d.dock->resize(rect(0, 0, 1274, height), true, 0);
    EXPECT_FALSE(timeline->isCompact()) << height;
    EXPECT_TRUE(shown(timeline.get(), "timeline")) << height;
    EXPECT_TRUE(shown(keys.get(), "animprops")) << height;
    EXPECT_EQ(timeline->getQuad().width(), 500.0f) << height;
    EXPECT_EQ(top->getQuad().width(), 1011.0f) << height;
    EXPECT_EQ(top->getQuad().height(), 230.0f) << height;
    EXPECT_EQ(top->getQuad().top(), height) << height;
  }
}

TEST(WindowDock, SeparatorDragsAndHandleHover) {
  Dock d({{{0, 300}}, {{303, 400}}, {{706, 294}}}, 1, 1000, 500);
  ASSERT_EQ(d.dock->getSeparators().size(), 2u);
  orvo::DockSeparator* right = d.dock->getSeparators()[1].get();
  ASSERT_NE(right->getHandle(), nullptr) << "separators of a dock with an auto column carry handles";
  d.dock->onSeparatorDrag(right, 40);
  EXPECT_EQ(d.width(2), 254.0f);
  EXPECT_EQ(d.width(1), 440.0f);
  d.dock->onSeparatorDrag(right, 1e-8f);
  EXPECT_EQ(d.width(2), 254.0f);
  d.dock->onSeparatorDrag(right, 1000);  // down to the window's minimum
  EXPECT_EQ(d.width(2), 64.0f);

  d.dock->onSeparatorHandleHover(right, true);
  EXPECT_TRUE(d.cols[2]->isCollapseButtonShown());
  EXPECT_FALSE(d.cols[2]->isCollapseButtonAtRight());
  d.dock->onSeparatorHandleHover(right, false);
  orvo::Control::animateTree(d.dock.get());
  EXPECT_FALSE(d.cols[2]->isCollapseButtonShown());

  Dock f({{{0, 200}}, {{203, 300}}}, -1, 503, 400);
  d.cols[0]->getRows()[0]->getStacks()[0]->getWindows()[0]->setMinWidth(150);
  f.cols[0]->getRows()[0]->getStacks()[0]->getWindows()[0]->setMinWidth(150);
  f.dock->onSeparatorDrag(f.dock->getSeparators()[0].get(), -80);
  EXPECT_EQ(f.width(0), 150.0f);
  EXPECT_EQ(f.width(1), 350.0f);
  EXPECT_TRUE(f.requests.empty()) << "the frame keeps its width";
}

TEST(WindowDock, HeightRequestsStopAtTheMinimumAndClosingLeavesOneStack) {
  Dock f({{{0, 200}}, {{203, 300}}}, -1, 503, 400);
  const float minH = f.dock->getMinHeight(0);
  f.dock->requestHeight(-1000);
  ASSERT_EQ(f.requests.size(), 1u);
  EXPECT_FLOAT_EQ(f.requests[0][1], minH - 400);
  f.dock->requestHeight(50);
  EXPECT_FLOAT_EQ(f.requests[1][1], 50);

  f.dock->closeColumn(f.cols[0]);
  EXPECT_EQ(f.dock->columnCount(false), 1u);
  ASSERT_EQ(f.requests.size(), 3u);
  EXPECT_FLOAT_EQ(f.requests[2][0], -203.0f);
  EXPECT_EQ(f.requests[2][2], 1.0f) << "the leftmost column went: the frame narrows from the left";
  EXPECT_TRUE(f.cols[1]->getRows()[0]->getStacks()[0]->undockButton->isHidden());
}

TEST(WindowDock, HidingTheLastWindowOfAColumnClosesItsGap) {
  Dock d({{{0, 300}}, {{303, 400}}, {{706, 294}}}, 1, 1000, 500);
  EXPECT_TRUE(d.dock->hideWindow("w2"));
  EXPECT_TRUE(d.cols[2]->isHidden());
  EXPECT_EQ(d.width(1), 697.0f) << "the auto column takes the width and one separator";
  EXPECT_EQ(d.dock->getSeparators().size(), 1u);
  EXPECT_FALSE(d.dock->hideWindow("nobody"));
  EXPECT_FALSE(d.dock->isWindowShown("w2", true));
  EXPECT_TRUE(d.dock->isWindowShown("w0", true));

  Dock f({{{0, 200}}, {{203, 300}}}, -1, 503, 400);
  EXPECT_TRUE(f.dock->hideWindow("w0"));
  ASSERT_EQ(f.requests.size(), 1u);
  EXPECT_FLOAT_EQ(f.requests[0][0], -203.0f);
  EXPECT_EQ(f.requests[0][2], 1.0f) << "the frame narrows from the left";
  EXPECT_EQ(f.left(1), 0.0f);
}

// In a main-frame dock, a column without the auto stack that gets too low collapses its rows
// to 28 (bottom first) and packs them at its top; a collapsed row asked to expand takes the
// empty space below the rows.
TEST(WindowColumn, RowsCollapseWhenTooLowAndExpandIntoTheEmptySpace) {
  Dock d({{{0, 300}}, {{303, 697}}}, 1, 1000, 700);
  orvo::WindowColumn* column = d.cols[0];
  // A second row on top of the first: rows 0..348 and 351..700.
  orvo::WindowRow* bottom = column->getRows()[0].get();
  bottom->setQuad(rect(0, 0, 300, 348));
  bottom->getStacks()[0]->setQuad(rect(0, 0, 300, 348));
  SmartReference<orvo::WindowRow> top(new orvo::WindowRow(1.0f));
  top->setQuad(rect(0, 351, 300, 700));
  SmartReference<orvo::WindowStack> s = stack({"upper"});
  s->setQuad(rect(0, 0, 300, 349));
  top->addStack(s);
  column->addRow(top);
  column->rebuildRowDividers();
  ASSERT_EQ(column->getRowDividers().size(), 1u);

  d.dock->resize(rect(0, 0, 1000, 100), true, 0);
  EXPECT_TRUE(bottom->isCollapsed());
  EXPECT_TRUE(top->isCollapsed());
  EXPECT_EQ(top->getQuad().top(), 100.0f) << "packed at the column's top";
  EXPECT_EQ(bottom->getQuad().height(), 28.0f);
  EXPECT_FLOAT_EQ(column->getMinHeightWithAuto(), 28 + 28 + column->rowDividerThickness());

  // Grown back untouched, the column has its rows as they were.
  d.dock->resize(rect(0, 0, 1000, 700), true, 0);
  EXPECT_FALSE(bottom->isCollapsed());
  EXPECT_FALSE(top->isCollapsed());
  EXPECT_EQ(bottom->getQuad().top(), 348.0f);
  EXPECT_EQ(top->getQuad().bottom(), 351.0f);
  EXPECT_EQ(top->getQuad().top(), 700.0f);
  EXPECT_EQ(top->getStacks()[0]->getQuad().height(), 349.0f);
  EXPECT_FALSE(top->getStacks()[0]->isCollapsed());

  // Changed by hand while squeezed, the layout grows from what the user left.
  d.dock->resize(rect(0, 0, 1000, 100), true, 0);
  d.dock->onSeparatorDrag(d.dock->getSeparators()[0].get(), 20);
  d.dock->resize(rect(0, 0, 1000, 700), true, 0);
  EXPECT_EQ(d.width(0), 320.0f);
  EXPECT_TRUE(bottom->isCollapsed());
  EXPECT_EQ(top->getQuad().top(), 700.0f) << "collapsed rows stay at the top";
  const float lowest = bottom->getQuad().bottom();
  ASSERT_GT(lowest, 0.0f);
  column->expandRow(bottom);
  EXPECT_FALSE(bottom->isCollapsed());
  EXPECT_EQ(bottom->getQuad().bottom(), 0.0f);
  EXPECT_EQ(bottom->getQuad().height(), 28.0f + lowest);
}

}  // namespace

namespace {

// A floating column whose lower row loses its last stack gives the row's height (and one
// divider) back to the frame in one request; the row leaves the column.
TEST(WindowColumn, AnEmptiedRowShrinksAFloatingFrameOnce) {
  Dock f({{{0, 300}}, {{303, 300}}}, -1, 603, 600);
  orvo::WindowColumn* column = f.cols[0];
  orvo::WindowRow* lower = column->getRows()[0].get();
  lower->setQuad(rect(0, 0, 300, 297));
  lower->getStacks()[0]->setQuad(rect(0, 0, 300, 297));
  SmartReference<orvo::WindowRow> upper(new orvo::WindowRow(1.0f));
  upper->setQuad(rect(0, 300, 300, 600));
  SmartReference<orvo::WindowStack> s = stack({"upper"});
  s->setQuad(rect(0, 0, 300, 300));
  upper->addStack(s);
  column->addRow(upper);
  column->rebuildRowDividers();

  SmartReference<orvo::WindowRow> keep(lower);
  lower->removeStack(lower->getStacks()[0].get());
  lower->onEmptied(false);
  ASSERT_EQ(f.requests.size(), 1u);
  EXPECT_FLOAT_EQ(f.requests[0][0], 0.0f);
  EXPECT_FLOAT_EQ(f.requests[0][1], -300.0f);
  EXPECT_EQ(column->getRows().size(), 1u);
  EXPECT_TRUE(column->getRowDividers().empty());
}

}  // namespace
