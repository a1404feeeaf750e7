// Docking into a row: stacks inserted at the row's edges take their room from the nearest
// stack, and a stack that cannot be placed again loses neither its place nor its windows.
#include <gtest/gtest.h>

#include <vector>

#include "gui/windowdock.h"

namespace {

using orvo::SmartReference;

SmartReference<orvo::WindowStack> stack(const char* p_name, float p_minWidth, float p_x0, float p_x1, float p_h) {
  SmartReference<orvo::Window> w(new orvo::Window(p_name));
  w->setName(p_name);
  w->setMinWidth(p_minWidth);
  SmartReference<orvo::WindowStack> s(new orvo::WindowStack);
  s->addWindow(w);
  s->setQuad(orvo::GUIQuad::rect(p_x0, 0, p_x1, p_h));
  return s;
}

// A row of stacks [name, min width, left, right], its separators built between them.
SmartReference<orvo::WindowRow> makeRow(float p_width, std::vector<std::tuple<const char*, float, float, float>> p_stacks) {
  SmartReference<orvo::WindowRow> row(new orvo::WindowRow(1.0f));
  row->setQuad(orvo::GUIQuad::rect(0, 0, p_width, 100));
  for (auto& [name, minWidth, x0, x1] : p_stacks) row->addStack(stack(name, minWidth, x0, x1, 100));
  row->buildSeparators();
  return row;
}

// name:left:width per visible stack, left to right.
std::string layout(const orvo::WindowRow& p_row) {
  std::string out;
  for (const orvo::WindowStack* s : p_row.visibleStacksInOrder())
    out += (out.empty() ? "" : " ") + s->getWindows().front()->getName() + ":" + std::to_string(int(s->getQuad().left())) +
           ":" + std::to_string(int(s->getQuad().width()));
  return out;
}

TEST(WindowRowDrop, StacksGoInAtEitherEdgeWithASeparatorTowardsTheRow) {
  ASSERT_EQ(makeRow(400, {})->separatorWidth(), 3.0f) << "the expected places assume 3-unit separators";
  struct Case {
    float x;
    const char* expected;
  } cases[] = {
      {2, "n:0:64 a:67:133 b:203:197"},     // the left neighbour gives the room
      {398, "a:0:200 b:203:130 n:336:64"},  // the right one does
  };
  for (const Case& c : cases) {
    SmartReference<orvo::WindowRow> row = makeRow(400, {{"a", 64, 0, 200}, {"b", 64, 203, 400}});
    SmartReference<orvo::WindowRow> source = makeRow(100, {{"n", 64, 0, 100}});
    EXPECT_TRUE(row->insertRow(source.get(), c.x, 50)) << c.x;
    EXPECT_EQ(layout(*row), c.expected) << c.x;
    EXPECT_EQ(row->getSeparators().size(), 2u) << c.x;
    EXPECT_EQ(source->countStacks(false), 0u);
  }
  SmartReference<orvo::WindowRow> row = makeRow(400, {{"a", 64, 0, 200}, {"b", 64, 203, 400}});
  SmartReference<orvo::WindowRow> source = makeRow(100, {{"n", 64, 0, 100}});
  EXPECT_FALSE(row->insertRow(source.get(), 100, 50)) << "inside a stack is no target";
  EXPECT_EQ(layout(*row), "a:0:200 b:203:197");
}

TEST(WindowRowDrop, AStackWithoutRoomStaysWithItsWindows) {
  // Two stacks in 150 units: a stack needing 200 cannot come back even squeezed to 100.
  SmartReference<orvo::WindowRow> row = makeRow(150, {{"a", 64, 0, 73}, {"b", 64, 76, 150}});
  orvo::WindowStack* b = row->getStacks()[1].get();
  b->getWindows().front()->setMinWidth(200);
  row->redockStack(b);
  EXPECT_EQ(layout(*row), "a:0:73 b:76:74") << "the row goes back to how it was";
  EXPECT_EQ(row->getSeparators().size(), 1u);

  b->setHidden(true);
  row->releaseStackSpace(b);
  b->setHidden(false);
  row->reinsertStack(b);
  ASSERT_EQ(row->getStacks().size(), 2u);
  EXPECT_EQ(row->getStacks()[1].get(), b);
  EXPECT_TRUE(b->isHidden()) << "without frames to float it, the stack waits hidden in the row";
  EXPECT_TRUE(b->hasWindow("b", false));
  EXPECT_EQ(layout(*row), "a:0:150");
}

}  // namespace
