// Draws and dispatches through the render front end: constants, textures and buffers reach
// the shaders, unbound slots are reported and drawn with stand-ins, descriptor sets are reused
// while nothing changes and their pools are recycled by fence value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "cpr/renderbuffer.h"
#include "gpufixture.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkdraw.h"
#include "vulkan/vkpipelinedesc.h"
#include "vulkan/vkshader.h"
#include "vulkan/vktexture.h"

namespace {

using cprtest::GpuTest;

// Adjacent literals join without a line break, so this source is one line and can hold no
// preprocessor directive or line comment. INPUT0 and INPUT1 match the locations 0 and 1 that the
// fixture's vertex layouts add. Positions pass through uMatrix, so a test has to set that matrix
// before the quad lands where expected.
const char* kVertexSource =
    "uniform float4x4 uMatrix;"
    "BEGIN_PARAMS INPUT0(float3, inPosition) INPUT1(float2, inUV) OUTPUT0(float2, outUV) END_PARAMS"
    "{ outUV = inUV; OUT_POSITION = mul(uMatrix, float4(inPosition, 1.0)); }";
// The output is the sum of a constant and a texel, so a test can silence either side: a texel of 0
// shows the colour alone, a black colour the texture alone. Sums above 1 saturate in the 8-bit
// target.
const char* kPixelSource =
    "uniform float4 uColor; USE_TEXTURE2D(tImage);"
    "BEGIN_PARAMS INPUT0(float2, inUV) OUTPUT_COLOR0(float4) END_PARAMS"
    "{ OUT_COLOR0 = uColor + texture2D(tImage, inUV); }";
// One group of 64 threads handles 64 float4 records. The scalar array is indexed with i % 3, so
// each of its three elements shows up in the results and a wrong element spacing in the constants
// would give wrong sums.
const char* kComputeSource =
    "uniform float4 uScale; uniform float uOffsets[3];"
    "USE_BUFFER(float4, bInput); USE_LOADSTORE_BUFFER(float4, oOutput, 0);"
    "COMPUTE(64, 1, 1) { uint i = DISPATCH_THREAD_ID.x; oOutput[i] = bInput[i] * uScale + uOffsets[i % 3]; }";

// A 16 x 16 BGRA8 output, current while it lives.
class TestTarget {
 public:
  static constexpr uint32_t kSize = 16;

  // Makes the target current and clears it to zero, so a pixel no draw reaches reads as 0. It can
  // be called again on the same object to get a fresh, cleared target that is current once more,
  // as the test of a texture its own output renders into does.
  bool create() {
    cpr::TextureDesc desc;
    desc.width = desc.height = kSize;
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    if (!m_texture.create(desc, nullptr, 0) || !m_output.createFromTexture(&m_texture, nullptr)) return false;
    cpr::Render::setOutput(&m_output);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    return true;
  }
  // The output is unbound in the destructor's body because m_output and m_texture are destroyed
  // right after it; otherwise the library would keep a pointer to a dead output.
  ~TestTarget() { cpr::Render::setOutput(nullptr); }

  // The target's texels, top row first, BGRA.
  std::vector<uint8_t> read() {
    // The copy delivers the bottom row first, the library's bottom-left convention, while the
    // tests index rows from the top.
    std::vector<uint8_t> bottomUp(kSize * kSize * 4);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(bottomUp.data(), cpr::Rect{0, 0, kSize, kSize}, 0));
    std::vector<uint8_t> texels(bottomUp.size());
    // Row 0 of the result comes from row 15 of the copy and row 15 from row 0. Only whole rows
    // move, so the order of x and of the channel bytes stays as it was.
    for (uint32_t row = 0; row < kSize; ++row)
      std::memcpy(&texels[row * kSize * 4], &bottomUp[(kSize - 1 - row) * kSize * 4], kSize * 4);
    return texels;
  }

 private:
  cpr::Texture m_texture;
  cpr::Output m_output;
};

// Each test starts with a cleared 16 x 16 target, the textured quad shader, an identity matrix,
// culling off and the depth test off. A test that binds a local object in place of one of these
// has to unbind it or put the member back before the local goes out of scope, since the library
// works with the pointers it was given.
class Draws : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(m_target.create());
    ASSERT_TRUE(m_shader.createFromSource(kVertexSource, kPixelSource));
    // A quad over the whole target: two triangles, counter-clockwise on screen.
    const float vertices[] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0,
                              -1, -1, 0, 0, 1, 1, 1,  0, 1, 0, -1, 1, 0, 0, 0};
    // The size is 120 bytes: 6 vertices of 5 floats, x y z followed by u v. The first triangle is
    // the lower right half of the target and the second the upper left half, which lets tests tell
    // from a pixel's place which triangle covered it.
    cpr::BufferDesc bufferDesc;
    bufferDesc.size = sizeof(vertices);
    bufferDesc.data = vertices;
    ASSERT_TRUE(m_vertices.create(bufferDesc));
    cpr::VertexLayoutDesc layoutDesc;
    // The arguments are location, format and the index into the buffers array. No offset or stride
    // is passed, so the elements are added in the order they lie in a vertex: 12 bytes of
    // position, then 8 bytes of UV.
    layoutDesc.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
    layoutDesc.add(1, cpr::ATTRIB_FORMAT_FLOAT2, 0);
    const cpr::Buffer* buffers[] = {&m_vertices};
    ASSERT_TRUE(m_layout.create(layoutDesc, &m_shader, nullptr, buffers, 1));
    cpr::Render::setShader(&m_shader);
    cpr::Render::setVertexLayout(&m_layout);
    float identity[16];
    cpr::Mat::identity(identity);
    cpr::Render::setMatrix("uMatrix", identity);
    cpr::RasterStateDesc noCull;
    noCull.cullMode = cpr::CULL_NONE;
    ASSERT_TRUE(m_raster.create(noCull));
    cpr::Render::setRasterState(&m_raster);
    // The target has a colour texture only and the quad lies at z = 0, so coverage alone decides
    // which pixels are drawn.
    cpr::DepthStencilStateDesc noDepth;
    noDepth.depthTest = 0;
    ASSERT_TRUE(m_depth.create(noDepth));
    cpr::Render::setDepthStencilState(&m_depth);
  }
  // The bound objects are members that die with the fixture, so they are unbound while they still
  // exist, and before the base class finishes. The blend state is not reset here: a test that sets
  // one has to clear it itself.
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setRasterState(nullptr);
    cpr::Render::setDepthStencilState(nullptr);
    GpuTest::TearDown();
  }

  // One BGRA8 texel as a texture.
  void makeTexture(cpr::Texture& r_texture, uint8_t p_b, uint8_t p_g, uint8_t p_r, uint8_t p_a) {
    cpr::TextureDesc desc;
    desc.format = cpr::BGRA8;
    // The parameters follow the byte order in memory, blue first, whereas uColor is given red
    // first. A failed ASSERT leaves only this helper, and the calling test carries on.
    const uint8_t texel[4] = {p_b, p_g, p_r, p_a};
    ASSERT_TRUE(r_texture.createWithData(desc, texel));
  }

  // A texel of 0 and the colour white: the quad draws white (BGRA 0xFFFFFFFF) wherever it lands.
  void bindPlainWhite(cpr::Texture& r_texture) {
    makeTexture(r_texture, 0, 0, 0, 0);
    // The texture belongs to the caller and has to outlive the draws that sample it; that is why
    // it is passed in and not made as a local here.
    cpr::Render::setTexture("tImage", &r_texture);
    const float white[4] = {1, 1, 1, 1};
    cpr::Render::setVec4Array("uColor", white, 1);
  }

  // The quad's vertices drawn through an index buffer of p_bytes bytes at p_indices, bound as
  // the current layout (the tests put m_layout back when they are done).
  void bindIndexed(cpr::Buffer& r_indexBuffer, cpr::VertexLayout& r_layout, const void* p_indices, uint64_t p_bytes,
                   cpr::IndexFormat p_format) {
    // Both objects belong to the caller, because the layout stays current after this returns. The
    // byte count and the index format together fix how many indices there are: 12 bytes of 16-bit
    // or 24 bytes of 32-bit indices are 6 each.
    cpr::BufferDesc indexDesc;
    indexDesc.size = p_bytes;
    indexDesc.data = p_indices;
    indexDesc.type = cpr::BUFFER_INDEX;
    ASSERT_TRUE(r_indexBuffer.create(indexDesc));
    cpr::VertexLayoutDesc layoutDesc;
    layoutDesc.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
    layoutDesc.add(1, cpr::ATTRIB_FORMAT_FLOAT2, 0);
    layoutDesc.indexFormat = p_format;
    const cpr::Buffer* buffers[] = {&m_vertices};
    ASSERT_TRUE(r_layout.create(layoutDesc, &m_shader, &r_indexBuffer, buffers, 1));
    cpr::Render::setVertexLayout(&r_layout);
  }

  // Draws the quad with a green texel of 64 and the colour (0.5, 0, 0.25, 1) and reads the
  // target: BGRA 0xFF804040 wherever both reach the pixel.
  std::vector<uint8_t> drawTexturedQuad() {
    // Red is 0.5 * 255 = 127.5, stored as 128 (0x80); blue is 0.25 * 255 = 63.75, stored as 64
    // (0x40); green comes from the texel's 64 alone and alpha from the colour alone. The read back
    // happens before the local texture is destroyed.
    cpr::Texture texture;
    makeTexture(texture, 0, 64, 0, 0);
    cpr::Render::setTexture("tImage", &texture);
    const float color[4] = {0.5f, 0.0f, 0.25f, 1.0f};
    cpr::Render::setVec4Array("uColor", color, 1);
    cpr::Render::draw(6);
    return m_target.read();
  }

  // Members are destroyed in reverse order, so the layout goes before the vertex buffer and the
  // shader it was created from, and the target goes last.
  TestTarget m_target;
  cpr::Shader m_shader;
  cpr::Buffer m_vertices;
  cpr::VertexLayout m_layout;
  cpr::RasterState m_raster;
  cpr::DepthStencilState m_depth;
};

// Reads one texel as a 32-bit word, which on a little-endian host puts blue in the lowest byte and
// alpha in the highest: 0xAARRGGBB. The row width is fixed to the target's 16 texels, so it suits
// only images of that width. Row 0 is whatever row comes first in the data passed in.
uint32_t texel(const std::vector<uint8_t>& p_texels, uint32_t p_x, uint32_t p_row) {
  uint32_t value;
  std::memcpy(&value, &p_texels[(p_row * TestTarget::kSize + p_x) * 4], 4);
  return value;
}

TEST_F(Draws, ConstantsAndATextureReachThePixels) {
  std::vector<uint8_t> texels = drawTexturedQuad();
  // BGRA: blue 0.25, green 64/255, red 0.5, alpha 1.
  for (uint32_t row = 0; row < TestTarget::kSize; ++row)
    for (uint32_t x = 0; x < TestTarget::kSize; ++x) ASSERT_EQ(texel(texels, x, row), 0xFF804040u) << x << "," << row;
  EXPECT_TRUE(callback.reports.empty());
}

// A layout may carry more elements than the vertex shader reads (one layout for several
// shaders): the extra one, from a buffer of its own, changes nothing and raises no warning.
TEST_F(Draws, LayoutElementsTheShaderDoesNotReadAreLeftOut) {
  // One float4 for each of the quad's six vertices, so the second buffer is long enough for the
  // draw even if it is fetched.
  const float extra[6 * 4] = {};
  cpr::BufferDesc bufferDesc;
  bufferDesc.size = sizeof(extra);
  bufferDesc.data = extra;
  cpr::Buffer extraBuffer;
  ASSERT_TRUE(extraBuffer.create(bufferDesc));
  cpr::VertexLayoutDesc layoutDesc;
  layoutDesc.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
  layoutDesc.add(1, cpr::ATTRIB_FORMAT_FLOAT2, 0);
  // Location 5 matches no input of the vertex shader, and the final 1 takes the data from
  // extraBuffer instead of the quad's buffer.
  layoutDesc.add(5, cpr::ATTRIB_FORMAT_FLOAT4, 1);
  const cpr::Buffer* buffers[] = {&m_vertices, &extraBuffer};
  cpr::VertexLayout layout;
  ASSERT_TRUE(layout.create(layoutDesc, &m_shader, nullptr, buffers, 2));
  cpr::Render::setVertexLayout(&layout);
  std::vector<uint8_t> texels = drawTexturedQuad();
  // The top left texel lies in the second triangle and the bottom right one in the first, so the
  // two checks cover both halves of the quad.
  EXPECT_EQ(texel(texels, 0, 0), 0xFF804040u);
  EXPECT_EQ(texel(texels, 15, 15), 0xFF804040u);
  // The layout and extraBuffer are locals, so the layout is unbound before they are destroyed.
  cpr::Render::setVertexLayout(nullptr);
}

TEST_F(Draws, MatricesAndViewportFollowTheBottomLeftConvention) {
  cpr::Texture texture;
  bindPlainWhite(texture);
  // Half size, moved right and up: the upper right quarter of the target, which is stored
  // first (top rows) and to the right.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  // The scale acts on the vertex first and the translation after it: x = -1 gives -0.5 + 0.5 = 0
  // and x = 1 gives 1. Swapping the two calls would halve the translation as well and cover -0.25
  // to 0.75.
  cpr::Mat::translate(0.5f, 0.5f, 0.0f);
  cpr::Mat::scale(0.5f, 0.5f, 1.0f);
  // The top of the stack is handed over before the pop, which takes this matrix away. The push and
  // pop pair leaves the shared matrix stack as other tests expect it.
  cpr::Render::setMatrix("uMatrix", cpr::Mat::getTop());
  cpr::Mat::pop();
  cpr::Render::draw(6);
  std::vector<uint8_t> texels = m_target.read();
  // The quad now covers columns 8 to 15 of rows 0 to 7. One texel is checked in each quarter, so a
  // flip in either direction moves the white to a texel expected to be 0.
  EXPECT_EQ(texel(texels, 12, 3), 0xFFFFFFFFu);
  EXPECT_EQ(texel(texels, 3, 3), 0u);
  EXPECT_EQ(texel(texels, 12, 12), 0u);
  EXPECT_EQ(texel(texels, 3, 12), 0u);
}

TEST_F(Draws, UnboundTextureIsReportedAndDrawnWithAZeroStandIn) {
  // Extends the capturing callback with a counter, so one draw shows both the reports and the
  // separate notification for each unbound slot.
  struct Unbound : cprtest::CaptureCallback {
    int notifications = 0;
    void onUnboundResource() override { ++notifications; }
  } unbound;
  cpr::setCallback(&unbound);
  const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  cpr::Render::setVec4Array("uColor", color, 1);
  uint64_t standIns = cpr::vk::drawStatistics().standIns;
  cpr::Render::draw(6);
  // The fixture's callback is put back before the first ASSERT: a failing ASSERT returns at once,
  // and the library would otherwise keep a pointer to the local object.
  cpr::setCallback(&callback);
  ASSERT_EQ(unbound.reports.size(), 2u);
  EXPECT_EQ(unbound.reports[0].message, "drawing with an unbound sampler (\"tImage\") at index 0");
  EXPECT_EQ(unbound.reports[1].message, "drawing with an unbound shader resource (\"tImage\") at index 0");
  EXPECT_EQ(unbound.notifications, 2);
  EXPECT_EQ(cpr::vk::drawStatistics().standIns, standIns + 2);
  std::vector<uint8_t> texels = m_target.read();
  EXPECT_EQ(texel(texels, 5, 5), 0xFF00FF00u) << "the stand-in samples as zero";
}

TEST_F(Draws, UnchangedSlotsReuseTheirDescriptorSets) {
  cpr::Texture first, second;
  makeTexture(first, 0, 0, 255, 0);
  makeTexture(second, 255, 0, 0, 0);
  const float black[4] = {0, 0, 0, 1};
  cpr::Render::setVec4Array("uColor", black, 1);
  cpr::Render::setTexture("tImage", &first);
  cpr::Render::draw(6);
  // This is a copy, taken after the first draw has written the sets, so the later counters are
  // compared with fixed numbers.
  const cpr::VulkanDrawStatistics before = cpr::vk::drawStatistics();
  cpr::Render::draw(6);
  cpr::Render::draw(6);
  EXPECT_EQ(cpr::vk::drawStatistics().setsWritten, before.setsWritten);
  // Neither draw changes a slot, so the vertex and the pixel stage each reuse their set twice: 2 x
  // 2 = 4.
  EXPECT_EQ(cpr::vk::drawStatistics().setsReused, before.setsReused + 4) << "two stages, two draws";
  cpr::Render::setTexture("tImage", &second);
  cpr::Render::draw(6);
  EXPECT_EQ(cpr::vk::drawStatistics().setsWritten, before.setsWritten + 1) << "only the pixel stage's set";
  std::vector<uint8_t> texels = m_target.read();
  // The target holds the last draw's result: the second texture's blue of 255 over a black colour
  // with alpha 1. A wrongly reused set would still show the first texture's red.
  EXPECT_EQ(texel(texels, 0, 0), 0xFF0000FFu);
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(Draws, DescriptorPoolsAreRecycledByFenceValue) {
  cpr::Texture first, second;
  makeTexture(first, 0, 0, 255, 0);
  makeTexture(second, 255, 0, 0, 0);
  // The baseline is taken with no earlier work in flight, so pools still held by previous
  // submissions do not blur the counts.
  cpr::Render::finish(0);
  cpr::VulkanDescriptorStaging& staging = cpr::vk::context().descriptorStaging;
  uint32_t poolsBefore = staging.poolCount();
  uint64_t resetsBefore = staging.poolResets();
  // Every draw changes the texture, so every draw writes a new set: several pools per frame.
  for (int frame = 0; frame < 6; ++frame) {
    for (int i = 0; i < 1500; ++i) {
      // Odd draws take the first texture and even ones the second. A frame ends on i = 1499
      // (first) and the next begins on i = 0 (second), so the texture changes across frame borders
      // too and no draw can reuse the previous set.
      cpr::Render::setTexture("tImage", (i & 1) ? &first : &second);
      cpr::Render::draw(3);
    }
    // Waiting for the frame to finish lets its pools be reused by the next one. The limit of four
    // extra pools therefore does not grow with the number of frames.
    cpr::Render::finish(0);
  }
  EXPECT_GT(staging.poolResets(), resetsBefore);
  EXPECT_LE(staging.poolCount(), poolsBefore + 4) << "pools are reused, not made per frame";
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(Draws, WorkRecordedWithoutAPresentOrReadBackIsSubmittedAsItGrows) {
  // A headless script composites again and again and never reads back: the draws' descriptor
  // pools, constant buffers and released views must not pile up in one open command buffer.
  cpr::Texture first, second;
  makeTexture(first, 0, 0, 255, 0);
  makeTexture(second, 255, 0, 0, 0);
  cpr::Render::finish(0);
  cpr::VulkanContext& ctx = cpr::vk::context();
  const uint32_t poolsBefore = ctx.descriptorStaging.poolCount();
  const uint32_t constantsBefore = ctx.constantStaging.bufferCount();
  // Fence values rise by one with each submission, so the difference between two readings of the
  // next value counts the submissions made between them.
  const uint64_t submittedBefore = ctx.fence.nextValue();
  size_t deferredPeak = 0;
  for (int i = 0; i < 40000; ++i) {
    // The red value runs through 0 to 6, so it differs from the previous draw's and each draw
    // brings new constants as well as a new texture.
    const float color[4] = {float(i % 7) / 255.0f, 0, 0, 1};
    cpr::Render::setVec4Array("uColor", color, 1);
    cpr::Render::setTexture("tImage", (i & 1) ? &first : &second);
    // This happens 40000 / 16 = 2500 times. If nothing were released until the end, more than 2000
    // objects would be waiting and the peak check below would fail.
    if (i % 16 == 0) {
      // A short-lived texture: its view and image wait for the submission that used them.
      cpr::Texture scratch;
      makeTexture(scratch, 0, 0, 0, 0);
      cpr::Render::setTexture("tImage", &scratch);
      cpr::Render::draw(3);
      // The slot is pointed at a lasting texture before scratch is destroyed at the end of this
      // block. The ordinary draw that follows therefore samples the first texture.
      cpr::Render::setTexture("tImage", &first);
    }
    cpr::Render::draw(3);
    // The count falls again when submissions complete, so the peak is sampled on each pass; a
    // single reading after the loop could miss the growth.
    deferredPeak = std::max(deferredPeak, ctx.allocator.deferredCount());
  }
  // The loop calls neither flush nor finish, so these submissions come from the library itself as
  // the recorded work grows.
  EXPECT_GE(ctx.fence.nextValue() - submittedBefore, 8u) << "the work went to the device as it was recorded";
  EXPECT_LE(ctx.descriptorStaging.poolCount(), poolsBefore + 16);
  EXPECT_LE(ctx.constantStaging.bufferCount(), constantsBefore + 24);
  EXPECT_LT(deferredPeak, 2000u);
  // The last draw still lands: the blue texture plus red 6/255.
  const float last[4] = {6.0f / 255.0f, 0, 0, 1};
  cpr::Render::setVec4Array("uColor", last, 1);
  cpr::Render::setTexture("tImage", &second);
  cpr::Render::draw(6);
  std::vector<uint8_t> texels = m_target.read();
  EXPECT_EQ(texel(texels, 3, 3), 0xFF0000FFu | (6u << 16));
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(Draws, DrawsWithoutAShaderOrIndexBufferAreSkipped) {
  // The fixture's layout was created with a null index buffer, so this reaches the check for a
  // missing one while a shader is still bound.
  cpr::Render::drawIndexed(6);
  ASSERT_EQ(callback.ids(), std::vector<cpr::ErrorId>{cpr::ERROR_DRAW_NO_INDEX_BUFFER});
  cpr::Render::setShader(nullptr);
  callback.reports.clear();
  // Taken after the refused indexed draw, so an unchanged counter at the end shows that the draw
  // without a shader was not counted as drawn.
  uint64_t draws = cpr::vk::drawStatistics().draws;
  cpr::Render::draw(3);
  cpr::Render::dispatch(1, 1, 1);
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "no shader currently active");
  EXPECT_EQ(callback.reports[0].function, "cpr::Render::draw");
  EXPECT_EQ(callback.reports[1].function, "cpr::Render::dispatch");
  EXPECT_EQ(cpr::vk::drawStatistics().draws, draws);
}

// Holds the set-up that the typed buffer tests share: one dispatch, one load/store output and the
// words read back. It has no fixture state of its own, so each test binds and unbinds its shader
// and output.
class Dispatches : public GpuTest {
 protected:
  // One 64-thread group of p_shader with p_input bound under each of p_names; the words the
  // shader wrote into p_outputBytes of load/store 0 (empty when the output cannot be read).
  std::vector<uint32_t> dispatchOver(cpr::Shader& p_shader, cpr::Buffer& p_input,
                                     std::initializer_list<const char*> p_names, uint64_t p_outputBytes) {
    cpr::BufferDesc outputDesc;
    outputDesc.size = p_outputBytes;
    outputDesc.type = cpr::BUFFER_LOAD_STORE;
    outputDesc.shaderStride = 16;
    cpr::Buffer outputBuffer;
    cpr::OutputDesc targets;
    targets.loadStore[0].buffer = &outputBuffer;
    cpr::Output output;
    // The output is created only if its buffer was. An empty result makes the caller's size check
    // fail, so a failed creation cannot pass as matching data.
    if (!outputBuffer.create(outputDesc) || !output.create(targets)) return {};
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&p_shader);
    // The same buffer goes under each name, so differences between the results come from the kind
    // of view and not from the data.
    for (const char* name : p_names) cpr::Render::setBuffer(name, &p_input);
    cpr::Render::dispatch(1, 1, 1);
    std::vector<uint32_t> words;
    // Mapping for reading yields the words the shader wrote. They are copied out before the unmap,
    // because the pointer belongs to the mapping and the buffer is a local.
    if (const auto* result = static_cast<const uint32_t*>(outputBuffer.map(cpr::BUFFER_MAP_READ))) {
      words.assign(result, result + p_outputBytes / 4);
      outputBuffer.unmap();
    }
    // The output and its buffer are locals, so both bindings are cleared before the function
    // returns.
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    return words;
  }
};

TEST_F(Dispatches, ConstantsAndBuffersReachTheComputeStage) {
  cpr::Shader shader;
  ASSERT_TRUE(shader.createCompute(kComputeSource));
  std::vector<float> input(64 * 4);
  // Small whole numbers keep the arithmetic exact in floats: the largest result is 255 * 5 + 300 =
  // 1575. That is why the results can be compared for equality without a tolerance.
  for (size_t i = 0; i < input.size(); ++i) input[i] = float(i);
  cpr::BufferDesc inputDesc;
  inputDesc.size = input.size() * sizeof(float);
  inputDesc.data = input.data();
  inputDesc.type = cpr::BUFFER_SHADER;
  inputDesc.shaderStride = 16;
  cpr::Buffer inputBuffer;
  ASSERT_TRUE(inputBuffer.create(inputDesc));
  cpr::BufferDesc outputDesc;
  outputDesc.size = input.size() * sizeof(float);
  outputDesc.type = cpr::BUFFER_LOAD_STORE;
  outputDesc.shaderStride = 16;
  cpr::Buffer outputBuffer;
  ASSERT_TRUE(outputBuffer.create(outputDesc));
  cpr::OutputDesc targets;
  targets.loadStore[0].buffer = &outputBuffer;
  cpr::Output output;
  ASSERT_TRUE(output.create(targets));
  cpr::Render::setOutput(&output);

  cpr::Render::setShader(&shader);
  // Each channel has its own factor and each i % 3 its own offset, so swapped channels or
  // misplaced array elements give a different sum.
  const float scale[4] = {2, 3, 4, 5};
  const float offsets[3] = {100, 200, 300};
  cpr::Render::setVec4Array("uScale", scale, 1);
  cpr::Render::setFloatArray("uOffsets", offsets, 3);
  cpr::Render::setBuffer("bInput", &inputBuffer);
  cpr::Render::dispatch(1, 1, 1);
  const float* result = static_cast<const float*>(outputBuffer.map(cpr::BUFFER_MAP_READ));
  ASSERT_NE(result, nullptr);
  for (uint32_t i = 0; i < 64; ++i)
    for (uint32_t c = 0; c < 4; ++c)
      ASSERT_EQ(result[4 * i + c], input[4 * i + c] * scale[c] + offsets[i % 3]) << i << "," << c;
  outputBuffer.unmap();
  EXPECT_TRUE(callback.reports.empty());

  // Without the input buffer the stand-in reads zeros.
  cpr::Render::setBuffer("bInput", nullptr);
  cpr::Render::dispatch(1, 1, 1);
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "drawing with an unbound shader resource (\"bInput\") at index 0");
  result = static_cast<const float*>(outputBuffer.map(cpr::BUFFER_MAP_READ));
  ASSERT_NE(result, nullptr);
  // Record 5, channel 1: the input reads as 0, so 0 * 3 + offsets[5 % 3] = 300 remains. The
  // constants set for the first dispatch are still in effect.
  EXPECT_EQ(result[4 * 5 + 1], 300.0f);
  outputBuffer.unmap();

  // The group counts read by the GPU from a buffer.
  const uint32_t groups[3] = {1, 1, 1};
  cpr::BufferDesc indirectDesc;
  indirectDesc.size = sizeof(groups);
  indirectDesc.data = groups;
  indirectDesc.type = cpr::BUFFER_INDIRECT;
  cpr::Buffer indirect;
  ASSERT_TRUE(indirect.create(indirectDesc));
  cpr::Render::setBuffer("bInput", &inputBuffer);
  // New offsets keep the indirect result apart from the earlier ones: the last value is 255 * 5 +
  // 1 = 1276, where the first dispatch left 1375. A dispatch that did not run would therefore be
  // noticed.
  const float offsets2[3] = {1, 2, 3};
  cpr::Render::setFloatArray("uOffsets", offsets2, 3);
  cpr::Render::dispatchIndirect(&indirect, 0);
  result = static_cast<const float*>(outputBuffer.map(cpr::BUFFER_MAP_READ));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result[4 * 63 + 3], input[4 * 63 + 3] * scale[3] + offsets2[63 % 3]);
  outputBuffer.unmap();
  EXPECT_EQ(callback.reports.size(), 1u);
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
}

// One buffer of four-channel records reaches a shader through its typed view, as a structured
// buffer and as a raw buffer, all over the same bytes.
TEST_F(Dispatches, AFourChannelTypedBufferIsAlsoReadAsStructuredAndRaw) {
  cpr::Shader shader;
  // Each thread writes three uint4: the typed texel, the structured record, and a raw read that
  // starts 4 bytes into the record with the typed view's element count in w.
  ASSERT_TRUE(shader.createCompute(
      "USE_TYPEDBUFFER(uint4, bTexels); USE_BUFFER(uint4, bRecords); USE_RAWBUFFER(bRaw);"
      "USE_LOADSTORE_BUFFER(uint4, oOutput, 0);"
      "COMPUTE(64, 1, 1) { uint i = DISPATCH_THREAD_ID.x; uint n; bTexels.GetDimensions(n);"
      " oOutput[i * 3u] = bTexels[i]; oOutput[i * 3u + 1u] = bRecords[i];"
      " oOutput[i * 3u + 2u] = uint4(bRaw.Load3(i * 16u + 4u), n); }"));
  std::vector<uint32_t> words(64 * 4);
  // The factor is odd, so keeping the low 32 bits gives 256 different words. A read from a wrong
  // offset or with a wrong stride then cannot match by chance.
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint32_t(i * 2654435761u);
  cpr::BufferDesc inputDesc;
  inputDesc.size = words.size() * 4;
  inputDesc.data = words.data();
  inputDesc.type = cpr::BUFFER_SHADER;
  // The stride serves the structured view and the format the typed one; both describe 16-byte
  // records, so element i starts at the same byte in each.
  inputDesc.shaderStride = 16;
  inputDesc.format = cpr::BUFFER_FORMAT_UINT32X4;
  cpr::Buffer input;
  ASSERT_TRUE(input.create(inputDesc));
  EXPECT_EQ(cpr::bufferFormatSize(cpr::BUFFER_FORMAT_UINT32X4), 16u);
  const std::vector<uint32_t> result = dispatchOver(shader, input, {"bTexels", "bRecords", "bRaw"}, 64 * 3 * 16);
  ASSERT_EQ(result.size(), 64u * 12u);
  for (uint32_t i = 0; i < 64; ++i) {
    const uint32_t* record = &words[i * 4];
    for (uint32_t c = 0; c < 4; ++c) {
      ASSERT_EQ(result[i * 12 + c], record[c]) << "texel " << i << "," << c;
      ASSERT_EQ(result[i * 12 + 4 + c], record[c]) << "record " << i << "," << c;
    }
    // The raw load begins at byte i * 16 + 4, so its three words are words 1 to 3 of the record.
    for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(result[i * 12 + 8 + c], record[1 + c]) << "raw " << i << "," << c;
    // The typed view has to cover the whole buffer and no more: 1024 bytes / 16 = 64 elements.
    ASSERT_EQ(result[i * 12 + 11], 64u) << "texel count";
  }
  EXPECT_TRUE(callback.reports.empty());
}

// A three-channel typed view reads one 12-byte record per texel, the same bytes a raw binding of
// the buffer reads; the view holds exactly size / 12 texels.
TEST_F(Dispatches, AThreeChannelTypedBufferReadsTwelveByteRecords) {
  cpr::Shader shader;
  ASSERT_TRUE(shader.createCompute(
      "USE_TYPEDBUFFER(uint4, bTexels); USE_RAWBUFFER(bRaw); USE_LOADSTORE_BUFFER(uint4, oOutput, 0);"
      "COMPUTE(64, 1, 1) { uint i = DISPATCH_THREAD_ID.x; uint n; bTexels.GetDimensions(n);"
      " oOutput[i * 2u] = uint4(bTexels[i].xyz, n); oOutput[i * 2u + 1u] = uint4(bRaw.Load3(i * 12u), 0u); }"));
  // 64 records of 3 words are 768 bytes, and 768 / 12 gives the 64 texels expected below. A view
  // that read 16-byte records would already be one word off at texel 1.
  std::vector<uint32_t> words(64 * 3);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint32_t(i * 2654435761u);
  cpr::BufferDesc inputDesc;
  inputDesc.size = words.size() * 4;
  inputDesc.data = words.data();
  inputDesc.type = cpr::BUFFER_SHADER;
  inputDesc.format = cpr::BUFFER_FORMAT_UINT32X3;
  cpr::Buffer input;
  ASSERT_TRUE(input.create(inputDesc));
  EXPECT_EQ(cpr::bufferFormatSize(cpr::BUFFER_FORMAT_UINT32X3), 12u);
  // Two uint4 per thread make 2048 bytes, or 512 words: texel and count in words 0 to 3 of each
  // group of eight, the raw read in words 4 to 7.
  const std::vector<uint32_t> result = dispatchOver(shader, input, {"bTexels", "bRaw"}, 64 * 2 * 16);
  ASSERT_EQ(result.size(), 64u * 8u);
  for (uint32_t i = 0; i < 64; ++i) {
    for (uint32_t c = 0; c < 3; ++c) {
      ASSERT_EQ(result[i * 8 + c], words[i * 3 + c]) << "texel " << i << "," << c;
      ASSERT_EQ(result[i * 8 + 4 + c], words[i * 3 + c]) << "raw " << i << "," << c;
    }
    ASSERT_EQ(result[i * 8 + 3], 64u) << "texel count";
  }
  EXPECT_TRUE(callback.reports.empty());
}

// Clears act on exactly the attachments their mask selects.
class Clears : public GpuTest {};

// Binds two colour textures of different formats, a depth-stencil texture and a load/store buffer
// to one output. For each mask it fills them all with known values, clears with the mask and reads
// all five values back, so a clear that reaches too far is noticed as well as one that does
// nothing.
TEST_F(Clears, EachMaskClearsExactlyItsAttachments) {
  constexpr uint32_t kSize = 4;
  cpr::TextureDesc colorDesc;
  // One description is reused with only the format changed, so all attachments share the same size
  // and the renderTarget flag.
  colorDesc.width = colorDesc.height = kSize;
  colorDesc.renderTarget = 1;
  cpr::Texture color0, color1, depth;
  ASSERT_TRUE(color0.create(colorDesc, nullptr, 0));
  colorDesc.format = cpr::R8;
  ASSERT_TRUE(color1.create(colorDesc, nullptr, 0));
  colorDesc.format = cpr::DEPTH24_STENCIL8;
  ASSERT_TRUE(depth.create(colorDesc, nullptr, 0));
  cpr::BufferDesc bufferDesc;
  bufferDesc.size = 64;
  bufferDesc.type = cpr::BUFFER_LOAD_STORE;
  bufferDesc.format = cpr::BUFFER_FORMAT_UINT32;
  cpr::Buffer loadStore;
  ASSERT_TRUE(loadStore.create(bufferDesc));
  cpr::OutputDesc desc;
  desc.render[0].texture = &color0;
  desc.render[1].texture = &color1;
  desc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].texture = &depth;
  desc.loadStore[0].buffer = &loadStore;
  cpr::Output output;
  ASSERT_TRUE(output.create(desc));
  cpr::Render::setOutput(&output);

  // What each attachment holds: the first texel of each colour slot, the depth, the stencil
  // byte (read straight from the image) and the first word of the load/store buffer.
  struct Contents {
    uint32_t color0 = 0, color1 = 0, depth = 0, stencil = 0, loadStore = 0;
  };
  // Gathers the state after a clear. Colour and depth come through the library's own copy, while
  // the stencil needs a copy recorded by hand. It ends up waiting for the device, so each call is
  // a full synchronisation point.
  auto read = [&]() {
    Contents contents;
    std::vector<uint8_t> bytes(kSize * kSize * 4);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(bytes.data(), cpr::Rect{0, 0, kSize, kSize}, 0));
    std::memcpy(&contents.color0, bytes.data(), 4);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(bytes.data(), cpr::Rect{0, 0, kSize, kSize}, 1));
    contents.color1 = bytes[0];
    // Index 8 selects the depth attachment, after the colour slots from 0 on. The value arrives in
    // the low 24 bits, so a depth of 1.0 reads as 0xFFFFFF.
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(bytes.data(), cpr::Rect{0, 0, kSize, kSize}, 8));
    std::memcpy(&contents.depth, bytes.data(), 4);
    cpr::VulkanContext& ctx = cpr::vk::context();
    // A copy of the stencil aspect writes one byte per texel, so 4 x 4 bytes are enough.
    cpr::AllocationRef staging =
        ctx.allocator.allocateBuffer(kSize * kSize, cpr::HEAP_READBACK, cpr::RESOURCE_STATE_COPY_DEST, 0, false);
    VkCommandBuffer commands = cpr::vk::commandBuffer();
    cpr::VulkanAllocation* image = depth.gpu().allocation().get();
    // The tracked state is remembered and restored after the copy, so the library goes on with the
    // image in the state it had before this detour. Without the first transition the image would
    // not be in the layout the copy names.
    uint32_t before = image->currentState;
    cpr::vk::transitionResource(commands, image, cpr::RESOURCE_STATE_COPY_SOURCE);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_STENCIL_BIT, 0, 0, 1};
    region.imageExtent = {kSize, kSize, 1};
    vkCmdCopyImageToBuffer(commands, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1, &region);
    cpr::vk::transitionResource(commands, image, before);
    cpr::vk::markUsed(staging.get());
    // The copy has only been recorded so far. The mapped byte means something only once the device
    // has executed it, so the wait comes before the read.
    cpr::Render::finish(0);
    contents.stencil = staging->mapped[0];
    const uint32_t* words = static_cast<const uint32_t*>(loadStore.map(cpr::BUFFER_MAP_READ));
    EXPECT_NE(words, nullptr);
    if (words) contents.loadStore = words[0];
    loadStore.unmap();
    return contents;
  };

  struct Case {
    uint32_t mask;
    bool color0, color1, depth, stencil, loadStore;
  };
  // Bits 0 and 1 select the two colour slots, 0x100 depth, 0x200 stencil and 0x1000 load/store
  // slot 0. The last row also sets bits with no attachment behind them, which must do no harm.
  const Case cases[] = {
      {0x001, true, false, false, false, false},   {0x002, false, true, false, false, false},
      {0x100, false, false, true, false, false},   {0x200, false, false, false, true, false},
      {0x300, false, false, true, true, false},    {0x1000, false, false, false, false, true},
      {0x00FC, false, false, false, false, false},  // colour slots that do not exist
      {0xFFFFF, true, true, true, true, true},
  };
  const uint32_t kFilled = 0xDEADBEEF;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mask);
    // Everything to known non-zero values first.
    cpr::Render::clear(0x3FF, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0xAB);
    std::vector<uint32_t> filled(16, kFilled);
    ASSERT_TRUE(loadStore.bufferData(filled.data(), 64, 0));
    cpr::Render::clear(test.mask, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    Contents contents = read();
    // An attachment outside the mask has to keep its fill value in its own format: four bytes of
    // 0xFF, one byte of 0xFF for R8, 24 bits of depth, the stencil byte 0xAB and the filled word.
    EXPECT_EQ(contents.color0, test.color0 ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(contents.color1, test.color1 ? 0u : 0xFFu);
    EXPECT_EQ(contents.depth, test.depth ? 0u : 0xFFFFFFu);
    EXPECT_EQ(contents.stencil, test.stencil ? 0u : 0xABu);
    EXPECT_EQ(contents.loadStore, test.loadStore ? 0u : kFilled);
  }
  EXPECT_TRUE(callback.reports.empty());
  cpr::Render::setOutput(nullptr);
}

// A texture of another kind than the shader reads is drawn as unbound, with a report naming
// both kinds: the device cannot sample a volume, an array or a cube as a 2D texture.
TEST_F(Draws, ATextureOfAnotherKindIsReportedAndDrawnWithAStandIn) {
  const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  cpr::Render::setVec4Array("uColor", color, 1);
  const struct {
    uint8_t type;
    const char* name;
  } kinds[] = {{cpr::TEXTURE_3D, "3D"}, {cpr::TEXTURE_ARRAY, "2D array"}, {cpr::TEXTURE_CUBE, "cube"}};
  for (const auto& kind : kinds) {
    cpr::TextureDesc desc;
    desc.width = desc.height = 4;
    desc.depth = 2;
    desc.type = kind.type;
    desc.renderTarget = 1;
    cpr::Texture texture;
    ASSERT_TRUE(texture.create(desc, nullptr, 0));
    cpr::Render::setTexture("tImage", &texture);
    uint64_t standIns = cpr::vk::drawStatistics().standIns;
    cpr::Render::draw(6);
    EXPECT_EQ(cpr::vk::drawStatistics().standIns, standIns + 1) << kind.name;
    ASSERT_EQ(callback.reports.size(), 1u) << kind.name;
    EXPECT_EQ(callback.reports[0].id, cpr::ERROR_SHADER_RESOURCE_MISMATCH);
    EXPECT_EQ(callback.reports[0].message, std::string("drawing with a ") + kind.name +
                                               " texture for the shader resource (\"tImage\") at index 0, which reads "
                                               "a 2D texture");
    EXPECT_EQ(texel(m_target.read(), 5, 5), 0xFF00FF00u) << "the stand-in samples as zero";
    // Each kind is expected to raise exactly one report, so the list is emptied before the next
    // one.
    callback.reports.clear();
  }
  // A 2D texture in the same slot draws again.
  EXPECT_EQ(texel(drawTexturedQuad(), 5, 5), 0xFF804040u);
  EXPECT_TRUE(callback.reports.empty());
}

// Indirect arguments the GPU would read past the buffer's end, at an offset the device cannot
// read from, or from a buffer not made for them are refused with the reason, and so are more
// groups than the device dispatches at once; nothing runs and the device is never handed them.
TEST_F(Dispatches, IndirectArgumentsOutsideTheirBufferAndTooManyGroupsAreRefused) {
  cpr::Shader shader;
  // A group has a single thread that adds 1, so the counter equals the number of groups that ran.
  // The atomic add is needed because the groups run in parallel.
  ASSERT_TRUE(shader.createCompute("USE_LOADSTORE_BUFFER(uint, oCount, 0);"
                                   "COMPUTE(1, 1, 1) { InterlockedAdd(oCount[0], 1u); }"));
  cpr::BufferDesc countDesc;
  countDesc.size = 4;
  countDesc.type = cpr::BUFFER_LOAD_STORE;
  cpr::Buffer count;
  ASSERT_TRUE(count.create(countDesc));
  cpr::OutputDesc targets;
  targets.loadStore[0].buffer = &count;
  cpr::Output output;
  ASSERT_TRUE(output.create(targets));
  cpr::Render::setOutput(&output);
  cpr::Render::setShader(&shader);
  // The counter has to start at a known 0, since the buffer was created without data.
  cpr::Render::clear(cpr::Render::CLEAR_LOAD_STORE_ALL, 0, 0, 0, 0, 1, 0);

  // Two overlapping argument sets in four words: from byte 0 they read 2 x 1 x 1 and from byte 4
  // they read 1 x 1 x 1. Together they run 3 groups, and the second ends exactly at byte 16.
  const uint32_t groups[4] = {2, 1, 1, 1};
  cpr::BufferDesc argumentsDesc;
  argumentsDesc.size = sizeof(groups);
  argumentsDesc.data = groups;
  argumentsDesc.type = cpr::BUFFER_INDIRECT;
  cpr::Buffer arguments;
  ASSERT_TRUE(arguments.create(argumentsDesc));
  // The same bytes in a buffer of another type, so only the type can be the cause of the refusal.
  argumentsDesc.type = cpr::BUFFER_VERTEX;
  cpr::Buffer vertices;
  ASSERT_TRUE(vertices.create(argumentsDesc));
  auto counted = [&]() {
    const uint32_t* value = static_cast<const uint32_t*>(count.map(cpr::BUFFER_MAP_READ));
    // If the map fails the result is the largest 32-bit value, which matches none of the expected
    // counts.
    const uint32_t result = value ? *value : ~0u;
    count.unmap();
    return result;
  };

  cpr::Render::dispatchIndirect(&arguments, 0);
  cpr::Render::dispatchIndirect(&arguments, 4);  // 1 x 1 x 1, the last word of the buffer
  EXPECT_EQ(counted(), 3u);
  EXPECT_TRUE(callback.reports.empty());

  struct Case {
    const cpr::Buffer* buffer;
    uint64_t offset;
    const char* message;
  };
  // Offset 8 needs 8 + 12 = 20 of 16 bytes. The offset of 2^40 would be 0 if cut to 32 bits and
  // then look valid. Offset 2 fits (14 of 16 bytes), so it is refused for its alignment alone.
  const Case cases[] = {
      {&arguments, 8, "indirect arguments at offset 8 (12 bytes) exceed the buffer size (16 bytes)"},
      {&arguments, 1ull << 40, "indirect arguments at offset 1099511627776 (12 bytes) exceed the buffer size (16 bytes)"},
      {&arguments, 2, "indirect argument offset (2) must be a multiple of 4"},
      {&vertices, 0, "indirect argument buffer must be of type BUFFER_INDIRECT"},
  };
  for (const Case& c : cases) {
    callback.reports.clear();
    cpr::Render::dispatchIndirect(c.buffer, c.offset);
    ASSERT_EQ(callback.reports.size(), 1u) << c.message;
    EXPECT_EQ(callback.reports[0].id, cpr::ERROR_DRAW_INDIRECT_RANGE);
    EXPECT_EQ(callback.reports[0].message, c.message);
    EXPECT_EQ(callback.reports[0].function, "cpr::Render::dispatchIndirect");
  }

  callback.reports.clear();
  // One group more than the limit on the x axis, then a count over it on the z axis, so the check
  // is seen on more than one axis. The expected texts hold for a device whose limit is 65535 on
  // each axis.
  cpr::Render::dispatch(65536, 1, 1);
  cpr::Render::dispatch(1, 1, 70000);
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].id, cpr::ERROR_DISPATCH_GROUP_COUNT);
  EXPECT_EQ(callback.reports[0].message,
            "dispatch of 65536 x 1 x 1 groups exceeds the device limit of 65535 x 65535 x 65535");
  EXPECT_EQ(callback.reports[1].message,
            "dispatch of 1 x 1 x 70000 groups exceeds the device limit of 65535 x 65535 x 65535");
  // Exactly at the limit is allowed. The counter then stands at 3 + 65535 = 65538, which also
  // shows that none of the refused calls ran.
  cpr::Render::dispatch(65535, 1, 1);
  EXPECT_EQ(counted(), 3u + 65535u) << "only the dispatches within the limits ran";
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
}

// A structured binding of a buffer larger than the device's storage-buffer range reaches that
// range from its start, and a typed load/store buffer is written as a structured buffer over the
// same bytes as well, as typed shader buffers are read.
TEST_F(Dispatches, LargeAndTypedBuffersBindAsStructuredBuffers) {
  cpr::Shader shader;
  ASSERT_TRUE(shader.createCompute("USE_BUFFER(uint, bInput); USE_LOADSTORE_BUFFER(uint, oOutput, 0);"
                                   "COMPUTE(1, 1, 1) { oOutput[1] = bInput[1] + 1u; InterlockedAdd(oOutput[0], 1u); }"));
  const uint64_t limit = cpr::vk::context().properties.limits.maxStorageBufferRange;
  struct Case {
    uint64_t bytes;
    uint8_t format;
  };
  // The first case exceeds the storage range by 8 MiB, the second is a tiny buffer with a typed
  // format. Input and output both take the size, so the first case needs device memory for two
  // such buffers.
  const Case cases[] = {{limit + (8u << 20), cpr::BUFFER_FORMAT_AUTO}, {16, cpr::BUFFER_FORMAT_UINT32}};
  for (const Case& c : cases) {
    const uint32_t words[2] = {0, 41};
    cpr::BufferDesc inputDesc;
    inputDesc.size = c.bytes;
    inputDesc.type = cpr::BUFFER_SHADER;
    cpr::Buffer input;
    ASSERT_TRUE(input.create(inputDesc));
    // Only the first 8 bytes are given values, and the shader touches just these two words, so the
    // size of the buffer matters for the binding alone.
    ASSERT_TRUE(input.bufferData(words, sizeof(words), 0));
    cpr::BufferDesc outputDesc = inputDesc;
    outputDesc.type = cpr::BUFFER_LOAD_STORE;
    outputDesc.format = c.format;
    cpr::Buffer outputBuffer;
    ASSERT_TRUE(outputBuffer.create(outputDesc));
    ASSERT_TRUE(outputBuffer.bufferData(words, sizeof(words), 0));
    cpr::OutputDesc targets;
    targets.loadStore[0].buffer = &outputBuffer;
    cpr::Output output;
    ASSERT_TRUE(output.create(targets));
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&shader);
    cpr::Render::setBuffer("bInput", &input);
    cpr::Render::dispatch(1, 1, 1);
    // The work is finished before the message count is read, so messages raised at submission are
    // included.
    cpr::Render::finish(0);
    EXPECT_EQ(platform::validationMessageCount(), 0u) << c.bytes << " bytes, format " << int(c.format);
    const uint32_t* result = static_cast<const uint32_t*>(outputBuffer.map(cpr::BUFFER_MAP_READ));
    ASSERT_NE(result, nullptr);
    // Word 0 goes from 0 to 1 through the atomic add. Word 1 becomes 41 + 1 = 42 from the input,
    // so both bindings are shown to start at the buffer's first byte.
    EXPECT_EQ(result[0], 1u);
    EXPECT_EQ(result[1], 42u);
    outputBuffer.unmap();
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
  }
  EXPECT_TRUE(callback.reports.empty());
}

// The same checks for draws: a draw's 16 bytes of arguments and an indexed draw's 20.
TEST_F(Draws, IndirectArgumentsOutsideTheirBufferAreRefused) {
  cpr::Texture texture;
  bindPlainWhite(texture);
  // Read from byte 0 this is a draw of 6 vertices in 1 instance. The buffer is 20 bytes: at offset
  // 8 a draw would need 24, while at offset 4 it ends exactly at the last byte.
  const uint32_t draw[5] = {6, 1, 0, 0, 0};
  cpr::BufferDesc argumentsDesc;
  argumentsDesc.size = sizeof(draw);
  argumentsDesc.data = draw;
  argumentsDesc.type = cpr::BUFFER_INDIRECT;
  cpr::Buffer arguments;
  ASSERT_TRUE(arguments.create(argumentsDesc));
  cpr::Render::drawIndirect(&arguments, 8);
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "indirect arguments at offset 8 (16 bytes) exceed the buffer size (20 bytes)");
  EXPECT_EQ(texel(m_target.read(), 5, 5), 0u) << "nothing drawn";
  cpr::Render::drawIndirect(&arguments, 4);  // 1 vertex: nothing covered, but a valid draw
  cpr::Render::drawIndirect(&arguments, 0);
  EXPECT_EQ(texel(m_target.read(), 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(callback.reports.size(), 1u);

  // Indexed arguments are 20 bytes: a 16-byte buffer holds none.
  const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
  cpr::Buffer indexBuffer;
  cpr::VertexLayout indexed;
  bindIndexed(indexBuffer, indexed, indices, sizeof(indices), cpr::INDEX_FORMAT_16);
  // Only the size changes; the description still points at the same words, so the new buffer holds
  // the first four of them.
  argumentsDesc.size = 16;
  cpr::Buffer shortArguments;
  ASSERT_TRUE(shortArguments.create(argumentsDesc));
  callback.reports.clear();
  cpr::Render::drawIndexedIndirect(&shortArguments, 0);
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message, "indirect arguments at offset 0 (20 bytes) exceed the buffer size (16 bytes)");
  EXPECT_EQ(callback.reports[0].function, "cpr::Render::drawIndexedIndirect");
  // The fixture's layout is put back because the indexed one and its index buffer are locals.
  cpr::Render::setVertexLayout(&m_layout);
}

// Indexed draws that would read past the end of the index buffer are refused with the counts:
// the device has no bounds checks on index fetches and would read whatever follows.
TEST_F(Draws, IndexedDrawsPastTheIndexBufferAreRefused) {
  cpr::Texture texture;
  bindPlainWhite(texture);
  const uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
  cpr::Buffer indexBuffer;
  cpr::VertexLayout indexed;
  bindIndexed(indexBuffer, indexed, indices, sizeof(indices), cpr::INDEX_FORMAT_32);

  // These three calls reach past the end in different ways: by the count, by the first index (1 +
  // 6 = 7), and with a sum that would wrap. In 32 bits 4294967295 + 3 is 2, which looks like a
  // valid range, so the check has to hold without wrapping.
  cpr::Render::drawIndexed(7);
  cpr::Render::drawIndexedFrom(6, 1);
  cpr::Render::drawIndexedInstanced(3, 0xFFFFFFFFu, 2);
  ASSERT_EQ(callback.reports.size(), 3u);
  EXPECT_EQ(callback.reports[0].id, cpr::ERROR_DRAW_INDEX_RANGE);
  EXPECT_EQ(callback.reports[0].message, "indexed draw of 7 indices from index 0 exceeds the 6 indices of the index buffer");
  EXPECT_EQ(callback.reports[1].function, "cpr::Render::drawIndexedFrom");
  EXPECT_EQ(callback.reports[1].message, "indexed draw of 6 indices from index 1 exceeds the 6 indices of the index buffer");
  EXPECT_EQ(callback.reports[2].message,
            "indexed draw of 3 indices from index 4294967295 exceeds the 6 indices of the index buffer");
  EXPECT_EQ(texel(m_target.read(), 5, 5), 0u) << "nothing drawn";

  // The last three indices: the triangle above the diagonal from bottom left to top right.
  cpr::Render::drawIndexedFrom(3, 3);
  const std::vector<uint8_t> texels = m_target.read();
  // Column 12, row 13 lies in the lower right triangle, which indices 0 to 2 would draw; column 3,
  // row 2 lies in the upper left one drawn here.
  EXPECT_EQ(texel(texels, 12, 13), 0u);
  EXPECT_EQ(texel(texels, 3, 2), 0xFFFFFFFFu);
  EXPECT_EQ(callback.reports.size(), 3u);
  cpr::Render::setVertexLayout(&m_layout);
}

// A viewport without area (a panel of no width or height) draws nothing, as does a scissor
// rectangle far outside the target, and neither is a rectangle the device refuses.
TEST_F(Draws, ViewportsWithoutAreaAndFarScissorsDrawNothing) {
  cpr::Texture texture;
  bindPlainWhite(texture);
  // Zero width, zero height, negative sizes and nothing at all. The target is read once after all
  // four draws: it started cleared, so a pixel written under any of them would still be there.
  const cpr::Rect empty[] = {{0, 0, 0, 16}, {4, 4, 8, 0}, {0, 0, -5, -5}, {0, 0, 0, 0}};
  for (const cpr::Rect& viewport : empty) {
    cpr::Render::setViewport(viewport);
    cpr::Render::draw(6);
  }
  const std::vector<uint8_t> nothing = m_target.read();
  for (uint32_t row = 0; row < TestTarget::kSize; ++row)
    for (uint32_t x = 0; x < TestTarget::kSize; ++x) ASSERT_EQ(texel(nothing, x, row), 0u) << x << "," << row;

  cpr::RasterStateDesc scissored;
  scissored.cullMode = cpr::CULL_NONE;
  scissored.scissorTest = 1;
  cpr::RasterState scissorState;
  ASSERT_TRUE(scissorState.create(scissored));
  cpr::Render::setRasterState(&scissorState);
  // The last viewport of the loop was empty, so a real one is needed before the scissor can be the
  // reason for an empty result.
  cpr::Render::setViewport(cpr::Rect{0, 0, 16, 16});
  // The right edge, 2147483000 + 1000, exceeds the largest 32-bit signed integer by 353, so an
  // edge computed in that type would overflow.
  cpr::Render::setScissor(cpr::Rect{2147483000, 0, 1000, 10});
  cpr::Render::draw(6);
  EXPECT_EQ(texel(m_target.read(), 5, 5), 0u);
  cpr::Render::setScissor(cpr::Rect{0, 0, 16, 16});
  cpr::Render::draw(6);
  EXPECT_EQ(texel(m_target.read(), 5, 5), 0xFFFFFFFFu) << "a viewport with area draws again";
  // scissorState is a local, so the fixture's state is bound again before it is destroyed.
  cpr::Render::setRasterState(&m_raster);
  EXPECT_TRUE(callback.reports.empty());
}

// A draw cannot read a texture that its output renders into: the slot is reported and read
// as zeros. Once another output is current the texture is read as drawn.
TEST_F(Draws, ATextureTheOutputRendersIntoIsReadAsZeros) {
  cpr::TextureDesc desc;
  desc.width = desc.height = 4;
  desc.renderTarget = 1;
  cpr::Texture drawn;
  ASSERT_TRUE(drawn.create(desc, nullptr, 0));
  cpr::Output into;
  ASSERT_TRUE(into.createFromTexture(&drawn, nullptr));
  cpr::Render::setOutput(&into);
  // The texture holds green 0.5 while the draw's colour has only red, so any green in the result
  // would show that the texture had been read.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0.5f, 0, 1, 1, 0);
  cpr::Render::setTexture("tImage", &drawn);
  const float red[4] = {0.5f, 0, 0, 0};
  cpr::Render::setVec4Array("uColor", red, 1);
  cpr::Render::draw(6);
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].id, cpr::ERROR_SHADER_RESOURCE_MISMATCH);
  EXPECT_EQ(callback.reports[0].message,
            "drawing with the shader resource (\"tImage\") at index 0 bound to a texture the current output renders into");
  uint32_t texels[16];
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels, cpr::Rect{0, 0, 4, 4}, 0));
  // Red 0.5 is stored as 0x80 and all else is 0. The whole texture has one colour, so the
  // bottom-up row order of the copy does not matter here.
  EXPECT_EQ(texels[5], 0x00800000u) << "the colour alone: the texture read as zeros";

  // Read from another output: the red the draw wrote, and the colour's red again.
  ASSERT_TRUE(m_target.create());
  cpr::Render::draw(6);
  // The texture's red of 128/255 plus 0.5 is just above 1 and saturates to 0xFF; alpha stays 0 +
  // 0. The report count stays at 1, as the texture is no longer a target.
  EXPECT_EQ(texel(m_target.read(), 5, 5), 0x00FF0000u);
  EXPECT_EQ(callback.reports.size(), 1u);
}

// Each blend factor and operation, drawn over a cleared target, gives the closed form; the
// constant-alpha factors take the blend colour per channel, as Direct3D's blend factor does,
// and a colour factor given for alpha reads the alpha.
TEST_F(Draws, BlendFactorsAndOperationsGiveTheClosedForm) {
  struct Case {
    uint8_t src, dst, op, srcAlpha, dstAlpha, opAlpha, mask;
  };
  const float source[4] = {0.8f, 0.4f, 0.2f, 0.6f};       // r g b a
  const float destination[4] = {0.25f, 0.5f, 1.0f, 0.5f};
  const float constant[4] = {0.5f, 0.25f, 0.75f, 1.0f};
  // The value of one factor for channel c, or for alpha when the flag is set. For alpha, the
  // colour factors switch to the alpha of source or destination. The saturating factor is min(0.6,
  // 1 - 0.5) = 0.5 for colour and 1 for alpha.
  auto factor = [&](uint8_t f, int c, bool alpha) -> float {
    const float s = alpha ? source[3] : source[c], d = alpha ? destination[3] : destination[c];
    switch (f) {
      case cpr::BLEND_ZERO: return 0;
      case cpr::BLEND_ONE: return 1;
      case cpr::BLEND_SRC_COLOR: return s;
      case cpr::BLEND_ONE_MINUS_SRC_COLOR: return 1 - s;
      case cpr::BLEND_DST_COLOR: return d;
      case cpr::BLEND_ONE_MINUS_DST_COLOR: return 1 - d;
      case cpr::BLEND_SRC_ALPHA: return source[3];
      case cpr::BLEND_ONE_MINUS_SRC_ALPHA: return 1 - source[3];
      case cpr::BLEND_SRC_ALPHA_SATURATE: return alpha ? 1 : std::min(source[3], 1 - destination[3]);
      case cpr::BLEND_DST_ALPHA: return destination[3];
      case cpr::BLEND_ONE_MINUS_DST_ALPHA: return 1 - destination[3];
      case cpr::BLEND_CONSTANT_COLOR: case cpr::BLEND_CONSTANT_ALPHA: return constant[alpha ? 3 : c];
      default: return 1 - constant[alpha ? 3 : c];
    }
  };
  std::vector<Case> cases;
  // Each factor value from 0 to 14 is tried once as source factor with the destination switched
  // off, and in the next loop once as destination factor with the source switched off, so a wrong
  // factor cannot be hidden by the other term.
  for (uint8_t f = 0; f <= 14; ++f) cases.push_back({f, cpr::BLEND_ZERO, 0, cpr::BLEND_ONE, cpr::BLEND_ZERO, 0, 15});
  for (uint8_t f = 0; f <= 14; ++f) cases.push_back({cpr::BLEND_ZERO, f, 0, cpr::BLEND_ZERO, f, 0, 15});
  for (uint8_t op = 0; op <= 4; ++op)
    cases.push_back({cpr::BLEND_SRC_ALPHA, cpr::BLEND_ONE, op, cpr::BLEND_ONE, cpr::BLEND_ONE, op, 15});
  // Mask bits 0 and 3 allow red and alpha only, so green and blue must keep the destination's
  // values.
  cases.push_back({cpr::BLEND_ONE, cpr::BLEND_ZERO, 0, cpr::BLEND_ONE, cpr::BLEND_ZERO, 0, 1 | 8});
  // Colour factors used for alpha: 0.6 * 0.6 + 0.5 * 0.5 = 0.61.
  cases.push_back({cpr::BLEND_ONE, cpr::BLEND_ZERO, 0, cpr::BLEND_SRC_COLOR, cpr::BLEND_DST_COLOR, 0, 15});
  cpr::Texture zero;
  // With a texel of 0 the shader's output is exactly the source colour the closed form uses.
  makeTexture(zero, 0, 0, 0, 0);
  cpr::Render::setTexture("tImage", &zero);
  cpr::Render::setVec4Array("uColor", source, 1);
  cpr::Render::setBlendColor(constant[0], constant[1], constant[2], constant[3]);
  for (const Case& c : cases) {
    cpr::BlendStateDesc desc;
    desc.blendEnable = 1;
    desc.srcColor = c.src;
    desc.dstColor = c.dst;
    desc.blendOpColor = c.op;
    desc.srcAlpha = c.srcAlpha;
    desc.dstAlpha = c.dstAlpha;
    desc.blendOpAlpha = c.opAlpha;
    desc.writeMask = c.mask;
    cpr::BlendState state;
    ASSERT_TRUE(state.create(desc));
    cpr::Render::setBlendState(nullptr);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, destination[0], destination[1], destination[2], destination[3], 1, 0);
    cpr::Render::setBlendState(&state);
    cpr::Render::draw(6);
    // The blend state is a local of this pass, so it is unbound before it is destroyed.
    cpr::Render::setBlendState(nullptr);
    const uint32_t got = texel(m_target.read(), 5, 7);
    float expected[4];
    for (int i = 0; i < 4; ++i) {
      const bool alpha = i == 3;
      const uint8_t op = alpha ? c.opAlpha : c.op;
      const float s = source[i] * factor(alpha ? c.srcAlpha : c.src, i, alpha);
      const float d = destination[i] * factor(alpha ? c.dstAlpha : c.dst, i, alpha);
      // For source alpha with ONE, red is s = 0.8 * 0.6 = 0.48 and d = 0.25: adding gives 0.73,
      // subtracting 0.23, and the reverse -0.23, which the clamp turns into 0. Minimum and maximum
      // ignore the factors and compare 0.8 with 0.25.
      const float v = op == cpr::BLEND_OP_ADD                ? s + d
                      : op == cpr::BLEND_OP_SUBTRACT         ? s - d
                      : op == cpr::BLEND_OP_REVERSE_SUBTRACT ? d - s
                      : op == cpr::BLEND_OP_MIN              ? std::min(source[i], destination[i])
                                                             : std::max(source[i], destination[i]);
      expected[i] = (c.mask >> i) & 1 ? std::clamp(v, 0.0f, 1.0f) : destination[i];
    }
    // Channel i counts red, green, blue, alpha as in the colour arrays; the shifts find each in
    // the 0xAARRGGBB word.
    const int shift[4] = {16, 8, 0, 24};  // BGRA in memory
    for (int i = 0; i < 4; ++i) {
      const float value = float((got >> shift[i]) & 0xFF) / 255.0f;
      // The cleared destination is rounded to 8 bits before blending and the result again after
      // it, so the tolerance is two and a half steps.
      EXPECT_NEAR(value, expected[i], 2.5f / 255.0f)
          << "factors " << int(c.src) << "," << int(c.dst) << " op " << int(c.op) << " mask " << int(c.mask)
          << " channel " << i;
    }
  }
  EXPECT_TRUE(callback.reports.empty());
}


// Each stencil operation leaves the closed-form value: a second draw that passes only where the
// stencil equals that value (and not one more) colours the pixel.
TEST_F(Draws, StencilOperationsLeaveTheirClosedFormValue) {
  cpr::Texture color;
  cpr::TextureDesc colorDesc;
  colorDesc.width = colorDesc.height = TestTarget::kSize;
  colorDesc.renderTarget = 1;
  ASSERT_TRUE(color.create(colorDesc, nullptr, 0));
  cpr::RenderBufferDesc depthDesc;
  depthDesc.width = depthDesc.height = TestTarget::kSize;
  depthDesc.pixelFormat = cpr::DEPTH24_STENCIL8;
  cpr::RenderBuffer depth;
  ASSERT_TRUE(depth.create(depthDesc));
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&color, &depth));
  cpr::Render::setOutput(&output);
  cpr::Texture white;
  bindPlainWhite(white);
  // The first pass is to change the stencil only. If it wrote colour, the pixel would already be
  // white before the comparing pass.
  cpr::BlendStateDesc noColorDesc;
  noColorDesc.writeMask = 0;
  cpr::BlendState noColor;
  ASSERT_TRUE(noColor.create(noColorDesc));
  struct Case {
    uint8_t op, start, reference, expected;
  };
  // The wrapping and saturating forms are told apart at the ends of the range: 255 plus one gives
  // 0 or 255, and 0 minus one gives 255 or 0. The reference differs from the start value where
  // REPLACE and KEEP have to be told apart.
  const Case cases[] = {
      {cpr::STENCIL_KEEP, 7, 9, 7},
      {cpr::STENCIL_ZERO, 7, 9, 0},
      {cpr::STENCIL_REPLACE, 7, 9, 9},
      {cpr::STENCIL_INCREMENT_WRAP, 255, 0, 0},
      {cpr::STENCIL_INCREMENT_WRAP, 7, 0, 8},
      {cpr::STENCIL_INCREMENT_SATURATE, 255, 0, 255},
      {cpr::STENCIL_DECREMENT_WRAP, 0, 0, 255},
      {cpr::STENCIL_DECREMENT_SATURATE, 0, 0, 0},
      {cpr::STENCIL_DECREMENT_SATURATE, 7, 0, 6},
      {cpr::STENCIL_INVERT, 0x0F, 0, 0xF0},
  };
  for (const Case& c : cases) {
    // Probe 0 expects a match and probe 1 compares with one more and expects none, so a comparison
    // that passes everywhere is noticed. Clear and write are repeated each time, since the
    // previous probe may have left white pixels.
    for (int probe = 0; probe < 2; ++probe) {
      cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_STENCIL, 0, 0, 0, 0, 1, c.start);
      cpr::DepthStencilStateDesc write;
      write.depthTest = 0;
      write.stencilTest = 1;
      // The two entries are the two faces; with culling off both are set, so the winding of the
      // quad makes no difference.
      write.stencilPass[0] = write.stencilPass[1] = c.op;
      cpr::DepthStencilState writeState;
      ASSERT_TRUE(writeState.create(write));
      cpr::Render::setDepthStencilState(&writeState);
      cpr::Render::setStencilRef(c.reference);
      cpr::Render::setBlendState(&noColor);
      cpr::Render::draw(6);
      cpr::Render::setBlendState(nullptr);
      cpr::DepthStencilStateDesc test;
      test.depthTest = 0;
      test.stencilTest = 1;
      test.stencilFunc[0] = test.stencilFunc[1] = cpr::COMPARE_EQUAL;
      cpr::DepthStencilState testState;
      ASSERT_TRUE(testState.create(test));
      cpr::Render::setDepthStencilState(&testState);
      // The cast wraps: for an expected 255 the second probe compares with 0.
      cpr::Render::setStencilRef(static_cast<uint8_t>(c.expected + probe));
      cpr::Render::draw(6);
      // Both stencil states are locals of this pass, so the fixture's state is bound before they
      // are destroyed.
      cpr::Render::setDepthStencilState(&m_depth);
      std::vector<uint8_t> bottomUp(TestTarget::kSize * TestTarget::kSize * 4);
      ASSERT_TRUE(cpr::Render::copyOutputToMemory(bottomUp.data(), cpr::Rect{0, 0, TestTarget::kSize, TestTarget::kSize}, 0));
      EXPECT_EQ(texel(bottomUp, 3, 5), probe == 0 ? 0xFFFFFFFFu : 0u)
          << "op " << int(c.op) << " from " << int(c.start) << " ref " << int(c.reference) << " probe " << probe;
    }
  }
  cpr::Render::setOutput(nullptr);
  EXPECT_TRUE(callback.reports.empty());
}

// A 4 x 1 texture sampled with point filtering from u = -1 to 2 across the target: each wrap
// mode picks the closed-form texel.
TEST_F(Draws, WrapModesAndFiltersSampleTheClosedForm) {
  // This pixel shader has no uColor and stretches the quad's 0 to 1 into u = -1 to 2. It is paired
  // with the same vertex source, so the fixture's vertex layout still fits, and the matrix is set
  // again after the switch.
  cpr::Shader wide;
  ASSERT_TRUE(wide.createFromSource(kVertexSource,
                                    "USE_TEXTURE2D(tImage);"
                                    "BEGIN_PARAMS INPUT0(float2, inUV) OUTPUT_COLOR0(float4) END_PARAMS"
                                    "{ OUT_COLOR0 = texture2D(tImage, float2(inUV.x * 3.0 - 1.0, 0.5)); }"));
  cpr::Render::setShader(&wide);
  float identity[16];
  cpr::Mat::identity(identity);
  cpr::Render::setMatrix("uMatrix", identity);
  const uint8_t reds[4] = {10, 80, 150, 220};
  // Gives the texel index, 0 to 3, for a coordinate under a wrap mode. For u = -0.25, clamping
  // gives 0, repeating turns it into 0.75 and gives 3, and mirroring gives period 1.75, so 0.25
  // and texel 1.
  auto expectedTexel = [](uint8_t p_wrap, float p_u) {
    float u = p_u;
    switch (p_wrap) {
      case cpr::WRAP_REPEAT: u = p_u - std::floor(p_u); break;
      // The upper limit of 0.999 keeps floor(u * 4) at 3; a full 1.0 would give 4.
      case cpr::WRAP_CLAMP: u = std::clamp(p_u, 0.0f, 0.999f); break;
      case cpr::WRAP_MIRROR: {
        const float period = p_u - 2.0f * std::floor(p_u / 2.0f);
        u = period < 1.0f ? period : 2.0f - period;
        break;
      }
      // Mirroring once folds the negative side over and clamps beyond 1: u = -0.25 gives texel 1,
      // u = 1.5 gives texel 3.
      default: u = std::min(std::fabs(p_u), 0.999f); break;
    }
    return std::min(3, int(std::floor(u * 4.0f)));
  };
  for (uint8_t wrap : {cpr::WRAP_CLAMP, cpr::WRAP_REPEAT, cpr::WRAP_MIRROR, cpr::WRAP_MIRROR_ONCE}) {
    cpr::TextureDesc desc;
    desc.width = 4;
    // With point filtering each pixel shows one texel unchanged, so the red value alone identifies
    // it.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = wrap;
    uint8_t texels[16] = {};
    for (int i = 0; i < 4; ++i) texels[i * 4 + 2] = reds[i], texels[i * 4 + 3] = 255;
    cpr::Texture texture;
    ASSERT_TRUE(texture.createWithData(desc, texels));
    cpr::Render::setTexture("tImage", &texture);
    cpr::Render::draw(6);
    std::vector<uint8_t> target = m_target.read();
    for (uint32_t x = 0; x < TestTarget::kSize; ++x) {
      // The coordinate at the pixel's centre. For x = 8 it is 8.5 / 16 * 3 - 1 = 0.59375, which
      // lies in texel 2 and so expects red 150 in all four modes.
      const float u = (x + 0.5f) / TestTarget::kSize * 3.0f - 1.0f;
      // At a texel edge rounding could pick either neighbour. With 16 pixels u * 4 runs from
      // -3.625 in steps of 0.75 and comes no nearer than 0.125 to a whole number, so no pixel is
      // skipped at the present sizes.
      if (std::fabs(u * 4.0f - std::round(u * 4.0f)) < 0.05f) continue;  // on a texel edge
      EXPECT_EQ((texel(target, x, 8) >> 16) & 0xFF, reds[expectedTexel(wrap, u)]) << "wrap " << int(wrap) << " x " << x;
    }
  }
  // The shader made here is a local, so the fixture's own is current again before it is destroyed.
  cpr::Render::setShader(&m_shader);
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace
