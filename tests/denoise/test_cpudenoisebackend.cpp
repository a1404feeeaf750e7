// The CPU denoise backend on the validated software device: its shaders compile, link, declare
// their parameters and pass spirv-val; the real-time path accumulates, denoises in the
// background, re-blends a new strength from the kept images and reports a failed run once;
// a tile lands where blitTile puts it; the factory shares one backend per kind while held.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "cpr/output.h"
#include "cpr/render.h"
#include "denoise/cpudenoisebackend.h"
#include "denoise/cpudenoisebackendframestorage.h"
#include "denoise/denoisefactory.h"
#include "denoise/denoisepixels.h"
#include "denoise/finaltargets.h"
#include "denoise/optixdenoisebackend.h"
#include "core/jobqueue.h"
#include "core/log.h"
#include "gpufixture.h"
#include "image/pixelformats.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "resource/resource.h"
#include "resource/shadercompilercache.h"
#include "resource/shaderresource.h"
#include "testutil/shaderstagecheck.h"

using namespace orvo;

namespace {

class CPUDenoise : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    releaseAllResources();
    ShaderCompilerCache::init(nullptr);
  }
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    cpr::Render::finish(0);
    releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(CPUDenoise, ShadersCompileLinkAndPassTheValidator) {
  struct Program {
    const char* vertex;
    const char* fragment;
    const char* define;
    std::vector<const char*> parameters;
  };
  const char* const autoVert = "data/shader/scene/fullscreenAuto.vert";
  const std::vector<Program> programs = {
      {autoVert, "data/shader/scene/fullscreenBlit.frag", nullptr, {"tInput"}},
      {"data/shader/denoise/cpu/blitrect.vert", "data/shader/denoise/cpu/blitaccum.frag", nullptr,
       {"uBlitRect", "uBlitOrigin", "tColor", "tDepth", "tAlbedo", "tNormal"}},
      {autoVert, "data/shader/denoise/cpu/accumulate.frag", "ACCUMULATE_DEPTH", {"tDepth"}},
      {autoVert, "data/shader/denoise/cpu/accumulate.frag", "ACCUMULATE_FEATURES", {"tFeatures"}},
      {nullptr, "data/shader/denoise/cpu/blend.comp", nullptr, {"tInput", "uStrength"}},
  };
  for (const Program& program : programs) {
    ShaderDefines defines;
    if (program.define) defines.addDefine({program.define, "", ""});
    SmartReference<ShaderResource> resource = program.vertex
                                                  ? getShaderResource(program.vertex, program.fragment, defines)
                                                  : getShaderResource(program.fragment, defines);
    ASSERT_TRUE(resource && resource->waitForShader()) << program.fragment;
    for (const char* name : program.parameters)
      EXPECT_NE(resource->shader().findParameter(name), cpr::Shader::kNotFound) << program.fragment << " " << name;
    kvtest::expectStagesPassTheValidator(*resource, defines);
  }
  EXPECT_TRUE(callback.reports.empty());
}

constexpr uint32_t kWidth = 24, kHeight = 16;

// A frame with noise over two flat halves, as RGBA floats with row 0 on top of the texture.
ImageHandle noisyFrame(uint32_t p_seed) {
  ImageDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  float* p = reinterpret_cast<float*>(image->level(0, 0).data);
  uint32_t state = p_seed * 747796405u + 1u;
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    const float base = (i % kWidth) < kWidth / 2 ? 0.25f : 1.0f;
    for (int k = 0; k < 3; ++k) {
      state = state * 1664525u + 1013904223u;
      p[i * 4 + k] = base * (0.5f + float(state >> 8) / float(1 << 24));
    }
    p[i * 4 + 3] = 1.0f;
  }
  return image;
}

// Writes one texel value over every pixel of one slice of mip 0, choosing by column half:
// p_left for x < W / 2, p_right beyond.
template <typename Texel>
bool fillHalves(cpr::Texture& r_texture, uint32_t p_slice, const Texel& p_left, const Texel& p_right) {
  cpr::TextureMapping mapping = r_texture.map(cpr::BUFFER_MAP_WRITE, 0, p_slice);
  if (!mapping.data) return false;
  for (uint32_t y = 0; y < kHeight; ++y) {
    Texel* row = reinterpret_cast<Texel*>(static_cast<uint8_t*>(mapping.data) + size_t(y) * mapping.rowPitch);
    for (uint32_t x = 0; x < kWidth; ++x) row[x] = x < kWidth / 2 ? p_left : p_right;
  }
  return r_texture.unmap(0, p_slice);
}

