// HLSL stages through glslang and SPIRV-Tools: every shader file of the program compiles
// without a single diagnostic and passes the standalone validator; the post-pass and the
// reflection read what the pipeline layout and the parameter table rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>


#include "cpr/shaderprologue.h"
#include "testutil/runtool.h"
#include "testutil/addresslimit.h"
#include "testutil/tempdir.h"
#include "vulkan/vkshadercompiler.h"
#include "vulkan/vkspirv.h"

namespace {

namespace fs = std::filesystem;

int stageOfExtension(const std::string& p_extension) {
  static const std::map<std::string, int> kStages = {{".vert", 0}, {".hull", 1}, {".dom", 2},
                                                     {".geom", 3}, {".frag", 4}, {".comp", 5}};
  auto it = kStages.find(p_extension);
  return it == kStages.end() ? -1 : it->second;
}

bool compileText(uint16_t p_type, const std::string& p_source, std::vector<uint32_t>& r_words, std::string& r_log,
                 bool p_skipOptimization = false) {
  cpr::ShaderPrologueDevice device;
  device.adapterName = "llvmpipe";
  device.geometryShaderSupport = true;
  device.tessellationSupport = true;
  std::string text = cpr::buildProloguedSource(p_type, device, p_source.c_str());
  cpr::SpirvCompileInput input;
  input.type = p_type;
  input.text = text.c_str();
  input.length = text.size();
  input.sourceName = "test.hlsl";
  input.skipOptimization = p_skipOptimization;
  return cpr::vk::compileHlslToSpirv(input, r_words, r_log);
}

// The text of a shader file with its "#include" lines replaced by the named files, looked up
// from the including file's folder, else from the shader root (the resource loader's rule).
std::string expandIncludes(const fs::path& p_file, const fs::path& p_root, int p_depth = 0) {
  std::ifstream in(p_file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (p_depth > 16) return text;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    std::smatch match;
    if (std::regex_match(line, match, std::regex("\\s*#\\s*include\\s*[\"<]([^\">]+)[\">].*"))) {
      fs::path local = p_file.parent_path() / match[1].str();
      out += expandIncludes(fs::exists(local) ? local : p_root / match[1].str(), p_root, p_depth + 1);
    } else {
      out += line;
    }
    out += '\n';
    at = end + 1;
  }
  return out;
}

TEST(ShaderCompiler, EveryShaderFileCompilesCleanAndValidates) {
  const char* source = std::getenv("KV_SOURCE_DIR");
  fs::path root = fs::path(source ? source : ".") / "data" / "shader";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  kvtest::TempDir temp;
  int compiled = 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    // The material shaders are put together per render pass from subroutine sources and
    // defines (the material tests compile and validate every pass), and the bake's ray
    // intersection and post-intersection stages take their shading from the define group of
    // each bake pass (the bake tests compile them with theirs); alone they do not compile.
    if (entry.is_regular_file() && stageOfExtension(entry.path().extension().string()) >= 0 &&
        entry.path().string().find("/shader/mat/") == std::string::npos &&
        entry.path().string().find("/shader/bake/rayintersection.frag") == std::string::npos &&
        entry.path().string().find("/shader/bake/raypostintersection.frag") == std::string::npos)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::set<int> stages;
  for (const fs::path& file : files) {
    int stage = stageOfExtension(file.extension().string());
    std::string text = expandIncludes(file, root);
    // Subroutine sources (no entry point of their own) are pulled into a program's stages by
    // its groups; the tests of their programs compile them there.
    if (text.find("BEGIN_PARAMS") == std::string::npos && text.find("COMPUTE(") == std::string::npos &&
        text.find("BEGIN_INPUTS") == std::string::npos && text.find("HULL(") == std::string::npos &&
        text.find("DOMAIN(") == std::string::npos)
      continue;
    for (bool skip : {false, true}) {
      std::vector<uint32_t> words;
      std::string log;
      EXPECT_TRUE(compileText(uint16_t(stage), text, words, log, skip)) << file << (skip ? " -Od" : "") << "\n" << log;
      EXPECT_EQ(log, "") << file;
      if (words.empty()) continue;
      // The standalone validator agrees with the library's.
      std::string spv = temp.file("stage.spv");
      std::ofstream(spv, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), words.size() * 4);
      kvtest::ToolResult val = kvtest::runProgram("spirv-val", {"--target-env", "vulkan1.1", spv});
      EXPECT_EQ(val.exitCode, 0) << file << "\n" << val.out << val.err;
      cpr::SpirvReflection reflection;
      std::string error;
      ASSERT_TRUE(cpr::vk::reflectSpirv(words.data(), words.size(), reflection, error)) << error;
      EXPECT_EQ(cpr::vk::spirvStageOfExecutionModel(reflection.executionModel), stage) << file;
    }
    stages.insert(stage);
    ++compiled;
  }
  EXPECT_EQ(stages.size(), 6u) << "test shaders cover every stage";
  EXPECT_GE(compiled, 6);
}

}  // namespace

namespace {

const cpr::SpirvResource* findResource(const cpr::SpirvReflection& p_reflection, const std::string& p_name) {
  for (const cpr::SpirvResource& r : p_reflection.resources)
    if (r.name == p_name) return &r;
  return nullptr;
}

cpr::SpirvReflection compileAndReflect(uint16_t p_type, const std::string& p_source, bool p_skip = false) {
  std::vector<uint32_t> words;
  std::string log;
  cpr::SpirvReflection reflection;
  EXPECT_TRUE(compileText(p_type, p_source, words, log, p_skip)) << log;
  std::string error;
  EXPECT_TRUE(cpr::vk::reflectSpirv(words.data(), words.size(), reflection, error)) << error;
  return reflection;
}

std::string disassemble(const std::vector<uint32_t>& p_words) {
  kvtest::TempDir temp;
  std::string spv = temp.file("stage.spv");
  std::ofstream(spv, std::ios::binary).write(reinterpret_cast<const char*>(p_words.data()), p_words.size() * 4);
  return kvtest::runProgram("spirv-dis", {spv}).out;
}

// Constant offsets follow HLSL packing (a float3 then a float share a register); bool keeps
// its kind although the module stores a uint; registers map to bindings by class.
TEST(ShaderReflection, PixelStageConstantsAndResources) {
  for (bool skip : {false, true}) {
    cpr::SpirvReflection r = compileAndReflect(4, kvtest::readWholeFile("data/shader/test/params.frag"), skip);
    EXPECT_EQ(r.colorOutputCount, 1u);
    const cpr::SpirvResource* globals = findResource(r, "$Global");
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->kind, cpr::SPIRV_RESOURCE_UNIFORM_BUFFER);
    EXPECT_EQ(globals->set, 4u);
    EXPECT_EQ(globals->binding, cpr::kSpirvShiftConstantBuffer);
    EXPECT_EQ(globals->blockSize, 32u);
    struct Expected {
      const char* name;
      uint8_t kind;
      uint32_t offset, size;
    } expected[] = {{"uTint", 1, 0, 16}, {"uScale", 1, 16, 4}, {"uMode", 2, 20, 4}, {"uChannels", 3, 24, 8}};
    ASSERT_EQ(globals->members.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(globals->members[i].name, expected[i].name);
      EXPECT_EQ(globals->members[i].kind, expected[i].kind) << expected[i].name;
      EXPECT_EQ(globals->members[i].offset, expected[i].offset) << expected[i].name;
      EXPECT_EQ(globals->members[i].size, expected[i].size) << expected[i].name;
    }
    struct ExpectedResource {
      const char* name;
      uint8_t kind;
      uint32_t binding;
    } resources[] = {{"tAlbedo", cpr::SPIRV_RESOURCE_TEXTURE, cpr::kSpirvShiftTexture + 0},
                     {"tAlbedo__samp", cpr::SPIRV_RESOURCE_SAMPLER, cpr::kSpirvShiftSampler + 0},
                     {"bColors", cpr::SPIRV_RESOURCE_STORAGE_BUFFER, cpr::kSpirvShiftTexture + 1},
                     {"bWeights", cpr::SPIRV_RESOURCE_TYPED_BUFFER, cpr::kSpirvShiftTexture + 2}};
    for (const ExpectedResource& e : resources) {
      const cpr::SpirvResource* found = findResource(r, e.name);
      ASSERT_NE(found, nullptr) << e.name;
      EXPECT_EQ(found->kind, e.kind) << e.name;
      EXPECT_EQ(found->binding, e.binding) << e.name;
      EXPECT_EQ(found->set, 4u) << e.name;
    }
  }
}

// Matrices take 16-byte registers; arrays of scalars and float3 take one register each.
TEST(ShaderReflection, MatrixAndArraySizes) {
  cpr::SpirvReflection r = compileAndReflect(0, kvtest::readWholeFile("data/shader/test/params.vert"));
  const cpr::SpirvResource* globals = findResource(r, "$Global");
  ASSERT_NE(globals, nullptr);
  ASSERT_EQ(globals->members.size(), 4u);
  EXPECT_EQ(globals->members[0].name, "uWorldViewProj");
  EXPECT_EQ(globals->members[0].size, 64u);
  EXPECT_EQ(globals->members[1].name, "uOffsets");
  EXPECT_EQ(globals->members[1].offset, 64u);
  EXPECT_EQ(globals->members[1].size, 3u * 16u + 12u);
  EXPECT_EQ(globals->members[2].offset, 128u);
  EXPECT_EQ(globals->members[3].kind, cpr::SPIRV_CONSTANT_BOOLEAN);
  EXPECT_EQ(globals->blockSize, 144u);
}

