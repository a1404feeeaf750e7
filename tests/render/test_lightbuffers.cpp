// The ray-tracing light buffers on the GPU: created on first use and again when not valid,
// exactly n records uploaded, nothing for an empty list, bound with the gel sampler.
#include <cstring>
#include <vector>

#include "cpr/buffer.h"
#include "gpufixture.h"
#include "render/light.h"
#include "render/lightpacking.h"

using namespace orvo;

namespace {

class LightBuffers : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    buffers[0].destroy();
    buffers[1].destroy();
    releaseLightGelSampler();
    GpuTest::TearDown();
  }

  std::vector<uint8_t> readBack(cpr::Buffer& p_buffer, size_t p_bytes) {
    std::vector<uint8_t> bytes(p_bytes);
    const void* mapped = p_buffer.map(cpr::BUFFER_MAP_READ);
    if (mapped) std::memcpy(bytes.data(), mapped, p_bytes);
    p_buffer.unmap();
    return bytes;
  }

  cpr::Buffer buffers[2];
};

TEST_F(LightBuffers, UploadsOnlyWhatIsPacked) {
  Light a, b;
  b.type = LIGHT_SPOT;
  b.brightness = 30.0f;
  const Light* lights[2] = {&a, &b};
  const Bounds box = {{-1, -1, -1}, {1, 1, 1}};
  ASSERT_TRUE(packTraceLights(lights, 2, matrix::identity(), box, 2, buffers));
  EXPECT_EQ(buffers[0].getDesc().size, 3072u);
  EXPECT_EQ(buffers[0].getDesc().shaderStride, 48u);
  EXPECT_EQ(buffers[1].getDesc().size, 4096u);
  EXPECT_EQ(buffers[1].getDesc().shaderStride, 64u);
  TraceLightRecords records;
  packTraceLightRecords(lights, 2, matrix::identity(), box, 2, records);
  EXPECT_EQ(readBack(buffers[0], 96), std::vector<uint8_t>(records.data, records.data + 96));
  const std::vector<uint8_t> projections = readBack(buffers[1], 128);
  EXPECT_EQ(std::memcmp(projections.data(), records.projections, 128), 0);

  // An empty list uploads nothing: the earlier records stay.
  ASSERT_TRUE(packTraceLights(lights, 0, matrix::identity(), box, 2, buffers));
  EXPECT_EQ(readBack(buffers[0], 96), std::vector<uint8_t>(records.data, records.data + 96));

  // One buffer gone: both are made again.
  buffers[1].destroy();
  const Light* one[1] = {&b};
  ASSERT_TRUE(packTraceLights(one, 1, matrix::identity(), box, 2, buffers));
  EXPECT_TRUE(buffers[0].valid() && buffers[1].valid());
  packTraceLightRecords(one, 1, matrix::identity(), box, 2, records);
  EXPECT_EQ(readBack(buffers[0], 48), std::vector<uint8_t>(records.data, records.data + 48));

  bindTraceLightUniforms(one, 1, 0.5f, buffers);
  bindLightUniforms(one, 1, 0, matrix::identity(), 2);
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace
