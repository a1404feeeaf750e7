// The render object's "RenSO" read rules on blocks written field by field (older fields, the
// clamp and denoise corrections, short list arrays), its list validation and output-path
// coupling, and the render options of a pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "finalrender/renderobjectrender.h"
#include "finalrender/renderprogress.h"
#include "scene/camerasceneobject.h"
#include "scene/rendersceneobject.h"

namespace orvo {
namespace {

// A render object read from a block that the function fills.
void readBlock(RenderSceneObject& r_render, const std::function<void(Serializer::WriteBlock&)>& p_fill) {
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out, STREAM_SCENE_FILE);
    Serializer::WriteBlock block("RenSO", writer);
    p_fill(block);
    ASSERT_TRUE(block.finish());
  }
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  r_render.readRenderBlock(reader);
}

TEST(RenderObjectBlock, OlderFieldsAndCorrections) {
  struct Case {
    const char* name;
    std::function<void(Serializer::WriteBlock&)> fill;
    std::function<void(const RenderSceneObject&)> expect;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"bigshad without shadRes is High", [](Serializer::WriteBlock& b) { b.addBool("bigshad", true); },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.shadowQuality, 1u); }},
      {"neither shadow field is Low", [](Serializer::WriteBlock& b) { b.addBool("ssrefl", true); },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.shadowQuality, 0u); }},
      {"shadRes wins over bigshad",
       [](Serializer::WriteBlock& b) {
         b.addBool("bigshad", true);
         b.addU32("shadRes", 2);
       },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.shadowQuality, 2u); }},
      {"occ without occMode is Screen", [](Serializer::WriteBlock& b) { b.addBool("occ", true); },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.occlusionMode, 1); }},
      {"a clamp of 1000 is no clamp, 999.5 stays",
       [](Serializer::WriteBlock& b) {
         b.addFloat("rtClamp", 1000.0f);
         b.addFloat("rtClampI", 999.5f);
       },
       [inf](const RenderSceneObject& r) {
         EXPECT_EQ(r.options.directClamp, inf);
         EXPECT_EQ(r.options.indirectClamp, 999.5f);
       }},
      {"GPU denoising without a GPU denoiser is CPU with its quality",
       [](Serializer::WriteBlock& b) {
         b.addI32("rtDnM", 2);
         b.addI32("rtDnQ", 2);
         b.addI32("vidDnM", 2);
         b.addI32("vidDnQ", 0);
       },
       [](const RenderSceneObject& r) {
         EXPECT_EQ(r.options.denoise.mode, 1);
         EXPECT_EQ(r.options.denoise.quality, 2);
         EXPECT_EQ(r.videos.denoise.mode, 1);
         EXPECT_EQ(r.videos.denoise.quality, 0);
       }},
      {"the start frame is at most the accumulation",
       [](Serializer::WriteBlock& b) {
         b.addI32("rtDnWhen", 300);
         b.addU32("acmCount", 256);
       },
       [](const RenderSceneObject& r) { EXPECT_EQ(r.options.denoise.startAt, 256); }},
      {"the stand-in's wireframe and watermark tags",
       [](Serializer::WriteBlock& b) {
         b.addBool("drawWire", true);
         const float color[4] = {1, 0, 0, 0.25f};
         b.addFloats("wireCol", color, 4);
         b.addFloat("logoS", 0.4f);
       },
       [](const RenderSceneObject& r) {
         EXPECT_TRUE(r.options.wireframe);
         EXPECT_EQ(r.options.wireframeColor[3], 0.25f);
         EXPECT_EQ(r.watermarkSize, 0.4f);
       }},
      {"a zero camera count reads no cameras whatever follows",
       [](Serializer::WriteBlock& b) {
         b.addU32("capCamC", 0);
         const uint64_t uids[2] = {5, 6};
         b.addBytes("capCamI", uids, 16);
       },
       [](const RenderSceneObject& r) { EXPECT_TRUE(r.cameras.empty()); }},
      {"short arrays read only the stored values",
       [](Serializer::WriteBlock& b) {
         b.addU32("capCamC", 3);
         const uint64_t uids[2] = {5, 6};
         b.addBytes("capCamI", uids, 16);
         const uint32_t flags[1] = {0};
         b.addBytes("capCamE", flags, 4);
         b.addU32("capPasC", 2);
         const int32_t codes[2] = {8, 20};
         b.addBytes("capPasM", codes, 8);
       },
       [](const RenderSceneObject& r) {
         ASSERT_EQ(r.cameras.size(), 2u);
         EXPECT_EQ(r.cameras[0], (RenderCamera{5, false}));
         EXPECT_EQ(r.cameras[1], (RenderCamera{6, true}));
         ASSERT_EQ(r.renderPasses.size(), 2u);
         EXPECT_EQ(r.renderPasses[1], (RenderPass{20, true}));
       }},
      {"a count beyond the stored values allocates only those",
       [](Serializer::WriteBlock& b) {
         b.addU32("capPasC", 0xFFFFFFFFu);
         const int32_t codes[1] = {19};
         b.addBytes("capPasM", codes, 4);
       },
       [](const RenderSceneObject& r) {
         ASSERT_EQ(r.renderPasses.size(), 1u);
         EXPECT_EQ(r.renderPasses[0], (RenderPass{19, true}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSceneObject render(nullptr);
    readBlock(render, c.fill);
    c.expect(render);
  }
}

// Every field of the table changed from its default (ints by xor 1, floats by + 0.5, bools
// flipped), written and read into a fresh object, with disabled list entries in their order.
TEST(RenderObjectBlock, EveryFieldRoundTrips) {
  RenderSceneObject written(nullptr);
  for (const RenderSettingField& field : renderSettingFields()) {
    void* at = field.address(written);
    for (uint32_t k = 0; k < field.count; ++k) {
      switch (field.kind) {
        case 'b': static_cast<bool*>(at)[k] = !static_cast<bool*>(at)[k]; break;
        case 'i': static_cast<int32_t*>(at)[k] ^= 1; break;
        case 'u': static_cast<uint32_t*>(at)[k] ^= 1; break;
        case 'f': static_cast<float*>(at)[k] += 0.5f; break;
        case 's': *static_cast<std::string*>(at) = std::string("renders/") + field.tag + ".png"; break;
        default: break;
      }
    }
  }
  written.cameras = {{7, true}, {3, false}, {11, true}};
  written.renderPasses = {{20, false}, {0, true}, {8, false}};
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out, STREAM_SCENE_FILE);
    ASSERT_TRUE(written.writeRenderBlock(writer));
  }
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  RenderSceneObject read(nullptr);
  read.readRenderBlock(reader);
  for (const RenderSettingField& field : renderSettingFields()) {
    SCOPED_TRACE(field.tag);
    const void* a = field.address(written);
    const void* b = field.address(read);
    switch (field.kind) {
      case 'b':
      case 'i':
      case 'u':
      case 'f': {
        const size_t size = field.kind == 'b' ? field.count : 4 * field.count;
        EXPECT_EQ(std::memcmp(a, b, size), 0);
        break;
      }
      case 's': EXPECT_EQ(*static_cast<const std::string*>(a), *static_cast<const std::string*>(b)); break;
      default: break;
    }
  }
  EXPECT_EQ(read.cameras, written.cameras);
  EXPECT_EQ(read.renderPasses, written.renderPasses);
}

TEST(RenderObjectBlock, MissingBlockKeepsTheDefaults) {
  RenderSceneObject render(nullptr);
  MemoryWriteStream out(64, 64);
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  render.readRenderBlock(reader);
  ASSERT_EQ(render.renderPasses.size(), 1u);
  EXPECT_EQ(render.renderPasses[0], (RenderPass{0, true}));
  EXPECT_EQ(render.videos.format, RENDER_FORMAT_MP4);
  EXPECT_EQ(render.videos.denoise.quality, 1);
  EXPECT_EQ(render.options.accumulationCount, 256u);
}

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

}  // namespace
}  // namespace orvo
