// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Loading and saving a 4096 x 4096 picture as PNG, JPEG and OpenEXR through the dispatch by
// path (file system included: the save commits the file to disk). The picture is smooth colour
// with a little noise, like a photograph or a baked texture, so the compressors see realistic
// data. The files are kept in KV_BENCH_DIR (default: the system's temporary folder) so that the
// same work can be timed with other tools.
//
// PNG saves (opaque: an RGB file; with alpha: RGBA) are measured beside libpng writing the same
// rows as one deflate stream at its default level with the none, sub and up filters (what the
// dispatch's writer matches), each with the bytes per pixel of its file.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"

using namespace orvo;

namespace {

constexpr uint32_t kSize = 4096;

std::string benchPath(const char* p_name) {
  const char* dir = std::getenv("KV_BENCH_DIR");
  return std::string(dir ? dir : "/tmp") + "/kv_bench_" + p_name;
}

// p_alpha: alpha varies over the picture (an RGBA file), else opaque (RGB).
ImageHandle picture(uint32_t p_format, bool p_alpha = false) {
  static ImageHandle s_pictures[2];
  ImageHandle& s_picture = s_pictures[p_alpha ? 1 : 0];
  if (!s_picture) {
    ImageDesc desc;
    desc.width = kSize;
    desc.height = kSize;
    desc.format = cpr::BGRA8;
    s_picture = createImage(desc);
    uint8_t* p = s_picture->level(0, 0).data;
    uint32_t state = 12345;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x, p += 4) {
        state = state * 1664525u + 1013904223u;
        const int noise = int(state >> 29) - 4;
        p[0] = uint8_t(std::clamp(128 + int(100 * std::sin(x * 0.003 + y * 0.001)) + noise, 0, 255));
        p[1] = uint8_t(std::clamp(int(y * 255 / kSize) + noise, 0, 255));
        p[2] = uint8_t(std::clamp(int(x * 255 / kSize) + noise, 0, 255));
        p[3] = p_alpha ? uint8_t(255 - (x + y) % 64) : 255;
      }
    }
  }
  return p_format == cpr::BGRA8 ? s_picture : convertImageFormat(s_picture, p_format);
}

struct Format {
  const char* file;
  uint32_t pixelFormat;
};
const Format kFormats[] = {{"picture.png", cpr::BGRA8}, {"picture.jpg", cpr::BGRA8}, {"picture.exr", cpr::RGBA_FLOAT16}};

void BM_Save(benchmark::State& r_state) {
  const Format& format = kFormats[r_state.range(0)];
  ImageHandle image = picture(format.pixelFormat);
  const std::string path = benchPath(format.file);
  for (auto _ : r_state) {
    if (!saveImageFile(image, path.c_str())) r_state.SkipWithError("save failed");
  }
  r_state.SetLabel(format.file);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSize * kSize);
}

void BM_Load(benchmark::State& r_state) {
  const Format& format = kFormats[r_state.range(0)];
  const std::string path = benchPath(format.file);
  if (!saveImageFile(picture(format.pixelFormat), path.c_str())) r_state.SkipWithError("save failed");
  for (auto _ : r_state) {
    ImageHandle image = loadImageFile(path.c_str(), true);
    if (!hasLevels(image)) r_state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.get());
  }
  r_state.SetLabel(format.file);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSize * kSize);
}

BENCHMARK(BM_Save)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

double fileBytesPerPixel(const std::string& p_path) {
  struct stat info {};
  return stat(p_path.c_str(), &info) == 0 ? double(info.st_size) / (double(kSize) * kSize) : 0.0;
}

void BM_SavePng(benchmark::State& r_state) {
  const bool alpha = r_state.range(0) != 0;
  ImageHandle image = picture(cpr::BGRA8, alpha);
  const std::string path = benchPath(alpha ? "rgba.png" : "rgb.png");
  for (auto _ : r_state) {
    if (!saveImageFile(image, path.c_str())) r_state.SkipWithError("save failed");
  }
  r_state.SetLabel(alpha ? "RGBA" : "RGB");
  r_state.counters["bytes_per_pixel"] = fileBytesPerPixel(path);
}
BENCHMARK(BM_SavePng)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: libpng, one stream, default level, filters none/sub/up, rows from the same image.
void BM_SavePngLibpngOneStream(benchmark::State& r_state) {
  const bool alpha = r_state.range(0) != 0;
  ImageHandle image = picture(cpr::BGRA8, alpha);
  const ImageLevel& level = image->level(0, 0);
  const std::string path = benchPath(alpha ? "rgba_libpng.png" : "rgb_libpng.png");
  std::vector<uint8_t> row(size_t(kSize) * 4);
  for (auto _ : r_state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!file || !png || !info || setjmp(png_jmpbuf(png))) {
      r_state.SkipWithError("libpng failed");
      break;
    }
    png_init_io(png, file);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_IHDR(png, info, kSize, kSize, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kSize; ++y) {
      const uint8_t* in = level.data + size_t(kSize - 1 - y) * kSize * 4;
      uint8_t* out = row.data();
      for (uint32_t x = 0; x < kSize; ++x, in += 4) {
        *out++ = in[2], *out++ = in[1], *out++ = in[0];
        if (alpha) *out++ = in[3];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
  }
  r_state.SetLabel(alpha ? "RGBA" : "RGB");
  r_state.counters["bytes_per_pixel"] = fileBytesPerPixel(path);
}
BENCHMARK(BM_SavePngLibpngOneStream)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setLogConsole(nullptr, false);  // the dispatch's "opening"/"writing" lines would drown the table
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
