// The executor's post-processing on the software Vulkan driver: the alpha fills (the cut kept
// at or above zero in float formats) and edge padding grown one texel per step, drawn over the
// blocks it can change as the whole-map steps would give it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bake/bakeexecutor.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "renderer/tracebackendbakestorage.h"
#include "resource/resource.h"

namespace orvo {
namespace {

class BakeExecutorGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    releaseAllResources();
    cprtest::GpuTest::TearDown();
  }

  static bool makeTarget(cpr::Texture& r_texture, cpr::Output& r_output, uint16_t p_width, uint16_t p_height,
                         const std::vector<float>& p_rgba) {
    cpr::TextureDesc desc;
    desc.width = p_width;
    desc.height = p_height;
    desc.format = cpr::RGBA_FLOAT32;
    desc.renderTarget = 1;
    return r_texture.createWithData(desc, p_rgba.data()) && r_output.createFromTexture(&r_texture, nullptr);
  }

  static std::vector<float> readBack(cpr::Output& r_output) {
    std::vector<float> texels(size_t(r_output.getWidth()) * r_output.getHeight() * 4);
    cpr::Render::setOutput(&r_output);
    cpr::Render::copyOutputToMemory(texels.data(),
                                    cpr::Rect{0, 0, int32_t(r_output.getWidth()), int32_t(r_output.getHeight())}, 0);
    cpr::Render::setOutput(nullptr);
    return texels;
  }
};

TEST_F(BakeExecutorGpu, TraceStorageIsKeptForRunsOfTheSameSizeAndBackend) {
  struct Backend : TraceBackend {
    int made = 0;
    SmartReference<TraceBackendBakeStorage> createBakeStorage(int32_t p_width, int32_t p_height) override {
      ++made;
      return TraceBackend::createBakeStorage(p_width, p_height);
    }
  };
  SmartReference<Backend> backend(new Backend()), other(new Backend());
  BakeExecutor executor;
  SmartReference<TraceBackendBakeStorage> first = executor.traceStorage(*backend, 32, 16, false);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->hemisphereRays.valid());
  // The same size again is the same storage, given hemisphere rays when a run asks for them.
  EXPECT_EQ(executor.traceStorage(*backend, 32, 16, true).get(), first.get());
  EXPECT_TRUE(first->hemisphereRays.valid());
  EXPECT_EQ(executor.traceStorage(*backend, 32, 16, false).get(), first.get());
  EXPECT_EQ(backend->made, 1);
  // Another size, another backend or a released storage: made anew.
  struct Case {
    Backend* backend;
    int32_t width, height;
    bool release;
  };
  for (const Case& c : {Case{backend.get(), 16, 32, false}, Case{other.get(), 16, 32, false},
                        Case{other.get(), 16, 32, true}}) {
    if (c.release) executor.releaseTraceStorage();
    SmartReference<TraceBackendBakeStorage> made = executor.traceStorage(*c.backend, c.width, c.height, false);
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), first.get());
    EXPECT_EQ(made->width, c.width);
    first = made;
  }
  EXPECT_EQ(backend->made, 2);
  EXPECT_EQ(other->made, 2);
  // A size the storage refuses keeps nothing: the size before is made anew.
  EXPECT_FALSE(executor.traceStorage(*other, 0, 16, false));
  EXPECT_NE(executor.traceStorage(*other, 16, 32, false).get(), first.get());
  EXPECT_EQ(other->made, 4);
}

TEST_F(BakeExecutorGpu, AlphaFillsKeepFloatAlphaInRange) {
  BakeExecutor executor;
  for (uint8_t mode : {0, 1, 2}) {
    cpr::Texture texture;
    cpr::Output output;
    ASSERT_TRUE(makeTarget(texture, output, 3, 1, {0.2f, 0.3f, 0.4f, 0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.2f, 0.3f, 0.4f, 1.0f}));
    executor.fillOutput(output, mode);
    const std::vector<float> t = readBack(output);
    const float expected[3][3] = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.5f - 0.5f * 8.0f / 255.0f, 1.0f}, {0.0f, 0.5f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(t[size_t(i) * 4 + 3], expected[mode][i], 1e-5) << "mode " << int(mode) << " texel " << i;
      EXPECT_NEAR(t[size_t(i) * 4 + 0], 0.2f, 1e-6) << "colour changed by mode " << int(mode);
    }
  }
}

TEST_F(BakeExecutorGpu, PaddingGrowsCoverageOneTexelPerStep) {
  BakeExecutor executor;
  for (int32_t texels : {1, 2, 3}) {
    std::vector<float> data(9 * 9 * 4, 0.0f);
    const size_t centre = (4 * 9 + 4) * 4;
    data[centre + 0] = 0.25f;
    data[centre + 3] = 1.0f;
    cpr::Texture texture;
    cpr::Output output;
    ASSERT_TRUE(makeTarget(texture, output, 9, 9, data));
    executor.padOutput(output, texels);
    const std::vector<float> t = readBack(output);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool inside = std::abs(x - 4) <= texels && std::abs(y - 4) <= texels;
        const float* p = &t[size_t(y * 9 + x) * 4];
        EXPECT_EQ(p[3] > 0.0f, inside) << "padding " << texels << " at " << x << "," << y;
        if (inside) {
          EXPECT_NEAR(p[0], 0.25f, 1e-6);
        }
      }
    }
  }
}

// The padding steps on the CPU, each over the whole map: an uncovered texel takes the mean of
// its covered neighbours (in the shader's order) with alpha 1.
std::vector<float> padOnCpu(std::vector<float> p_rgba, int p_width, int p_height, int p_steps) {
  for (int step = 0; step < p_steps; ++step) {
    std::vector<float> next = p_rgba;
    for (int y = 0; y < p_height; ++y) {
      for (int x = 0; x < p_width; ++x) {
        if (p_rgba[size_t(y * p_width + x) * 4 + 3] > 0.0f) continue;
        float sum[3] = {0.0f, 0.0f, 0.0f}, count = 0.0f;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int qx = x + dx, qy = y + dy;
            if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= p_width || qy >= p_height) continue;
            const float* v = &p_rgba[size_t(qy * p_width + qx) * 4];
            if (!(v[3] > 0.0f)) continue;
            for (int c = 0; c < 3; ++c) sum[c] += v[c];
            count += 1.0f;
          }
        }
        if (count == 0.0f) continue;
        float* out = &next[size_t(y * p_width + x) * 4];
        for (int c = 0; c < 3; ++c) out[c] = sum[c] / count;
        out[3] = 1.0f;
      }
    }
    p_rgba = std::move(next);
  }
  return p_rgba;
}

TEST_F(BakeExecutorGpu, PaddingOverBlocksMatchesWholeMapSteps) {
  // Islands of random colours, off-centre and of uneven sizes, on a map whose sides are not
  // whole blocks: the fronts cross many blocks and reach the edges at different steps.
  const int width = 150, height = 90;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> colour(0.0f, 1.0f);
  std::vector<float> data(size_t(width) * height * 4, 0.0f);
  const int islands[4][4] = {{3, 4, 20, 9}, {70, 50, 12, 30}, {120, 10, 2, 2}, {40, 80, 60, 4}};
  for (const auto& island : islands) {
    for (int y = island[1]; y < island[1] + island[3]; ++y) {
      for (int x = island[0]; x < island[0] + island[2]; ++x) {
        float* t = &data[size_t(y * width + x) * 4];
        for (int c = 0; c < 3; ++c) t[c] = colour(random);
        t[3] = 1.0f;
      }
    }
  }
  BakeExecutor executor;
  for (int32_t texels : {1, 6, 17, 40, 200}) {
    cpr::Texture texture;
    cpr::Output output;
    ASSERT_TRUE(makeTarget(texture, output, uint16_t(width), uint16_t(height), data));
    executor.padOutput(output, texels);
    const std::vector<float> gpu = readBack(output);
    // The read-back gives rows bottom-up.
    const std::vector<float> cpu = padOnCpu(data, width, height, texels);
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y) {
      for (int x = 0; x < width; ++x) {
        const float* g = &gpu[size_t((height - 1 - y) * width + x) * 4];
        const float* c = &cpu[size_t(y * width + x) * 4];
        bool same = true;
        for (int k = 0; k < 4; ++k) same = same && std::abs(g[k] - c[k]) <= 1e-6f;
        if (!same && ++wrong <= 5)
          ADD_FAILURE() << "padding " << texels << " at " << x << "," << y << ": " << g[0] << " " << g[3]
                        << " against " << c[0] << " " << c[3];
      }
    }
  }
}

TEST(BakePadBlocks, BlocksAndDrawsWithinReachOfCoverage) {
  // Four blocks a row, three rows: coverage in block (0, 0) only, every other block uncovered.
  std::vector<uint32_t> flags(12, 2u);
  flags[0] = 3u;
  std::vector<BakePadBlock> blocks;
  bakePadBlocks(flags.data(), 4, 3, 20, blocks);
  // Distance 0 reaches texels 1..15 away, distance 1 reaches 1..31 (draws up to the padding),
  // distance 2 starts at 17 texels (draw 16); distance 3 starts beyond 20 texels.
  std::vector<std::vector<uint32_t>> expected = {
      {0, 1, 15}, {1, 1, 20}, {2, 16, 20}, {4, 1, 20}, {5, 1, 20}, {6, 16, 20}, {8, 16, 20}, {9, 16, 20}, {10, 16, 20}};
  ASSERT_EQ(blocks.size(), expected.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const uint32_t column = blocks[i].block & 0xFFFFu, row = blocks[i].block >> 16;
    EXPECT_EQ(row * 4 + column, expected[i][0]) << i;
    EXPECT_EQ(blocks[i].draws & 0xFFFFu, expected[i][1]) << i;
    EXPECT_EQ(blocks[i].draws >> 16, expected[i][2]) << i;
  }
  // Nothing covered, or nothing uncovered: no padding draws.
  std::vector<uint32_t> empty(12, 2u), full(12, 1u);
  bakePadBlocks(empty.data(), 4, 3, 20, blocks);
  EXPECT_TRUE(blocks.empty());
  bakePadBlocks(full.data(), 4, 3, 20, blocks);
  EXPECT_TRUE(blocks.empty());
}

}  // namespace
}  // namespace orvo
