// kvtool video write, judged by ffprobe and ffmpeg: stream properties, frame timing, pixels
// after a round trip, quality, refused settings and the life cycle's printed results.
#include <gtest/gtest.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "testutil/readonly.h"
#include "testutil/runtool.h"
#include "testutil/tempdir.h"
#include "videotestutil.h"

namespace {

namespace fs = std::filesystem;
using kvtest::runKvtool;

TEST(KvtoolVideo, H264StreamAtBroadcastAndWholeRates) {
  kvtest::TempDir dir;
  const std::string path = dir.file("ntsc.mp4");
  kvtest::ToolResult r = runKvtool({"video", "write", path, "--size", "640x360", "--rate", "29.97", "--frames", "60"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The whole output is compared, so the order of the lines counts too. The decimal 29.97 must
  // come out as the exact broadcast fraction 30000/1001, not as 2997/100.
  EXPECT_EQ(r.out, "open=true\nfinish=true\nvideo=" + path + " frames=60 rate=30000/1001\n");
  auto stream = kvtest::probeStream(path, "codec_name,width,height,r_frame_rate,nb_frames,color_range,pix_fmt,"
                                          "color_space,color_primaries,color_transfer,time_base");
  EXPECT_EQ(stream["codec_name"], "h264");
  EXPECT_EQ(stream["width"], "640");
  EXPECT_EQ(stream["height"], "360");
  EXPECT_EQ(stream["r_frame_rate"], "30000/1001");
  EXPECT_EQ(stream["nb_frames"], "60");
  // ffprobe says "pc" for full range. ffmpeg has two names for full-range 4:2:0 pixels, the older
  // being yuvj420p, so the next check takes either.
  EXPECT_EQ(stream["color_range"], "pc");
  EXPECT_TRUE(stream["pix_fmt"] == "yuvj420p" || stream["pix_fmt"] == "yuv420p") << stream["pix_fmt"];
  EXPECT_EQ(stream["color_space"], "bt709");
  EXPECT_EQ(stream["color_primaries"], "bt709");
  // This is the sRGB curve, paired with the BT.709 matrix and primaries.
  EXPECT_EQ(stream["color_transfer"], "iec61966-2-1");

  // Frame k is shown at k x 1001/30000 s, exactly, in the stream's own ticks.
  ASSERT_EQ(stream["time_base"], "1/30000");
  // Packets are listed in the order they are decoded, which differs from the order shown when the
  // encoder uses B-frames. The ticks are therefore sorted before they are compared; frame 59 must
  // land on 59059.
  r = kvtest::runProgram(KV_FFPROBE, {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of",
                                      "csv=p=0", path});
  std::vector<long long> ticks;
  std::istringstream lines(r.out);
  // Reading stops at the first entry that is not a number, and the count check below then fails.
  for (long long t; lines >> t;) ticks.push_back(t);
  std::sort(ticks.begin(), ticks.end());
  ASSERT_EQ(ticks.size(), 60u);
  for (size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k], 1001 * (long long)k) << k;

  // The index sits in front of the media data (+faststart).
  const std::string head = kvtest::readWholeFile(path).substr(0, 4096);
  // A missing "moov" gives npos and fails the check. A missing "mdat" also gives npos but passes,
  // which is right: the media data then starts beyond these 4096 bytes.
  EXPECT_LT(head.find("moov"), head.find("mdat"));

  for (const char* rate : {"24", "25", "30", "60"}) {
    const std::string out = dir.file(std::string("r") + rate + ".mp4");
    r = runKvtool({"video", "write", out, "--size", "64x32", "--rate", rate, "--frames", "10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.lastLine(), "video=" + out + " frames=10 rate=" + rate + "/1");
    EXPECT_EQ(kvtest::probeStream(out, "r_frame_rate")["r_frame_rate"], std::string(rate) + "/1");
  }
}

TEST(KvtoolVideo, UncompressedFramesComeBackByteForByte) {
  kvtest::TempDir dir;
  struct Size {
    int width, height;
  };
  // The second size is odd both ways, which uncompressed video accepts though H.264 output refuses
  // it. That pass also writes over the raw.avi of the first.
  for (Size size : {Size{640, 360}, Size{641, 361}}) {
    const std::vector<uint8_t> frames = kvtest::smoothFrames(size.width, size.height, 6);
    const std::string raw = dir.file("frames.bgra"), path = dir.file("raw.avi");
    kvtest::writeBytes(raw, frames);
    const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
    // No --frames is given: the tool works out the count from the raw file's length, here 640 *
    // 360 * 4 bytes a frame, and must report 6.
    kvtest::ToolResult r = runKvtool({"video", "write", path, "--size", sizeText, "--rate", "29.97", "--raw", raw});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.lastLine(), "video=" + path + " frames=6 rate=30000/1001");
    auto stream = kvtest::probeStream(path, "codec_name,pix_fmt,width,height,r_frame_rate");
    EXPECT_EQ(stream["codec_name"], "rawvideo");
    EXPECT_EQ(stream["pix_fmt"], "bgra");
    EXPECT_EQ(stream["width"] + "x" + stream["height"], sizeText);
    EXPECT_EQ(stream["r_frame_rate"], "30000/1001");
    const std::string decoded = kvtest::decodeFrames(path, "bgra");
    // The sizes must match before std::equal runs, as it reads as many decoded bytes as there are
    // source bytes.
    ASSERT_EQ(decoded.size(), frames.size()) << sizeText;
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), reinterpret_cast<const uint8_t*>(decoded.data()))) << sizeText;
  }
}

