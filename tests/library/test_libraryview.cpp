// The library grid view's input rules without drawing: which tile a point hits, selection on
// press and release, re-selection, badge presses and drops.
#include <gtest/gtest.h>

#include "gui/input.h"
#include "library/simplelibraryview.h"

using orvo::Control;
using orvo::LibraryView;
using orvo::SimpleLibraryView;
using orvo::SmartReference;

namespace {

// A view of 400 x 248 at the root's origin with three items and a log of its callbacks.
struct Grid {
  // Both callbacks capture this, so a Grid has to stay where it was built: a copy's callbacks
  // would still write to the first one's log.
  Grid() {
    view = new SimpleLibraryView();
    view->setQuad(orvo::GUIQuad::rect(0, 0, 400, 248));
    // The index is read from the view during the call, so "changed1" also shows that selectedIndex
    // was already updated when the callback ran.
    view->onSelectionChanged = [this](LibraryView* p_view, bool) { log += "changed" + std::to_string(p_view->selectedIndex) + " "; };
    for (int i = 0; i < 3; ++i) {
      orvo::LibraryViewItem& item = view->addItem("item", nullptr);
      item.onSelect = [this, i](LibraryView*) { log += "select" + std::to_string(i) + " "; };
    }
    // click() sends no mouse movement, so the hover state is set by hand.
    view->setHovered(true);
  }
  // Two equal points make a plain click; differing ones, such as x 50 and then 150, press on tile
  // 0 and release on tile 1.
  void click(float p_pressX, float p_pressY, float p_releaseX, float p_releaseY) {
    orvo::Input input;
    view->onMouseDown(Control::LEFT, p_pressX, p_pressY, input);
    view->onMouseUp(Control::LEFT, p_releaseX, p_releaseY, input);
  }
  SmartReference<SimpleLibraryView> view;
  std::string log;
};

}  // namespace

TEST(LibraryView, HitTestIncludesEdgesAndSkipsGaps) {
  Grid grid;
  EXPECT_EQ(grid.view->hitTest(4, 240), 0) << "the tile's corner belongs to it";
  EXPECT_EQ(grid.view->hitTest(102, 200), -1) << "the 4-unit gap between tiles";
  EXPECT_EQ(grid.view->hitTest(250, 130), 2);
  EXPECT_EQ(grid.view->hitTest(350, 200), -1) << "no fourth item";
  // Index 3 is one past the last item: the answer is an empty rectangle, not a failure.
  EXPECT_EQ(grid.view->tileRect(3).width(), 0.0f);
  EXPECT_EQ(grid.view->badgeRect(0).width(), 0.0f) << "no badge, no badge rectangle";
}

TEST(LibraryView, SelectionNeedsPressAndReleaseOnOneTile) {
  Grid grid;
  grid.click(50, 200, 150, 200);
  EXPECT_EQ(grid.log, "") << "press on one tile, release on another";
  grid.click(150, 200, 150, 200);
  // The log is never cleared, so each expected string repeats what earlier clicks wrote, and an
  // unchanged string means that no callback ran.
  EXPECT_EQ(grid.log, "changed1 select1 ");
  grid.click(150, 200, 150, 200);
  EXPECT_EQ(grid.log, "changed1 select1 ") << "the selected tile again: nothing";
  grid.view->showSelection = 0;
  grid.click(150, 200, 150, 200);
  EXPECT_EQ(grid.log, "changed1 select1 changed1 select1 ") << "without showSelection every click notifies";
  grid.view->select(2, false);
  EXPECT_EQ(grid.view->selectedIndex, 2);
  EXPECT_EQ(grid.log, "changed1 select1 changed1 select1 ") << "select without notify calls nothing";
}

TEST(LibraryView, DropsGoToTheTileThatAnswers) {
  Grid grid;
  int dropped = -1;
  // Only item 1 gets a handler, and its true becomes the result of drop(); dropped starts at -1,
  // so 1 proves that the handler ran.
  grid.view->item(1)->onDrop = [&](SmartReference<orvo::DragPayload>) {
    dropped = 1;
    return true;
  };
  SmartReference<orvo::DragPayload> payload(new orvo::DragPayload());
  EXPECT_FALSE(grid.view->drop(50, 200, payload)) << "a tile without onDrop refuses";
  EXPECT_FALSE(grid.view->drop(390, 10, payload)) << "outside every tile";
  EXPECT_TRUE(grid.view->drop(150, 200, payload));
  EXPECT_EQ(dropped, 1);
}
