// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene renderer object on the validated device: the registry and the retry after another
// renderer goes, shrinking every frame backing, backend hand-over, progress, the random
// stream and the noise texture names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datafolder.h"
#include <fstream>
#include "core/log.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "denoise/optixdenoisebackend.h"
#include "renderer/scenerender.h"
#include "render/scenerenderoptions.h"
#include "resourcetestutil.h"

namespace {

using orvo::SceneRender;
using orvo::SmartReference;

// Runs each renderer test on a validated device with no resources carried over from an earlier
// test. The tests hold their renderers in local handles, so those are gone before TearDown starts
// releasing what they used.
class SceneRenderTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // Needs the device from GpuTest::SetUp, and drops whatever other tests left loaded so that
    // each renderer starts from the same state.
    orvo::releaseAllResources();
  }
  void TearDown() override {
    // The order matters: the shader is unbound and pending GPU work finished before the resources
    // are released, and the base fixture's teardown comes last because those steps still need the
    // device.
    cpr::Render::setShader(nullptr);
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
};

// Stands in for a denoiser whose state the test sets by hand. Both queries ignore the frame
// storage and return the public flags; with both false, as at the start, the denoiser counts as
// still working.
class TestDenoiser : public orvo::OptiXDenoiseBackend {
 public:
  bool isDenoised(orvo::DenoiseBackendFrameStorage&) override { return done; }
  bool isDenoiseFailed(orvo::DenoiseBackendFrameStorage&) override { return failed; }
  bool done = false;
  bool failed = false;
};

TEST_F(SceneRenderTest, RegistryKeepsCreationOrderAndRetriesFailedAllocations) {
  // The registry is shared by all renderers, so the checks are relative to its size at the start
  // and do not assume it is empty.
  const size_t before = SceneRender::registry().size();
  SmartReference<SceneRender> first(new SceneRender(0));
  SmartReference<SceneRender> second(new SceneRender(1));
  SmartReference<SceneRender> third(new SceneRender(0));
  ASSERT_EQ(SceneRender::registry().size(), before + 3);
  EXPECT_EQ(SceneRender::registry()[before], first.get());
  EXPECT_EQ(SceneRender::registry()[before + 2], third.get());

  // Only allocation failures are retried; a denoiser failure waits for another denoiser.
  second->failureFlags = orvo::SCENE_RENDER_FAILED_FRAME_BACKING;
  third->failureFlags = orvo::SCENE_RENDER_FAILED_DENOISER;
  // Dropping the only handle destroys the renderer, which takes it out of the registry and flags
  // the others for a retry. The entries behind it move up: second goes from before + 1 to before.
  first = nullptr;
  EXPECT_TRUE(second->forceReallocate);
  EXPECT_FALSE(third->forceReallocate);
  ASSERT_EQ(SceneRender::registry().size(), before + 2);
  EXPECT_EQ(SceneRender::registry()[before], second.get());

  // The flag is still set from first's destruction; without this reset the next check would pass
  // even if third's destruction did nothing. Failed denoise storage counts as an allocation
  // failure, unlike a failed denoiser.
  second->forceReallocate = false;
  second->failureFlags = orvo::SCENE_RENDER_FAILED_DENOISE_STORAGE;
  third = nullptr;
  EXPECT_TRUE(second->forceReallocate);
  // The size returns to its start value only because the registry does not keep its renderers
  // alive.
  second = nullptr;
  EXPECT_EQ(SceneRender::registry().size(), before);
}

// The two backings differ in size and optional buffers, yet both must end as 1x1 with those
// buffers off and a main output that is still valid.
TEST_F(SceneRenderTest, ReleaseAllFrameBackingsShrinksEveryRenderer) {
  SmartReference<SceneRender> a(new SceneRender(0));
  SmartReference<SceneRender> b(new SceneRender(0));
  orvo::FrameBackingDesc desc;
  desc.indirectBuffers = true;
  desc.accumulationBuffer = true;
  ASSERT_TRUE(a->frameBacking.allocate(48, 32, desc));
  ASSERT_TRUE(b->frameBacking.allocate(64, 16, orvo::FrameBackingDesc()));
  EXPECT_NE(&a->frameBacking, &b->frameBacking);
  // Each renderer gets one kind of storage, so the denoise check below has something to prove for
  // a and the trace check for b.
  a->denoiseFrameStorage = new orvo::DenoiseBackendFrameStorage();
  b->traceFrameStorage = new orvo::TraceBackendFrameStorage(b->frameBacking);
  SceneRender::releaseAllFrameBackings();
  for (SceneRender* renderer : {a.get(), b.get()}) {
    EXPECT_EQ(renderer->frameBacking.width, 1u);
    EXPECT_EQ(renderer->frameBacking.height, 1u);
    EXPECT_FALSE(renderer->frameBacking.desc.indirectBuffers);
    EXPECT_FALSE(renderer->frameBacking.desc.accumulationBuffer);
    EXPECT_TRUE(renderer->frameBacking.mainOutput.valid());
    EXPECT_FALSE(renderer->denoiseFrameStorage);
    EXPECT_FALSE(renderer->traceFrameStorage);
  }
}

TEST_F(SceneRenderTest, SetTraceBackendAlwaysEmptiesTheHandle) {
  SmartReference<SceneRender> renderer(new SceneRender(0));
  SmartReference<orvo::TraceBackend> backend(new orvo::TraceBackend());
  // The handle is empty after the move, so the raw pointer is kept to compare with and to read the
  // count. It stays usable because the renderer then holds the one reference.
  orvo::TraceBackend* raw = backend.get();
  renderer->traceFrameStorage = new orvo::TraceBackendFrameStorage(renderer->frameBacking);
  renderer->setTraceBackend(std::move(backend));
  EXPECT_FALSE(backend);
  EXPECT_EQ(renderer->traceBackend.get(), raw);
  EXPECT_EQ(raw->refCount(), 1);
  EXPECT_TRUE(renderer->traceShaderKeyChanged);
  EXPECT_FALSE(renderer->traceFrameStorage);

  // The same backend again changes nothing, but the caller's handle still ends up empty.
  renderer->traceShaderKeyChanged = false;
  renderer->traceFrameStorage = new orvo::TraceBackendFrameStorage(renderer->frameBacking);
  // A second handle on the same object raises its count to 2. The count of 1 after the call shows
  // that the extra reference was released, not just left behind in the caller's handle.
  SmartReference<orvo::TraceBackend> again(raw);
  renderer->setTraceBackend(std::move(again));
  EXPECT_FALSE(again);
  EXPECT_EQ(raw->refCount(), 1);
  EXPECT_FALSE(renderer->traceShaderKeyChanged);
  EXPECT_TRUE(renderer->traceFrameStorage);

  // An empty handle is a valid argument: it removes the backend and counts as a change. The key
  // flag was false just before, so this call must have set it.
  SmartReference<orvo::TraceBackend> none;
  renderer->setTraceBackend(std::move(none));
  EXPECT_FALSE(renderer->traceBackend);
  EXPECT_TRUE(renderer->traceShaderKeyChanged);
}

TEST_F(SceneRenderTest, SetDenoiseBackendClearsOnlyTheDenoiserFailure) {
  SmartReference<SceneRender> renderer(new SceneRender(0));
  auto denoiser = std::make_shared<TestDenoiser>();
  // Two failure bits are set so that clearing the whole mask would be noticed: only the denoiser
  // bit may go, and the frame backing failure has to survive.
  renderer->failureFlags = orvo::SCENE_RENDER_FAILED_DENOISER | orvo::SCENE_RENDER_FAILED_FRAME_BACKING;
  renderer->denoiseFrameStorage = new orvo::DenoiseBackendFrameStorage();
  renderer->setDenoiseBackend(denoiser);
  EXPECT_EQ(renderer->failureFlags, orvo::SCENE_RENDER_FAILED_FRAME_BACKING);
  EXPECT_TRUE(renderer->denoiseStorageStale);
  EXPECT_FALSE(renderer->denoiseFrameStorage);
  // Cleared by hand so that the second call, with the same denoiser, would show up if it marked
  // the storage stale again.
  renderer->denoiseStorageStale = false;
  renderer->setDenoiseBackend(denoiser);
  EXPECT_FALSE(renderer->denoiseStorageStale);
}

TEST_F(SceneRenderTest, ProgressWaitsForTheDenoiser) {
  SmartReference<SceneRender> renderer(new SceneRender(0));
  orvo::SceneRenderOptions options;
  options.accumulationCount = 256;
  // Progress is (sampleIndex + 1) / accumulationCount: index 255 of 256 gives 1, and index 63
  // further down gives 64 / 256 = 0.25.
  renderer->sampleIndex = 255;
  options.rayTracing = false;
  EXPECT_FLOAT_EQ(renderer->progress(options), 1.0f);

  options.rayTracing = true;
  options.denoise.mode = 1;
  EXPECT_FLOAT_EQ(renderer->progress(options), 1.0f);  // no denoise storage: nothing to wait for
  auto denoiser = std::make_shared<TestDenoiser>();
  renderer->setDenoiseBackend(denoiser);
  // The storage has to come after setDenoiseBackend, which drops any existing one. In the other
  // order progress would find nothing to wait for and report 1 instead of 0.99999.
  renderer->denoiseFrameStorage = new orvo::DenoiseBackendFrameStorage();
  EXPECT_FLOAT_EQ(renderer->progress(options), 0.99999f);
  denoiser->done = true;
  EXPECT_FLOAT_EQ(renderer->progress(options), 1.0f);
  denoiser->failed = true;  // finished without a result: the frame keeps its noise
  EXPECT_FLOAT_EQ(renderer->progress(options), 0.99999f);
  denoiser->failed = false;
  // With denoising off the denoiser is not consulted: done is false again here, which held
  // progress at 0.99999 while the mode was 1.
  options.denoise.mode = 0;
  denoiser->done = false;
  EXPECT_FLOAT_EQ(renderer->progress(options), 1.0f);

  renderer->sampleIndex = 63;
  EXPECT_FLOAT_EQ(renderer->progress(options), 0.25f);
  options.accumulationCount = 1;
  renderer->sampleIndex = 0;
  EXPECT_FLOAT_EQ(renderer->progress(options), 1.0f);
}

