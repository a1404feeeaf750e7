// Shader code, linking, the parameter table, pipeline layouts and pipelines on the device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "gpufixture.h"
#include "cpr/shader.h"
#include "cpr/shadercode.h"
#include "testutil/runtool.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkshader.h"
#include "vulkan/vkshadercode.h"

namespace {

using cprtest::GpuTest;

// Takes shaders through every step on a real device: compiling one stage to SPIR-V, wrapping
// existing SPIR-V, linking stages into a shader with one parameter table, and making and binding
// pipelines. Failures are judged by the reports the fixture's callback collects, so tests clear
// that list between steps and check both the number and the order of entries. Stages are numbered
// from 0 for vertex to 4 for pixel, with 5 for compute. Tests that write to the shared pipeline
// description or state cache reset them before they end. The last tests compile on several threads
// at once.
const char* kPixelSource =
    "uniform float4 uColor; BEGIN_PARAMS INPUT0(float4, inColor) OUTPUT_COLOR0(float4) END_PARAMS"
    " { OUT_COLOR0 = inColor * uColor; }";
// Links with the pixel source above: the float4 written to OUTPUT0 is what that source reads as
// INPUT0, so the two types have to change together.
const char* kVertexSource =
    "uniform float4x4 uMatrix; BEGIN_PARAMS INPUT0(float3, inPosition) OUTPUT0(float4, outColor) END_PARAMS"
    " { outColor = float4(inPosition, 1.0); OUT_POSITION = mul(uMatrix, float4(inPosition, 1.0)); }";

// A test stage file; the library resolves no "#include", so the one shared file of the test
// stages is put in place here.
std::string file(const char* p_path) {
  std::string text = kvtest::readWholeFile(p_path);
  const std::string include = "#include \"common.hlsl\"";
  // Only the first include line is replaced, and a file without one is returned as it was read.
  // The paths are relative, so the tests must run from the directory that contains data.
  size_t at = text.find(include);
  if (at != std::string::npos) text.replace(at, include.size(), kvtest::readWholeFile("data/shader/test/common.hlsl"));
  return text;
}

class ShaderCodeTest : public GpuTest {};
class ShaderTest : public GpuTest {};

// A syntax error reaches the callback with the compiler's own text under the source name.
TEST_F(ShaderCodeTest, CompileErrorReachesTheCallback) {
  cpr::ShaderCode code;
  cpr::ShaderCodeDesc desc;
  desc.source = "COMPUTE(1,1,1) { this is not hlsl }";
  desc.type = cpr::SHADER_TYPE_COMPUTE;
  desc.sourceName = "broken.comp";
  EXPECT_FALSE(code.create(desc));
  // Asked with false so that the question adds no report of its own. The count below must be
  // exactly one.
  EXPECT_FALSE(code.valid(false));
  EXPECT_EQ(code.getType(), cpr::SHADER_TYPE_NONE);
  ASSERT_EQ(callback.reports.size(), 1u);
  const cprtest::Report& report = callback.reports[0];
  EXPECT_EQ(report.id, cpr::ERROR_SHADER_COMPILE_FAILED);
  EXPECT_EQ(report.function, "cpr::VulkanShaderCode::onCreate");
  EXPECT_EQ(report.file, "cpr/src/vulkan/vkshadercode");
  // Only the start of the line is matched, since the text after the source name is the compiler's
  // own wording.
  EXPECT_NE(report.message.find("ERROR: broken.comp:"), std::string::npos) << report.message;
}

// Deep nesting and long operator chains, which the compiler walks recursively, compile instead
// of overflowing the stack of the thread that asked.
TEST_F(ShaderCodeTest, DeeplyNestedSourcesCompileWithoutOverflowingTheStack) {
  const int kDepth = 20000;
  // The value is read from a buffer and written back, so the nested expression has a visible
  // effect and cannot be worked out at compile time.
  std::string nested = "USE_LOADSTORE_BUFFER(float, oOutput, 0); COMPUTE(1, 1, 1) { float x = oOutput[0]; oOutput[0] = " +
                       std::string(kDepth, '(') + "x" + std::string(kDepth, ')') + "; }";
  // Addition groups from the left, so a flat chain of 20000 terms becomes a tree about 20000
  // levels deep, just as the brackets do in the other source.
  std::string chain = "USE_LOADSTORE_BUFFER(float, oOutput, 0); COMPUTE(1, 1, 1) { float x = oOutput[0]; oOutput[0] = x";
  for (int i = 0; i < kDepth; ++i) chain += "+x";
  chain += "; }";
  for (const std::string* source : {&nested, &chain}) {
    cpr::ShaderCode code;
    EXPECT_TRUE(code.create(source->c_str(), cpr::SHADER_TYPE_COMPUTE));
  }
  EXPECT_TRUE(callback.reports.empty());
}

// Unnamed sources are named "shader_%lld.hlsl" with a process-wide counter, one per compile.
TEST_F(ShaderCodeTest, UnnamedSourcesGetNumberedNames) {
  // Peeking does not use up a number, so this is the name the next unnamed compile gets. With a
  // counter at 7, the two sources below are shader_7.hlsl and shader_8.hlsl. A compile that fails
  // still takes its number.
  int64_t first = cpr::VulkanShaderCode::peekUnnamedCounter();
  cpr::ShaderCode a, b;
  EXPECT_FALSE(a.create("COMPUTE(1,1,1) { nope }", cpr::SHADER_TYPE_COMPUTE));
  EXPECT_FALSE(b.create("COMPUTE(1,1,1) { nope }", cpr::SHADER_TYPE_COMPUTE));
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_NE(callback.reports[0].message.find("shader_" + std::to_string(first) + ".hlsl"), std::string::npos)
      << callback.reports[0].message;
  EXPECT_NE(callback.reports[1].message.find("shader_" + std::to_string(first + 1) + ".hlsl"), std::string::npos)
      << callback.reports[1].message;
}

// A warning alone fails the compile with the warning as the report.
TEST_F(ShaderCodeTest, WarningFailsTheCompile) {
  cpr::ShaderCode code;
  EXPECT_FALSE(code.create("HINT_FASTOPT COMPUTE(1,1,1) { }", cpr::SHADER_TYPE_COMPUTE));
  // The warning is the one report; no second entry says that the compile failed.
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_NE(callback.reports[0].message.find("WARNING"), std::string::npos) << callback.reports[0].message;
}

TEST_F(ShaderCodeTest, DescriptionChecks) {
  // Supplies a non-null assembly pointer for the case whose size is zero. The record is refused
  // before the bytes could matter.
  static const char kWords[4] = {};
  struct Case {
    const char* source;
    const void* assembly;
    uint64_t size;
    uint16_t type;
    const char* message;
  } cases[] = {
      {nullptr, nullptr, 0, 0, "no source or assembly specified, at least one must be present"},
      {nullptr, kWords, 0, 0, "invalid value (assemblySize)"},
      {"", nullptr, 0, 6, "invalid type"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::ShaderCodeDesc desc;
    desc.source = c.source;
    desc.assembly = c.assembly;
    desc.assemblySize = c.size;
    desc.type = c.type;
    cpr::ShaderCode code;
    EXPECT_FALSE(code.create(desc));
    // The record's check reports first and create adds its own entry, so a refused description
    // always leaves these two in this order.
    ASSERT_EQ(callback.reports.size(), 2u) << c.message;
    EXPECT_EQ(callback.reports[0].message, c.message);
    EXPECT_EQ(callback.reports[0].function, "cpr::ShaderCodeDesc::valid");
    EXPECT_EQ(callback.reports[1].message, "invalid ShaderCodeDesc");
    EXPECT_EQ(callback.reports[1].function, "cpr::ShaderCode::create");
  }
}

// Code compiled with retainAssembly hands out its SPIR-V; code made from that SPIR-V alone
// compiles nothing and keeps exactly those bytes; without retainAssembly the bytes are refused.
TEST_F(ShaderCodeTest, AssemblyRoundTrip) {
  cpr::ShaderCode compiled;
  cpr::ShaderCodeDesc desc;
  desc.source = kPixelSource;
  desc.type = cpr::SHADER_TYPE_PIXEL;
  // Without this option the front end's getters refuse to hand out the bytes, as the second half
  // of the test shows.
  desc.options.retainAssembly = true;
  ASSERT_TRUE(compiled.create(desc));
  uint64_t size = compiled.getAssemblySize();
  // A SPIR-V header is five 32-bit words, or 20 bytes, so a larger size means that there are
  // instructions after it.
  ASSERT_GT(size, 20u);
  // A copy of the test's own, which can be wrapped here and damaged further down without touching
  // the compiled object.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(compiled.getAssembly()),
                             static_cast<const uint8_t*>(compiled.getAssembly()) + size);

  cpr::ShaderCodeDesc wrapped;
  wrapped.assembly = bytes.data();
  wrapped.assemblySize = bytes.size();
  wrapped.type = cpr::SHADER_TYPE_PIXEL;
  cpr::ShaderCode fromBytes;
  ASSERT_TRUE(fromBytes.create(wrapped));
  // Asked through the back end, which still has the bytes. The front end would refuse, because
  // this object was created without retainAssembly.
  EXPECT_EQ(fromBytes.backEnd().getAssemblySize(), size);
  EXPECT_EQ(std::memcmp(fromBytes.backEnd().getAssembly(), bytes.data(), size), 0);
  EXPECT_TRUE(callback.reports.empty());

  EXPECT_EQ(fromBytes.getAssemblySize(), 0u);
  EXPECT_EQ(fromBytes.getAssembly(), nullptr);
  // One report from each getter. Their wording differs slightly, and both texts are checked
  // exactly.
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message,
            "assembly not available; to retain assembly during code creation set retainAssembly to true in the "
            "ShaderCompileOptions");
  EXPECT_EQ(callback.reports[1].message,
            "assembly not available, to retain assembly during code creation set retainAssembly to true in the "
            "ShaderCompileOptions");

