// Shader parameters written through the render state, and save-and-restore scopes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpr/buffer.h"
#include "gpufixture.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "testutil/runtool.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"

namespace {

using cprtest::GpuTest;

// Writes shader parameters through the static render state and reads the bytes back from the
// shader's own storage, then checks that scopes put render state back. The fixture compiles a
// shader pair and makes it current, since the setters act on the current shader. A test first
// calls storage, which marks a parameter's bytes and returns a pointer to them, and then compares
// those bytes after a setter ran. Nothing is drawn.
class RenderParameters : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(m_shader.createFromSource(kvtest::readWholeFile("data/shader/test/params.vert").c_str(),
                                          kvtest::readWholeFile("data/shader/test/params.frag").c_str()));
    cpr::Render::setShader(&m_shader);
  }
  void TearDown() override {
    // Taken off the render state while m_shader still exists, and before the base fixture tears
    // down.
    cpr::Render::setShader(nullptr);
    GpuTest::TearDown();
  }

  // The parameter's storage, filled with a marker byte so that untouched bytes show.
  uint8_t* storage(const char* p_name, int16_t* r_size = nullptr) {
    uint16_t index = m_shader.findParameter(p_name);
    EXPECT_NE(index, cpr::Shader::kNotFound) << p_name;
    // The failure is already recorded; returning null keeps the lookup below from using a bad
    // index.
    if (index == cpr::Shader::kNotFound) return nullptr;
    // A reference to the shader's live binding, so later setter calls show through the returned
    // pointer. Calling storage discards the parameter's earlier value.
    cpr::ShaderParameterBinding& binding = m_shader.getParameter(index).binding;
    std::memset(binding.value, 0xAB, binding.size);
    if (r_size) *r_size = binding.size;
    return binding.value;
  }

  cpr::Shader m_shader;
};

