// The compute backend's trace programs and the dispatch-argument helper: which options each of
// the twelve programs is built with, the defines the camera and bake programs carry, the
// camera program a sample uses and its group counts, and the helper's arguments and clears as
// the GPU computes them, on the shared validated device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/outputdesc.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "renderer/dispatchargshelper.h"
#include "resource/resource.h"
#include "resource/shaderdefines.h"
#include "trace/generictracebackend.h"

namespace {

using namespace orvo;

// Works at three levels: plain lookups of trace options, source paths and group counts, then the
// defines and compile results of programs built by GenericTraceBackend, then the numbers a
// dispatch leaves in GPU buffers. The table test never touches the device and is a plain TEST,
// while the other two run on the fixture, which empties the resource cache before the base class
// tears down. Program numbers link the first two tests: 0 to 7 come from compileCameraPrograms and
// 8 to 13 from compileBakePrograms, and the option rows must agree with the defines found in the
// built programs.
class TracePrograms : public cprtest::GpuTest {
 protected:
  // The programs live in the resource cache; they go before the device does.
  void TearDown() override {
    releaseAllResources();
    cprtest::GpuTest::TearDown();
  }
};

// A null program gives false just as a missing define does, so the loops below assert that the
// program exists before they look at its defines.
bool hasDefine(const ShaderResource* p_program, const char* p_name) {
  if (!p_program) return false;
  const std::vector<ShaderDefine>& defines = p_program->defines().defines;
  return std::any_of(defines.begin(), defines.end(), [&](const ShaderDefine& d) { return d.name == p_name; });
}

TEST(TraceProgramTable, RowsOfTheTraceLibraryOptions) {
  // Both transparency options are switched on so that a zero in a row below can come only from the
  // program itself turning the option off.
  TraceProgramOptions options;
  options.transparencyCutout = 1;
  options.transparencyDither = 1;
  struct Row {
    uint32_t program;
    uint8_t firstHit, cull, object, cutout, dither;
  };
  // Columns follow the fields of Row. For example {12, 1, 0, 0, 1, 0} is a program that stops at
  // the first hit, keeps back faces, traces no object, honours the cutout and drops the dither
  // although it was asked for. Programs 8 to 13 all drop it.
  const Row rows[] = {{0, 0, 1, 0, 1, 1}, {4, 0, 1, 0, 1, 1}, {5, 1, 0, 0, 1, 1}, {6, 0, 0, 0, 1, 1},
                      {7, 0, 0, 1, 1, 1}, {8, 0, 0, 0, 1, 0}, {9, 0, 1, 0, 1, 0}, {10, 0, 0, 0, 1, 0},
                      {11, 0, 1, 0, 1, 0}, {12, 1, 0, 0, 1, 0}, {13, 1, 1, 0, 1, 0}};
  for (const Row& row : rows) {
    const TraceRayOptions got = traceProgramRayOptions(row.program, options);
    EXPECT_EQ(got.acceptFirstHit, row.firstHit) << row.program;
    EXPECT_EQ(got.cullBackFaces, row.cull) << row.program;
    EXPECT_EQ(got.traceObject, row.object) << row.program;
    EXPECT_EQ(got.transparencyCutout, row.cutout) << row.program;
    EXPECT_EQ(got.transparencyDither, row.dither) << row.program;
  }
  EXPECT_STREQ(traceProgramSource(3), "data/shader/trace/traceCamera.comp");
  EXPECT_STREQ(traceProgramSource(7), "data/shader/trace/traceIndirectVolumetric.comp");
  EXPECT_STREQ(traceProgramSource(11), "data/shader/trace/traceBakeHemisphere.comp");
  EXPECT_STREQ(traceProgramSource(13), "data/shader/trace/traceBakeHemisphere.comp");
  // Later samples miss into the same background as the first; groups of 8 x 8.
  EXPECT_EQ(cameraTraceProgram(2, 0), 2u);
  EXPECT_EQ(cameraTraceProgram(2, 1), 2u);
  EXPECT_EQ(cameraTraceProgram(0, 5), 0u);
  // A first argument of 7 comes back as 3, the last program that carries one of the four miss
  // defines.
  EXPECT_EQ(cameraTraceProgram(7, 3), 3u);
  EXPECT_EQ(cameraTraceGroups(1), 1u);
  // Sizes are divided by 8 and rounded up: 1920 gives 240 and 1080 gives 135, while a single pixel
  // still needs one whole group.
  EXPECT_EQ(cameraTraceGroups(1920), 240u);
  EXPECT_EQ(cameraTraceGroups(1080), 135u);
}

TEST_F(TracePrograms, CameraAndBakeProgramsCarryTheirDefines) {
  GenericTraceBackend backend;
  TraceProgramOptions options;
  options.objectIndices8 = 1;
  options.backdrop = 1;
  options.transparencyDither = 1;
  ASSERT_TRUE(backend.compileCameraPrograms(options));
  const char* const miss[4] = {"TraceMissColor", "TraceMissSky", "TraceMissSkyBlur", "TraceMissSkySH"};
  // Programs 0 to 3 carry one miss define each, the one at their own index. Program 4 carries the
  // backdrop define but none of those four, and 5 to 7 have neither kind.
  for (uint32_t i = 0; i <= 7; ++i) {
    const ShaderResource* program = backend.program(i);
    ASSERT_TRUE(program) << i;
    EXPECT_TRUE(hasDefine(program, "TraceBackendGeneric")) << i;
    EXPECT_TRUE(hasDefine(program, "TypedObjectIndexStore8")) << i;
    EXPECT_EQ(hasDefine(program, "TraceMissBackdrop"), i <= 4) << i;
    for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(hasDefine(program, miss[m]), i == m) << i << " " << miss[m];
    EXPECT_TRUE(hasDefine(program, "TraceTransparencyDither")) << i;
    EXPECT_EQ(hasDefine(program, "TraceAcceptFirstHit"), i == 5) << i;
    const std::vector<ShaderDefineGroup>& groups = program->defines().groups;
    ASSERT_FALSE(groups.empty());
    // The group naming the generic traceRay source must come last. The check for an empty list
    // goes first because back() on an empty vector is undefined.
    EXPECT_NE(groups.back().name.find("/data/shader/trace/generic/traceRay"), std::string::npos);
    EXPECT_TRUE(const_cast<ShaderResource*>(program)->waitForShader()) << i;
  }
  // More than 65536 geometries: neither typed store.
  options = TraceProgramOptions();
  // The same backend compiles a second time with default options, so the three checks that follow
  // also show that nothing from the first set lingers. The program is fetched anew after the call
  // instead of reusing an earlier pointer.
  ASSERT_TRUE(backend.compileCameraPrograms(options));
  EXPECT_FALSE(hasDefine(backend.program(0), "TypedObjectIndexStore8"));
  EXPECT_FALSE(hasDefine(backend.program(0), "TypedObjectIndexStore16"));
  EXPECT_FALSE(hasDefine(backend.program(0), "TraceMissBackdrop"));

  options.transparencyDither = 1;
  options.transparencyCutout = 1;
  ASSERT_TRUE(backend.compileBakePrograms(options));
  for (uint32_t i = 8; i <= 13; ++i) {
    ShaderResource* program = backend.program(i);
    ASSERT_TRUE(program) << i;
    EXPECT_FALSE(hasDefine(program, "TraceTransparencyDither")) << i;
    EXPECT_TRUE(hasDefine(program, "TraceTransparencyCutout")) << i;
    // Odd numbers cull back faces and 12 and 13 accept the first hit, so 13 does both while 8 and
    // 10 do neither.
    EXPECT_EQ(hasDefine(program, "TraceCullBackFaces"), i % 2 == 1) << i;
    EXPECT_EQ(hasDefine(program, "TraceAcceptFirstHit"), i >= 12) << i;
    EXPECT_TRUE(program->waitForShader()) << i;
  }
}

TEST_F(TracePrograms, DispatchHelperComputesArgumentsAndClears) {
  // Starting at 100 plus the index gives each word its own value, which shows whether a word was
  // left alone. Words 12 and 8 are then replaced by the two counts under test.
  uint32_t words[16];
  for (uint32_t i = 0; i < 16; ++i) words[i] = 100 + i;
  words[12] = 130;
  words[8] = 0;
  cpr::Buffer counters, arguments;
  cpr::BufferDesc desc;
  desc.data = words;
  desc.size = sizeof(words);
  desc.type = cpr::BUFFER_LOAD_STORE_RAW;
  ASSERT_TRUE(counters.create(desc));
  desc.data = nullptr;
  desc.type = cpr::BUFFER_LOAD_STORE_RAW | cpr::BUFFER_INDIRECT;
  ASSERT_TRUE(arguments.create(desc));
  cpr::OutputDesc outputDesc;
  // The helper takes its counts from slot 0 and writes its arguments to slot 1. The output keeps
  // pointers to both buffers, which are declared earlier and so outlive it.
  outputDesc.loadStore[0].buffer = &counters;
  outputDesc.loadStore[1].buffer = &arguments;
  cpr::Output output;
  ASSERT_TRUE(output.create(outputDesc));

  DispatchArgsHelper none;
  EXPECT_EQ(none.program(), nullptr);
  DispatchArgsHelper hits;
  hits.setGroupSize(64, 1, 1);
  // Offsets are in 32-bit words, not bytes: the count is read from word 12 and the three group
  // counts land in words 12 to 14 of the argument buffer.
  hits.setCountArgsOffset(12);
  // Covers words 0 to 11 and stops just short of the count in word 12.
  hits.setClear(0, 12);
  DispatchArgsHelper indirect;
  indirect.setGroupSize(64, 1, 1);
  indirect.setCountArgsOffset(8);
  // Both operations, then the count of an empty list.
  hits.run(&output, -1);
  // The run before has cleared word 8, the count read here. It was already 0, so the expected
  // result is the same either way.
  indirect.run(&output, -1);
  cpr::Render::setOutput(nullptr);
  uint32_t got[16], args[16];
  const void* mapped = counters.map(cpr::BUFFER_MAP_READ);
  ASSERT_TRUE(mapped);
  // Copied out before unmap, since the mapped pointer must not be used afterwards.
  std::memcpy(got, mapped, sizeof(got));
  counters.unmap();
  mapped = arguments.map(cpr::BUFFER_MAP_READ);
  ASSERT_TRUE(mapped);
  std::memcpy(args, mapped, sizeof(args));
  arguments.unmap();
  EXPECT_EQ(args[12], 3u);  // 130 hits in groups of 64
  EXPECT_EQ(args[13], 1u);
  EXPECT_EQ(args[14], 1u);
  EXPECT_EQ(args[8], 0u);   // no indirect rays: no groups
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(got[i], 0u) << i;
  EXPECT_EQ(got[12], 130u);
  // 100 + 15, untouched by either run.
  EXPECT_EQ(got[15], 115u);
}

}  // namespace
