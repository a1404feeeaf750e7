// kvtool profile and kvtool core as scripts read them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/runtool.h"

namespace {

// A newline at the end of the text adds no empty last element, so the exact line counts in the
// tests below count printed lines only.
std::vector<std::string> lines(const std::string& p_text) {
  std::vector<std::string> result;
  std::istringstream in(p_text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// "CPU=12.34ms\tGPU=5.67ms" -> the two numbers.
void times(const std::string& p_line, double& r_cpu, double& r_gpu) {
  // The ASSERT macros need a function returning void, hence the reference parameters. A failed one
  // leaves only this helper, not the calling test, and the caller's numbers then keep their start
  // values.
  size_t cpu = p_line.find("CPU=");
  size_t gpu = p_line.find("GPU=");
  ASSERT_NE(cpu, std::string::npos) << p_line;
  ASSERT_NE(gpu, std::string::npos) << p_line;
  // The 4 skips the label "CPU=" or "GPU="; atof then reads the number and stops at "ms".
  r_cpu = std::atof(p_line.c_str() + cpu + 4);
  r_gpu = std::atof(p_line.c_str() + gpu + 4);
}

TEST(KvtoolProfile, NestedZonesMergeAndIndent) {
  // The two A/Blur zones share one path and must merge into one row. That gives six lines: the
  // heading, Frame, A, Blur, the long name and the summary.
  kvtest::ToolResult r = kvtest::runKvtool(
      {"profile", "--frames", "3", "--zone", "A:20", "--zone", "A/Blur:5", "--zone", "A/Blur:5", "--zone",
       "A/A zone name that is much longer than the report field:1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 6u) << r.out;
  EXPECT_EQ(out[0], "---- PROFILE REPORT (average times over 3 frames) ----");
  // rfind with position 0 matches only at the start of the line. Each nesting level adds one space
  // of indent.
  EXPECT_EQ(out[1].rfind("Frame ", 0), 0u);
  EXPECT_EQ(out[2].rfind(" A ", 0), 0u);
  EXPECT_EQ(out[3].rfind("  Blur ", 0), 0u);
  double cpu = 0, gpu = 0;
  times(out[3], cpu, gpu);
  // Two sleeps of 5 ms on a millisecond clock; a busy machine may oversleep.
  EXPECT_GE(cpu, 8.0);
  EXPECT_LT(cpu, 40.0);
  double parentCpu = 0;
  times(out[2], parentCpu, gpu);
  EXPECT_GT(parentCpu, cpu);
  // Indent and name share a field of 31 characters: 2 spaces and 29 characters of the name, cut
  // off right before "CPU=". With those four characters the prefix is 35 long.
  EXPECT_EQ(out[4].substr(0, 35), "  A zone name that is much longCPU=");
  EXPECT_EQ(out[5], "collected=3 queued=0 gpu=0");
}

TEST(KvtoolProfile, GpuTimesWaitingAndNotWaiting) {
  kvtest::ToolResult r = kvtest::runKvtool(
      {"profile", "--frames", "3", "--zone", "A:20", "--zone", "A/Blur:5", "--gpu", "--validate"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 5u) << r.out;
  for (int i = 1; i <= 3; ++i) {
    double cpu = 0, gpu = 0;
    times(out[i], cpu, gpu);
    EXPECT_GT(gpu, 0.0) << out[i];
  }
  // Without --nowait no frame is left queued at the end, so all three are collected.
  EXPECT_EQ(out[4], "collected=3 queued=0 gpu=1");

  r = kvtest::runKvtool({"profile", "--frames", "3", "--zone", "A:20", "--gpu", "--nowait", "--validate"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Without waiting, at least the last frame is still queued; a busy machine's GPU may leave
  // earlier frames queued too.
  int collected = -1, queued = -1, gpu = -1;
  ASSERT_EQ(std::sscanf(r.lastLine().c_str(), "collected=%d queued=%d gpu=%d", &collected, &queued, &gpu), 3)
      << r.out;
  EXPECT_GE(queued, 1) << r.out;
  EXPECT_LE(collected + queued, 3) << r.out;
  EXPECT_EQ(gpu, 1) << r.out;
}

TEST(KvtoolProfile, DeepNestingOnTheGpuStaysWithinTheQueryPool) {
  // Builds Z0/Z1/.../Z39, forty zones inside each other in every frame. With --nowait, several
  // such frames can be waiting for their GPU times at once.
  std::string path = "Z0";
  for (int i = 1; i < 40; ++i) path += "/Z" + std::to_string(i);
  kvtest::ToolResult r = kvtest::runKvtool(
      {"profile", "--frames", "4", "--zone", path + ":1", "--gpu", "--nowait", "--validate"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The error output is searched as well, because a reported message need not change the exit
  // code.
  EXPECT_EQ(r.err.find("CPR Error"), std::string::npos) << r.err;
}

TEST(KvtoolProfile, DisabledAndEmptyFramesCollectNothing) {
  for (const char* extra : {"--disabled", ""}) {
    std::vector<std::string> args = {"profile", "--frames", "3"};
    // An entry without characters adds no arguments, so its frames run with profiling on but
    // without any zone.
    if (*extra) args.insert(args.end(), {extra, "--zone", "A:2"});
    kvtest::ToolResult r = kvtest::runKvtool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 3u) << r.out;
    EXPECT_EQ(out[0], "---- PROFILE REPORT (average times over 0 frames) ----");
    // No frame was collected, so an average computed as sum / 0 would print nan here.
    EXPECT_EQ(out[1].find("nan"), std::string::npos) << out[1];
    EXPECT_EQ(out[2], "collected=0 queued=0 gpu=0");
  }
}

TEST(KvtoolProfile, BadArgumentsFail) {
  // In order: no frame count, a count that is not a number, a zone without its time, an empty name
  // inside a zone path, and an unknown option.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"profile"}, {"profile", "--frames", "x"}, {"profile", "--frames", "1", "--zone", "A"},
           {"profile", "--frames", "1", "--zone", "A//B:1"}, {"profile", "--frames", "1", "--what"}}) {
    kvtest::ToolResult r = kvtest::runKvtool(args);
    EXPECT_EQ(r.exitCode, 1) << args.back();
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(KvtoolCore, ResultLines) {
  struct Case {
    std::vector<std::string> args;
    std::string result;
  };
  // Some results worked out: a y of -2.5 with height 8 ends at 5.5, so the rectangle starts at 0
  // with height 5; from -10 the end is -2 and the height stops at 0. The midpoint of (0,0,0) and
  // (2,0,0) is (1,0,0), which lies sqrt(9 + 16) = 5 from (1,3,4). The nesting counter does not
  // fall below 0. Line height is size times spacing, 20 * 1.5 = 30, and an alpha given after a
  // color replaces the color's fourth component.
  const Case cases[] = {
      {{"intrect", "-3.5", "10.9", "4.2", "8.0"}, "rect=0,10,4,8"},
      {{"intrect", "1", "-2.5", "4", "8"}, "rect=1,0,4,5"},
      {{"intrect", "1", "-10", "4", "8"}, "rect=1,0,4,0"},
      {{"midpoint", "0", "0", "0", "2", "0", "0", "1", "3", "4"}, "distance=5"},
      {{"nesting", "2"}, "counter=1 flushed=0"},
      {{"nesting", "1"}, "counter=0 flushed=1"},
      {{"nesting", "0"}, "counter=0 flushed=1"},
      {{"filetypes", "images"}, "count=12 tga,bmp,dds,psd,psb,tif,png,jpg,pfm,hdr,exr,zpic"},
      {{"filetypes", "models"}, "count=9 fbx,obj,ply,abc,stl,mesh,usd,usdc,usda"},
      {{"filetypes", "interchange"}, "count=3 fbx,obj,dae"},
      {{"filetypes", "materials"}, "count=3 qxmat,vmt,mtl"},
      {{"filetypes", "usd"}, "count=2 usda,usdc"},
      {{"filetypes", "export", "0"}, "count=3 usdc,usda,usdz"},
      {{"filetypes", "export", "1"}, "count=1 glb"},
      {{"filetypes", "export", "2"}, "count=1 qview"},
      {{"filetypes", "export", "6"}, "count=1 qxscene"},
      {{"textstyle", "12"},
       "box=-1 size=12 widthScale=1 lineSpacing=1 letterSpacing=0 color=1,1,1,1 limit=4294967295 flag=0 font=none "
       "lineHeight=12"},
      {{"textstyle", "20", "spacing", "1.5"},
       "box=-1 size=20 widthScale=1 lineSpacing=1.5 letterSpacing=0 color=1,1,1,1 limit=4294967295 flag=0 font=none "
       "lineHeight=30"},
      {{"textstyle", "12", "color", "0.2", "0.4", "0.6", "1", "alpha", "0.5", "box", "100", "flag"},
       "box=100 size=12 widthScale=1 lineSpacing=1 letterSpacing=0 color=0.2,0.4,0.6,0.5 limit=4294967295 flag=1 "
       "font=none lineHeight=12"},
  };
  // Only the last line of output is compared, so a command may print other lines before its
  // result.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"core"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    kvtest::ToolResult r = kvtest::runKvtool(args);
    EXPECT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.lastLine(), c.result) << c.args[0];
  }
  // Export formats are chosen by number, and 7 is refused. The color case gives one component
  // where the table above passes four.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"core", "intrect", "1", "2"}, {"core", "filetypes", "export", "7"}, {"core", "filetypes", "videos"},
           {"core", "textstyle", "12", "color", "1"}, {"core", "nesting", "70000"}, {"core", "what"}}) {
    kvtest::ToolResult r = kvtest::runKvtool(args);
    EXPECT_EQ(r.exitCode, 1) << args[1];
  }
}

}  // namespace
