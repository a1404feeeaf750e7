// The exporter in the program's own process: refused opens, frame numbering and crash-safe
// writing. Files are read back by ffprobe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/log.h"
#include "testutil/readonly.h"
#include "testutil/tempdir.h"
#include "video/videoexporterffmpeg.h"
#include "videotestutil.h"

namespace {

namespace fs = std::filesystem;

orvo::VideoExportSettings settings(int32_t p_codec, int32_t p_width, int32_t p_height, float p_rate = 25.0f) {
  orvo::VideoExportSettings s;
  s.codec = p_codec;
  s.width = p_width;
  s.height = p_height;
  s.frameRate = p_rate;
  return s;
}

orvo::ImageHandle image(uint32_t p_width, uint32_t p_height, uint8_t p_format = cpr::BGRA8) {
  return orvo::createImage({p_width, p_height, 1, 1, 1, p_format});
}

std::vector<std::string> folderEntries(const std::string& p_folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(p_folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VideoExporter, RefusedOpensNameTheReasonAndLeaveNoFile) {
  kvtest::TempDir dir;
  fs::create_directory(dir.file("folder.mp4"));
  const std::string readOnly = kvtest::readOnlyFolder(dir);
  struct Case {
    std::string name;
    orvo::VideoExportSettings settings;
    std::string message;
  };
  const Case cases[] = {
      {"a.mp4", settings(2, 64, 64), "video codec 2 is not supported"},
      {"a.avi", settings(-1, 64, 64), "video codec -1 is not supported"},
      {"a.mp4", settings(1, 641, 360), "Video resolution must be even. "},
      {"a.mp4", settings(1, 640, 361), "Video resolution must be even. "},
      {"a.avi", settings(0, 0, 16), "video size 0 x 16 is not valid"},
      {"a.avi", settings(0, 16384 + 2, 16), "is not valid"},
      // Within the largest side, past what FFmpeg's readers decode.
      {"a.avi", settings(0, 16384, 16384), "video size 16384 x 16384 is too large"},
      {"a.mp4", settings(1, 16384, 16384), "video size 16384 x 16384 is too large"},
      {"a.mp4", settings(1, 64, 64, 0.0f), "video frame rate must be above 0"},
      {"a.mp4", settings(1, 64, 64, -1.0f), "video frame rate must be above 0"},
      {"a.mp4", settings(1, 64, 64, NAN), "video frame rate must be above 0"},
      {"a.mp4", settings(1, 64, 64, 1e-6f), "cannot be written as a fraction"},
      {"a.xyz", settings(1, 64, 64), "no video container is known for"},
      {"a.mp4", settings(0, 64, 64), "cannot hold uncompressed video"},
      {"folder.mp4", settings(1, 64, 64), "it is a folder"},
  };
  const std::vector<std::string> before = folderEntries(dir.path());
  for (const Case& c : cases) {
    orvo::VideoExporterFFmpeg exporter;
    const std::string path = dir.file(c.name);
    EXPECT_FALSE(exporter.open(path.c_str(), c.settings)) << c.message;
    EXPECT_NE(exporter.lastError().find(c.message), std::string::npos) << exporter.lastError();
    EXPECT_NE(std::string(orvo::getLastLogError()).find(c.message), std::string::npos) << c.message;
    EXPECT_TRUE(exporter.isClosed());
    EXPECT_FALSE(exporter.addFrame(image(64, 64)));
    EXPECT_FALSE(exporter.finish());
    EXPECT_EQ(folderEntries(dir.path()), before) << c.message;
  }

  // A folder nothing can be written into: the message names the file.
  orvo::VideoExporterFFmpeg exporter;
  const std::string path = readOnly + "/a.mp4";
  EXPECT_FALSE(exporter.open(path.c_str(), settings(1, 64, 64)));
  EXPECT_NE(exporter.lastError().find(path), std::string::npos) << exporter.lastError();
  EXPECT_FALSE(fs::exists(path));
}

TEST(VideoExporter, RefusedFramesUseUpTheirTimeAndEmptyHandlesDoNot) {
  kvtest::TempDir dir;
  const std::string path = dir.file("numbered.mp4");
  orvo::VideoExporterFFmpeg exporter;
  ASSERT_TRUE(exporter.open(path.c_str(), settings(1, 32, 16)));
  EXPECT_TRUE(exporter.addFrame(image(32, 16)));              // frame 0
  EXPECT_FALSE(exporter.addFrame(orvo::ImageHandle()));       // nothing counted
  EXPECT_EQ(exporter.framesWritten(), 1u);
  EXPECT_FALSE(exporter.addFrame(image(32, 16, cpr::RGBA16)));  // frame 1, wrong format
  EXPECT_FALSE(exporter.addFrame(image(32, 16, cpr::R_FLOAT32)));  // frame 2: 32 bits, but not BGRA
  EXPECT_FALSE(exporter.addFrame(image(16, 32)));             // frame 3, wrong size
  EXPECT_EQ(exporter.framesWritten(), 4u);
  orvo::ImageHandle last = image(32, 16);
  EXPECT_TRUE(exporter.addFrame(last));                       // frame 4
  EXPECT_EQ(last->refCount(), 1) << "the exporter keeps no reference";
  EXPECT_TRUE(exporter.finish());
  EXPECT_FALSE(exporter.finish()) << "a second finish finds nothing to finalise";
  EXPECT_FALSE(exporter.addFrame(image(32, 16)));

  kvtest::ToolResult r = kvtest::runProgram(KV_FFPROBE, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                        "packet=pts_time", "-of", "csv=p=0", path});
  std::vector<double> times;
  std::istringstream lines(r.out);
  for (double t; lines >> t;) times.push_back(t);
  std::sort(times.begin(), times.end());
  ASSERT_EQ(times.size(), 2u) << r.out << r.err;
  EXPECT_DOUBLE_EQ(times[0], 0.0);
  EXPECT_NEAR(times[1], 4.0 / 25.0, 1e-6);
}

// While the video is written the target keeps what it held; the finished video replaces it in
// one step and nothing else is left in the folder.
TEST(VideoExporter, TheTargetChangesOnlyWhenTheVideoIsComplete) {
  kvtest::TempDir dir;
  const std::string path = dir.file("render.avi");
  kvtest::writeBytes(path, {'o', 'l', 'd'});
  {
    orvo::VideoExporterFFmpeg exporter;
    ASSERT_TRUE(exporter.open(path.c_str(), settings(0, 8, 8)));
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(exporter.addFrame(image(8, 8)));
    EXPECT_EQ(kvtest::readWholeFile(path), "old");
    EXPECT_EQ(folderEntries(dir.path()).size(), 2u) << "the target and the file being written";
  }  // destruction finishes the open exporter
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"render.avi"});
  EXPECT_EQ(kvtest::probeStream(path, "nb_frames")["nb_frames"], "3");

  // A video that no frame reached (a sequence cancelled or failing on its first frame) is no
  // video: the file at the path stays, finished or dropped, with nothing left beside it.
  for (const char* name : {"empty.mp4", "empty.avi"}) {
    const std::string kept = dir.file(name);
    kvtest::writeBytes(kept, {'o', 'l', 'd'});
    for (bool finishIt : {true, false}) {
      orvo::VideoExporterFFmpeg exporter;
      ASSERT_TRUE(exporter.open(kept.c_str(), settings(name[6] == 'm' ? 1 : 0, 8, 8)));
      EXPECT_FALSE(exporter.addFrame(orvo::ImageHandle()));
      EXPECT_FALSE(exporter.addFrame(image(16, 8)));  // refused: uses up frame 0, writes nothing
      if (finishIt) {
        EXPECT_FALSE(exporter.finish()) << name;
        EXPECT_TRUE(exporter.isClosed());
      }
    }
    EXPECT_TRUE(kvtest::readWholeFile(kept) == "old") << name << " was replaced";
    fs::remove(kept);
  }
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"render.avi"});

  // A discarded video (a sequence cancelled part-way) is no video either, frames or not.
  for (const char* name : {"cut.mp4", "cut.avi"}) {
    const std::string kept = dir.file(name);
    kvtest::writeBytes(kept, {'o', 'l', 'd'});
    orvo::VideoExporterFFmpeg exporter;
    ASSERT_TRUE(exporter.open(kept.c_str(), settings(name[4] == 'm' ? 1 : 0, 8, 8)));
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(exporter.addFrame(image(8, 8)));
    exporter.discard();
    EXPECT_TRUE(exporter.isClosed());
    EXPECT_FALSE(exporter.finish());
    EXPECT_TRUE(kvtest::readWholeFile(kept) == "old") << name << " was replaced";
    fs::remove(kept);
  }
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"render.avi"});

  // A finish that cannot put the video in place reports it and cleans up after itself.
  orvo::VideoExporterFFmpeg exporter;
  ASSERT_TRUE(exporter.open(path.c_str(), settings(0, 8, 8)));
  EXPECT_TRUE(exporter.addFrame(image(8, 8)));
  fs::remove(path);
  fs::create_directory(path);
  fs::create_directory(path + "/inside");  // a folder that is not empty cannot be replaced
  EXPECT_FALSE(exporter.finish());
  EXPECT_TRUE(exporter.isClosed());
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"render.avi"});
  EXPECT_TRUE(fs::is_directory(path + "/inside"));
}

}  // namespace
