// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Block compression of a 4096 x 4096 photograph-like picture to BC7, BC6H, BC4 and BC5, with
// the jobs on every core and with a single job. Reports megapixels per second ("MPix/s") and the
// PSNR of the decoded result against the source ("PSNR_dB": RGB for BC7, red for BC4, red and
// green for BC5, RGB in 0-1 for BC6H).
//
// The picture is made here (8 x 8 tiles of a synthetic photograph); set KV_BENCH_PHOTO to an
// image file (PNG, JPEG, ...) to measure a real one instead, cut to a multiple of 4 pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bc/blockcompression.h"
#include "bc/blockcompressionjobs.h"
#include "bc/bcreference.h"
#include "image/pixelformats.h"
#include "imagefile/imagefile.h"

using namespace orvo;

namespace {

// The picture is built once, converted into the format a compressor takes, compressed in the timed
// loop and then decoded block by block to measure its error against the same picture. picture()
// holds the one shared copy, which makeSource and measure both read, so a pixel index means the
// same pixel in the source and in the result. Both sides of the picture are multiples of 4,
// because measure walks whole 4 x 4 blocks.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

Picture loadPhoto(const char* p_path) {
  Picture picture;
  const ImageHandle image = loadImageFile(p_path, true);
  // A failed load or another pixel format returns a 0 x 0 picture, which picture() takes as the
  // sign to fall back to the synthetic one.
  if (!image || image->format() != cpr::BGRA8) return picture;
  // Clearing the two low bits rounds down to whole blocks: 1023 x 771 becomes 1020 x 768. A side
  // below 4 becomes 0 and counts as a failed load.
  picture.width = image->width() & ~3u;
  picture.height = image->height() & ~3u;
  picture.rgba.resize(size_t(picture.width) * picture.height * 4);
  const uint8_t* data = image->level(0, 0).data;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      // The image stores its bottom row first, so rows are read from the end, with the uncropped
      // width as stride. With a height of 771, y = 0 reads row 770 and y = 767 reads row 3, so
      // cropping drops the bottom of the picture.
      const uint8_t* p = data + (size_t(image->height() - 1 - y) * image->width() + x) * 4;
      uint8_t* q = &picture.rgba[(size_t(y) * picture.width + x) * 4];
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
    }
  }
  return picture;
}

const Picture& picture() {
  // A function-local static is initialised on the first call only, so the environment variable is
  // read once and every benchmark works on the same pixels.
  static const Picture s_picture = [] {
    if (const char* path = std::getenv("KV_BENCH_PHOTO")) {
      Picture photo = loadPhoto(path);
      if (photo.width && photo.height) return photo;
      std::fprintf(stderr, "KV_BENCH_PHOTO: %s is not an 8-bit colour image; using the synthetic picture\n", path);
    }
    constexpr uint32_t kSize = 4096, kTile = 512;
    Picture made;
    made.width = made.height = kSize;
    made.rgba.resize(size_t(kSize) * kSize * 4);
    for (uint32_t t = 0; t < (kSize / kTile) * (kSize / kTile); ++t) {
      const std::vector<uint8_t> tile = bcref::makePicture(kTile, kTile, 100 + t);
      // Tiles fill the picture row by row, 8 to a row: t = 10 lands at tx = 1024, ty = 512.
      const uint32_t tx = (t % (kSize / kTile)) * kTile, ty = (t / (kSize / kTile)) * kTile;
      for (uint32_t y = 0; y < kTile; ++y)
        std::memcpy(&made.rgba[((size_t(ty) + y) * kSize + tx) * 4], &tile[size_t(y) * kTile * 4], kTile * 4);
    }
    return made;
  }();
  return s_picture;
}

ImageHandle makeSource(uint32_t p_format) {
  const Picture& pic = picture();
  ImageDesc desc;
  desc.width = pic.width;
  desc.height = pic.height;
  desc.format = uint8_t(p_format);
  ImageHandle image = createImage(desc);
  const std::vector<uint8_t>& rgba = pic.rgba;
  uint8_t* p = image->level(0, 0).data;
  for (size_t i = 0; i < size_t(pic.width) * pic.height; ++i) {
    if (p_format == cpr::BGRA8) {
      p[4 * i] = rgba[4 * i + 2], p[4 * i + 1] = rgba[4 * i + 1], p[4 * i + 2] = rgba[4 * i], p[4 * i + 3] = 255;
    } else {
      const float c[4] = {rgba[4 * i] / 255.0f, rgba[4 * i + 1] / 255.0f, rgba[4 * i + 2] / 255.0f, 1.0f};
      // Every format other than BGRA8 takes this path and is written as four half floats, 8 bytes
      // a pixel. The values are the bytes divided by 255, with no gamma conversion, and measure
      // compares on that same scale.
      pixelWriter(cpr::RGBA_FLOAT16, false)(p + 8 * i, c, 1);
    }
  }
  return image;
}

// PSNR of a compressed level against the picture, block by block with the reference decoders.
double measure(const ImageHandle& p_result) {
  const Picture& pic = picture();
  const std::vector<uint8_t>& rgba = pic.rgba;
  const uint32_t blocksPerRow = pic.width / 4;
  const uint32_t blocks = blocksPerRow * (pic.height / 4);
  const uint8_t* data = p_result->level(0, 0).data;
  double sum = 0.0;
  size_t count = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t i = 0; i < 16; ++i) {
      // Block b and texel i map back to a picture index. At width 4096 there are 1024 blocks per
      // row, so b = 1025, i = 6 gives row 5, column 6 and index 5 * 4096 + 6 = 20486.
      const size_t pixel = (size_t(b / blocksPerRow) * 4 + i / 4) * pic.width + (b % blocksPerRow) * 4 + i % 4;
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
          // A BC5 block is two BC4 blocks back to back: 8 bytes of red, then 8 bytes of green.
          bcref::decodeBC4(data + 16 * b, r);
          bcref::decodeBC4(data + 16 * b + 8, g);
          d[0] = double(r[i]) - src[0], d[1] = double(g[i]) - src[1];
          channels = 2;
          break;
        }
        default: {
          float out[48];
          bcref::decodeBC6H(data + 16 * b, out);
          // The float error is scaled by 255 so that the one peak value in the return statement
          // fits all formats.
          for (int c = 0; c < 3; ++c) d[c] = (double(out[3 * i + c]) - src[c] / 255.0) * 255.0;
          break;
        }
      }
      for (size_t c = 0; c < channels; ++c) sum += d[c] * d[c];
      count += channels;
    }
  }
  // The mean is taken over the compared channels, not over pixels, so results with one, two or
  // three channels are on the same scale. A mean squared error of 1 gives about 48.13 dB.
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

void BM_Compress(benchmark::State& r_state) {
  const uint32_t target = uint32_t(r_state.range(0));
  const uint32_t jobs = uint32_t(r_state.range(1));
  // The source is made before the loop, so its conversion is not timed. BC6H gets half floats, the
  // other targets get bytes.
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
  r_state.counters["MPix/s"] = benchmark::Counter(
      double(r_state.iterations()) * source->width() * source->height() / 1e6, benchmark::Counter::kIsRate);
  r_state.counters["PSNR_dB"] = measure(result);
  // An argument of 0 leaves the number of jobs to the compressor; the report then shows
  // blockCompressionJobCount() in its place.
  r_state.counters["jobs"] = double(jobs ? jobs : blockCompressionJobCount());
  r_state.SetLabel(cpr::pixelFormatName(target));
}

void formats(benchmark::internal::Benchmark* r_bench) {
  for (int target : {int(cpr::BC7), int(cpr::BC6H), int(cpr::BC4), int(cpr::BC5)})
    for (int jobs : {0, 1}) r_bench->Args({target, jobs});
}

// Wall time is needed because the CPU time of the calling thread would leave out work done on
// other threads.
BENCHMARK(BM_Compress)->Apply(formats)->ArgNames({"format", "jobs"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