// PSNR of the decoded RGB against the source, over every frame and channel.
double psnr(const std::vector<uint8_t>& p_bgra, const std::string& p_rgb) {
  double sum = 0.0;
  // The pixel count comes from the source alone, so p_rgb must hold at least three bytes for each
  // source pixel; the caller asserts its size first. The source needs at least one pixel.
  const size_t pixels = p_bgra.size() / 4;
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      // Channel c of the RGB data sits at 2 - c in BGRA: red is 0 against 2, blue 2 against 0, and
      // alpha at 3 is left out. The cast to uint8_t matters where char is signed, since a level of
      // 200 would read as -56.
      const double d = double(p_bgra[4 * i + 2 - c]) - double(uint8_t(p_rgb[3 * i + c]));
      sum += d * d;
    }
  }
  const double mse = sum / double(pixels * 3);
  // Identical pictures have no error to divide by, so they count as infinitely good and pass any
  // lower limit.
  return mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(KvtoolVideo, QualityDecidesFidelityAndSize) {
  kvtest::TempDir dir;
  const int width = 320, height = 180, count = 12;
  const std::vector<uint8_t> frames = kvtest::smoothFrames(width, height, count);
  const std::string raw = dir.file("frames.bgra");
  kvtest::writeBytes(raw, frames);
  std::map<std::string, uintmax_t> sizes;
  for (const char* quality : {"90", "100", "20"}) {
    const std::string path = dir.file(std::string("q") + quality + ".mp4");
    kvtest::ToolResult r = runKvtool({"video", "write", path, "--size", "320x180", "--rate", "25", "--raw", raw,
                                      "--quality", quality});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    sizes[quality] = fs::file_size(path);
    // Every quality gives a stream of the profile players decode (the lossless one is 4:4:4 Predictive).
    EXPECT_EQ(kvtest::probeStream(path, "profile")["profile"], "High") << quality;
    if (std::string(quality) == "90") {
      const std::string decoded = kvtest::decodeFrames(path, "rgb24");
      // The cast makes the product a size_t: 320 * 180 * 3 * 12 = 2073600 bytes. psnr() relies on
      // this length.
      ASSERT_EQ(decoded.size(), size_t(width) * height * 3 * count);
      // 36 dB allows a mean squared error of about 16.3, or roughly 4 levels out of 255.
      EXPECT_GE(psnr(frames, decoded), 36.0);
    }
  }
  // The two extremes are compared because neighbouring qualities could come out close in size.
  EXPECT_GT(sizes["100"], sizes["20"]);
}

