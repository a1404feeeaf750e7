// The hemisphere passes without a device: the batch plan (rays per sample, batch sizes, the
// 4096 limit), the trace parameters each batch gets, the bent-normal flips, the thickness range,
// and stored settings that are not finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "bake/bakerpassao.h"
#include "bake/bakerpassaopanel.h"
#include "gui/autowindow.h"
#include "gui/fontsheets.h"
#include "gui/slider.h"
#include "resource/resource.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "gpufixture.h"

namespace orvo {
namespace {

// Compares what the hemisphere passes compute with values worked out by hand. plan() turns ray
// count, sample level, scheduling and backend into batches, and traceParams() takes that plan with
// a batch index, so the plan has to be made first. Other tests read flips and ranges, load
// settings from a serialized block and move a panel slider to see the pass's field change. The
// last test runs nextPostIntersectionPass() over a fake scene and backend, whose switches make one
// step fail and whose counters show how far the pass got.
TEST(HemispherePlan, RaysBatchesAndLimits) {
  // A sample gets rayCount / 4^level rays, held to 1..4096, and the batches are that number over
  // batchSize, rounded up. 256 rays at level 1 leave 256 / 4 = 64, two batches of 32; 32 rays at
  // level 3 would be 32 / 64, so one ray is traced. Scheduling 1 cuts the batch to 16 and
  // scheduling 2 to 8, though DXR keeps 16 there.
  struct Case {
    uint32_t rayCount;
    int32_t level, scheduling, backend;
    uint32_t perSample, batchSize, batches;
  } cases[] = {
      {256, 0, 0, TRACE_BACKEND_GENERIC, 256, 32, 8},  {256, 1, 0, TRACE_BACKEND_GENERIC, 64, 32, 2},
      {0, 0, 0, TRACE_BACKEND_GENERIC, 1, 32, 1},      {5000, 0, 0, TRACE_BACKEND_GENERIC, 4096, 32, 128},
      {256, 0, 2, TRACE_BACKEND_GENERIC, 256, 8, 32},  {256, 0, 2, TRACE_BACKEND_DXR, 256, 16, 16},
      {256, 0, 1, TRACE_BACKEND_GENERIC, 256, 16, 16}, {32, 3, 0, TRACE_BACKEND_GENERIC, 1, 32, 1},
      {100, 0, 0, TRACE_BACKEND_GENERIC, 100, 32, 4},
  };
  for (const Case& c : cases) {
    BakerPassAO pass;
    pass.rayCount = c.rayCount;
    const HemispherePlan plan = pass.plan(c.level, c.scheduling, c.backend);
    EXPECT_EQ(plan.raysPerSample, c.perSample) << c.rayCount << " level " << c.level;
    EXPECT_EQ(plan.batchSize, c.batchSize) << "scheduling " << c.scheduling << " backend " << c.backend;
    EXPECT_EQ(plan.batches, c.batches) << c.rayCount;
  }
}

TEST(HemispherePlan, BatchesCoverTheRaysOnceAndBlendIntoARunningMean) {
  BakerPassAO pass;
  pass.rayCount = 100;
  const HemispherePlan plan = pass.plan(0, 0, TRACE_BACKEND_GENERIC);
  uint32_t traced = 0;
  for (uint32_t i = 0; i < plan.batches; ++i) {
    const HemisphereTraceParams p = pass.traceParams(plan, i, 0.0f);
    // The batches start at 0, 32, 64 and 96 and hold 32, 32, 32 and 4 rays. A gap or an overlap
    // would make the start differ from the rays counted so far.
    EXPECT_EQ(uint32_t(p.rayIndexStart), traced);
    EXPECT_EQ(p.rayCountTotal, 100);
    traced += uint32_t(p.rayCount);
    // The weight is the batch's share of the rays traced up to and including it: 1, 1/2, 1/3, then
    // 4/100. The first weight of 1 replaces whatever was accumulated before, and the short last
    // batch counts for its 4 rays only.
    EXPECT_FLOAT_EQ(p.blend, float(p.rayCount) / float(traced));
  }
  EXPECT_EQ(traced, 100u);
  EXPECT_EQ(pass.traceParams(plan, 3, 0.0f).rayCount, 4);
}

TEST(HemispherePlan, TraceParametersFollowTheSettings) {
  BakerPassAO pass;
  pass.hemisphereOffset = 0.5f;
  const HemispherePlan plan = pass.plan(0, 0, TRACE_BACKEND_GENERIC);
  HemisphereTraceParams p = pass.traceParams(plan, 0, -2.0f);
  // A search distance of 0, the default, means no limit and is sent as 1e20.
  EXPECT_FLOAT_EQ(p.maxDistance, 1e20f);
  EXPECT_FLOAT_EQ(p.minDistance, 0.05f);
  // The floor is switched off by a strength of 0; its height is passed on all the same.
  EXPECT_FLOAT_EQ(p.floorOcclusion, 0.0f);
  EXPECT_FLOAT_EQ(p.floorHeight, -2.0f);
  EXPECT_EQ(p.cullBackFaces, 1);
  EXPECT_EQ(p.writeDirection, 0);
  pass.searchDistance = 2.5f;
  pass.floorOcclusion = true;
  pass.twoSided = true;
  p = pass.traceParams(plan, 0, 0.0f);
  EXPECT_FLOAT_EQ(p.maxDistance, 2.5f);
  // The default strength of 0.8 takes effect once the floor is switched on.
  EXPECT_FLOAT_EQ(p.floorOcclusion, 0.8f);
  EXPECT_EQ(p.cullBackFaces, 0);
  // A floor strength past the slider's ends is held to them: 3 made the floor darker than
  // blocked, the visibility of its rays -2.
  for (const auto& [strength, sent] : {std::pair{3.0f, 1.0f}, std::pair{-3.0f, 0.0f}, std::pair{1.0f, 1.0f}}) {
    pass.floorStrength = strength;
    EXPECT_FLOAT_EQ(pass.traceParams(plan, 0, 0.0f).floorOcclusion, sent) << strength;
  }
  pass.floorStrength = 0.8f;
  // Cavity weight -1, 0, 1: (scale, bias) (1, 0), (0, 1), (-1, 1).
  const float weights[3][3] = {{-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f}};
  // As a weight scale * c + bias on a cosine c, the three rows are c, 1 and 1 - c: a cavity weight
  // of -1 favours rays along the normal, 0 treats them alike and 1 favours grazing ones.
  for (const auto& w : weights) {
    pass.cavityWeight = w[0];
    p = pass.traceParams(plan, 0, 0.0f);
    EXPECT_FLOAT_EQ(p.cosineScaleBias[0] + 0.0f, w[1]) << w[0];
    EXPECT_FLOAT_EQ(p.cosineScaleBias[1], w[2]) << w[0];
  }
  BakerPassBentNormalObj bent;
  p = bent.traceParams(bent.plan(0, 0, TRACE_BACKEND_GENERIC), 0, 0.0f);
  EXPECT_EQ(p.writeDirection, 1);
  // The same pair as cavity weight -1, so directions are averaged with plain cosine weighting.
  EXPECT_FLOAT_EQ(p.cosineScaleBias[0], 1.0f);
  EXPECT_FLOAT_EQ(p.cosineScaleBias[1], 0.0f);
  BakerPassThickness thickness;
  p = thickness.traceParams(thickness.plan(0, 0, TRACE_BACKEND_GENERIC), 0, 0.0f);
  EXPECT_EQ(p.measureDistance, 1);
  // Thickness has to count surfaces hit from behind, so culling is off without twoSided being set
  // here.
  EXPECT_EQ(p.cullBackFaces, 0);
}

TEST(HemispherePasses, BentNormalFlipsAndThicknessRange) {
  BakerPassBentNormal bent;
  float flip[3];
  bent.flipParams(0, flip);
  // With flips of 1 or -1 the digits add up to 111 only if all three are 1.
  EXPECT_EQ(flip[0] * 100 + flip[1] * 10 + flip[2], 111.0f);
  bent.flipParams(1, flip);
  EXPECT_EQ(flip[1], -1.0f);
  // The user's flip multiplies the sign from the orientation: -1 * -1 gives 1 again.
  bent.flip[1] = true;
  bent.flipParams(1, flip);
  EXPECT_EQ(flip[1], 1.0f);
  // The object-space map keeps the object's y whatever the tangent orientation.
  BakerPassBentNormalObj object;
  object.flipParams(1, flip);
  EXPECT_EQ(flip[1], 1.0f);
  object.flip[1] = true;
  object.flipParams(0, flip);
  EXPECT_EQ(flip[1], -1.0f);

  BakerPassThickness thickness;
  BakeContext context;
  const float low[3] = {0, 0, 0}, high[3] = {2, 4, 1};
  for (int a = 0; a < 3; ++a) {
    context.boundsMin[a] = low[a];
    context.boundsMax[a] = high[a];
  }
  // The longest side is 4 and the scale 0.5, and 1 / (0.5 * 4) = 0.5.
  EXPECT_FLOAT_EQ(thickness.rangeFor(context), 0.5f);
  // A scale at the slider's end (0) or typed below it saturates as a scale just above 0 does:
  // the range was 0, so the map turned black there.
  for (float scale : {0.0f, -1.0f, 1e-45f}) {
    thickness.thicknessScale = scale;
    // 1e-45 rounds to the smallest positive float, whose reciprocal overflows to infinity. The
    // largest finite float is expected instead, and for 0 and -1 as well.
    EXPECT_EQ(thickness.rangeFor(context), std::numeric_limits<float>::max()) << scale;
  }
  thickness.thicknessScale = 0.5f;
  EXPECT_FLOAT_EQ(BakerPassAO::hemisphereOffsetFor(context), 0.00008f);
  // Empty bounds give no range and no offset instead of infinities.
  BakeContext empty;
  EXPECT_EQ(thickness.rangeFor(empty), 0.0f);
  EXPECT_EQ(BakerPassAO::hemisphereOffsetFor(empty), 0.0f);
}

TEST(HemispherePasses, NonFiniteStoredSettingsTakeTheirDefaults) {
  MemoryWriteStream bytes{4096, 65536};
  Serializer writer{&bytes, STREAM_SCENE_FILE};
  Serializer::WriteBlock block("BakeSO", writer);
  block.addFloat("aodist", std::numeric_limits<float>::quiet_NaN());
  block.addFloat("aoflstr", std::numeric_limits<float>::infinity());
  block.addFloat("aocos", -std::numeric_limits<float>::infinity());
  block.addU32("aorays", 5000);
  // Each pass finds its settings by its own key names, so one block serves all three: this value
  // must reach ao2 and leave ao alone.
  block.addFloat("ao2dist", 3.0f);
  block.addFloat("tkdist", std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(block.finish());
  BakerPassAO ao;
  BakerPassAO2 ao2;
  BakerPassThickness thickness;
  // These two fields start away from their defaults, so a read that merely skipped a bad value
  // would leave 0.25 and 7 behind and be noticed.
  thickness.thicknessScale = 0.25f;
  ao.searchDistance = 7.0f;
  MemoryReadStream stream(bytes.data(), bytes.size());
  Serializer reader(&stream);
  Serializer::ReadBlock read("BakeSO", reader);
  ao.read(read);
  ao2.read(read);
  thickness.read(read);
  EXPECT_EQ(thickness.thicknessScale, 0.5f) << "a NaN scale baked a black map";
  EXPECT_EQ(ao.searchDistance, 0.0f);
  EXPECT_EQ(ao.floorStrength, 0.8f);
  EXPECT_EQ(ao.cavityWeight, 0.0f);
  EXPECT_EQ(ao.rayCount, 5000u);  // stored as given; the plan traces 4096
  EXPECT_EQ(ao.plan(0, 0, TRACE_BACKEND_GENERIC).raysPerSample, 4096u);
  EXPECT_EQ(ao2.searchDistance, 3.0f);
}

// The panel's rows as text: each control's tooltip key, "|" for a row end, "-" for spaces.
std::string rows(const AutoWindow& p_window) {
  // A null item marks a row end, so it is tested before the tooltip key is asked for. Keys carry a
  // trailing space and "-" does not, which is why a spacer runs into the key after it.
  std::string text;
  for (const SmartReference<Control>& item : p_window.items)
    text += !item ? "|" : item->getTooltipKey().empty() ? "-" : item->getTooltipKey() + " ";
  return text;
}

TEST(HemispherePasses, SettingsPanelsBindTheirFields) {
  BakerPassAO ao;
  SmartReference<AutoWindow> window(new AutoWindow);
  ao.maps[0].settingsGui(&ao, window.get());
  EXPECT_EQ(rows(*window),
            "baker_cone_raycount baker_cone_raycount |baker_ao_distance baker_ao_distance |baker_ao_cosineweight "
            "baker_ao_cosineweight |baker_ao_floor -baker_ao_floorstrength baker_ao_floorstrength |"
            "baker_ao_ignoreGroups -baker_ao_twoSided |");
  auto* rays = dynamic_cast<Slider*>(window->items[0].get());
  ASSERT_TRUE(rays);
  // The slider begins at 32 although the plan accepts less; its upper end is the plan's own limit.
  EXPECT_EQ(rays->minimum(), 32.0f);
  EXPECT_EQ(rays->maximum(), 4096.0f);
  EXPECT_EQ(rays->exponent(), 3.0f);
  // Moving the control writes straight into the pass, so a pass has to outlive the window built
  // for it.
  rays->setValue(1024.0f);
  EXPECT_EQ(ao.rayCount, 1024u);

  BakerPassBentNormalObj bent;
  // Assigning a new window drops the last reference to the old one and its controls while the pass
  // they are bound to still exists.
  window = new AutoWindow;
  bent.maps[0].settingsGui(&bent, window.get());
  // The "||" is a row that was ended with nothing in it, where the ambient occlusion panel has its
  // cosine weight.
  EXPECT_EQ(rows(*window),
            "baker_cone_raycount baker_cone_raycount |baker_ao_distance baker_ao_distance ||baker_ao_ignoreGroups "
            "-baker_dither |baker_normals_flipX baker_normals_flipY baker_normals_flipZ |");
  BakerPassThickness thickness;
  window = new AutoWindow;
  thickness.maps[0].settingsGui(&thickness, window.get());
  EXPECT_EQ(rows(*window),
            "baker_cone_raycount baker_cone_raycount |baker_ao_distance baker_ao_distance |baker_thickness_scale "
            "baker_thickness_scale |baker_ao_ignoreGroups -baker_thickness_gamma baker_ao_dither |");
  // The controls' font sheets and skin textures go before the shared device does.
  window = nullptr;
  clearFontSheetCache();
  releaseAllResources();
}

// A trace scene whose occluder scene can or cannot be built, over a backend whose hemisphere
// program can or cannot run.
class FakeBackend : public TraceBackend {
 public:
  bool traces = true;
  int calls = 0;
  bool traceBakeHemisphere(TraceBackendBakeStorage&, const TraceHemisphereParams&) override {
    // Counted before the result is returned, so a failed trace shows in the count too.
    ++calls;
    return traces;
  }
};

class FakeScene : public TraceableSceneView {
 public:
  // The backend is kept as a plain pointer and not owned. The test declares its backend reference
  // before the scene, so the backend is destroyed after it.
  explicit FakeScene(TraceBackend* p_backend) : m_backend(p_backend) {}
  bool builds = true;
  int invalidated = 0;
  void invalidate() override { ++invalidated; }
  bool update(bool) override { return true; }
  void removeTraceableMesh(TraceableMesh&) override {}
  size_t meshCount() const override { return 0; }
  bool hasMeshKeyZero() const override { return false; }
  size_t instanceCount() const override { return 0; }
  void instanceItems(size_t, std::vector<SubMeshDrawItem*>&) const override {}
  void stateBytes(uint8_t r_bytes[2]) const override { r_bytes[0] = r_bytes[1] = 0; }
  // The one scene step whose outcome the test controls; the other overrides are fixed answers that
  // satisfy the interface.
  bool prepareBakeScene(const std::vector<TraceableMesh*>&, bool) override { return builds; }
  TraceBackend* traceBackend() const override { return m_backend; }

 private:
  TraceBackend* m_backend;
};

class HemisphereTraceGpu : public cprtest::GpuTest {};

TEST_F(HemisphereTraceGpu, AFailedSceneOrTraceFailsThePass) {
  SmartReference<FakeBackend> backend(new FakeBackend());
  FakeScene scene(backend.get());
  SmartReference<TraceBackendBakeStorage> storage = TraceBackendBakeStorage::create(8, 8);
  ASSERT_TRUE(storage);
  BakeContext context;
  context.traceBackend = backend.get();
  context.traceScene = &scene;
  BakeGroupInput group;
  context.groups = &group;
  context.groupCount = 1;
  RaycastCallContext call;
  call.context = call.request = &context;
  call.group = &group;
  call.traceScene = &scene;
  call.storage = storage.get();
  BakerPassAO pass;
  pass.rayCount = 64;  // two batches

  bool failed = false;
  EXPECT_TRUE(pass.nextPostIntersectionPass(call, failed));
  EXPECT_FALSE(failed);
  // One call runs the whole plan: 64 rays in batches of 32 make two traces.
  EXPECT_EQ(backend->calls, 2);
  // Only the first iteration traces.
  call.postIterations = 1;
  // False without failed is the normal end, so the caller has to read both results to tell it from
  // an error.
  EXPECT_FALSE(pass.nextPostIntersectionPass(call, failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(backend->calls, 2);

  call.postIterations = 0;
  backend->traces = false;
  EXPECT_FALSE(pass.nextPostIntersectionPass(call, failed));
  EXPECT_TRUE(failed);
  // The count rises from 2 to 3: the first batch fails and the second is not attempted.
  EXPECT_EQ(backend->calls, 3);

  backend->traces = true;
  scene.builds = false;
  EXPECT_FALSE(pass.nextPostIntersectionPass(call, failed));
  EXPECT_TRUE(failed);
  // The counter runs over the whole test, so the four calls to the pass cause one invalidation
  // altogether. The trace count below stays at 3 because no batch starts without a scene.
  EXPECT_EQ(scene.invalidated, 1);
  EXPECT_EQ(backend->calls, 3);
}

}  // namespace
}  // namespace orvo