  callback.reports.clear();
  cpr::ShaderCode empty;
  EXPECT_EQ(empty.getAssembly(), nullptr);
  // Here a single call gives two reports, first from the validity check and then from the getter
  // itself.
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "shader code has not been created successfully");
  EXPECT_EQ(callback.reports[1].message, "cannot get assembly, code is not valid");

  // Bytes that are not a module never reach the driver.
  callback.reports.clear();
  std::vector<uint8_t> garbage = bytes;
  // Flipping the first byte spoils the SPIR-V magic number while the size stays right, so it is
  // the content that gets refused.
  garbage[0] ^= 0xFF;
  wrapped.assembly = garbage.data();
  cpr::ShaderCode bad;
  EXPECT_FALSE(bad.create(wrapped));
  ASSERT_FALSE(callback.reports.empty());
  EXPECT_EQ(callback.reports[0].id, cpr::ERROR_SHADER_ASSEMBLY_INVALID);
}

TEST_F(ShaderCodeTest, SourceListingNumbersLinesModulo1000) {
  std::string text;
  for (int i = 1; i <= 1003; ++i) text += "line " + std::to_string(i) + "\n";
  cpr::logSourceWithLineNumbers(text.c_str(), 1001, 1002, true);
  // A range wider than the text is cut to the lines that exist, and the last line gets a line end
  // although the source has none.
  cpr::logSourceWithLineNumbers("a\nb\nc", 0, 99, false);
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "001|line 1001\n002|line 1002\n");
  EXPECT_EQ(callback.reports[1].message, "001|a\n002|b\n003|c\n");
}