TEST(KvtoolVideo, RefusedSettingsPrintOpenFalseAndMakeNoFile) {
  kvtest::TempDir dir;
  // The folder lies inside dir or is /proc; the count after the loop allows for both.
  const std::string readOnly = kvtest::readOnlyFolder(dir);
  // args starts with the file name and goes on with the options; message is a part of the error
  // output, not all of it.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The nan case needs its own line because a NaN compares false with every number, so a plain
  // "rate <= 0" test would let it through.
  const Case cases[] = {
      {{"odd.mp4", "--size", "641x360", "--rate", "25"}, "Video resolution must be even. "},
      {{"codec.mp4", "--size", "64x64", "--rate", "25", "--codec", "2"}, "video codec 2 is not supported"},
      {{"zero.mp4", "--size", "64x64", "--rate", "0"}, "video frame rate must be above 0"},
      {{"negative.mp4", "--size", "64x64", "--rate", "-1"}, "video frame rate must be above 0"},
      {{"nan.mp4", "--size", "64x64", "--rate", "nan"}, "video frame rate must be above 0"},
      // AVI players take no more than 1000 frames a second; the muxer would write 600.
      {{"fast.avi", "--size", "64x64", "--rate", "10000", "--codec", "0"}, "a avi file cannot hold video at 10000 frames a second"},
      {{readOnly + "/locked.mp4", "--size", "64x64", "--rate", "25"}, readOnly + "/locked.mp4"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"video", "write"};
    // A name starting with a slash is already a full path and stays as it is. The path ends up at
    // args[2], where the last check of the loop looks for it.
    args.push_back(c.args[0][0] == '/' ? c.args[0] : dir.file(c.args[0]));
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    kvtest::ToolResult r = runKvtool(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_EQ(r.out, "open=false\n") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(args[2])) << args[2];
  }
  // Directory iteration lists hidden files too, so a temporary file left by a refused open would
  // be counted. The check must stay ahead of the sections below, which write into the same folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), readOnly == "/proc" ? 0 : 1);

  // The video libraries are loaded when the first video opens: a broken one found first on the
  // library path fails that open with the reason, and the tool still ends cleanly.
  {
    kvtest::TempDir libraries;
    // AV_STRINGIFY expands the macro before quoting it, which gives the library's file name with
    // the major version this test was built against.
    const std::string broken = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    // The loader finds this empty file first and cannot load it as a library.
    kvtest::writeBytes(libraries.file(broken), {});
    const char* before = std::getenv("LD_LIBRARY_PATH");
    // The value is copied because setenv() may invalidate the pointer from getenv(). Afterwards
    // before just tells whether the variable was set at all.
    const std::string kept = before ? before : "";
    ::setenv("LD_LIBRARY_PATH", libraries.path().c_str(), 1);
    const std::string path = dir.file("nolibs.mp4");
    kvtest::ToolResult r = runKvtool({"video", "write", path, "--size", "64x64", "--rate", "25"});
    // The environment is put back at once, since later tool and ffprobe runs inherit it. A
    // variable that was not set is removed, not left empty.
    if (before) ::setenv("LD_LIBRARY_PATH", kept.c_str(), 1); else ::unsetenv("LD_LIBRARY_PATH");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "open=false\n");
    EXPECT_NE(r.err.find("the video libraries cannot be loaded: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(broken), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path));
  }

  // Half a frame a second: a rate the whole-number rule could not hold.
  const std::string slow = dir.file("slow.mp4");
  kvtest::ToolResult r = runKvtool({"video", "write", slow, "--size", "64x64", "--rate", "0.5", "--frames", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.lastLine(), "video=" + slow + " frames=3 rate=1/2");
  auto stream = kvtest::probeStream(slow, "r_frame_rate,nb_frames,duration");
  EXPECT_EQ(stream["r_frame_rate"], "1/2");
  EXPECT_EQ(stream["nb_frames"], "3");
  // Three frames of two seconds each last 6 seconds.
  EXPECT_DOUBLE_EQ(std::stod(stream["duration"]), 6.0);
}

TEST(KvtoolVideo, LifeCycle) {
  kvtest::TempDir dir;
  const std::string gap = dir.file("gap.mp4");
  // A null frame is refused on its own: the tool reports frame 3, carries on, and the other nine
  // frames make a video that still finishes.
  kvtest::ToolResult r = runKvtool({"video", "write", gap, "--size", "64x64", "--rate", "25", "--frames", "10", "--null-at", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "open=true\nframe 3=false\nfinish=true\nvideo=" + gap + " frames=9 rate=25/1\n");
  EXPECT_EQ(kvtest::probeStream(gap, "nb_frames")["nb_frames"], "9");

  const std::string twice = dir.file("twice.avi");
  r = runKvtool({"video", "write", twice, "--size", "16x16", "--rate", "25", "--frames", "2", "--finish-twice"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The second finish returns false, yet the exit code stays 0 and the finished video is still
  // reported.
  EXPECT_EQ(r.out, "open=true\nfinish=true\nfinish=false\nvideo=" + twice + " frames=2 rate=25/1\n");

  // Dropping an open exporter still finalises the file.
  for (const char* name : {"dropped.mp4", "dropped.avi"}) {
    const std::string path = dir.file(name);
    r = runKvtool({"video", "write", path, "--size", "64x64", "--rate", "25", "--frames", "7", "--no-finish"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "open=true\nvideo=" + path + " frames=7 rate=25/1\n");
    // -count_frames makes ffprobe read through the stream and count what it finds, so the 7 does
    // not rest on a number in the file's header. An mp4 that was never finalised would have no
    // index and could not be read.
    r = kvtest::runProgram(KV_FFPROBE, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_frames", "-of", "csv=p=0", path});
    EXPECT_EQ(r.out, "7\n") << name << r.err;
  }
}

// A video render killed part-way leaves its hidden temporary file beside the target; the next
// video of that target removes it, and keeps one of a process still running.
TEST(KvtoolVideo, LeftoversOfAKilledWriteGoAtTheNextOpen) {
  kvtest::TempDir dir;
  const pid_t dead = ::fork();
  // _exit() ends the child without running exit handlers or flushing output buffers copied from
  // the test process.
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  // Waiting for the child removes its process entry. Until then it would be a zombie, and its
  // process ID would still look alive.
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string leftover = dir.file(".clip.avi.tmp-" + std::to_string(dead) + "-0");
  // This test process stands in for a running writer: its ID stays valid while the tool runs.
  const std::string live = dir.file(".clip.avi.tmp-" + std::to_string(::getpid()) + "-0");
  kvtest::writeBytes(leftover, std::vector<uint8_t>(4096, 7));
  kvtest::writeBytes(live, {1});
  const std::string path = dir.file("clip.avi");
  kvtest::ToolResult r = runKvtool({"video", "write", path, "--size", "16x16", "--rate", "25", "--frames", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(live));
  // The two entries are the finished video and the live temporary file, so the tool's own
  // temporary file is gone as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A path that is a symbolic link stays one: the video replaces the file it points to, as every
// other save does, from a temporary file beside that file.
TEST(KvtoolVideo, ALinkedPathReplacesTheFileItPointsTo) {
  kvtest::TempDir dir;
  fs::create_directory(dir.file("takes"));
  const std::string real = dir.file("takes/v3.avi"), link = dir.file("latest.avi");
  kvtest::writeBytes(real, {'o', 'l', 'd'});
  // The link's target is relative and resolves from the folder that holds the link, not from the
  // working directory.
  fs::create_symlink("takes/v3.avi", link);
  kvtest::ToolResult r = runKvtool({"video", "write", link, "--size", "16x16", "--rate", "25", "--frames", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Renaming a finished file onto the link's own path would replace the link with a regular file
  // and leave the old bytes in v3.avi.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(kvtest::probeStream(real, "nb_frames")["nb_frames"], "2");
  // This folder holds the link and takes, and takes holds just v3.avi, so no temporary file is
  // left in either place.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("takes")), fs::directory_iterator()), 1);
}

}  // namespace
