// ZPIC writing and reading of large images, and the byte filters alone. Pictures are smooth
// gradients with a little noise (like painted or baked maps); block data is random.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/memorystream.h"
#include "image/image.h"
#include "imagefile/zpic.h"
#include "cpr/pixelformat.h"

namespace {

using namespace orvo;

ImageHandle makePicture(uint32_t p_format, uint32_t p_size) {
  ImageDesc desc;
  desc.format = uint8_t(p_format);
  desc.width = desc.height = p_size;
  ImageHandle image = createImage(desc);
  ImageLevel& level = image->level(0, 0);
  std::mt19937 random(1);
  // Block formats have no single pixels to write, so the whole level gets random bytes from a
  // fixed seed, which leaves a compressor next to nothing to gain.
  if (isBlockCompressed(p_format)) {
    for (uint64_t i = 0; i < level.byteSize; ++i) level.data[i] = uint8_t(random() >> 24);
    return image;
  }
  // Reached by uncompressed formats alone: 1 byte for R8, 4 for BGRA8, 8 for RGBA16 and 16 for
  // RGBA_FLOAT32.
  const uint32_t bytes = cpr::bitsPerPixel(p_format) / 8;
  for (uint32_t y = 0; y < p_size; ++y) {
    for (uint32_t x = 0; x < p_size; ++x) {
      uint8_t* pixel = level.data + (uint64_t(y) * p_size + x) * bytes;
      const float u = float(x) / p_size, v = float(y) / p_size;
      const float rgba[4] = {0.5f + 0.4f * std::sin(6.0f * u + 2.0f * v), u * v, 0.3f + 0.2f * std::cos(9.0f * v), 1.0f};
      // One draw per pixel, shared by its channels, from -3/1024 to 3/1024: under one step of 8
      // bits (0.75) but up to 192 steps of 16 bits. The cast to int comes before the subtraction,
      // which would wrap below zero in the generator's unsigned type.
      const float noise = float(int(random() % 7) - 3) / 1024.0f;
      if (p_format == cpr::BGRA8) {
        for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(std::clamp(rgba[2 - c + (c == 3 ? 3 : 0)] + noise, 0.0f, 1.0f) * 255);
      } else if (p_format == cpr::RGBA16) {
        uint16_t* p = reinterpret_cast<uint16_t*>(pixel);
        // Clamped first, as a float outside the range of uint16_t has no defined conversion; alpha
        // plus noise can pass 1. The float branch below stores such values as they are.
        for (int c = 0; c < 4; ++c) p[c] = uint16_t(std::clamp(rgba[c] + noise, 0.0f, 1.0f) * 65535);
      } else if (p_format == cpr::RGBA_FLOAT32) {
        float* p = reinterpret_cast<float*>(pixel);
        for (int c = 0; c < 4; ++c) p[c] = rgba[c] + noise;
      } else if (p_format == cpr::R8) {
        // A format with no branch in this chain keeps the bytes createImage gave it, so a new one
        // needs a branch here.
        pixel[0] = uint8_t(std::clamp(rgba[0] + noise, 0.0f, 1.0f) * 255);
      }
    }
  }
  return image;
}

std::vector<uint8_t> encode(const ImageHandle& p_image) {
  MemoryWriteStream stream(int64_t(p_image->level(0, 0).byteSize), 1 << 24);
  writeZPIC(p_image, stream);
  return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
}

void BM_WriteZPIC(benchmark::State& p_state, uint32_t p_format, uint32_t p_size) {
  ImageHandle image = makePicture(p_format, p_size);
  MemoryWriteStream stream(int64_t(image->level(0, 0).byteSize), 1 << 24);
  for (auto _ : p_state) {
    // Rewinds so that each pass writes over the last one's output instead of appending to it.
    stream.seek(0);
    benchmark::DoNotOptimize(writeZPIC(image, stream));
  }
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(image->level(0, 0).byteSize));
  // Encodes once more, outside the timing, into a stream of its own. The ratio is file size over
  // raw size: 0.25 means a quarter of the bytes.
  p_state.counters["ratio"] = double(encode(image).size()) / double(image->level(0, 0).byteSize);
}

