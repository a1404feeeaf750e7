// Binding a material for one draw: a material of merge and height displacement made current
// for its paint pass (vertex and pixel stages, both subroutines bind) through
// MaterialResource::getShaderVariant, against the floor: the same shader made current and the
// same parameter calls made straight on the GPU library with values computed beforehand. The
// built-in default material (normal map, roughness, albedo, Lambert, metalness, GGX, merge) is
// measured the same way for its light pass, and so is a material of glint reflection, cutout
// transparency and the example custom shader. Parsing that custom shader's files (what reading
// a material text or a reload does) is measured on its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/mat.h"
#include "core/eventqueue.h"
#include "material/materialresource.h"
#include "material/srcustom.h"
#include "render/scenerendercontext.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "cpr/texture.h"
#include "vulkandevice/vulkandevice.h"

namespace {

// Times a material bind against a replay of the parameter calls that the same bind makes. Each
// Bench parses a material text, compiles one pass and binds it once while a Recorder copies every
// reported parameter; the timed loops then either bind again or replay that list on the bare
// library. All benches share one Device, whose output and matrices stay current after it opens, so
// it has to be opened before the first bind. Everything is built on first use, outside the timed
// loops, and a failure shows up as a ready flag left false.
constexpr uint32_t kPass = 7;
const char* const kText =
    "@Sub SRDisplacement = SRDisplacementHeight\n@End\n"
    "@Sub SRMerge = SRMerge\n    Texture Tiling = 2\n@End\n";
// Used for the default material and the glint material alike.
constexpr uint32_t kDefaultPass = 3;
const char* const kDefaultText =
    "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
    "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";
const char* const kGlintText =
    "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n@Sub SRAlbedo = SRAlbedoMap\n@End\n\n"
    "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n@Sub SRReflectivity = SRReflectivitySpecularMap\n@End\n\n"
    "@Sub SRReflection = SRReflectionGlints\n@End\n\n@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n\n"
    "@Sub SRExtra = SRCustom\n    ShaderFilePath = \"tint.frag\"\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";

// One recorded parameter call, replayed by name.
struct Call {
  cpr::ParameterSetting::Kind kind;
  std::string name;
  // The values are copies, so a replay does not depend on the memory that the original setter was
  // given.
  std::vector<float> floats;
  std::vector<int32_t> ints;
  // Counts elements, not scalars: four 3-component vectors have count 4 and twelve floats.
  uint32_t count;
  // Borrowed, not owned. The texture, sampler or buffer has to live as long as the record is
  // replayed.
  const void* object;
};

// Turns each observed parameter call into a self-contained Call, in the order the calls arrive. It
// has to be registered as the observer for the bind that is to be captured.
class Recorder : public cpr::ParameterObserver {
 public:
  void parameterSet(const cpr::ParameterSetting& p_setting) override {
    // Scalars per element, indexed by the kind's numeric value, so the order must follow the enum.
    // A kind of width 3 with count 4 copies 12 values; the last three entries are zero because
    // textures, samplers and buffers carry only an object pointer.
    static const uint32_t kWidths[] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 16, 16, 16, 0, 0, 0};
    Call call{p_setting.kind, p_setting.name, {}, {}, p_setting.count, p_setting.object};
    const uint32_t n = kWidths[p_setting.kind] * p_setting.count;
    // A null pointer leaves the matching vector empty, so a call normally fills just the vector of
    // its own type.
    if (p_setting.floats) call.floats.assign(p_setting.floats, p_setting.floats + n);
    if (p_setting.ints) call.ints.assign(p_setting.ints, p_setting.ints + n);
    calls.push_back(std::move(call));
  }
  std::vector<Call> calls;
};

// Repeats one recorded call through the setter of its kind. The pointers taken here reach into the
// record, so it must stay unchanged during the call. Scalar kinds read element 0, which the
// recorder stored because their width is 1.
void replay(const Call& p_call) {
  using K = cpr::ParameterSetting;
  const char* name = p_call.name.c_str();
  const float* f = p_call.floats.data();
  const int32_t* i = p_call.ints.data();
  switch (p_call.kind) {
    case K::FLOAT: cpr::Render::setFloat(name, f[0]); break;
    case K::INT: cpr::Render::setInt(name, i[0]); break;
    case K::FLOAT_ARRAY: cpr::Render::setFloatArray(name, f, p_call.count); break;
    case K::INT_ARRAY: cpr::Render::setIntArray(name, i, p_call.count); break;
    case K::VEC2_ARRAY: cpr::Render::setVec2Array(name, f, p_call.count); break;
    case K::INT2_ARRAY: cpr::Render::setInt2Array(name, i, p_call.count); break;
    case K::VEC3_ARRAY: cpr::Render::setVec3Array(name, f, p_call.count); break;
    case K::INT3_ARRAY: cpr::Render::setInt3Array(name, i, p_call.count); break;
    case K::VEC4_ARRAY: cpr::Render::setVec4Array(name, f, p_call.count); break;
    case K::INT4_ARRAY: cpr::Render::setInt4Array(name, i, p_call.count); break;
    case K::MATRIX: cpr::Render::setMatrix(name, f); break;
    case K::MATRIX_ARRAY: cpr::Render::setMatrixArray(name, f, p_call.count); break;
    case K::MATRIX_TRANSPOSED_ARRAY: cpr::Render::setMatrixTransposedArray(name, f, p_call.count); break;
    case K::TEXTURE: cpr::Render::setTexture(name, static_cast<const cpr::Texture*>(p_call.object)); break;
    case K::SAMPLER: cpr::Render::setSampler(name, static_cast<const cpr::Sampler*>(p_call.object)); break;
    case K::BUFFER: cpr::Render::setBuffer(name, static_cast<const cpr::Buffer*>(p_call.object)); break;
  }
}

struct Device {
  platform::VulkanDevice device;
  cpr::Texture color;
  cpr::Output output;
  bool ready = false;

  // Creates the device, a 256 x 256 render target and the matrix state that binds read. The first
  // failing step returns false and leaves ready unset, which makes every Bench refuse to open.
  bool open() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions deviceOptions;
    if (!platform::createGraphicsDevice(deviceOptions, device)) return false;
    cpr::TextureDesc desc;
    desc.width = desc.height = 256;
    desc.renderTarget = 1;
    if (!color.create(desc, nullptr, 0) || !output.createFromTexture(&color, nullptr)) return false;
    cpr::Render::setOutput(&output);
    // Each mode gets an identity matrix with element 12 set to 0.5, so none of the three is a
    // plain identity. They are pushed and not popped, which keeps them current for all later
    // binds.
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      float identity[16];
      cpr::Mat::identity(identity);
      identity[12] = 0.5f;
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    // The loop ends in projection mode, so model mode is selected again for the code that follows.
    cpr::Mat::setMode(cpr::Mat::MODEL);
    ready = true;
    return true;
  }
};

Device& device() {
  static Device s_device;
  // A second static makes open run exactly once, on the first call. Its result is dropped because
  // the ready flag carries it.
  static bool s_opened = s_device.open();
  (void)s_opened;
  return s_device;
}

struct Bench {
  orvo::SmartReference<orvo::MaterialResource> material;
  orvo::SceneRenderOptions options;
  // Takes the options declared just above; members are initialised in declaration order, so these
  // two must not be swapped.
  orvo::SceneRenderContext context{options};
  std::vector<Call> calls;
  cpr::Shader* shader = nullptr;
  uint32_t pass = 0;
  bool ready = false;

  // Prepares the material and captures its parameter calls with one untimed bind. The pass number
  // also selects what is compiled.
  bool open(const char* p_text, uint32_t p_pass) {
    if (!device().ready) return false;
    pass = p_pass;
    context.bounds[3] = context.bounds[4] = context.bounds[5] = 1.0f;
    material = orvo::makeReference<orvo::MaterialResource>();
    if (!material->fromString(p_text)) return false;
    // The argument is a bit mask of passes: pass 7 gives 128 and pass 3 gives 8.
    material->compileShaders(1u << p_pass, false);
    Recorder recorder;
    cpr::Render::setParameterObserver(&recorder);
    const bool bound = material->getShaderVariant(p_pass, context, nullptr);
    // Cleared before the result is tested, so the local recorder is not left registered on the
    // failure path and the timed binds run without an observer.
    cpr::Render::setParameterObserver(nullptr);
    if (!bound) return false;
    calls = std::move(recorder.calls);
    // The bind has just made its shader current; keeping it lets the replay select the very same
    // one.
    shader = cpr::Render::getShader();
    ready = true;
    return true;
  }
};

Bench& bench() {
  static Bench s_bench;
  static bool s_opened = s_bench.open(kText, kPass);
  (void)s_opened;
  return s_bench;
}

Bench& defaultBench() {
  static Bench s_bench;
  static bool s_opened = s_bench.open(kDefaultText, kDefaultPass);
  (void)s_opened;
  return s_bench;
}

Bench& glintBench() {
  static Bench s_bench;
  static bool s_opened = s_bench.open(kGlintText, kDefaultPass);
  (void)s_opened;
  return s_bench;
}

void measureBind(benchmark::State& p_state, Bench& b) {
  if (!b.ready) {
    p_state.SkipWithError("no device or material");
    return;
  }
  for (auto _ : p_state) {
    // Unsets the shader left by the previous iteration, so each bind has to make its own shader
    // current again.
    cpr::Render::setShader(nullptr);
    benchmark::DoNotOptimize(b.material->getShaderVariant(b.pass, b.context, nullptr));
  }
  // The number recorded in open, not a count taken during the timed binds.
  p_state.counters["calls"] = double(b.calls.size());
}

void measureStraight(benchmark::State& p_state, Bench& b) {
  if (!b.ready) {
    p_state.SkipWithError("no device or material");
    return;
  }
  for (auto _ : p_state) {
    // The same reset as in the bind measurement, so both sides pay for it and the difference comes
    // from the rest.
    cpr::Render::setShader(nullptr);
    cpr::Render::setShader(b.shader);
    for (const Call& call : b.calls) replay(call);
  }
  p_state.counters["calls"] = double(b.calls.size());
}

// Each bind benchmark and its floor share one Bench, so the floor replays exactly the calls of
// that material.
void BM_MaterialBind(benchmark::State& p_state) { measureBind(p_state, bench()); }
void BM_StraightOnCpr(benchmark::State& p_state) { measureStraight(p_state, bench()); }
void BM_DefaultMaterialBind(benchmark::State& p_state) { measureBind(p_state, defaultBench()); }
void BM_DefaultStraightOnCpr(benchmark::State& p_state) { measureStraight(p_state, defaultBench()); }

void BM_GlintCutoutCustomBind(benchmark::State& p_state) { measureBind(p_state, glintBench()); }
void BM_GlintCutoutCustomStraightOnCpr(benchmark::State& p_state) { measureStraight(p_state, glintBench()); }

void BM_CustomShaderParse(benchmark::State& p_state) {
  Bench& b = glintBench();
  // The cast gives null when the slot holds another type, so one test below covers a failed setup
  // and an unexpected subroutine.
  auto* custom = b.ready ? dynamic_cast<orvo::SRCustom*>(b.material->getSubroutine(14).get()) : nullptr;
  if (!custom) {
    p_state.SkipWithError("no device or material");
    return;
  }
  // Each parse announces the change; the queue is emptied as the editor's update would.
  for (auto _ : p_state) {
    benchmark::DoNotOptimize(custom->parseShader());
    orvo::discardEvents();
  }
  // Read after the loop, so it reflects the last parse.
  p_state.counters["fields"] = double(custom->fieldCount());
}

BENCHMARK(BM_MaterialBind);
BENCHMARK(BM_StraightOnCpr);
BENCHMARK(BM_DefaultMaterialBind);
BENCHMARK(BM_DefaultStraightOnCpr);
BENCHMARK(BM_GlintCutoutCustomBind);
BENCHMARK(BM_GlintCutoutCustomStraightOnCpr);
BENCHMARK(BM_CustomShaderParse);

}  // namespace

BENCHMARK_MAIN();
