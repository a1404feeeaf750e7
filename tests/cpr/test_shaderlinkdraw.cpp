// Stages are linked by their varyings' numbers, not by their order: a pixel stage that reads
// only the second of two vertex outputs receives the second's value on the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpr/depthstencilstate.h"
#include "gpufixture.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "testutil/runtool.h"
#include "cpr/texture.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr uint32_t kSize = 8;
// The varyings of data/shader/test/linkdraw.vert as BGRA8 texels read as little-endian words:
// first (1.0, 0.4, 0.0, 1.0), second (0.0, 1.0, 0.2, 1.0).
constexpr uint32_t kFirst = 0xFFFF6600u;
constexpr uint32_t kSecond = 0xFF00FF33u;

// The same pixel stage reading only the first varying.
const char* kReadFirst = "BEGIN_PARAMS INPUT0(float4, inFirst) OUTPUT_COLOR0(float4) END_PARAMS { OUT_COLOR0 = inFirst; }";

class ShaderLinkDraw : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    cpr::TextureDesc desc;
    desc.width = desc.height = kSize;
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    ASSERT_TRUE(m_texture.create(desc, nullptr, 0));
    ASSERT_TRUE(m_output.createFromTexture(&m_texture, nullptr));
    cpr::RasterStateDesc noCull;
    noCull.cullMode = cpr::CULL_NONE;
    ASSERT_TRUE(m_raster.create(noCull));
    cpr::DepthStencilStateDesc noDepth;
    noDepth.depthTest = 0;
    ASSERT_TRUE(m_depth.create(noDepth));
    cpr::Render::setOutput(&m_output);
    cpr::Render::setRasterState(&m_raster);
    cpr::Render::setDepthStencilState(&m_depth);
    cpr::Render::setVertexLayout(nullptr);
  }
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    cpr::Render::setRasterState(nullptr);
    cpr::Render::setDepthStencilState(nullptr);
    cpr::Render::setOutput(nullptr);
    GpuTest::TearDown();
  }

  // Clears the target to black, draws three vertices without a vertex buffer with p_shader and
  // returns the target's texels.
  std::vector<uint32_t> drawWith(cpr::Shader& p_shader) {
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    cpr::Render::setShader(&p_shader);
    cpr::Render::draw(3);
    std::vector<uint32_t> texels(kSize * kSize, 0xDEADBEEFu);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, kSize, kSize}, 0));
    return texels;
  }

  cpr::Texture m_texture;
  cpr::Output m_output;
  cpr::RasterState m_raster;
  cpr::DepthStencilState m_depth;
};

TEST_F(ShaderLinkDraw, PixelStageReadingTheSecondVaryingGetsTheSecondValue) {
  const std::string vertex = kvtest::readWholeFile("data/shader/test/linkdraw.vert");
  const std::string pixel = kvtest::readWholeFile("data/shader/test/linkdraw.frag");
  ASSERT_FALSE(vertex.empty());
  ASSERT_FALSE(pixel.empty());

  cpr::Shader second;
  ASSERT_TRUE(second.createFromSource(vertex.c_str(), pixel.c_str()));
  std::vector<uint32_t> texels = drawWith(second);
  for (uint32_t i = 0; i < texels.size(); ++i) {
    ASSERT_NE(texels[i], kFirst) << "texel " << i << " has the first varying: locations follow declaration order";
    ASSERT_EQ(texels[i], kSecond) << "texel " << i;
  }

  // The other way round: reading only the first varying gets the first value.
  cpr::Shader first;
  ASSERT_TRUE(first.createFromSource(vertex.c_str(), kReadFirst));
  texels = drawWith(first);
  for (uint32_t i = 0; i < texels.size(); ++i) ASSERT_EQ(texels[i], kFirst) << "texel " << i;

  EXPECT_TRUE(callback.reports.empty()) << callback.reports[0].message;
  cpr::Render::finish(0);
  EXPECT_EQ(platform::validationMessageCount(), 0u);
}

}  // namespace