// An image the stage only writes gets the Unknown format, even when its declared type is
// shared with an image that is read (which keeps its format); buffers map to the u class.
TEST(ShaderReflection, WriteOnlyStorageImageLosesItsFormat) {
  for (bool skip : {false, true}) {
    cpr::SpirvReflection r = compileAndReflect(5, kvtest::readWholeFile("data/shader/test/imageops.comp"), skip);
    const cpr::SpirvResource* accumulate = findResource(r, "oAccumulate");
    const cpr::SpirvResource* result = findResource(r, "oResult");
    const cpr::SpirvResource* counter = findResource(r, "bCounter");
    ASSERT_TRUE(accumulate && result && counter);
    EXPECT_TRUE(accumulate->imageRead);
    EXPECT_EQ(accumulate->imageFormat, 1u);  // Rgba32f
    EXPECT_EQ(accumulate->binding, cpr::kSpirvShiftLoadStore + 0);
    EXPECT_FALSE(result->imageRead);
    EXPECT_EQ(result->imageFormat, 0u);  // Unknown
    EXPECT_EQ(result->binding, cpr::kSpirvShiftLoadStore + 1);
    EXPECT_EQ(counter->kind, cpr::SPIRV_RESOURCE_LOADSTORE_BUFFER);
    EXPECT_EQ(counter->binding, cpr::kSpirvShiftLoadStore + 2);
  }
}

// Varyings carry the location of their number, not of their declaration order.
TEST(ShaderCompiler, VaryingsTakeTheirNumberAsLocation) {
  std::vector<uint32_t> words;
  std::string log;
  ASSERT_TRUE(compileText(4, "BEGIN_PARAMS INPUT3(float4, a) INPUT1(float2, b) OUTPUT_COLOR0(float4) END_PARAMS "
                             "{ OUT_COLOR0 = a + b.xyxy; }",
                          words, log))
      << log;
  std::string text = disassemble(words);
  EXPECT_TRUE(std::regex_search(text, std::regex("OpDecorate %a(_[0-9]+)? Location 3"))) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("OpDecorate %b(_[0-9]+)? Location 1"))) << text;
}

// Errors and warnings alike fail and come back as the compiler wrote them, naming the source.
TEST(ShaderCompiler, DiagnosticsFailTheCompile) {
  std::vector<uint32_t> words;
  std::string log;
  EXPECT_FALSE(compileText(5, "COMPUTE(1,1,1) { undeclaredThing = 1; }", words, log));
  EXPECT_TRUE(words.empty());
  EXPECT_NE(log.find("ERROR: test.hlsl:"), std::string::npos) << log;
  EXPECT_NE(log.find("undeclaredThing"), std::string::npos) << log;

  log.clear();
  EXPECT_FALSE(compileText(5, "HINT_FASTOPT COMPUTE(1,1,1) { }", words, log));
  EXPECT_NE(log.find("WARNING"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// A compile that runs out of memory (a long shader under a tight limit on the address space)
// fails with a message saying so instead of ending the program, and the next compile works.
TEST(ShaderCompiler, RunningOutOfMemoryFailsTheCompile) {
  std::string body = "COMPUTE(1,1,1) { float x = 0.0; ";
  for (int i = 0; i < 200000; ++i) body += "x = x * 1.5 + 2.0; ";
  body += "}";
  std::vector<uint32_t> words;
  std::string log;
  kvtest::AddressSpaceLimit limit(size_t(96) << 20);
  if (!limit.isSet()) GTEST_SKIP() << "no limit on the address space here";
  const bool compiled = compileText(5, body, words, log);
  limit.lift();
  EXPECT_FALSE(compiled);
  EXPECT_TRUE(words.empty());
  EXPECT_NE(log.find("not enough memory to compile the shader"), std::string::npos) << log.substr(0, 500);
  EXPECT_TRUE(compileText(5, "COMPUTE(1,1,1) { }", words, log)) << log;
}

// Column reads of a local matrix (a swizzle form crashes glslang) and the prologue's other
// helpers compile.
TEST(ShaderCompiler, PrologueHelpersCompile) {
  std::vector<uint32_t> words;
  std::string log;
  EXPECT_TRUE(compileText(4,
                          "uniform float4x4 uM; BEGIN_PARAMS INPUT0(float4, v) OUTPUT_COLOR0(float4) END_PARAMS {"
                          " float4x4 m = uM; m[1] += v; vec4 c = col0(m) + col3(uM);"
                          " c.x += popcount(uint(v.x)) + mod(v.y, 2.0) + inversesqrt(v.z + 2.0);"
                          " OUT_COLOR0 = c * float(any(lessThan(v, c))); }",
                          words, log))
      << log;
}

}  // namespace