using Bgra8 = std::array<uint8_t, 4>;
const Bgra8 kDarkAlbedo = {64, 64, 64, 255}, kLightAlbedo = {255, 255, 255, 255};
const Bgra8 kNormal = {255, 128, 128, 255};  // (0.5, 0.5, 1) as B, G, R, A

// The denoiser's guides as a traced frame leaves them: the albedo follows the two halves of
// noisyFrame, one normal faces the camera, and the depth is flat.
void fillGuides(FrameBacking& r_backing) {
  ASSERT_TRUE(fillHalves(r_backing.features, 0, kDarkAlbedo, kLightAlbedo));
  ASSERT_TRUE(fillHalves(r_backing.features, 1, kNormal, kNormal));
  ASSERT_TRUE(fillHalves(r_backing.prepassDepth, 0, 0.5f, 0.5f));
}

// Attachment p_attachment of an accumulation output as floats (rows bottom-up, as read back).
std::vector<float> readOutput(cpr::Output& r_output, uint32_t p_attachment) {
  std::vector<float> pixels(size_t(kWidth) * kHeight * 4);
  cpr::Render::setOutput(&r_output);
  EXPECT_TRUE(cpr::Render::copyOutputToMemory(pixels.data(), cpr::Rect{0, 0, int32_t(kWidth), int32_t(kHeight)},
                                              p_attachment));
  cpr::Render::setOutput(nullptr);
  return pixels;
}

// The colour accumulation.
std::vector<float> readAccumulation(CPUDenoiseBackendFrameStorage& r_storage) {
  return readOutput(r_storage.colorOutput, 0);
}

struct Frame {
  Frame() : context(options) {
    FrameBackingDesc desc;
    desc.compactColor = false;
    desc.featureBuffers = true;
    EXPECT_TRUE(backing.allocate(kWidth, kHeight, desc));
    options.accumulationCount = 2;
    options.rayTracing = true;
    options.denoise.mode = 1;
    options.denoise.quality = 1;
    options.denoise.strength = 1.0f;
    context.accumulate = true;
    context.denoise = true;
    context.featureOutput = true;
    context.frameBacking = &backing;
  }
  SceneRenderOptions options;
  SceneRenderContext context;
  FrameBacking backing;
};

TEST_F(CPUDenoise, RealTimePathDenoisesOnceReblendsAndReportsAFailedRunOnce) {
  Frame frame;
  CPUDenoiseBackend backend([] {
    OIDNDevice device = oidnNewDevice(OIDN_DEVICE_TYPE_CPU);
    oidnCommitDevice(device);
    return device;
  }());
  oidnReleaseDevice(backend.device());  // the backend holds its own reference
  SmartReference<DenoiseBackendFrameStorage> made = backend.createFrameStorage(frame.backing, frame.context);
  ASSERT_TRUE(made && made->colorTexture());
  // No lens effect asks for the depth, but it guides the denoiser beside the features.
  EXPECT_NE(made->depthTexture(), nullptr) << "the features come without the depth";
  auto& storage = static_cast<CPUDenoiseBackendFrameStorage&>(*made);
  ASSERT_TRUE(storage.albedoAccumulation.valid() && storage.normalAccumulation.valid());
  backend.resetAccumulation(storage);
  fillGuides(frame.backing);

  // Two samples: the running average, and the job starts on the last one.
  ImageHandle frames[2] = {noisyFrame(1), noisyFrame(2)};
  for (int32_t n = 0; n < 2; ++n) {
    ASSERT_TRUE(uploadImageToTexture(frame.backing.mainColor, frames[n]));
    frame.context.sampleIndex = n;
    EXPECT_TRUE(backend.processFrame(storage, frame.context));
    EXPECT_FALSE(backend.isDenoised(storage));
    // Pending from the last sample on, until the result is collected.
    EXPECT_EQ(backend.isDenoisePending(storage), n == 1) << n;
  }
  ASSERT_TRUE(storage.job);
  const std::vector<float> noisy = readAccumulation(storage);
  const float* a = reinterpret_cast<const float*>(frames[0]->level(0, 0).data);
  const float* b = reinterpret_cast<const float*>(frames[1]->level(0, 0).data);
  // Row r of the read-back is texture row H - 1 - r.
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t t = (size_t(kHeight - 1 - y) * kWidth + x) * 4, r = (size_t(y) * kWidth + x) * 4;
      const float want = 0.5f * (halfToFloat(truncateToHalf(a[t])) + halfToFloat(truncateToHalf(b[t])));
      ASSERT_NEAR(noisy[r], want, 1e-6f * want) << x << "," << y;
    }
  // The guides went in as they were written.
  const std::vector<float> albedo = readOutput(storage.featureOutput, 0);
  const std::vector<float> normal = readOutput(storage.featureOutput, 1);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t r = (size_t(y) * kWidth + x) * 4;
      ASSERT_NEAR(albedo[r], (x < kWidth / 2 ? 64.0f : 255.0f) / 255.0f, 1e-6f) << x << "," << y;
      ASSERT_NEAR(normal[r + 2], 1.0f, 1e-6f) << x << "," << y;
    }

  frame.context.accumulationComplete = true;
  frame.context.sampleIndex = 2;
  for (int i = 0; i < 2000 && !backend.isDenoised(storage); ++i) {
    EXPECT_TRUE(backend.processFrame(storage, frame.context));
    if (!backend.isDenoised(storage)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(backend.isDenoised(storage));
  EXPECT_FALSE(backend.isDenoisePending(storage));
  EXPECT_FALSE(storage.job);
  ASSERT_TRUE(storage.noisyImage && storage.denoisedImage);
  const std::vector<float> clean = readAccumulation(storage);
  auto spread = [](const std::vector<float>& p_pixels) {
    double sum = 0, sq = 0;
    int n = 0;
    for (uint32_t y = 2; y + 2 < kHeight; ++y)
      for (uint32_t x = 2; x + 2 < kWidth / 2; ++x, ++n) {
        const double v = p_pixels[(size_t(y) * kWidth + x) * 4];
        sum += v;
        sq += v * v;
      }
    return std::sqrt(std::max(sq / n - (sum / n) * (sum / n), 0.0));
  };
  EXPECT_LT(spread(clean), spread(noisy) * 0.5);

  // Strength 0 afterwards brings back the accumulation as it was, without a new job.
  frame.options.denoise.strength = 0.0f;
  EXPECT_TRUE(backend.processFrame(storage, frame.context));
  EXPECT_FALSE(storage.job);
  EXPECT_EQ(readAccumulation(storage), noisy);
  frame.options.denoise.strength = 1.0f;
  EXPECT_TRUE(backend.processFrame(storage, frame.context));
  EXPECT_EQ(readAccumulation(storage), clean);

  // A NaN and an infinity in the accumulation take the denoised colour at any strength: no share
  // of them reaches the view (0 x infinity is a NaN as well).
  float* kept = reinterpret_cast<float*>(storage.noisyImage->level(0, 0).data);
  // Texture row H - 1 - r is read-back row r.
  const size_t nanTexel = (size_t(kHeight - 1 - 3) * kWidth + 5) * 4;
  const size_t infTexel = (size_t(kHeight - 1 - 9) * kWidth + 2) * 4;
  kept[nanTexel + 1] = std::numeric_limits<float>::quiet_NaN();
  kept[infTexel] = std::numeric_limits<float>::infinity();
  // So does a firefly over a pixel that denoises bright (its luminance is not capped at 1).
  const size_t brightTexel = (size_t(kHeight - 1 - 6) * kWidth + 7) * 4;
  float* denoisedTexels = reinterpret_cast<float*>(storage.denoisedImage->level(0, 0).data);
  for (int k = 0; k < 3; ++k) {
    kept[brightTexel + k] = 40.0f;
    denoisedTexels[brightTexel + k] = 2.0f;
  }
  for (float strength : {0.5f, 1.0f}) {
    frame.options.denoise.strength = strength;
    EXPECT_TRUE(backend.processFrame(storage, frame.context));
    const std::vector<float> blended = readAccumulation(storage);
    for (const auto& [x, y] : {std::pair{5u, 3u}, std::pair{2u, 9u}})
      for (int k = 0; k < 3; ++k) {
        const size_t r = (size_t(y) * kWidth + x) * 4 + k;
        EXPECT_EQ(blended[r], clean[r]) << "strength " << strength << " at " << x << "," << y;
      }
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(blended[(size_t(6) * kWidth + 7) * 4 + k], 2.0f) << "strength " << strength << ": the bright firefly";
    frame.options.denoise.strength = 0.25f;  // so that the next strength re-blends
    EXPECT_TRUE(backend.processFrame(storage, frame.context));
  }

  // A run that fails (here: images of different sizes) is collected as done but answered false
  // once; the accumulation is what the frame shows, and the failure is kept until a new one.
  backend.resetAccumulation(storage);
  EXPECT_FALSE(backend.isDenoised(storage));
  storage.job = new CPUDenoiseJob(backend.device());
  storage.job->inputImage = noisyFrame(3);
  ImageDesc small;
  small.width = 4;
  small.height = 4;
  small.format = cpr::RGBA_FLOAT32;
  storage.job->albedoImage = createImage(small);
  defaultJobQueue().submit(storage.job);
  storage.job->wait();
  EXPECT_FALSE(backend.isDenoiseFailed(storage));
  EXPECT_FALSE(backend.processFrame(storage, frame.context));
  EXPECT_TRUE(backend.isDenoised(storage));
  EXPECT_TRUE(backend.processFrame(storage, frame.context));
  // The failure stays known for the accumulation (the frame is noisy), and a new one forgets it.
  EXPECT_TRUE(backend.isDenoiseFailed(storage));
  backend.resetAccumulation(storage);
  EXPECT_FALSE(backend.isDenoiseFailed(storage));
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(CPUDenoise, BlitTilePlacesTheTileAndFinalTargetsDenoise) {
  Frame frame;
  frame.context.denoise = false;
  frame.context.lensDepth = true;  // depth accumulated too, so the blit reads a real depth
  std::shared_ptr<DenoiseBackend> backend = createDenoiseBackend(0);
  ASSERT_TRUE(backend);
  SmartReference<DenoiseBackendFrameStorage> storage = backend->createFrameStorage(frame.backing, frame.context);
  ASSERT_TRUE(storage && storage->depthTexture());
  ImageHandle tile = noisyFrame(4);
  ASSERT_TRUE(uploadImageToTexture(frame.backing.mainColor, tile));
  frame.context.sampleIndex = 0;
  ASSERT_TRUE(backend->processFrame(*storage, frame.context));

  FinalTargets targets;
  ASSERT_TRUE(targets.create(kWidth * 2, kHeight * 2, true, false));
  cpr::Render::setOutput(&targets.output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
  backend->blitTile(*storage, targets, kWidth, 0);  // the top right quarter
  std::vector<uint16_t> color(size_t(kWidth) * 2 * kHeight * 2 * 4);
  cpr::Render::setOutput(&targets.output);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(color.data(), cpr::Rect{0, 0, int32_t(kWidth * 2), int32_t(kHeight * 2)}, 0));
  const float* t = reinterpret_cast<const float*>(tile->level(0, 0).data);
  // Read-back rows run bottom-up: texture row y is read-back row 2H - 1 - y.
  for (uint32_t y = 0; y < kHeight * 2; ++y)
    for (uint32_t x = 0; x < kWidth * 2; ++x) {
      const size_t r = (size_t(kHeight * 2 - 1 - y) * kWidth * 2 + x) * 4;
      const bool inside = x >= kWidth && y < kHeight;
      const float want = inside ? halfToFloat(truncateToHalf(t[(size_t(y) * kWidth + x - kWidth) * 4])) : 0.0f;
      ASSERT_EQ(halfToFloat(color[r]), want) << x << "," << y;
    }
  // A part of the tile (a tile rendered with a border): texel (5, 3) of the tile lands at pixel
  // (9, 4), nothing outside the 10 x 6 part is written.
  cpr::Render::setOutput(&targets.output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
  backend->blitTile(*storage, targets, 4, 1, TileArea{5, 3, 10, 6});
  cpr::Render::setOutput(&targets.output);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(color.data(), cpr::Rect{0, 0, int32_t(kWidth * 2), int32_t(kHeight * 2)}, 0));
  for (uint32_t y = 0; y < kHeight * 2; ++y)
    for (uint32_t x = 0; x < kWidth * 2; ++x) {
      const size_t r = (size_t(kHeight * 2 - 1 - y) * kWidth * 2 + x) * 4;
      const bool inside = x >= 4 && x < 14 && y >= 1 && y < 7;
      const float want =
          inside ? halfToFloat(truncateToHalf(t[(size_t(y - 1 + 3) * kWidth + x - 4 + 5) * 4])) : 0.0f;
      ASSERT_EQ(halfToFloat(color[r]), want) << "part " << x << "," << y;
    }
  EXPECT_TRUE(backend->denoiseFinalTargets(targets, 2, -1.0f));
  // Targets without features (colour and depth only) take the same tile blit.
  FinalTargets plain;
  ASSERT_TRUE(plain.create(kWidth, kHeight, false, true));
  backend->blitTile(*storage, plain, 0, 0);
  EXPECT_TRUE(backend->denoiseFinalTargets(plain, 0, 1.0f));
  EXPECT_TRUE(backend->denoiseFrameStorage(*storage, 1, 0.5f));
  cpr::Render::setOutput(nullptr);
  EXPECT_TRUE(callback.reports.empty());
}

TEST(DenoiseFactory, SharesABackendPerKindWhileHeldAndFallsBackFromTheGPU) {
  EXPECT_FALSE(isGPUDenoiseSupported());
  EXPECT_EQ(createOptiXDenoiseBackend(nullptr), nullptr);
  bool probe = false;
  EXPECT_EQ(createOptiXDenoiseBackend(&probe), nullptr);
  EXPECT_FALSE(probe);
  // The CPU backend fetches shaders, so the factory runs on the GPU device of the other tests;
  // here only the OptiX backend's own answers are checked.
  OptiXDenoiseBackend optix;
  EXPECT_EQ(optix.kind(), 1);
  EXPECT_FALSE(optix.allowsPackedColorBuffer());
  EXPECT_TRUE(optix.needsSharedTextures());
  ImageHandle image = noisyFrame(5);
  EXPECT_EQ(optix.denoiseImage(image, 1.0f, false).get(), image.get());
}

TEST_F(CPUDenoise, FactoryMakesANewBackendAfterTheLastHolderLetGo) {
  std::shared_ptr<DenoiseBackend> first = createDenoiseBackend(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(createDenoiseBackend(0), first);
  EXPECT_EQ(createDenoiseBackend(1), first) << "no GPU denoiser: kind 1 is the CPU backend";
  std::weak_ptr<DenoiseBackend> watch = first;
  first = nullptr;
  EXPECT_TRUE(watch.expired()) << "the factory keeps no strong reference";
  std::shared_ptr<DenoiseBackend> second = createDenoiseBackend(0);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind(), 0);
}

// The application object's slots, while installed, are where the shared backends are found
// and remembered; without them the factory's own slots serve again.
TEST_F(CPUDenoise, FactoryUsesTheInstalledSlots) {
  std::shared_ptr<DenoiseBackend> own = createDenoiseBackend(0);
  ASSERT_TRUE(own);
  DenoiseBackendSlots slots;
  installDenoiseBackendSlots(&slots);
  std::shared_ptr<DenoiseBackend> installed = createDenoiseBackend(0);
  ASSERT_TRUE(installed);
  EXPECT_NE(installed, own) << "the installed slots were empty";
  EXPECT_EQ(slots.kinds[0].lock(), installed);
  EXPECT_EQ(createDenoiseBackend(0), installed);
  installDenoiseBackendSlots(nullptr);
  EXPECT_EQ(createDenoiseBackend(0), own);
  EXPECT_FALSE(slots.kinds[0].expired()) << "weak: kept alive only by the test's reference";
  installed = nullptr;
  EXPECT_TRUE(slots.kinds[0].expired());
}

}  // namespace
