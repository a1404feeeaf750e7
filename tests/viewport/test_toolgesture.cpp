// A scene viewport's gestures through ToolGesture: which tool calls a press, drags and the
// release make, by whether the tool took the press and whether it is still current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/input.h"
#include "recordingtool.h"
#include "scene/fourcc.h"
#include "viewport/toolgesture.h"
#include "viewport/toolinput.h"

namespace {

using orvo::SmartReference;
using vptest::RecordingTool;
using Journal = std::vector<std::string>;

TEST(ToolGesture, DragsAndReleaseFollowThePress) {
  struct Case {
    const char* name;
    bool accept;
    bool switchTool;  // another tool becomes current before the release
    Journal expected;
  };
  const Case cases[] = {
      {"taken", true, false, {"t.mouseDown", "t.mouseDrag", "t.mouseDrag", "t.mouseUp", "t.mouseMove"}},
      {"refused", false, false, {"t.mouseDown", "t.mouseDrag", "t.mouseDrag", "t.mouseMove"}},
      {"switched", true, true, {"t.mouseDown", "t.mouseDrag", "t.mouseDrag", "u.mouseMove"}},
  };
  for (const Case& c : cases) {
    Journal journal;
    orvo::ToolSlot slot;
    SmartReference<RecordingTool> tool(new RecordingTool(journal, "t", orvo::fourCC("TEST")));
    tool->acceptPress = c.accept;
    slot.current = tool;
    orvo::ToolGesture gesture;
    const orvo::ToolInput input;
    EXPECT_EQ(gesture.press(slot, input), c.accept) << c.name;
    gesture.drag(slot, input);
    gesture.drag(slot, input);
    if (c.switchTool) slot.current = new RecordingTool(journal, "u", orvo::fourCC("TESU"));
    gesture.release(slot, input);
    EXPECT_FALSE(gesture.owned()) << c.name;
    gesture.move(slot, input);
    EXPECT_EQ(journal, c.expected) << c.name;
    slot.current.release();
  }
}

// A second button pressed during a drag the tool took, and refused by it, keeps the gesture
// with the tool: the release still ends its drag (else a gizmo drag never ended, its captured
// cursor left hidden). A press after a switched tool starts afresh.
TEST(ToolGesture, ARefusedSecondPressKeepsTheGesture) {
  Journal journal;
  orvo::ToolSlot slot;
  SmartReference<RecordingTool> tool(new RecordingTool(journal, "t", orvo::fourCC("TEST")));
  tool->acceptPress = true;
  slot.current = tool;
  orvo::ToolGesture gesture;
  const orvo::ToolInput input;
  EXPECT_TRUE(gesture.press(slot, input));
  gesture.drag(slot, input);
  tool->acceptPress = false;
  EXPECT_FALSE(gesture.press(slot, input));
  EXPECT_TRUE(gesture.owned());
  // That button's release while the first is still held: the tool hears it and keeps the
  // gesture, so the last release reaches it too.
  gesture.release(slot, input, false);
  EXPECT_TRUE(gesture.owned());
  gesture.release(slot, input);
  EXPECT_FALSE(gesture.owned());
  EXPECT_EQ(journal, (Journal{"t.mouseDown", "t.mouseDrag", "t.mouseDown", "t.mouseUp", "t.mouseUp"}));

  // The owner is no longer current: a refused press by the new tool ends the old gesture.
  journal.clear();
  tool->acceptPress = true;
  EXPECT_TRUE(gesture.press(slot, input));
  SmartReference<RecordingTool> other(new RecordingTool(journal, "u", orvo::fourCC("TESU")));
  slot.current = other;
  EXPECT_FALSE(gesture.press(slot, input));
  EXPECT_FALSE(gesture.owned());
  slot.current.release();
}

TEST(ToolGesture, EmptySlotCallsNothing) {
  orvo::ToolSlot slot;
  orvo::ToolGesture gesture;
  const orvo::ToolInput input;
  EXPECT_FALSE(gesture.press(slot, input));
  gesture.drag(slot, input);
  gesture.release(slot, input);
  EXPECT_FALSE(orvo::ToolGesture::key(slot, orvo::Input()));
  EXPECT_EQ(orvo::ToolGesture::cursor(slot, nullptr, 1, 1), 0);

  Journal journal;
  slot.current = new RecordingTool(journal, "t", orvo::fourCC("TEST"));
  EXPECT_TRUE(orvo::ToolGesture::key(slot, orvo::Input()));
  EXPECT_EQ(orvo::ToolGesture::cursor(slot, nullptr, 1, 1), 2);
  slot.current.release();
}

}  // namespace
