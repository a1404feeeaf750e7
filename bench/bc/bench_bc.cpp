// Block compression of a 4096 x 4096 photograph-like picture to BC7, BC6H, BC4 and BC5, with
// the jobs on every core and with a single job. Reports megapixels per second ("MPix/s") and the
// PSNR of the decoded result against the source ("PSNR_dB": RGB for BC7, red for BC4, red and
// green for BC5, RGB in 0-1 for BC6H).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bc/blockcompression.h"
#include "bc/blockcompressionjobs.h"
#include "bc/bcreference.h"
#include "image/pixelformats.h"

using namespace orvo;

namespace {

constexpr uint32_t kSize = 4096;

const std::vector<uint8_t>& pictureRGBA() {
  static const std::vector<uint8_t> rgba = bcref::makePicture(kSize, kSize, 4096);
  return rgba;
}

ImageHandle makeSource(uint32_t p_format) {
  ImageDesc desc;
  desc.width = kSize;
  desc.height = kSize;
  desc.format = uint8_t(p_format);
  ImageHandle image = createImage(desc);
  const std::vector<uint8_t>& rgba = pictureRGBA();
  uint8_t* p = image->level(0, 0).data;
  for (size_t i = 0; i < size_t(kSize) * kSize; ++i) {
    if (p_format == cpr::BGRA8) {
      p[4 * i] = rgba[4 * i + 2], p[4 * i + 1] = rgba[4 * i + 1], p[4 * i + 2] = rgba[4 * i], p[4 * i + 3] = 255;
    } else {
      const float c[4] = {rgba[4 * i] / 255.0f, rgba[4 * i + 1] / 255.0f, rgba[4 * i + 2] / 255.0f, 1.0f};
      pixelWriter(cpr::RGBA_FLOAT16, false)(p + 8 * i, c, 1);
    }
  }
  return image;
}

// PSNR of a compressed level against the picture, block by block with the reference decoders.
double measure(const ImageHandle& p_result) {
  const std::vector<uint8_t>& rgba = pictureRGBA();
  const uint32_t blocksPerRow = kSize / 4;
  const uint8_t* data = p_result->level(0, 0).data;
  double sum = 0.0;
  size_t count = 0;
  for (uint32_t b = 0; b < blocksPerRow * blocksPerRow; ++b) {
    for (uint32_t i = 0; i < 16; ++i) {
      const size_t pixel = (size_t(b / blocksPerRow) * 4 + i / 4) * kSize + (b % blocksPerRow) * 4 + i % 4;
      const uint8_t* src = &rgba[4 * pixel];
      double d[3] = {0, 0, 0};
      size_t channels = 3;
      switch (p_result->format()) {
        case cpr::BC7: {
          uint8_t out[64];
          bcref::decodeBC7(data + 16 * b, out);
          for (int c = 0; c < 3; ++c) d[c] = double(out[4 * i + c]) - src[c];
          break;
        }
        case cpr::BC4: {
          uint8_t out[16];
          bcref::decodeBC4(data + 8 * b, out);
          d[0] = double(out[i]) - src[0];
          channels = 1;
          break;
        }
        case cpr::BC5: {
          uint8_t r[16], g[16];
          bcref::decodeBC4(data + 16 * b, r);
          bcref::decodeBC4(data + 16 * b + 8, g);
          d[0] = double(r[i]) - src[0], d[1] = double(g[i]) - src[1];
          channels = 2;
          break;
        }
        default: {
          float out[48];
          bcref::decodeBC6H(data + 16 * b, out);
          for (int c = 0; c < 3; ++c) d[c] = (double(out[3 * i + c]) - src[c] / 255.0) * 255.0;
          break;
        }
      }
      for (size_t c = 0; c < channels; ++c) sum += d[c] * d[c];
      count += channels;
    }
    // One block in 16 is enough for the measure.
    b += 15;
  }
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

void BM_Compress(benchmark::State& r_state) {
  const uint32_t target = uint32_t(r_state.range(0));
  const uint32_t jobs = uint32_t(r_state.range(1));
  const ImageHandle source = makeSource(target == cpr::BC6H ? cpr::RGBA_FLOAT16 : cpr::BGRA8);
  ImageHandle result;
  for (auto _ : r_state) {
    switch (target) {
      case cpr::BC4: result = compressImageBC4(source, jobs); break;
      case cpr::BC5: result = compressImageBC5(source, jobs); break;
      case cpr::BC6H: result = compressImageBC6H(source, jobs); break;
      default: result = compressImageBC7(source, jobs); break;
    }
    benchmark::DoNotOptimize(result.get());
  }
  r_state.counters["MPix/s"] =
      benchmark::Counter(double(r_state.iterations()) * kSize * kSize / 1e6, benchmark::Counter::kIsRate);
  r_state.counters["PSNR_dB"] = measure(result);
  r_state.counters["jobs"] = double(jobs ? jobs : blockCompressionJobCount());
  r_state.SetLabel(cpr::pixelFormatName(target));
}

void formats(benchmark::internal::Benchmark* r_bench) {
  for (int target : {int(cpr::BC7), int(cpr::BC6H), int(cpr::BC4), int(cpr::BC5)})
    for (int jobs : {0, 1}) r_bench->Args({target, jobs});
}

BENCHMARK(BM_Compress)->Apply(formats)->ArgNames({"format", "jobs"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