TEST_F(SceneRenderTest, RandomStreamFollowsTheClassicGenerator) {
  // From state 1 the generator's 15-bit outputs are the well-known 41, 18467, 6334, 26500: each
  // value carries two of them, the first in the high half.
  SmartReference<SceneRender> renderer(new SceneRender(0));
  EXPECT_EQ(renderer->randomState, 0u);
  renderer->randomState = 1;
  const uint32_t first = renderer->nextRandom();
  const uint32_t second = renderer->nextRandom();
  // The masks matter because each half carries 16 bits of generator state, one more than the
  // classic output. The low half of the first value is 0xC823, and without its top bit it is
  // 0x4823 = 18467.
  EXPECT_EQ((first >> 16) & 0x7FFF, 41u);
  EXPECT_EQ(first & 0x7FFF, 18467u);
  EXPECT_EQ((second >> 16) & 0x7FFF, 6334u);
  EXPECT_EQ(second & 0x7FFF, 26500u);
  EXPECT_EQ(first, 0x0029C823u);
  // The state after four steps, two for each value. Its upper half 0xE784 without the top bit is
  // 0x6784 = 26500, the last output checked above.
  EXPECT_EQ(renderer->randomState, 0xE7847115u);

  // Skipping costs the same two steps as a value.
  renderer->randomState = 1;
  renderer->skipRandom();
  EXPECT_EQ(renderer->nextRandom(), second);
}

TEST(LDNoiseTexturesTest, NineScrambleAndRankFilesFromOneTo256) {
  EXPECT_EQ(orvo::LDNoiseTextures::sobolPath(), "data/texture/noise/sobol256.dds");
  const char* counts[] = {"1", "2", "4", "8", "16", "32", "64", "128", "256"};
  // Stops the test before the loop if the level count differs, since the loop indexes the nine
  // entries of counts with it. Level i names the file for 2 to the power i, so level 8 is 256.
  ASSERT_EQ(orvo::LDNoiseTextures::kLevels, 9u);
  for (uint32_t i = 0; i < orvo::LDNoiseTextures::kLevels; ++i) {
    EXPECT_EQ(orvo::LDNoiseTextures::scramblePath(i), std::string("data/texture/noise/scramble") + counts[i] + ".dds");
    EXPECT_EQ(orvo::LDNoiseTextures::rankPath(i), std::string("data/texture/noise/rank") + counts[i] + ".dds");
  }
}

TEST_F(SceneRenderTest, ConstructionCopesWithMissingPassShaders) {
  // Whatever shader files the installation has, a renderer builds: a missing scatter blur is
  // logged and leaves its member empty; a present one has its parameters looked up where it is
  // first bound, which also checks the fullscreen layout against it.
  const uint32_t mark = orvo::logEntryCount();
  SmartReference<SceneRender> renderer(new SceneRender(0));
  // The expected outcome is read from the installation itself, so the same checks hold with and
  // without the file.
  const bool present = std::ifstream(orvo::dataFilePath("data/shader/scene/scatterBlur.frag")).good();
  EXPECT_EQ(bool(renderer->scatterBlurShader), present);
  EXPECT_EQ(kvtest::logContains(mark, "Warning: Scatter Blur Shader did not load"), !present);
  // Has to run before the parameter check, as it is what looks the parameters up; it returns false
  // when there is no shader to finish.
  EXPECT_EQ(renderer->finishScatterBlur(), present);
  if (present) {
    EXPECT_NE(renderer->scatterBlurParameters[SceneRender::SCATTER_LIGHT_TEX], cpr::Shader::kNotFound);
    EXPECT_TRUE(renderer->fullscreenLayout.valid());
  }
  // From here on nothing depends on the scatter blur file, so these objects must be valid in
  // either case.
  EXPECT_TRUE(renderer->fullscreenTriangle.valid());
  EXPECT_TRUE(renderer->whiteArray.valid());
  for (const cpr::BlendState& state : renderer->blendStates) EXPECT_TRUE(state.valid());
  for (const cpr::DepthStencilState& state : renderer->depthStates) EXPECT_TRUE(state.valid());
  for (const cpr::RasterState& state : renderer->rasterStates) EXPECT_TRUE(state.valid());
}

}  // namespace
