// Shader variant sets on the device: masks to defines, sharing through the resource cache,
// dropping variants when the set changes, and the average-colour buffer's contents.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "cpr/buffer.h"
#include "gpufixture.h"
#include "resource/shadervariantset.h"
#include "resourcetestutil.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

class VariantSets : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
    m_file = m_dir.file("variants.comp");
    std::ofstream(m_file) << "USE_LOADSTORE_BUFFER(uint, bOut, 0);\nCOMPUTE(1, 1, 1)\n{\n"
                             "  uint v = 0u;\n#ifdef FIRST\n  v += 1u;\n#endif\n#ifdef SECOND\n  v += 2u;\n#endif\n"
                             "  bOut[0] = v;\n}\n";
  }
  void TearDown() override {
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }

  kvtest::TempDir m_dir;
  std::string m_file;
};

TEST_F(VariantSets, MasksSelectDefines) {
  ShaderVariantSet set;
  set.setComputeShader(m_file);
  EXPECT_EQ(set.addDefine("FIRST"), 1u);
  EXPECT_EQ(set.addDefine("SECOND"), 2u);
  SmartReference<ShaderResource> both = set.getVariant(3);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->defines().defines.size(), 2u);
  EXPECT_EQ(both->defines().defines[0].name, "FIRST");
  EXPECT_EQ(both->defines().defines[1].name, "SECOND");
  cpr::Shader* shader = set.getShader(3);
  ASSERT_NE(shader, nullptr);
  EXPECT_TRUE(shader->valid(false));
  EXPECT_TRUE(set.getVariant(0)->defines().defines.empty());

  // Bits past the defines select nothing more: an entry of its own sharing the program.
  EXPECT_EQ(set.getShader(1 | 8), set.getShader(1));
  EXPECT_EQ(set.variantCount(), 4u);  // masks 3, 0, 9 and 1

  // Another set with the same file and defines shares the programs.
  ShaderVariantSet other;
  other.setComputeShader(m_file);
  other.addDefine("FIRST");
  EXPECT_EQ(other.getShader(1), set.getShader(1));

  // A new define drops the variants; they are requested again.
  set.addDefine("THIRD");
  EXPECT_EQ(set.variantCount(), 0u);
  EXPECT_NE(set.getShader(4), nullptr);
  EXPECT_EQ(set.variantCount(), 1u);
}

TEST_F(VariantSets, MissingFilesAreRemembered) {
  ShaderVariantSet set;
  set.setComputeShader(m_dir.file("none.comp"));
  EXPECT_EQ(set.getShader(0), nullptr);
  EXPECT_EQ(set.variantCount(), 1u);
  std::ofstream(m_dir.file("none.comp")) << "COMPUTE(1, 1, 1) {}\n";
  EXPECT_EQ(set.getShader(0), nullptr);  // still remembered as empty
  set.setComputeShader(m_dir.file("none.comp"));
  EXPECT_NE(set.getShader(0), nullptr);
}

TEST_F(VariantSets, AverageColorBufferContents) {
  auto read = [](cpr::Buffer& p_buffer) {
    std::vector<uint32_t> words(4);
    void* mapped = p_buffer.map(cpr::BUFFER_MAP_READ);
    EXPECT_NE(mapped, nullptr);
    if (mapped) std::memcpy(words.data(), mapped, 16);
    p_buffer.unmap();
    return words;
  };
  cpr::Buffer buffer;
  const float colour[3] = {0.5f, 1.0f, 0.0f};
  ASSERT_TRUE(createAverageColorBuffer(buffer, colour));
  EXPECT_EQ(read(buffer), (std::vector<uint32_t>{128, 255, 0, 1}));
  const uint32_t values[4] = {1, 2, 3, 4};
  ASSERT_TRUE(setAverageColorBuffer(buffer, values));
  EXPECT_EQ(read(buffer), (std::vector<uint32_t>{1, 2, 3, 4}));
  const float dark[3] = {0.001f, 0.002f, 0.003f};
  ASSERT_TRUE(setAverageColorBuffer(buffer, dark));
  EXPECT_EQ(read(buffer), (std::vector<uint32_t>{0, 1, 1, 1}));
}

}  // namespace
