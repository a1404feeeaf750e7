// The frame profiler on the CPU: zones folded into the tree, averages and minima, sorting,
// names, deep nesting, the report lines and frames that are not collected. A test clock makes
// the times exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiler.h"

using orvo::ProfileNode;
using orvo::Profiler;

namespace {

int64_t g_now = 0;
int64_t testClock() { return g_now; }

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    Profiler::setClock(testClock);
  }
  void TearDown() override { Profiler::setClock(nullptr); }

  // A zone of p_ms milliseconds under the current one.
  void zone(const char* p_name, int64_t p_ms) {
    orvo::profileScopeBegin(profiler, p_name);
    g_now += p_ms * 1000;
    orvo::profileScopeEnd(profiler, false);
  }

  Profiler profiler;
};

const ProfileNode* child(const ProfileNode& p_node, const char* p_name) {
  for (const ProfileNode& c : p_node.children)
    if (std::strcmp(c.name, p_name) == 0) return &c;
  return nullptr;
}

TEST_F(ProfilerTest, SameNamesMergeWithinAndAcrossFramesIntoAveragesAndMinima) {
  const int64_t blurMs[2] = {5, 3};
  for (int64_t ms : blurMs) {
    profiler.beginFrame("Frame", true);
    orvo::profileScopeBegin(profiler, "A");
    zone("Blur", ms);
    zone("Blur", ms);
    g_now += 1000;
    orvo::profileScopeEnd(profiler, false);
    profiler.endFrame(true);
  }
  EXPECT_EQ(profiler.collectedFrameCount(), 2u);
  EXPECT_EQ(profiler.queuedFrameCount(), 0u);

  ProfileNode results;
  profiler.takeResults(results);
  EXPECT_STREQ(results.name, "Frame");
  EXPECT_EQ(results.frameCount, 2u);
  EXPECT_NEAR(results.totalCpu, (11e-3 + 7e-3) / 2, 1e-9);
  EXPECT_EQ(results.totalGpu, 0.0);
  ASSERT_EQ(results.children.size(), 1u);
  const ProfileNode* blur = child(results.children[0], "Blur");
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(results.children[0].children.size(), 1u) << "both zones share one node";
  EXPECT_EQ(blur->frameCount, 2u);
  EXPECT_NEAR(blur->totalCpu, (10e-3 + 6e-3) / 2, 1e-9) << "average per frame of the summed zones";
  EXPECT_NEAR(blur->minCpu, 6e-3, 1e-9) << "minimum of the per-frame sums";

  // The tree starts again empty.
  ProfileNode again;
  profiler.takeResults(again);
  EXPECT_EQ(again.frameCount, 0u);
  EXPECT_TRUE(again.children.empty());
}

TEST_F(ProfilerTest, ChildrenAreSortedByCostAndTheReportIndentsAndCuts) {
  profiler.beginFrame("Frame", true);
  zone("Cheap", 1);
  zone("Costly", 4);
  orvo::profileScopeBegin(profiler, "A name far longer than the thirty-one column field");
  zone("Inner", 2);
  orvo::profileScopeEnd(profiler, false);
  profiler.endFrame(true);

  ProfileNode results;
  profiler.takeResults(results);
  ASSERT_EQ(results.children.size(), 3u);
  EXPECT_STREQ(results.children[0].name, "Costly");
  EXPECT_STREQ(results.children[2].name, "Cheap");

  std::vector<std::string> lines = orvo::profileReportLines(results);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "---- PROFILE REPORT (average times over 1 frames) ----");
  EXPECT_EQ(lines[1], "Frame                          CPU=7.00ms\tGPU=0.00ms");
  EXPECT_EQ(lines[2], " Costly                        CPU=4.00ms\tGPU=0.00ms");
  EXPECT_EQ(lines[3], " A name far longer than the thiCPU=2.00ms\tGPU=0.00ms");
  EXPECT_EQ(lines[4], "  Inner                        CPU=2.00ms\tGPU=0.00ms");
  EXPECT_EQ(lines[5], " Cheap                         CPU=1.00ms\tGPU=0.00ms");
}

TEST_F(ProfilerTest, FramesThatAreNotCollected) {
  // No frame yet: zero times, no division by zero.
  ProfileNode empty;
  profiler.takeResults(empty);
  EXPECT_EQ(empty.frameCount, 0u);
  EXPECT_EQ(empty.totalCpu, 0.0);
  EXPECT_EQ(orvo::profileReportLines(empty)[1], "                               CPU=0.00ms\tGPU=0.00ms");

  // A root of 0 microseconds is dropped without GPU timing.
  profiler.beginFrame("Frame", true);
  profiler.endFrame(true);
  EXPECT_EQ(profiler.collectedFrameCount(), 0u);
  EXPECT_EQ(profiler.queuedFrameCount(), 0u);

  // Without waiting the newest frame stays queued; the next call collects it.
  profiler.beginFrame("Frame", true);
  zone("A", 2);
  profiler.endFrame(false);
  EXPECT_EQ(profiler.queuedFrameCount(), 1u);
  EXPECT_EQ(profiler.collectedFrameCount(), 0u);
  profiler.beginFrame("Frame", true);
  zone("A", 2);
  profiler.endFrame(true);
  EXPECT_EQ(profiler.collectedFrameCount(), 2u);

  // Disabled: queued frames are dropped and nothing is recorded.
  profiler.beginFrame("Frame", true);
  zone("A", 2);
  profiler.endFrame(false);
  profiler.beginFrame("Frame", false);
  zone("B", 2);
  profiler.endFrame(true);
  EXPECT_EQ(profiler.queuedFrameCount(), 0u);
  EXPECT_FALSE(profiler.isEnabled());
  ProfileNode results;
  profiler.takeResults(results);
  EXPECT_EQ(results.frameCount, 2u);
  EXPECT_EQ(child(results, "B"), nullptr);

  // Zones between frames record nothing.
  zone("Outside", 1);
  EXPECT_EQ(profiler.queuedFrameCount(), 0u);
}

TEST_F(ProfilerTest, NamesKeepAtMost63BytesWithoutSplittingACharacter) {
  const std::string ascii(80, 'n');
  // 62 ASCII bytes and a two-byte character across the 63rd and 64th bytes.
  const std::string utf8 = std::string(62, 'u') + "\xC3\xA9" + "tail";
  profiler.beginFrame("Frame", true);
  zone(ascii.c_str(), 1);
  zone(utf8.c_str(), 2);
  profiler.endFrame(true);
  ProfileNode results;
  profiler.takeResults(results);
  ASSERT_EQ(results.children.size(), 2u);
  EXPECT_EQ(std::string(results.children[1].name), ascii.substr(0, 63));
  EXPECT_EQ(std::string(results.children[0].name), std::string(62, 'u'));
}

TEST_F(ProfilerTest, DeepNestingFoldsUnderTheLastLevelAndManyZonesSpanChunks) {
  profiler.beginFrame("Frame", true);
  for (int i = 0; i < 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof(name), "Z%d", i);
    orvo::profileScopeBegin(profiler, name);
  }
  g_now += 1000;
  for (int i = 0; i < 40; ++i) orvo::profileScopeEnd(profiler, false);
  // Siblings past the first chunks, each with a child whose parent lies in an earlier chunk.
  orvo::profileScopeBegin(profiler, "Wide");
  for (int i = 0; i < 300; ++i) zone("Leaf", 0);
  zone("Late", 1);
  orvo::profileScopeEnd(profiler, false);
  profiler.endFrame(true);

  ProfileNode results;
  profiler.takeResults(results);
  const ProfileNode* node = &results;
  int levels = 1;
  while (!node->children.empty()) {
    node = &node->children[0];
    ++levels;
  }
  EXPECT_EQ(levels, 33) << "32 levels kept, deeper zones hang under the last";
  const ProfileNode* wide = child(results, "Wide");
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(wide->children.size(), 2u);
  EXPECT_STREQ(wide->children[0].name, "Late");
  EXPECT_EQ(wide->children[1].frameCount, 1u);
}

}  // namespace

namespace {

TEST_F(ProfilerTest, OpenedZonesListTheLastRecordedFrameInOpeningOrder) {
  profiler.beginFrame("Frame", true);
  orvo::profileScopeBegin(profiler, "A");
  zone("B", 1);
  zone("B", 1);
  orvo::profileScopeEnd(profiler, false);
  zone("C", 1);
  profiler.endFrame(false);
  using Z = Profiler::OpenedZone;
  const std::vector<Z>& opened = profiler.openedZones();
  ASSERT_EQ(opened.size(), 5u);
  const Z expected[] = {{0, "Frame"}, {1, "A"}, {2, "B"}, {2, "B"}, {1, "C"}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(opened[i].depth, expected[i].depth) << i;
    EXPECT_EQ(opened[i].name, expected[i].name) << i;
  }
  // A frame that is not recorded leaves the list alone; the next recorded one replaces it.
  profiler.beginFrame("Skipped", false);
  zone("D", 1);
  profiler.endFrame(false);
  EXPECT_EQ(profiler.openedZones().size(), 5u);
  profiler.beginFrame("Next", true);
  profiler.endFrame(false);
  ASSERT_EQ(profiler.openedZones().size(), 1u);
  EXPECT_EQ(profiler.openedZones()[0].name, "Next");
}

}  // namespace

namespace {

// The last recorded frame's zones with their CPU times (no GPU device here: no GPU times); a
// frame that is not recorded discards them, and an open frame has none yet.
TEST_F(ProfilerTest, LastFrameTimesGiveEachZoneItsDepthAndMilliseconds) {
  profiler.beginFrame("Frame", true);
  orvo::profileScopeBegin(profiler, "A");
  zone("B", 4);
  g_now += 1000;
  orvo::profileScopeEnd(profiler, false);
  zone("C", 2);
  profiler.endFrame(false);
  std::vector<Profiler::ZoneTime> times;
  ASSERT_TRUE(profiler.lastFrameTimes(times));
  ASSERT_EQ(times.size(), 4u);
  const Profiler::ZoneTime expected[] = {{0, "Frame", 7.0, -1.0}, {1, "A", 5.0, -1.0}, {2, "B", 4.0, -1.0},
                                         {1, "C", 2.0, -1.0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(times[i].depth, expected[i].depth) << i;
    EXPECT_EQ(times[i].name, expected[i].name) << i;
    EXPECT_DOUBLE_EQ(times[i].cpuMs, expected[i].cpuMs) << i;
    EXPECT_LT(times[i].gpuMs, 0.0) << i;
  }

  profiler.beginFrame("Open", true);
  EXPECT_FALSE(profiler.lastFrameTimes(times));
  EXPECT_TRUE(times.empty());
  profiler.endFrame(false);
  EXPECT_TRUE(profiler.lastFrameTimes(times));
  profiler.beginFrame("Skipped", false);
  profiler.endFrame(false);
  EXPECT_FALSE(profiler.lastFrameTimes(times));
}

}  // namespace
