// The cursor service: the stack of shapes, hiding, and the lock with its put-back motion,
// watched through a device that records what the desktop is asked to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cursor.h"

namespace {

// Stands in for the desktop. Shapes go to a list of their own, so that the lock tests can compare
// the whole of calls without shape changes mixed in.
class RecordingDevice : public orvo::CursorDevice {
 public:
  void showCursorShape(int p_kind) override { shapes.push_back(p_kind); }
  void showCursor(bool p_shown) override { calls.push_back(p_shown ? "show" : "hide"); }
  // Leaves no entry in calls, so a test can demand an empty list even where the position was
  // looked up.
  void getCursorPos(int32_t& r_x, int32_t& r_y) override {
    r_x = x;
    r_y = y;
  }
  // Moves the pointer as well as logging the warp; later position queries then see it back at the
  // lock point.
  void setCursorPos(int32_t p_x, int32_t p_y) override {
    x = p_x;
    y = p_y;
    calls.push_back("warp " + std::to_string(p_x) + " " + std::to_string(p_y));
  }
  std::vector<int> shapes;
  std::vector<std::string> calls;
  int32_t x = 100, y = 50;
};

class Cursor : public ::testing::Test {
 protected:
  // The lists are cleared last, so whatever the reset asks of the device is not counted in a test.
  void SetUp() override {
    orvo::setCursorDevice(&device);
    orvo::resetCursorState();
    device.shapes.clear();
    device.calls.clear();
  }
  // The device is a member of the fixture and dies with it, so the service must let go of it here;
  // the reset comes first, while the device is still attached.
  void TearDown() override {
    orvo::resetCursorState();
    orvo::setCursorDevice(nullptr);
  }
  RecordingDevice device;
};

TEST_F(Cursor, StackHoldsThirtyPushesOverTheArrowAndRefusesTheRest) {
  // The modulo keeps the kinds within 0 to 15, since 16 and -1 are refused further down. The last
  // push has i = 29 and leaves kind 13 on top.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(orvo::pushCursor(i % 16)) << i;
  EXPECT_FALSE(orvo::pushCursor(1)) << "the 31st push";
  EXPECT_EQ(orvo::cursorDepth(), 30);
  EXPECT_EQ(orvo::cursorKind(), 29 % 16) << "a refused push changes nothing";
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(orvo::popCursor()) << i;
  EXPECT_FALSE(orvo::popCursor()) << "the base arrow stays";
  EXPECT_EQ(orvo::cursorKind(), orvo::CURSOR_ARROW);
  EXPECT_EQ(device.shapes.back(), orvo::CURSOR_ARROW);
  EXPECT_FALSE(orvo::pushCursor(16));
  EXPECT_FALSE(orvo::pushCursor(-1));
  EXPECT_EQ(orvo::cursorDepth(), 0);
}

TEST_F(Cursor, SetReplacesTheTopAndScopesPopOnlyWhatTheyPushed) {
  orvo::pushCursor(orvo::CURSOR_WAIT);
  orvo::setCursor(4);
  EXPECT_EQ(orvo::cursorDepth(), 1);
  EXPECT_EQ(device.shapes.back(), 4);
  orvo::popCursor();
  for (int i = 0; i < 30; ++i) orvo::pushCursor(2);
  {
    orvo::CursorScope full(orvo::CURSOR_WAIT);  // refused: the stack is full
  }
  EXPECT_EQ(orvo::cursorDepth(), 30) << "the scope popped nobody else's entry";
  // Counts pushes made, not wait entries still on the stack: the one wait entry was replaced by 4
  // and then popped, yet the count is 1.
  EXPECT_EQ(orvo::waitCursorPushes(), 1) << "only the wait push that took place counts";
  orvo::resetCursorState();
  EXPECT_EQ(orvo::waitCursorPushes(), 0);
}

TEST_F(Cursor, LockingTwiceHidesOnceAndUnlockingShowsOnce) {
  // The result tells whether the lock state changed, which is why the second call gives false.
  EXPECT_TRUE(orvo::setCursorLocked(true));
  EXPECT_FALSE(orvo::setCursorLocked(true));
  EXPECT_TRUE(orvo::isCursorHidden());
  EXPECT_TRUE(orvo::setCursorLocked(false));
  EXPECT_FALSE(orvo::isCursorHidden());
  EXPECT_EQ(device.calls, (std::vector<std::string>{"hide", "show"}));
  // Asked to stay hidden, an unlocked cursor stays hidden.
  orvo::setCursorHidden(true);
  orvo::setCursorLocked(true);
  orvo::setCursorLocked(false);
  EXPECT_TRUE(orvo::isCursorHidden());
}

TEST_F(Cursor, LockedMotionIsTakenFromTheLockPointAndTheCursorPutBack) {
  // Starting from 7 makes it visible that a refused call still zeroes the motion.
  int32_t dx = 7, dy = 7;
  EXPECT_FALSE(orvo::takeLockedCursorMotion(dx, dy));
  EXPECT_EQ(dx, 0);
  orvo::setCursorLocked(true);
  // The lock was taken at (100, 50). The pointer now stands at (105, 47), so the motion is (5,
  // -3).
  device.x += 5;
  device.y -= 3;
  ASSERT_TRUE(orvo::takeLockedCursorMotion(dx, dy));
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, -3);
  EXPECT_EQ(device.calls.back(), "warp 100 50");
  device.calls.clear();
  // Relies on the device having obeyed the warp; had x and y stayed at (105, 47), the same motion
  // would be reported again.
  ASSERT_TRUE(orvo::takeLockedCursorMotion(dx, dy));
  EXPECT_EQ(dx, 0);
  EXPECT_TRUE(device.calls.empty()) << "no motion, no warp";
}

}  // namespace
