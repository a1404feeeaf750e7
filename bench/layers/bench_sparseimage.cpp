// Sparse-image capture on the device, with its floor in the same run:
//   BM_SparseCapture      a 4096 x 4096 RGBA8 texture with 10 % of its 128 x 128 chunks filled
//                         (random texels) captured as a sparse image: GPU chunk hashes, the
//                         filled chunks packed into an atlas and read back, each encoded
//   BM_FullReadbackFloor  one read-back of the whole texture into memory, which a capture
//                         without GPU hashing would need at least
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/benchgpu.h"
#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "layers/sparseimage.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr uint32_t kSide = 4096;
constexpr uint32_t kChunk = 128;

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::TextureResource> texture;
  std::vector<uint8_t> readBack;
  uint32_t filled = 0;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    orvo::ImageDesc desc;
    desc.width = desc.height = kSide;
    orvo::ImageHandle image = orvo::createImage(desc);
    std::mt19937 random(136);
    const uint32_t cells = kSide / kChunk;
    for (uint32_t i = 0; i < cells; ++i) {
      for (uint32_t j = 0; j < cells; ++j) {
        if (random() % 10 != 0) continue;
        ++filled;
        for (uint32_t y = i * kChunk; y < (i + 1) * kChunk; ++y)
          for (uint32_t x = j * kChunk * 4; x < (j + 1) * kChunk * 4; ++x)
            image->level(0, 0).data[size_t(y) * kSide * 4 + x] = uint8_t(random() | 1);
      }
    }
    cpr::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = uint16_t(kSide);
    textureDesc.renderTarget = 1;  // the floor reads it back through an output
    texture = orvo::createTextureResource(textureDesc, image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
    readBack.resize(size_t(kSide) * kSide * 4);
    ready = bool(texture);
  }
  ~Setup() {
    texture = nullptr;
    orvo::releaseSparseImageResources();
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void BM_SparseCapture(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  // Untimed: the shaders and their pipelines are made on first use.
  orvo::SparseImage(&s.texture->texture(), int32_t(kChunk));
  uint64_t chunks = 0;
  for (auto _ : r_state) {
    orvo::SparseImage image(&s.texture->texture(), int32_t(kChunk));
    chunks = image.chunkCount();
  }
  if (chunks != s.filled) r_state.SkipWithError("the capture missed chunks");
  r_state.counters["chunks"] = double(chunks);
}
BENCHMARK(BM_SparseCapture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FullReadbackFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  cpr::Output output;
  if (!output.createFromTexture(&s.texture->texture(), nullptr)) {
    r_state.SkipWithError("no output");
    return;
  }
  for (auto _ : r_state) {
    cpr::Render::setOutput(&output);
    if (!cpr::Render::copyOutputToMemory(s.readBack.data(), cpr::Rect{0, 0, int32_t(kSide), int32_t(kSide)}, 0))
      r_state.SkipWithError("the read-back failed");
    cpr::Render::setOutput(nullptr);
  }
}
BENCHMARK(BM_FullReadbackFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
