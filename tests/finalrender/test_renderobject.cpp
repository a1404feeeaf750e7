// The render object's output-path coupling and the render options of a pass (its "RenSO" read
// rules are checked with the scene's readers).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "finalrender/renderobjectrender.h"
#include "finalrender/renderprogress.h"
#include "scene/camerasceneobject.h"
#include "scene/rendersceneobject.h"

namespace orvo {
namespace {

TEST(RenderOutputOptions, FormatFollowsThePathAndBack) {
  struct Case {
    const char* path;
    int32_t format;
    bool video;
    bool recognised;
    int32_t expected;
  };
  const Case cases[] = {
      {"r/shot.JPEG", 1, false, true, 0},   {"r/shot.exr", 6, false, true, 6}, {"r/shot.exr", 1, false, true, 5},
      {"r/shot.psd", 4, false, true, 4},    {"r/shot.psd", 6, false, true, 3}, {"r/shot.mp4", 1, false, false, 1},
      {"r/shot.mp4", 1, true, true, 11},    {"r/shot.avi", 11, true, true, 10}, {"r/shot.tif", 2, false, false, 2},
      // A bare dot is no extension: no format, nothing changed (it was taken for PNG).
      {"r/shot.", 11, true, false, 11},     {"r/shot.", 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RenderOutputOptions output;
    output.outputPath = c.path;
    output.format = c.format;
    EXPECT_EQ(output.setFormatFromPath(c.video), c.recognised);
    EXPECT_EQ(output.format, c.expected);
  }
  RenderOutputOptions output;
  output.outputPath = "renders.v2/shot.png";
  output.format = RENDER_FORMAT_JPEG;
  output.matchPathToFormat(false);
  EXPECT_EQ(output.outputPath, "renders.v2/shot.jpg");
  output.outputPath = "renders/shot.tif";  // an extension no format has stays
  output.matchPathToFormat(false);
  EXPECT_EQ(output.outputPath, "renders/shot.tif");
}

TEST(RenderOutputOptions, GPUDenoiseSizeIsClamped) {
  RenderOutputOptions output;
  output.width = 4096;
  output.height = 1000;
  EXPECT_TRUE(output.checkGPUDenoiseResolution());  // CPU denoising has no limit
  output.denoise.mode = 2;
  EXPECT_FALSE(output.checkGPUDenoiseResolution());
  EXPECT_EQ(output.width, 2048u);
  EXPECT_EQ(output.height, 1000u);
  EXPECT_TRUE(output.checkGPUDenoiseResolution());
}

TEST(RenderOutputOptions, FileTypeSetsStartWithTheFormat) {
  const FileTypeSet image = imageOutputFileTypes(RENDER_FORMAT_EXR32);
  ASSERT_EQ(image.count, 5);
  EXPECT_EQ(image.rows[0], FILE_TYPE_EXR);
  EXPECT_EQ(image.rows[1], FILE_TYPE_JPEG);
  const FileTypeSet video = videoOutputFileTypes(RENDER_FORMAT_PSD16);
  ASSERT_EQ(video.count, 7);
  EXPECT_EQ(video.rows[0], FILE_TYPE_PSD);
  EXPECT_EQ(video.rows[1], FILE_TYPE_AVI);
  EXPECT_EQ(videoOutputFileTypes(RENDER_FORMAT_PFM).rows[0], FILE_TYPE_EXR);
  EXPECT_EQ(videoOutputFileTypes(RENDER_FORMAT_AVI).rows[0], FILE_TYPE_AVI);
}

TEST(RenderObjectRender, PassOptions) {
  RenderSceneObject render(nullptr);
  render.options.rayTracing = true;
  render.options.wireframe = true;
  render.images.samples = 32;
  render.images.denoise = {2, 1, 0.25f, true, true, 7};
  CameraSceneObject camera(nullptr);
  const SceneRenderOptions normals = renderOptionsForPass(render, render.images, camera, 8);
  EXPECT_FALSE(normals.rayTracing);
  EXPECT_EQ(normals.denoise.mode, 0);
  EXPECT_FALSE(normals.wireframe);
  EXPECT_EQ(normals.viewMode, 8u);
  EXPECT_EQ(normals.accumulationCount, 32u);
  const SceneRenderOptions lighting = renderOptionsForPass(render, render.images, camera, 20);
  EXPECT_TRUE(lighting.rayTracing);
  EXPECT_EQ(lighting.denoise.mode, 2);
  EXPECT_EQ(lighting.denoise.strength, 0.25f);
  EXPECT_FALSE(lighting.denoise.realTime);
  EXPECT_EQ(lighting.denoise.startAt, 1);
  EXPECT_TRUE(renderOptionsForPass(render, render.images, camera, 0).wireframe);
}

// The progress window's lines: the pass on the first, the step and the time left (the time so
// far scaled by the share still to do) on the second; no estimate before 1 % or once done.
TEST(RenderProgressStatus, PassStepAndTimeLeft) {
  struct Case {
    const char* pass;
    const char* step;
    float value;
    double elapsed;
    const char* text;
  };
  const Case cases[] = {
      {"pass 1/2: Full Quality, Cam", "tile 2/4, sample 3/8", 0.25f, 30.0, "pass 1/2: Full Quality, Cam\ntile 2/4, sample 3/8, 1:30 left"},
      {"Cam", "", 0.5f, 10.0, "Cam\n0:10 left"},
      {"Cam", "sample 1/64", 0.001f, 10.0, "Cam\nsample 1/64"},
      {"", "frame 3/3", 1.0f, 10.0, "frame 3/3"},
      {"Cam", "", 0.0f, 0.0, "Cam"},
  };
  for (const Case& c : cases) {
    RenderProgress progress;
    progress.pass = c.pass;
    progress.step = c.step;
    progress.value = c.value;
    progress.start = std::chrono::steady_clock::now() - std::chrono::milliseconds(int64_t(c.elapsed * 1000.0 + 50.0));
    EXPECT_EQ(progress.statusText(), c.text) << c.pass << " / " << c.step;
  }
}

// The estimate goes by the work in hand: the next image of a run (its value shown from 0 again)
// and a frame restarted at smaller tiles (its value put back) start the clock again, so the time
// the earlier images or the given-up attempt took is not counted against what is left.
TEST(RenderProgressStatus, TimeLeftRestartsWithTheNextImageAndARetry) {
  using Clock = std::chrono::steady_clock;
  RenderProgress run;
  run.start = Clock::now() - std::chrono::seconds(100);
  run.value = 0.9f;
  run.show();
  run.value = 0.0f;  // the next camera or pass, as the render object sets it
  run.show();
  run.value = 0.45f;
  EXPECT_EQ(run.statusText(), "0:00 left");

  RenderProgress retry;
  retry.start = Clock::now() - std::chrono::seconds(100);
  retry.value = 0.6f;
  retry.show();
  retry.value = 0.3f;  // the value the frame began at
  retry.show();
  retry.start = Clock::now() - std::chrono::milliseconds(10050);
  retry.value = 0.65f;
  EXPECT_EQ(retry.statusText(), "0:10 left");
}

}  // namespace
}  // namespace orvo
