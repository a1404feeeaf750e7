// Resource start-up costs on the machine's Vulkan device:
// - 50 shader programs from a cold compiled-shader cache (every stage compiled in the
//   background) and from a warm one (every stage read back from disk and validated);
// - 100 PNG textures (512 x 512 with full mip chains) loaded through texture references on the
//   job queue, against the same loads one after the other on the main thread.
// The per-user cache folder is a temporary one, so the user's own cache is left alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "core/jobqueue.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "resource/shaderresource.h"
#include "resource/texturereference.h"
#include "resource/textureresource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPrograms = 50;
constexpr int kTextures = 100;

// One instance serves the whole process through fixture(). The cache variable is set before the
// device is created, so that nothing made on the device can pick up the user's own cache folder.
struct Fixture {
  Fixture() {
    orvo::setLogConsole(nullptr, false);
    // The process id keeps two runs at the same time out of each other's files.
    folder = fs::temp_directory_path() / ("kv-bench-resource-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    platform::VulkanDeviceOptions options;
    ready = platform::createGraphicsDevice(options, device);
    shaderFile = (folder / "bench.comp").string();
    // VARIANT is not defined in this source, so it compiles only with the define that
    // buildPrograms passes. It sets both the loop count (2 to 8) and the row offset: 0 and 7 both
    // loop twice but read rows 0 and 7 apart, so all 50 programs differ. The temporary stream
    // closes at the end of the statement, so the file is complete before anything reads it.
    std::ofstream(shaderFile) << "uniform float4 uScale;\n"
                                 "USE_TEXTURE2D_NOSAMPLER(tSrc);\n"
                                 "USE_LOADSTORE_BUFFER(float4, bOut, 0);\n"
                                 "COMPUTE(8, 8, 1)\n{\n"
                                 "  float4 sum = 0;\n"
                                 "  for (int i = 0; i < VARIANT % 7 + 2; ++i)\n"
                                 "    sum += imageLoad(tSrc, int2(DISPATCH_THREAD_ID.xy) + int2(i, VARIANT)) * uScale;\n"
                                 "  bOut[DISPATCH_THREAD_ID.x] = sum;\n}\n";
  }
  ~Fixture() {
    // Resources made on the device have to go while it still exists.
    orvo::releaseAllResources();
    platform::destroyGraphicsDevice(device);
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing, which would end the
    // program from a destructor.
    fs::remove_all(folder, ec);
  }
  // Requests every program, then waits for all of them, as start-up does.
  bool buildPrograms() {
    // The references keep the programs alive between the request loop and the wait loop.
    std::vector<orvo::SmartReference<orvo::ShaderResource>> programs;
    for (int i = 0; i < kPrograms; ++i) {
      orvo::ShaderDefines defines;
      defines.defines = {{"VARIANT", std::to_string(i), ""}};
      programs.push_back(orvo::getShaderResource(shaderFile, defines));
    }
    bool ok = true;
    // ok stands last so that a failure does not short-circuit the later waits: every non-null
    // program is waited for, and a null one counts as failed.
    for (auto& program : programs) ok = program && program->waitForShader() && ok;
    return ok;
  }

  // The PNG files, written once.
  const std::vector<std::string>& texturePaths() {
    // The files are made on the first call. Both callers ask for them before their loop, so
    // encoding is never timed.
    if (pngs.empty()) {
      orvo::ImageDesc desc;
      desc.width = desc.height = 512;
      for (int i = 0; i < kTextures; ++i) {
        orvo::ImageHandle image = orvo::createImage(desc);
        orvo::ImageLevel& level = image->level(0, 0);
        // The i * 13 term gives each file its own contents, as 13 * i mod 256 does not repeat for
        // i below 100. For i = 1 and b = 2048 the sum is 14336 + 13 + 1 = 14350, stored as 14.
        for (uint64_t b = 0; b < level.byteSize; ++b) level.data[b] = uint8_t((b * 7 + i * 13 + (b >> 11)) & 0xFF);
        std::string path = (folder / ("tex" + std::to_string(i) + ".png")).string();
        orvo::saveImageFile(image, path.c_str());
        pngs.push_back(path);
      }
    }
    return pngs;
  }

  fs::path folder;
  std::vector<std::string> pngs;
  std::string shaderFile;
  platform::VulkanDevice device;
  bool ready = false;
};

Fixture& fixture() {
  // Built on the first call, which each benchmark makes ahead of its timed loop, and destroyed at
  // exit.
  static Fixture s_fixture;
  return s_fixture;
}

void BM_ShaderProgramsColdCache(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    orvo::releaseAllResources();
    // The counter gives successive iterations different cache names (cold0, cold1, cold2), so none
    // finds what the previous one compiled.
    orvo::ShaderCompilerCache::init(("cold" + std::to_string(run++)).c_str());
    state.ResumeTiming();
    if (!f.buildPrograms()) return state.SkipWithError("a program failed");
  }
  state.counters["programs"] = kPrograms;
}
// Real time is needed because the compiling happens on other threads, which the main thread's CPU
// time would leave out.
BENCHMARK(BM_ShaderProgramsColdCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ShaderProgramsWarmCache(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  orvo::ShaderCompilerCache::init("warm");
  orvo::releaseAllResources();
  // This untimed build fills the cache that the timed iterations read. Without it the first
  // iteration would measure compiling.
  if (!f.buildPrograms()) return state.SkipWithError("a program failed");
  for (auto _ : state) {
    state.PauseTiming();
    orvo::releaseAllResources();
    orvo::ShaderCompilerCache::init("warm");  // a new run: memory empty, files indexed
    state.ResumeTiming();
    if (!f.buildPrograms()) return state.SkipWithError("a program failed");
  }
  state.counters["programs"] = kPrograms;
}
BENCHMARK(BM_ShaderProgramsWarmCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TexturesInBackground(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  const std::vector<std::string>& paths = f.texturePaths();
  for (auto _ : state) {
    state.PauseTiming();
    orvo::releaseAllResources();
    state.ResumeTiming();
    std::vector<orvo::SmartReference<orvo::TextureLoadJob>> jobs;
    // All jobs are submitted before the first is resolved. Resolving inside this loop would make
    // the loads run one after the other, as in the main-thread benchmark.
    for (const std::string& path : paths) {
      cpr::TextureDesc desc;
      uint32_t flags = orvo::TEXTURE_FLAG_MIPS;
      jobs.push_back(orvo::readTextureReference(path, desc, flags, nullptr, true));
      orvo::defaultJobQueue().submit(jobs.back());
    }
    for (auto& job : jobs)
      if (!orvo::resolvePendingTexture(job)) return state.SkipWithError("a texture failed");
    // Waiting inside the timed part counts the GPU work of the loads too, and keeps it from
    // running into the next iteration.
    cpr::Render::finish(0);
  }
  state.counters["textures"] = kTextures;
}
BENCHMARK(BM_TexturesInBackground)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TexturesOnTheMainThread(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  const std::vector<std::string>& paths = f.texturePaths();
  for (auto _ : state) {
    state.PauseTiming();
    orvo::releaseAllResources();
    state.ResumeTiming();
    for (const std::string& path : paths)
      if (!orvo::getTextureResource(path.c_str(), cpr::TextureDesc(), orvo::TEXTURE_FLAG_MIPS, true))
        return state.SkipWithError("a texture failed");
    cpr::Render::finish(0);
  }
  // A plain count, not a rate: the reported time is for the whole set, so one texture costs a
  // hundredth of it.
  state.counters["textures"] = kTextures;
}
BENCHMARK(BM_TexturesOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
