// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The wand's surface flooder on a 2048 x 2048 BGRA8 texture whose start region (a disc) holds
// 60 % of the texels, over a 200k-triangle grid mapped onto the tile, beside the flood-fill
// tool's texture-space scanline fill over the same texels (the region as similarity bytes).
// The flooder is reused between runs, as the wand reuses it, so its neighbour cache is warm.
// The same flood over one quad (two triangles) gives the flooder's cost per texel alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cpr/pixelformat.h"
#include "image/image.h"
#include "mesh/mesh.h"
#include "paint/surfaceflooder.h"
#include "tools/scanlinefloodfill.h"

using namespace orvo;

namespace {

constexpr uint32_t kSize = 2048;
constexpr uint32_t kQuads = 316;  // 316 x 316 x 2 = 199,712 triangles

bool inRegion(uint32_t p_x, uint32_t p_y) {
  // A disc of 60 % of the tile's area around the centre.
  const double dx = double(p_x) + 0.5 - kSize * 0.5, dy = double(p_y) + 0.5 - kSize * 0.5;
  return dx * dx + dy * dy < 0.6 / 3.14159265358979 * double(kSize) * kSize;
}

SmartReference<Mesh> gridMesh(uint32_t p_quads) {
  MeshDesc desc;
  desc.numVertices = (p_quads + 1) * (p_quads + 1);
  desc.numIndices = p_quads * p_quads * 6;
  SmartReference<Mesh> mesh(new Mesh(desc));
  float* p = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  float* uv = mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t j = 0; j <= p_quads; ++j)
    for (uint32_t i = 0; i <= p_quads; ++i, p += 3, uv += 2) {
      p[0] = float(i) / p_quads, p[1] = float(j) / p_quads, p[2] = 0.0f;
      uv[0] = p[0], uv[1] = p[1];
    }
  uint32_t* index = mesh->indices();
  for (uint32_t j = 0; j < p_quads; ++j)
    for (uint32_t i = 0; i < p_quads; ++i, index += 6) {
      const uint32_t a = j * (p_quads + 1) + i, b = a + 1, c = a + p_quads + 2, d = a + p_quads + 1;
      const uint32_t quad[6] = {a, b, c, a, c, d};
      std::memcpy(index, quad, sizeof(quad));
    }
  return mesh;
}

void report(benchmark::State& r_state, const uint8_t* p_mask) {
  size_t filled = 0;
  for (size_t i = 0; i < size_t(kSize) * kSize; ++i) filled += p_mask[i] != 0;
  r_state.counters["filled_fraction"] = double(filled) / (double(kSize) * kSize);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSize * kSize);
}

void BM_SurfaceFlooder(benchmark::State& r_state) {
  ImageDesc desc;
  desc.width = desc.height = kSize;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  uint8_t* texel = image->level(0, 0).data;
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x, texel += 4) {
      const bool in = inRegion(x, y);
      texel[0] = in ? 40 : 200, texel[1] = 90, texel[2] = in ? 220 : 10, texel[3] = 255;
    }
  const uint32_t quads = uint32_t(r_state.range(0));
  SurfaceFlooder flooder;
  flooder.setMesh(gridMesh(quads));
  // The start: the middle of the tile, in the triangle that holds it.
  const uint32_t middle = quads / 2;
  const uint32_t start = 2 * (middle * quads + middle);
  const Vector4 uv = {(float(middle) + 0.7f) / quads, (float(middle) + 0.3f) / quads, 0, 0};
  ImageHandle mask = flooder.flood(start, image, uv, 0.0f, false);  // warms the neighbour cache
  for (auto _ : r_state) {
    mask = flooder.flood(start, image, uv, 0.0f, false);
    benchmark::ClobberMemory();
  }
  r_state.counters["triangles"] = flooder.processedTriangles();
  report(r_state, mask->level(0, 0).data);
}
BENCHMARK(BM_SurfaceFlooder)->Arg(kQuads)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScanlineFloodFillPeer(benchmark::State& r_state) {
  std::vector<uint8_t> source(size_t(kSize) * kSize), mask(source.size());
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) source[size_t(y) * kSize + x] = inRegion(x, y) ? 255 : 0;
  for (auto _ : r_state) {
    benchmark::DoNotOptimize(
        scanlineFloodFill(source.data(), mask.data(), kSize, kSize, 0.5f, 0.5f, 0.5f, nullptr));
    benchmark::ClobberMemory();
  }
  report(r_state, mask.data());
}
BENCHMARK(BM_ScanlineFloodFillPeer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