// Link failures and the stage-count limit.
TEST_F(ShaderTest, LinkFailures) {
  cpr::Shader shader;
  const cpr::ShaderCode* none[1] = {nullptr};
  // With a count of 0 nothing is attached, which is an error in its own right.
  EXPECT_FALSE(shader.create(none, 0));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "no code objects successfully attached, aborting creation");

  // The same stage many times over: the last one attached is the stage.
  cpr::ShaderCode source;
  cpr::ShaderCodeDesc desc;
  desc.source = kPixelSource;
  desc.type = cpr::SHADER_TYPE_PIXEL;
  desc.options.retainAssembly = true;
  ASSERT_TRUE(source.create(desc));
  cpr::ShaderCodeDesc wrapped;
  // The record borrows the bytes from the source object, so that object must stay alive while the
  // codes below are created from it.
  wrapped.assembly = source.getAssembly();
  wrapped.assemblySize = source.getAssemblySize();
  wrapped.type = cpr::SHADER_TYPE_PIXEL;
  // Made from SPIR-V, the 64 objects need no further compile. They are created in place in a
  // vector that is never resized afterwards.
  std::vector<cpr::ShaderCode> codes(64);
  for (cpr::ShaderCode& code : codes) ASSERT_TRUE(code.create(wrapped));
  callback.reports.clear();
  // 64 objects already give the report, and the 63 below link.
  EXPECT_FALSE(shader.create(codes.data(), 64));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "too many ShaderCode objects, maximum is 64");
  EXPECT_TRUE(shader.create(codes.data(), 63));
  EXPECT_TRUE(shader.valid(true));
  EXPECT_NE(shader.findParameter("uColor"), cpr::Shader::kNotFound);

  shader.destroy();
  callback.reports.clear();
  EXPECT_FALSE(shader.valid(true));
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "shader has not been created successfully");
}