TEST_F(RenderParameters, ArraysTakeOneRegisterPerElementAndStopAtTheParameter) {
  int16_t size = 0;
  uint8_t* offsets = storage("uOffsets", &size);  // float3[4]: 3 x 16 + 12 bytes
  ASSERT_NE(offsets, nullptr);
  ASSERT_EQ(size, 60);
  // The byte after the parameter (still inside the constant block) must stay as it is.
  const uint8_t after = offsets[size];
  const float triples[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Five elements are offered to a parameter that holds four, so 13, 14 and 15 must be dropped.
  cpr::Render::setVec3Array("uOffsets", triples, 5);
  for (int element = 0; element < 4; ++element) {
    float written[3];
    std::memcpy(written, offsets + 16 * element, 12);
    EXPECT_EQ(written[0], triples[3 * element]) << element;
    EXPECT_EQ(written[2], triples[3 * element + 2]) << element;
    // The last element ends at byte 48 + 12 = 60, the end of the parameter, so it has no fourth
    // float to look at.
    if (element < 3) {
      EXPECT_EQ(offsets[16 * element + 12], 0xAB) << "the register's fourth float is untouched";
    }
  }
  EXPECT_EQ(offsets[size], after) << "the fifth element is not written past the parameter";

  // Single values, integer and matrix forms.
  uint8_t* mode = storage("uMode");
  cpr::Render::setInt("uMode", -7);
  int32_t value = 0;
  std::memcpy(&value, mode, 4);
  EXPECT_EQ(value, -7);
  uint8_t* matrix = storage("uWorldViewProj");
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(i);
  cpr::Render::setMatrix("uWorldViewProj", m);
  EXPECT_EQ(std::memcmp(matrix, m, 64), 0) << "storage order";
  // Rows and columns swap on the way in: element 11 (column 2, row 3) comes from m[14] (column 3,
  // row 2).
  cpr::Render::setMatrixTransposedArray("uWorldViewProj", m, 1);
  float transposed[16];
  std::memcpy(transposed, matrix, 64);
  EXPECT_EQ(transposed[1], 4.0f);
  EXPECT_EQ(transposed[4], 1.0f);
  EXPECT_EQ(transposed[11], 14.0f);
  uint8_t* tint = storage("uTint");
  const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  cpr::Render::setVec4ArrayAt(m_shader.findParameter("uTint"), color, 1);
  EXPECT_EQ(std::memcmp(tint, color, 16), 0);
}

TEST_F(RenderParameters, UnknownNamesAndIndicesChangeNothing) {
  uint8_t* scale = storage("uScale");
  cpr::Render::setFloat("uNotDeclared", 1.0f);
  cpr::Render::setFloatAt(cpr::Render::kParameterNotFound, 1.0f);
  cpr::Render::setFloatAt(0x8001, 1.0f);
  cpr::Render::setTexture("uNotDeclared", nullptr);
  // Resource parameters have no constant storage: constant setters leave them alone.
  cpr::Render::setFloat("tAlbedo", 1.0f);
  // A declared name must also be ignored when there is no current shader to write to.
  cpr::Render::setShader(nullptr);
  cpr::Render::setFloat("uScale", 1.0f);
  // 1.0f is stored as 00 00 80 3F on a little-endian machine, so a stray write would turn this
  // marker byte into 0.
  EXPECT_EQ(scale[0], 0xAB);
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(RenderParameters, ScopesRestoreWhatTheySaved) {
  cpr::TextureDesc desc;
  desc.width = 32;
  desc.height = 16;
  desc.renderTarget = 1;
  cpr::Texture first, second;
  ASSERT_TRUE(first.create(desc, nullptr, 0));
  ASSERT_TRUE(second.create(desc, nullptr, 0));
  cpr::Output outer, inner;
  ASSERT_TRUE(outer.createFromTexture(&first, nullptr));
  ASSERT_TRUE(inner.createFromTexture(&second, nullptr));
  cpr::Render::setOutput(&outer);
  // The rectangles differ from each other and from those set in the scope, so a swapped or skipped
  // restore shows.
  cpr::Render::setViewport(cpr::Rect{1, 2, 3, 4});
  cpr::Render::setScissor(cpr::Rect{5, 6, 7, 8});
  cpr::Mat::setMode(cpr::Mat::VIEW);
  {
    // State is saved at construction and restored at the closing brace, so the checks have to
    // stand after the block.
    cpr::RenderStateScope scope;
    cpr::Render::setOutput(&inner);
    cpr::Render::setShader(nullptr);
    cpr::Render::setViewport(cpr::Rect{0, 0, 1, 1});
    cpr::Render::setScissor(cpr::Rect{0, 0, 2, 2});
    cpr::Mat::setMode(cpr::Mat::PROJECTION);
  }
  EXPECT_EQ(cpr::Render::getOutput(), &outer);
  // The outer output was set without naming a layer, and the restore has to bring back that -1
  // too.
  EXPECT_EQ(cpr::Render::getOutputLayer(), -1);
  EXPECT_EQ(cpr::Render::getShader(), &m_shader);
  EXPECT_EQ(cpr::Render::getViewport(), (cpr::Rect{1, 2, 3, 4}));
  EXPECT_EQ(cpr::Render::getScissor(), (cpr::Rect{5, 6, 7, 8}));
  EXPECT_EQ(cpr::Mat::getMode(), 1u);

  // A scope that is not full restores the output alone.
  {
    cpr::RenderStateScope scope(false);
    cpr::Render::setOutput(&inner);
    cpr::Render::setScissor(cpr::Rect{0, 0, 2, 2});
  }
  EXPECT_EQ(cpr::Render::getOutput(), &outer);
  // The scissor set inside the block survives, because this scope did not save it.
  EXPECT_EQ(cpr::Render::getScissor(), (cpr::Rect{0, 0, 2, 2}));

  // What is destroyed inside a scope is not brought back.
  {
    // The scope saved the shader and the output as current, and both are destroyed before it ends.
    // Restoring them would leave the render state pointing at dead objects, so null is expected
    // for both.
    cpr::RenderStateScope scope;
    m_shader.destroy();
    outer.destroy();
  }
  EXPECT_EQ(cpr::Render::getShader(), nullptr);
  EXPECT_EQ(cpr::Render::getOutput(), nullptr);
  // The matrix mode is static and would otherwise carry over into the next test.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace
