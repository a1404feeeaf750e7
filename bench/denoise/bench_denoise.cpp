// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The CPU denoise of a 1920 x 1080 noisy frame with albedo and normal features (one
// CPUDenoiseJob run: image split, five filter passes, mix) beside the floor of a plain 5 x 5 box
// filter over the same RGB floats, rows split over the same range workers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/rangeworkers.h"
#include "denoise/cpudenoisejob.h"
#include "image/image.h"

using namespace orvo;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// Colour: two albedo regions under a smooth light with 30 % noise; albedo and normal clean.
struct Picture {
  ImageHandle color, albedo, normal;
  Picture() {
    ImageDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = cpr::RGBA_FLOAT32;
    color = createImage(desc);
    albedo = createImage(desc);
    normal = createImage(desc);
    float* c = reinterpret_cast<float*>(color->level(0, 0).data);
    float* a = reinterpret_cast<float*>(albedo->level(0, 0).data);
    float* n = reinterpret_cast<float*>(normal->level(0, 0).data);
    // The fixed seed gives the same noise in every run, so timings are taken over identical
    // pixels.
    uint32_t state = 99;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        // Four floats per pixel with no padding between rows: x = 1, y = 1 gives (1920 + 1) * 4 =
        // 7684.
        const size_t i = (size_t(y) * kWidth + x) * 4;
        const bool left = x < kWidth / 2;
        const float base[3] = {left ? 0.8f : 0.2f, 0.4f, left ? 0.2f : 0.8f};
        const float light = 0.5f + 0.5f * float(x) / kWidth;
        for (int k = 0; k < 3; ++k) {
          // The unsigned product wraps modulo 2^32, which the generator relies on. The next line
          // drops the low 8 bits, the least random ones of such a sequence.
          state = state * 1664525u + 1013904223u;
          // 24 bits fit a float exactly, so the quotient lies in [0, 1). Centred and scaled it
          // spans about -0.52 to 0.52; a uniform spread of width 1.039 has a standard deviation of
          // 1.039 / sqrt(12) = 0.3. The factor 1 + noise therefore stays positive.
          const float noise = (float(state >> 8) / float(1 << 24) - 0.5f) * 0.6f * 1.7320508f;
          c[i + k] = base[k] * light * (1.0f + noise);
          a[i + k] = base[k];
        }
        n[i] = 0.0f;
        // The top 360 rows get a normal tilted halfway between y and z, 0.7071 in each to keep
        // unit length; the rest face z.
        n[i + 1] = y < kHeight / 3 ? 0.7071f : 0.0f;
        n[i + 2] = y < kHeight / 3 ? 0.7071f : 1.0f;
        c[i + 3] = a[i + 3] = n[i + 3] = 1.0f;
      }
  }
};

const Picture& picture() {
  // Built on the first call and shared by both benchmarks, before either one's timed loop starts.
  static const Picture p;
  return p;
}

void BM_DenoiseWithFeatures(benchmark::State& r_state) {
  const Picture& p = picture();
  OIDNDevice device = oidnNewDevice(OIDN_DEVICE_TYPE_CPU);
  oidnCommitDevice(device);
  for (auto _ : r_state) {
    // A new job per iteration, so its construction and destruction are timed too; the device is
    // made once outside the loop.
    CPUDenoiseJob job(device);
    job.inputImage = p.color;
    job.albedoImage = p.albedo;
    job.normalImage = p.normal;
    job.run();
    if (!job.succeeded()) r_state.SkipWithError("the denoise failed");
    benchmark::DoNotOptimize(job.outputImage.get());
  }
  oidnReleaseDevice(device);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kWidth * kHeight);
}
// Wall time, because CPU time of the calling thread would miss work done on other threads.
BENCHMARK(BM_DenoiseWithFeatures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every output pixel the mean of its 5 x 5 neighbourhood (edges clamped).
void BM_BoxFilter5x5(benchmark::State& r_state) {
  const Picture& p = picture();
  const float* source = reinterpret_cast<const float*>(p.color->level(0, 0).data);
  std::vector<float> rgb(size_t(kWidth) * kHeight * 3), out(rgb.size());
  // Drops alpha before timing starts: 12 bytes are the three colour floats of each four-float
  // pixel.
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) std::memcpy(&rgb[i * 3], source + i * 4, 12);
  for (auto _ : r_state) {
    forEachRange(kHeight, 8, [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t y = p_first; y < p_end; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          float sum[3] = {0, 0, 0};
          for (int dy = -2; dy <= 2; ++dy) {
            // Signed arithmetic keeps y = 0, dy = -2 at -2, which clamps to 0; unsigned it would
            // wrap to a huge row. At the bottom, 1079 + 2 clamps to 1079.
            const uint32_t qy = uint32_t(std::min<int64_t>(std::max<int64_t>(int64_t(y) + dy, 0), kHeight - 1));
            for (int dx = -2; dx <= 2; ++dx) {
              const uint32_t qx = uint32_t(std::min<int64_t>(std::max<int64_t>(int64_t(x) + dx, 0), kWidth - 1));
              const float* q = &rgb[(size_t(qy) * kWidth + qx) * 3];
              sum[0] += q[0];
              sum[1] += q[1];
              sum[2] += q[2];
            }
          }
          float* o = &out[(size_t(y) * kWidth + x) * 3];
          // The divisor is 25 even at the edges, since clamped samples repeat: the corner pixel
          // counts itself 9 times.
          for (int k = 0; k < 3; ++k) o[k] = sum[k] * (1.0f / 25.0f);
        }
    });
    benchmark::DoNotOptimize(out.data());
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_BoxFilter5x5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
