// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Hot paths of CPU image work on a 4096 x 4096 BGRA8 picture: format conversion, colour-space
// conversion, resizing and mip generation.
#include <benchmark/benchmark.h>

#include <cstring>

#include "image/image.h"
#include "image/imageops.h"
#include "image/mipmap.h"
#include "image/resize.h"

using namespace orvo;

namespace {

constexpr uint32_t kSize = 4096;

// Fills the picture with repeatable noise as BGRA8 and converts it when another format is asked
// for, so inputs in different formats come from the same picture.
ImageHandle makePicture(uint32_t p_format = cpr::BGRA8) {
  ImageDesc desc;
  desc.width = kSize;
  desc.height = kSize;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  uint8_t* p = image->level(0, 0).data;
  uint32_t state = 12345;
  for (size_t i = 0; i < size_t(kSize) * kSize * 4; ++i) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte of the 32-bit state: in a generator that wraps at a power of two, the low
    // bits repeat after short periods.
    p[i] = uint8_t(state >> 24);
  }
  if (p_format != cpr::BGRA8) image = convertImageFormat(image, p_format);
  return image;
}

void setPixels(benchmark::State& r_state) {
  // Counts source pixels, also where the output is smaller. 64 bits are needed: at 16,777,216
  // pixels a pass, 128 passes already reach 2^31.
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSize * kSize);
}

void BM_ConvertFormat(benchmark::State& r_state) {
  const uint32_t from = uint32_t(r_state.range(0));
  const uint32_t to = uint32_t(r_state.range(1));
  ImageHandle image = makePicture(from);
  for (auto _ : r_state) {
    // The result is a new image, so allocating it and letting it go count in the time.
    ImageHandle converted = convertImageFormat(image, to);
    benchmark::DoNotOptimize(converted->level(0, 0).data);
  }
  r_state.SetLabel(std::string(cpr::pixelFormatName(from)) + " -> " + cpr::pixelFormatName(to));
  setPixels(r_state);
}
BENCHMARK(BM_ConvertFormat)
    ->Args({cpr::BGRA8, cpr::RGBA_FLOAT32})
    ->Args({cpr::BGRA8, cpr::RGBA16})
    ->Args({cpr::BGRA8, cpr::RGBA_FLOAT16})
    ->Args({cpr::RGBA_FLOAT32, cpr::BGRA8})
    ->Args({cpr::BGRA8, cpr::R8})
    ->Unit(benchmark::kMillisecond);

void BM_ColorSpace(benchmark::State& r_state) {
  ImageHandle image = makePicture();
  const bool toLinear = r_state.range(0) != 0;
  for (auto _ : r_state) {
    // Nothing restores the picture between passes; copying a fresh one here would add its cost to
    // the time.
    convertImageColorSpace(image, toLinear);
  }
  r_state.SetLabel(toLinear ? "BGRA8 sRGB -> linear" : "BGRA8 linear -> sRGB");
  setPixels(r_state);
}
BENCHMARK(BM_ColorSpace)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WidenNarrow(benchmark::State& r_state) {
  ImageHandle image = makePicture();
  for (auto _ : r_state) {
    // One pass is the round trip: narrowing reads what widening just made, so the figure covers
    // both.
    ImageHandle wide = widenImageTo16Bit(image);
    ImageHandle narrow = narrowImageTo8Bit(wide, true, false);
    benchmark::DoNotOptimize(narrow->level(0, 0).data);
  }
  setPixels(r_state);
}
BENCHMARK(BM_WidenNarrow)->Unit(benchmark::kMillisecond);

void BM_Resize(benchmark::State& r_state) {
  ImageHandle image = makePicture();
  const uint32_t target = uint32_t(r_state.range(0));
  for (auto _ : r_state) {
    ImageHandle resized = resizeImage(image, target, target);
    benchmark::DoNotOptimize(resized->level(0, 0).data);
  }
  r_state.SetLabel("4096 -> " + std::to_string(target));
  setPixels(r_state);
}
// 2048 is an exact halving, while 1000 gives a ratio of 4.096, where output pixels do not line up
// with whole source pixels.
BENCHMARK(BM_Resize)->Arg(2048)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_GenerateMips(benchmark::State& r_state) {
  const uint32_t format = uint32_t(r_state.range(0));
  const bool sRGB = r_state.range(1) != 0;
  ImageHandle source = makePicture(format);
  for (auto _ : r_state) {
    r_state.PauseTiming();
    // Each pass needs a fresh copy, made while the clock is stopped, since generation works on the
    // image it is given. The copy's release at the end of the pass is timed.
    ImageHandle image = duplicateImage(source);
    r_state.ResumeTiming();
    generateImageMips(image, sRGB);
    benchmark::DoNotOptimize(image->level(0, 1).data);
  }
  r_state.SetLabel(std::string(cpr::pixelFormatName(format)) + (sRGB ? " sRGB" : " linear"));
  setPixels(r_state);
}
BENCHMARK(BM_GenerateMips)
    ->Args({cpr::BGRA8, 0})
    ->Args({cpr::BGRA8, 1})
    ->Args({cpr::RGBA16, 1})
    ->Args({cpr::RGBA_FLOAT16, 0})
    ->Unit(benchmark::kMillisecond);

void BM_Flip(benchmark::State& r_state) {
  ImageHandle image = makePicture();
  for (auto _ : r_state) flipImageVertical(image);
  setPixels(r_state);
}
BENCHMARK(BM_Flip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