void BM_ReadZPIC(benchmark::State& p_state, uint32_t p_format, uint32_t p_size) {
  ImageHandle image = makePicture(p_format, p_size);
  const std::vector<uint8_t> file = encode(image);
  for (auto _ : p_state) {
    // A new stream starts at the first byte again; it reads from memory, so no disk time is
    // counted.
    MemoryReadStream stream(file.data(), int64_t(file.size()));
    ImageHandle read = readZPIC(stream);
    benchmark::DoNotOptimize(read.get());
  }
  // Counts decoded bytes, not file bytes, to match BM_WriteZPIC.
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(image->level(0, 0).byteSize));
}

// One band of 512K pixels through a filter.
void BM_Filter(benchmark::State& p_state, uint32_t p_filter, uint32_t p_code, uint32_t p_format, bool p_decode) {
  // The picture is 1024 x 1024, but the filters get its first 512 rows: 524,288 pixels, or 2 MiB
  // of BGRA8.
  const uint32_t width = 1024, rows = 512;
  ImageHandle image = makePicture(p_format, width);
  const ImageLevel& level = image->level(0, 0);
  std::vector<uint8_t> planes(size_t(width) * rows * (cpr::bitsPerPixel(p_format) / 8));
  ZPICEncoder encoder = zpicEncoderFor(p_filter, p_code);
  ZPICDecoder decoder = zpicDecoderFor(p_filter, p_code);
  // Fills planes before the loop, so that a decode run has encoded data to read from its first
  // pass.
  encoder(planes.data(), level.data, width, rows, 256);
  std::vector<uint8_t> slice(level.data, level.data + level.byteSize);
  for (auto _ : p_state) {
    if (p_decode) decoder(slice.data(), planes.data(), width, rows, 256);
    else encoder(planes.data(), level.data, width, rows, 256);
    benchmark::ClobberMemory();
  }
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(planes.size()));
}

BENCHMARK_CAPTURE(BM_WriteZPIC, BGRA8_4096, cpr::BGRA8, 4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadZPIC, BGRA8_4096, cpr::BGRA8, 4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteZPIC, RGBA16_2048, cpr::RGBA16, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadZPIC, RGBA16_2048, cpr::RGBA16, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteZPIC, RGBA_FLOAT32_2048, cpr::RGBA_FLOAT32, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadZPIC, RGBA_FLOAT32_2048, cpr::RGBA_FLOAT32, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteZPIC, BC7_4096, cpr::BC7, 4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadZPIC, BC7_4096, cpr::BC7, 4096)->Unit(benchmark::kMillisecond);

// Each pair passes the same filter, code and format and differs in the last flag, so encoder and
// decoder are timed on matching data.
BENCHMARK_CAPTURE(BM_Filter, AverageEncodeBGRA8, 2, 0x0104, cpr::BGRA8, false);
BENCHMARK_CAPTURE(BM_Filter, AverageDecodeBGRA8, 2, 0x0104, cpr::BGRA8, true);
BENCHMARK_CAPTURE(BM_Filter, AverageEncodeR8, 2, 0x0101, cpr::R8, false);
BENCHMARK_CAPTURE(BM_Filter, AverageDecodeR8, 2, 0x0101, cpr::R8, true);
BENCHMARK_CAPTURE(BM_Filter, DeltaEncodeRGBA16, 1, 0x0204, cpr::RGBA16, false);
BENCHMARK_CAPTURE(BM_Filter, DeltaDecodeRGBA16, 1, 0x0204, cpr::RGBA16, true);
BENCHMARK_CAPTURE(BM_Filter, DeltaEncodeRGBA32F, 1, 0x0304, cpr::RGBA_FLOAT32, false);
BENCHMARK_CAPTURE(BM_Filter, DeltaDecodeRGBA32F, 1, 0x0304, cpr::RGBA_FLOAT32, true);

}  // namespace

BENCHMARK_MAIN();