// A stage that needs more slots than the front end's tables fails the link with a message.
TEST_F(ShaderTest, BindingOverflowFailsTheLink) {
  std::string source;
  // Seventeen textures are numbered 0 to 16, so the last one needs a seventeenth sampler slot
  // where the table has 16.
  for (int i = 0; i < 17; ++i) source += "USE_TEXTURE2D(t" + std::to_string(i) + ");\n";
  source += "BEGIN_PARAMS INPUT0(float2, uv) OUTPUT_COLOR0(float4) END_PARAMS { float4 c = 0;";
  // Every texture is sampled and added to the output, so none of them can be dropped as unused
  // before the slots are counted.
  for (int i = 0; i < 17; ++i) source += " c += texture2D(t" + std::to_string(i) + ", uv);";
  source += " OUT_COLOR0 = c; }";
  cpr::Shader shader;
  // A null vertex source is allowed: the shader then consists of the pixel stage alone.
  EXPECT_FALSE(shader.createFromSource(nullptr, source.c_str()));
  // The first report names the limit that was passed, and the second comes from the link that gave
  // up because of it.
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].id, cpr::ERROR_SHADER_LAYOUT_LIMIT);
  EXPECT_NE(callback.reports[0].message.find("beyond the 16 sampler slots"), std::string::npos)
      << callback.reports[0].message;
  EXPECT_EQ(callback.reports[1].message, "cannot finalize shader, aborting creation");
  EXPECT_FALSE(shader.valid(false));
}

// A stage's constants must fit one constant buffer of the device: 4096 registers of 16 bytes.
TEST_F(ShaderTest, ConstantsPastTheDeviceBufferRangeFailTheLink) {
  // Read from the device instead of being written down, so the test meets the exact boundary on
  // hardware with a different range.
  const uint32_t limit = cpr::vk::context().properties.limits.maxUniformBufferRange;
  // Builds a pixel stage whose only constant is an array of the given number of 16-byte registers.
  // It reads the last element, so the array is needed at its full length.
  auto pixel = [](uint32_t p_registers) {
    return "uniform float4 uValues[" + std::to_string(p_registers) +
           "]; BEGIN_PARAMS OUTPUT_COLOR0(float4) END_PARAMS { OUT_COLOR0 = uValues[" +
           std::to_string(p_registers - 1) + "]; }";
  };
  cpr::Shader fits;
  // With a limit of 65536 bytes, 4096 registers fill the buffer exactly and still link. One more
  // makes 65552 bytes and is refused below.
  EXPECT_TRUE(fits.createFromSource(nullptr, pixel(limit / 16).c_str()));
  EXPECT_TRUE(callback.reports.empty());
  cpr::Shader shader;
  EXPECT_FALSE(shader.createFromSource(nullptr, pixel(limit / 16 + 1).c_str()));
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].id, cpr::ERROR_SHADER_LAYOUT_LIMIT);
  EXPECT_EQ(callback.reports[0].message, "constant buffer \"$Global\" of the pixel stage holds " +
                                              std::to_string(limit + 16) + " bytes, more than the device allows (" +
                                              std::to_string(limit) + ")");
  EXPECT_FALSE(shader.valid(false));
}

// Lookup is by exact bytes, sorted by unsigned byte value; re-linking with retained parameters
// keeps every entry number.
TEST_F(ShaderTest, ParameterLookupAndRetainedEntries) {
  cpr::Shader shader;
  // A lookup before the first link is a plain miss without a report.
  EXPECT_EQ(shader.findParameter("anything"), cpr::Shader::kNotFound);
  const char* pixel =
      "uniform float value; uniform float Value; uniform int zeta; uniform bool alpha;"
      " BEGIN_PARAMS OUTPUT_COLOR0(float4) END_PARAMS { OUT_COLOR0 = value + Value + zeta + (alpha ? 1 : 0); }";
  // Set before the first link, so that the numbers given out there are already the ones to keep.
  shader.setRetainParameters(true);
  ASSERT_TRUE(shader.createFromSource(kVertexSource, pixel));
  std::vector<std::string> names = {"uMatrix", "value", "Value", "zeta", "alpha"};
  std::vector<uint16_t> numbers;
  for (const std::string& name : names) {
    // Callers may hold on to these numbers, which is why they are compared again after the second
    // link.
    numbers.push_back(shader.findParameter(name.c_str()));
    ASSERT_NE(numbers.back(), cpr::Shader::kNotFound) << name;
  }
  // The two names differ only in the case of one letter and must not share an entry.
  EXPECT_NE(numbers[1], numbers[2]);
  EXPECT_EQ(shader.getParameter(numbers[4]).binding.kind, cpr::SHADER_PARAMETER_BOOLEAN);
  EXPECT_EQ(shader.getParameter(numbers[3]).binding.kind, cpr::SHADER_PARAMETER_INTEGER);
  EXPECT_EQ(shader.findParameter("VALUE"), cpr::Shader::kNotFound);

  // Re-linked with the stages in another order of declaration: the entries stay.
  const char* pixel2 =
      "uniform bool alpha; uniform int zeta; uniform float Value; uniform float value;"
      " BEGIN_PARAMS OUTPUT_COLOR0(float4) END_PARAMS { OUT_COLOR0 = value + Value + zeta + (alpha ? 1 : 0); }";
  ASSERT_TRUE(shader.createFromSource(kVertexSource, pixel2));
  // The pixel stage now declares its four constants in the opposite order. Numbers handed out by
  // order of declaration would change here; the retained ones must not.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(shader.findParameter(names[i].c_str()), numbers[i]) << names[i];
  EXPECT_TRUE(callback.reports.empty());
}

// A constant several stages declare is set once and reaches every stage's constants.
TEST_F(ShaderTest, SharedConstantReachesEveryStage) {
  cpr::Shader shader;
  ASSERT_TRUE(shader.createFromSource(file("data/shader/test/params.vert").c_str(),
                                      file("data/shader/test/params.frag").c_str()));
  uint16_t index = shader.findParameter("uMode");
  ASSERT_NE(index, cpr::Shader::kNotFound);
  const cpr::ShaderParameterBinding& binding = shader.getParameter(index).binding;
  // Bit 0 is the vertex stage and bit 4 the pixel stage, so a mask of 0x11 says that both declare
  // the constant.
  EXPECT_EQ(binding.stageMask, (1u << 0) | (1u << 4));
  int32_t value = 7;
  // The binding points at one stage's copy of the value. syncSharedConstants then carries it to
  // the others and has to run after the write.
  std::memcpy(binding.value, &value, 4);
  shader.backEnd().syncSharedConstants();
  // uMode starts the register after the matrix and the float3[4] array in the vertex stage.
  int32_t vertexCopy = 0;
  // The matrix takes 64 bytes and the array four registers of 16, so uMode starts at 64 + 64 =
  // 128. The offset must follow any change to the constants declared before it in the vertex file.
  std::memcpy(&vertexCopy, shader.backEnd().constantShadow(0).data.get() + 128, 4);
  EXPECT_EQ(vertexCopy, 7);
}

// kvtool prints the table of the test pair.
TEST(ShaderTool, ParamsPrintsTheParameterTable) {
  // The tool runs as a separate program, so this test needs no device fixture and checks only the
  // exit code and the printed text.
  kvtest::ToolResult result = kvtest::runProgram(
      kvtest::kvtoolPath(), {"shader", "params", "data/shader/test/params.vert", "data/shader/test/params.frag", "--validate"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The order of the lines is checked too. Slots are counted per stage, so t0,s0 appears once for
  // the vertex stage and once for the pixel stage. uOffsets has 60 bytes and not 64, because the
  // last of its four float3 elements is not padded: 3 * 16 + 12.
  EXPECT_EQ(result.out,
            "tHeight kind=4 size=0 slot=t0,s0 stages=vertex\n"
            "uWorldViewProj kind=1 size=64 slot=- stages=vertex\n"
            "uOffsets kind=1 size=60 slot=- stages=vertex\n"
            "uMode kind=2 size=4 slot=- stages=vertex,pixel\n"
            "uFlip kind=3 size=4 slot=- stages=vertex\n"
            "tAlbedo kind=4 size=0 slot=t0,s0 stages=pixel\n"
            "uTint kind=1 size=16 slot=- stages=pixel\n"
            "uScale kind=1 size=4 slot=- stages=pixel\n"
            "uChannels kind=3 size=8 slot=- stages=pixel\n"
            "bColors kind=5 size=0 slot=t1 stages=pixel\n"
            "bWeights kind=5 size=0 slot=t2 stages=pixel\n"
            "11 parameters\n");
}

// Pipelines: one per distinct description; layouts put each stage in its own set.
TEST_F(ShaderTest, PipelinesAreCachedByDescription) {
  cpr::Shader shader;
  ASSERT_TRUE(shader.createFromStageSources(
      file("data/shader/test/tessellation.vert").c_str(), file("data/shader/test/tessellation.hull").c_str(),
      file("data/shader/test/tessellation.dom").c_str(), file("data/shader/test/wireframe.geom").c_str(),
      file("data/shader/test/wireframe.frag").c_str()));
  for (uint32_t s = 0; s < 5; ++s) EXPECT_TRUE(shader.backEnd().stageLayout(s).present) << s;
  EXPECT_EQ(shader.backEnd().stageLayout(4).firstLoadStoreRegister, 2u);

  cpr::VulkanPipelineDesc desc;
  desc.topologyClass = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
  // The shader has hull and domain stages, so the topology class must be patches, here with three
  // control points each.
  desc.patchControlPoints = 3;
  desc.colorCount = 2;
  desc.colorFormats[0] = VK_FORMAT_B8G8R8A8_UNORM;
  desc.colorFormats[1] = VK_FORMAT_R16G16B16A16_SFLOAT;
  desc.depthFormat = VK_FORMAT_D32_SFLOAT;
  desc.attributeCount = 1;
  desc.attributes[0] = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
  // Bit 0 stands for buffer slot 0, the one the single attribute above reads.
  desc.bindingMask = 1;
  VkPipeline first = shader.backEnd().findOrCreatePipeline(desc);
  ASSERT_NE(first, VK_NULL_HANDLE);
  EXPECT_EQ(shader.backEnd().findOrCreatePipeline(desc), first);
  // One changed field is enough to make the description a different key.
  desc.cullMode = VK_CULL_MODE_NONE;
  VkPipeline second = shader.backEnd().findOrCreatePipeline(desc);
  EXPECT_NE(second, first);
  // Three requests with two distinct descriptions leave two pipelines, so the repeated request
  // added none.
  EXPECT_EQ(shader.backEnd().cachedPipelineCount(), 2u);
  EXPECT_TRUE(callback.reports.empty());

  cpr::Shader compute;
  ASSERT_TRUE(compute.createCompute(file("data/shader/test/imageops.comp").c_str()));
  EXPECT_TRUE(compute.backEnd().isCompute());
  // A compute pipeline does not depend on the graphics description, so it can be asked for without
  // one.
  EXPECT_NE(compute.backEnd().computePipeline(), VK_NULL_HANDLE);
  const cpr::StageRootLayout& layout = compute.backEnd().stageLayout(5);
  EXPECT_TRUE(layout.constantBuffer);
  EXPECT_EQ(layout.resourceCount, 1u);
  EXPECT_EQ(layout.loadStoreCount, 3u);
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace

namespace {

// Binding a shader marks its pipeline for the next draw; preparing binds it once and keeps it
// until the description changes again.
TEST_F(ShaderTest, PreparationBindsThePipelineOnce) {
  cpr::Shader shader;
  ASSERT_TRUE(shader.createFromSource(kVertexSource, kPixelSource));
  // A reference to the shared description that the preparation reads. It is reset first, so
  // settings left by other tests cannot change the pipeline, and again at the end.
  cpr::VulkanPipelineDesc& desc = cpr::vk::currentPipelineDesc();
  desc.reset();
  desc.colorFormats[0] = VK_FORMAT_B8G8R8A8_UNORM;
  desc.attributeCount = 1;
  desc.attributes[0] = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
  desc.bindingMask = 1;
  cpr::vk::bindShader(&shader.backEnd());
  VkCommandBuffer commands = cpr::vk::commandBuffer();
  EXPECT_TRUE(shader.backEnd().prepareGraphicsPipeline(commands, "test"));
  // The preparation clears the bit that binding the shader had set.
  EXPECT_FALSE(cpr::vk::context().state.dirty & cpr::STATE_DIRTY_PIPELINE);
  EXPECT_EQ(cpr::vk::context().state.graphicsLayout, shader.backEnd().pipelineLayout());
  EXPECT_TRUE(shader.backEnd().prepareGraphicsPipeline(commands, "test"));
  // The second call changed nothing in the description, so the cache still holds one pipeline.
  EXPECT_EQ(shader.backEnd().cachedPipelineCount(), 1u);

  cpr::Shader compute;
  ASSERT_TRUE(compute.createCompute(file("data/shader/test/imageops.comp").c_str()));
  cpr::vk::bindShader(&compute.backEnd());
  EXPECT_TRUE(compute.backEnd().prepareComputePipeline(commands, "test"));
  // A graphics shader has no compute pipeline to bind. The call just returns false, and the empty
  // report list below shows that it does so silently.
  EXPECT_FALSE(shader.backEnd().prepareComputePipeline(commands, "test"));
  EXPECT_TRUE(callback.reports.empty());
  // The back ends belong to local shaders, so they are unbound before those shaders are destroyed
  // at the end of the test.
  cpr::vk::bindShader(nullptr);
  desc.reset();
}

}  // namespace

namespace {

// Topology classes are part of the pipeline; the topology within a class is dynamic.
TEST_F(ShaderTest, TopologyViewportAndScissorSetters) {
  cpr::VulkanPipelineDesc& desc = cpr::vk::currentPipelineDesc();
  cpr::VulkanStateCache& state = cpr::vk::context().state;
  desc.reset();
  // Cleared by hand, so that the next call's own bits can be compared exactly.
  state.dirty = 0;
  cpr::vk::setPrimitiveTopology(2, 0);  // triangle strip: same class as the default list
  EXPECT_EQ(state.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
  // Only the topology bit may be set: a strip and a list both belong to the triangle class, so the
  // same pipeline serves them.
  EXPECT_EQ(state.dirty, uint32_t(cpr::STATE_DIRTY_TOPOLOGY));
  // Patches are a class of their own, so this call changes the description and marks the pipeline
  // too.
  cpr::vk::setPrimitiveTopology(9, 4);
  EXPECT_EQ(desc.topologyClass, uint32_t(VK_PRIMITIVE_TOPOLOGY_PATCH_LIST));
  EXPECT_EQ(desc.patchControlPoints, 4u);
  EXPECT_TRUE(state.dirty & cpr::STATE_DIRTY_PIPELINE);

  // A 20 x 10 rectangle 5 up from the bottom of a 100-high target: rows 85..95 from the top.
  const int32_t rect[4] = {3, 5, 20, 10};
  // Vulkan counts rows from the top, so the lower edge lies at 100 - 5 = 95. The height of -10
  // makes the viewport run upwards from there.
  cpr::vk::setViewportRect(rect, 100);
  EXPECT_FLOAT_EQ(state.viewport.x, 3.0f);
  EXPECT_FLOAT_EQ(state.viewport.y, 95.0f);
  EXPECT_FLOAT_EQ(state.viewport.width, 20.0f);
  EXPECT_FLOAT_EQ(state.viewport.height, -10.0f);
  cpr::vk::setScissorRect(rect, 100);
  EXPECT_EQ(state.scissor.offset.x, 3);
  // A scissor extent cannot be negative, so the offset is the upper edge instead: 100 - 5 - 10 =
  // 85.
  EXPECT_EQ(state.scissor.offset.y, 85);
  EXPECT_EQ(state.scissor.extent.width, 20u);
  EXPECT_EQ(state.scissor.extent.height, 10u);
  desc.reset();
  // The bits were cleared without anything being bound, so everything is marked again and the next
  // draw binds its state afresh.
  state.dirty = cpr::STATE_DIRTY_ALL;
}

// Unbound slots are reported with the parameter of that stage's slot, or "Unknown".
TEST_F(ShaderTest, UnboundSlotReports) {
  cpr::Shader shader;
  ASSERT_TRUE(shader.createFromSource(file("data/shader/test/params.vert").c_str(),
                                      file("data/shader/test/params.frag").c_str()));
  // Records reports like the fixture's callback and also counts the separate hook for unbound
  // resources, which must fire once per report.
  struct Unbound : cprtest::CaptureCallback {
    int count = 0;
    void onUnboundResource() override { ++count; }
  } unbound;
  cpr::setCallback(&unbound);
  // Stage 4, slot 1: the pixel stage's t1 is bColors, as the tool's table above also shows.
  cpr::vk::reportUnboundResource(shader, 4, 1);
  // Sampler 0 is used by both stages under different names. Passing stage 0 must give the vertex
  // stage's tHeight and not the pixel stage's tAlbedo.
  cpr::vk::reportUnboundSampler(shader, 0, 0);
  cpr::vk::reportUnboundResource(shader, 4, 9);
  // This call gets no shader, so its message has an index but no parameter name.
  cpr::vk::reportUnboundLoadStore(2);
  // Switched back before the local callback goes out of scope, as the library would otherwise be
  // left pointing at it.
  cpr::setCallback(&callback);
  ASSERT_EQ(unbound.reports.size(), 4u);
  EXPECT_EQ(unbound.count, 4);
  EXPECT_EQ(unbound.reports[0].message, "drawing with an unbound shader resource (\"bColors\") at index 1");
  EXPECT_EQ(unbound.reports[1].message, "drawing with an unbound sampler (\"tHeight\") at index 0");
  EXPECT_EQ(unbound.reports[2].message, "drawing with an unbound shader resource (\"Unknown\") at index 9");
  EXPECT_EQ(unbound.reports[3].message, "drawing with an unbound UAV (typically a load/store buffer) at index 2");
}

}  // namespace

namespace {

// The test fragment program's description, keeping its assembly; p_source outlives it.
cpr::ShaderCodeDesc paramsFragment(const std::string& p_source) {
  cpr::ShaderCodeDesc desc;
  // The record keeps only the pointer, so a temporary string as the argument would leave it
  // dangling.
  desc.source = p_source.c_str();
  desc.type = cpr::SHADER_TYPE_PIXEL;
  desc.sourceName = "params.frag";
  desc.options.retainAssembly = true;
  return desc;
}

// Stages compile on worker threads at the same time: every compile succeeds with the same
// module as on the main thread.
TEST_F(ShaderCodeTest, CompilesOnSeveralThreadsAtOnce) {
  const std::string source = file("data/shader/test/params.frag");
  const cpr::ShaderCodeDesc desc = paramsFragment(source);
  // Compiled on the main thread before any worker starts, so the expected bytes do not depend on
  // the threads.
  cpr::ShaderCode reference;
  ASSERT_TRUE(reference.create(desc));
  std::vector<uint8_t> expected(static_cast<const uint8_t*>(reference.getAssembly()),
                                static_cast<const uint8_t*>(reference.getAssembly()) + reference.getAssemblySize());
  // Atomic because all four threads add to it.
  std::atomic<int> matches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The source, the record and the expected bytes are shared by reference and only read. Each
    // compile uses a code object of its own, and the threads are joined before any of these locals
    // goes away.
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        cpr::ShaderCode code;
        // The sizes are compared first, so memcmp never reads past the shorter of the two modules.
        if (code.create(desc) && code.backEnd().getAssemblySize() == expected.size() &&
            std::memcmp(code.backEnd().getAssembly(), expected.data(), expected.size()) == 0)
          ++matches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Four threads with three compiles each must give twelve matches; a failed compile or a
  // differing module lowers the count.
  EXPECT_EQ(matches.load(), 12);
  EXPECT_TRUE(callback.reports.empty());
}

// The compiler's tables prepared on one thread while the process's first compiles run on
// others: those compiles give the module of every later one.
TEST_F(ShaderCodeTest, PreparingTheCompilerBesideTheFirstCompilesChangesNoModule) {
  const std::string source = file("data/shader/test/params.frag");
  const cpr::ShaderCodeDesc desc = paramsFragment(source);
  // A fixed array, so the references the threads hold to its elements stay valid until the join
  // below.
  cpr::ShaderCode first[3];
  std::vector<std::thread> threads;
  // Started beside the compiles with nothing to put them in order, so a compile may arrive before,
  // during or after the preparation.
  threads.emplace_back([] { cpr::prepareShaderCompiler(); });
  for (cpr::ShaderCode& code : first) threads.emplace_back([&code, &desc] { EXPECT_TRUE(code.create(desc)); });
  for (std::thread& thread : threads) thread.join();
  // A repeated call after the compiles must do no harm, and the module made next shows whether it
  // did.
  cpr::prepareShaderCompiler();
  cpr::ShaderCode later;
  ASSERT_TRUE(later.create(desc));
  // Held as a string with an explicit length, because SPIR-V contains zero bytes that would end a
  // plain C string early.
  const std::string expected(static_cast<const char*>(later.getAssembly()), later.getAssemblySize());
  for (const cpr::ShaderCode& code : first)
    EXPECT_EQ(std::string(static_cast<const char*>(code.getAssembly()), code.getAssemblySize()), expected);
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace
