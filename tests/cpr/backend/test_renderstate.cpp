// Raster, depth/stencil and blend states: record checks, creation, the render state's stacks
// and what the back end's pipeline description receives; vertex layouts' back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "gpufixture.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkpipelinedesc.h"
#include "cpr/vertexlayout.h"
#include "vulkan/vkrenderstate.h"
#include "vulkan/vkvertexlayout.h"

namespace {

using cprtest::GpuTest;

// Checks that raster, depth/stencil and blend records are validated on creation and, once set,
// reach the pipeline description and state cache that the back end keeps for the next draw. The
// tests set or push a state through cpr::Render and then read the result back through this
// accessor, which returns the live description rather than a copy. Description, cache and stacks
// are shared by the whole process, so the fixture puts the default states back after each test.
// Vertex layouts are bound straight through the back end and checked in the same two places.
const cpr::VulkanPipelineDesc& pipeline() { return cpr::vk::currentPipelineDesc(); }

class RenderStates : public GpuTest {
 protected:
  // The states set by a test are usually its own locals, so the shared render state must not carry
  // their settings into the next test. Only these three states are restored here; a test that
  // changes the blend colour, stencil reference or vertex layout resets it itself.
  void TearDown() override {
    // Back to the defaults for the next test.
    cpr::Render::setBlendState(nullptr);
    cpr::Render::setRasterState(nullptr);
    cpr::Render::setDepthStencilState(nullptr);
    GpuTest::TearDown();
  }
};

// One bad record with the two reports it must cause, in order: the value error from the record's
// own check, then the descriptor error from the create call that ran the check.
struct InvalidCase {
  const char* name;
  // Deferred, so that the creation runs inside the loop after the reports were cleared. Run while
  // the table is being built, the reports of all cases would pile up together.
  std::function<bool()> create;  // creates the state from a bad record
  cpr::ErrorId valueId;
  const char* valueMessage;
  const char* valueFunction;
  cpr::ErrorId createId;
  const char* createFunction;
};

TEST_F(RenderStates, InvalidRecordsAreRefusedWithTheFieldNamed) {
  cpr::RasterState raster;
  cpr::DepthStencilState depthStencil;
  cpr::BlendState blend;
  // Turns a change to a default record into a deferred create call. The change is captured by
  // value because the parameter is gone once this lambda returns, while the state object is
  // captured by reference and lives as long as the test. Each call starts from a fresh default
  // record, so the fields the change touches are the only ones that can be refused.
  auto rasterWith = [&](auto p_change) {
    return [&, p_change] {
      cpr::RasterStateDesc desc;
      p_change(desc);
      return raster.create(desc);
    };
  };
  auto depthWith = [&](auto p_change) {
    return [&, p_change] {
      cpr::DepthStencilStateDesc desc;
      p_change(desc);
      return depthStencil.create(desc);
    };
  };
  auto blendWith = [&](auto p_change) {
    return [&, p_change] {
      cpr::BlendStateDesc desc;
      p_change(desc);
      return blend.create(desc);
    };
  };
  using cpr::BlendStateDesc;
  using cpr::DepthStencilStateDesc;
  using cpr::RasterStateDesc;
  const char* kRaster = "cpr::RasterStateDesc::valid";
  const char* kDepth = "cpr::DepthStencilStateDesc::valid";
  const char* kBlend = "cpr::BlendStateDesc::valid";
  const InvalidCase cases[] = {
      {"winding", rasterWith([](RasterStateDesc& d) { d.polyWinding = 2; }), cpr::ERROR_RASTER_STATE_VALUE,
       "invalid value (polyWinding)", kRaster, cpr::ERROR_RASTER_STATE_INVALID_DESC, "cpr::RasterState::create"},
      {"winding before fill", rasterWith([](RasterStateDesc& d) {
         // Both fields are out of range, yet only polyWinding is reported: the check stops at the
         // first bad field, and the winding comes before the fill mode.
         d.polyWinding = 9;
         d.fillMode = 9;
       }),
       cpr::ERROR_RASTER_STATE_VALUE, "invalid value (polyWinding)", kRaster, cpr::ERROR_RASTER_STATE_INVALID_DESC,
       "cpr::RasterState::create"},
      {"fill", rasterWith([](RasterStateDesc& d) { d.fillMode = 2; }), cpr::ERROR_RASTER_STATE_VALUE,
       "invalid value (fillMode)", kRaster, cpr::ERROR_RASTER_STATE_INVALID_DESC, "cpr::RasterState::create"},
      {"offset", rasterWith([](RasterStateDesc& d) { d.depthOffset = NAN; }), cpr::ERROR_RASTER_STATE_VALUE,
       "invalid value (depthOffset)", kRaster, cpr::ERROR_RASTER_STATE_INVALID_DESC, "cpr::RasterState::create"},
      {"slope", rasterWith([](RasterStateDesc& d) { d.depthSlopeOffset = NAN; }), cpr::ERROR_RASTER_STATE_VALUE,
       "invalid value (depthSlopeOffset)", kRaster, cpr::ERROR_RASTER_STATE_INVALID_DESC, "cpr::RasterState::create"},
      {"depth func", depthWith([](DepthStencilStateDesc& d) { d.depthTestFunc = 8; }),
       cpr::ERROR_DEPTH_STENCIL_STATE_VALUE, "invalid value (depthTestFunc)", kDepth,
       cpr::ERROR_DEPTH_STENCIL_STATE_INVALID_DESC, "cpr::DepthStencilState::create"},
      {"front fail", depthWith([](DepthStencilStateDesc& d) { d.stencilFail[0] = 8; }),
       cpr::ERROR_DEPTH_STENCIL_STATE_VALUE, "invalid value (depthTestFunc)", kDepth,
       cpr::ERROR_DEPTH_STENCIL_STATE_INVALID_DESC, "cpr::DepthStencilState::create"},
      {"back pass", depthWith([](DepthStencilStateDesc& d) { d.stencilPass[1] = 8; }),
       cpr::ERROR_DEPTH_STENCIL_STATE_VALUE, "invalid value (depthTestFunc)", kDepth,
       cpr::ERROR_DEPTH_STENCIL_STATE_INVALID_DESC, "cpr::DepthStencilState::create"},
      {"back func", depthWith([](DepthStencilStateDesc& d) { d.stencilFunc[1] = 200; }),
       cpr::ERROR_DEPTH_STENCIL_STATE_VALUE, "invalid value (depthTestFunc)", kDepth,
       cpr::ERROR_DEPTH_STENCIL_STATE_INVALID_DESC, "cpr::DepthStencilState::create"},
      {"src colour", blendWith([](BlendStateDesc& d) { d.srcColor = 15; }), cpr::ERROR_BLEND_STATE_VALUE,
       "invalid value (srcColor)", kBlend, cpr::ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create"},
      {"src alpha", blendWith([](BlendStateDesc& d) { d.srcAlpha = 15; }), cpr::ERROR_BLEND_STATE_VALUE,
       "invalid value (srcAlpha)", kBlend, cpr::ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create"},
      {"dst colour", blendWith([](BlendStateDesc& d) { d.dstColor = 15; }), cpr::ERROR_BLEND_STATE_VALUE,
       "invalid value (dstColor)", kBlend, cpr::ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create"},
      {"dst alpha", blendWith([](BlendStateDesc& d) { d.dstAlpha = 255; }), cpr::ERROR_BLEND_STATE_VALUE,
       "invalid value (dstAlpha)", kBlend, cpr::ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create"},
      {"colour op", blendWith([](BlendStateDesc& d) { d.blendOpColor = 5; }), cpr::ERROR_BLEND_STATE_VALUE,
       "invalid value (blendOpColor)", kBlend, cpr::ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create"},
      {"alpha op", blendWith([](BlendStateDesc& d) { d.blendOpAlpha = 5; }), cpr::ERROR_BLEND_STATE_VALUE,
       "invalid value (blendOpAlpha)", kBlend, cpr::ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create"},
  };
  // All cases of one kind share one state object, so every case but the first of its kind also
  // creates on an object whose last create failed.
  for (const InvalidCase& test : cases) {
    SCOPED_TRACE(test.name);
    callback.reports.clear();
    EXPECT_FALSE(test.create());
    // Exactly two reports, checked with ASSERT because the lines below index both of them.
    ASSERT_EQ(callback.ids(), (std::vector<cpr::ErrorId>{test.valueId, test.createId}));
    EXPECT_EQ(callback.reports[0].message, test.valueMessage);
    EXPECT_EQ(callback.reports[0].function, test.valueFunction);
    EXPECT_EQ(callback.reports[1].message, "invalid descriptor");
    EXPECT_EQ(callback.reports[1].function, test.createFunction);
  }
  // No create has succeeded so far. valid() without an argument just answers, whereas valid(true)
  // also sends one report per call, which gives the three counted below.
  EXPECT_FALSE(raster.valid());
  callback.reports.clear();
  EXPECT_FALSE(raster.valid(true));
  EXPECT_FALSE(depthStencil.valid(true));
  EXPECT_FALSE(blend.valid(true));
  ASSERT_EQ(callback.reports.size(), 3u);
  EXPECT_EQ(callback.reports[0].message, "raster state has not been successfully created");
  EXPECT_EQ(callback.reports[1].message, "depth/stencil state has not been successfully created");
  EXPECT_EQ(callback.reports[2].message, "blend state has not been successfully created");
  EXPECT_EQ(callback.reports[2].file, "cpr/src/blendstate");

  // Things the checks leave alone: cull mode, flags and masks.
  cpr::RasterStateDesc front;
  front.cullMode = cpr::CULL_FRONT;
  EXPECT_TRUE(raster.create(front));
  cpr::DepthStencilStateDesc masks;
  masks.stencilReadMask = 0x0F;
  // A flag value other than 0 or 1 is accepted.
  masks.depthWrite = 7;
  EXPECT_TRUE(depthStencil.create(masks));
  callback.reports.clear();
  // Re-creating with a bad record empties the state.
  cpr::RasterStateDesc bad;
  // The raster state is valid at this point, from the record with front culling. The failed create
  // must drop that record too, so the cull mode reads CULL_BACK afterwards and not the CULL_FRONT
  // of the earlier success.
  bad.fillMode = 3;
  EXPECT_FALSE(raster.create(bad));
  EXPECT_FALSE(raster.valid());
  EXPECT_EQ(raster.getDesc().cullMode, cpr::CULL_BACK) << "the record is back to its defaults";
}

// Each state type is created with values unlike the defaults, set, and then read back field by
// field in Vulkan terms. Some values change on the way: alpha factors at creation, the colour mask
// and the depth bias when the state is applied.
TEST_F(RenderStates, AppliedStatesReachThePipelineDescription) {
  cpr::BlendStateDesc blendDesc;
  blendDesc.blendEnable = 1;
  blendDesc.srcColor = cpr::BLEND_CONSTANT_ALPHA;
  blendDesc.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  // A colour factor in an alpha slot is rewritten at creation, so getDesc returns BLEND_SRC_ALPHA
  // here and BLEND_ONE_MINUS_CONSTANT_ALPHA for the destination. The colour slots keep what they
  // were given.
  blendDesc.srcAlpha = cpr::BLEND_SRC_COLOR;
  blendDesc.dstAlpha = cpr::BLEND_ONE_MINUS_CONSTANT_COLOR;
  blendDesc.blendOpColor = cpr::BLEND_OP_REVERSE_SUBTRACT;
  blendDesc.blendOpAlpha = cpr::BLEND_OP_MAX;
  blendDesc.writeMask = 0xF5;
  cpr::BlendState blend;
  ASSERT_TRUE(blend.create(blendDesc));
  EXPECT_EQ(blend.getDesc().srcAlpha, cpr::BLEND_SRC_ALPHA) << "colour factors for alpha become alpha factors";
  EXPECT_EQ(blend.getDesc().dstAlpha, cpr::BLEND_ONE_MINUS_CONSTANT_ALPHA);
  EXPECT_EQ(blend.getDesc().srcColor, cpr::BLEND_CONSTANT_ALPHA) << "colour factors are kept";
  cpr::Render::setBlendState(&blend);
  EXPECT_EQ(cpr::Render::getBlendState(), &blend);
  EXPECT_EQ(pipeline().blend[0].blendEnable, VK_TRUE);
  EXPECT_EQ(pipeline().blend[0].srcColorBlendFactor, VK_BLEND_FACTOR_CONSTANT_COLOR) << "value 13 acts like value 11";
  EXPECT_EQ(pipeline().blend[0].dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(pipeline().blend[0].srcAlphaBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
  // The record holds the constant alpha factor by now, but the description gets the constant
  // colour one. In Vulkan's alpha equation both read the alpha of the blend constant, so the
  // result is the same.
  EXPECT_EQ(pipeline().blend[0].dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR);
  EXPECT_EQ(pipeline().blend[0].colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
  EXPECT_EQ(pipeline().blend[0].alphaBlendOp, VK_BLEND_OP_MAX);
  // 0xF5 & 0x0F leaves 0x5, the red and blue bits of a Vulkan colour write mask.
  EXPECT_EQ(pipeline().blend[0].colorWriteMask, 0x5u) << "only the low four bits";
  EXPECT_EQ(pipeline().blend[7].colorWriteMask, 0x5u) << "every attachment blends alike";

  cpr::RasterStateDesc rasterDesc;
  // The constant bias is cut to a whole number, so 1.9 arrives as 1.0, while the slope bias of 0.5
  // passes unchanged.
  rasterDesc.depthOffset = 1.9f;
  rasterDesc.depthSlopeOffset = 0.5f;
  rasterDesc.fillMode = cpr::FILL_WIREFRAME;
  rasterDesc.cullMode = cpr::CULL_FRONT;
  rasterDesc.polyWinding = cpr::WINDING_CW;
  cpr::RasterState raster;
  ASSERT_TRUE(raster.create(rasterDesc));
  cpr::Render::setRasterState(&raster);
  EXPECT_EQ(pipeline().depthBiasConstant, 1.0f);
  EXPECT_TRUE(pipeline().depthBiasEnable);
  EXPECT_EQ(pipeline().depthBiasSlope, 0.5f);
  EXPECT_EQ(pipeline().polygonMode, VK_POLYGON_MODE_LINE);
  EXPECT_EQ(pipeline().cullMode, VK_CULL_MODE_FRONT_BIT);
  EXPECT_EQ(pipeline().frontFace, VK_FRONT_FACE_CLOCKWISE);
  // The negative value shows that the cut is towards zero: -1.9 becomes -1.0, where rounding down
  // would give -2.0.
  rasterDesc.depthOffset = -1.9f;
  ASSERT_TRUE(raster.create(rasterDesc));
  // Set again with the same address but a new record. The new values must come through even though
  // the pointer has not changed.
  cpr::Render::setRasterState(&raster);
  EXPECT_EQ(pipeline().depthBiasConstant, -1.0f);

  cpr::DepthStencilStateDesc depthDesc;
  depthDesc.depthTestFunc = cpr::COMPARE_GREATER_EQUAL;
  depthDesc.stencilTest = 1;
  // Index 0 of the stencil arrays is the front face and index 1 the back face, so the two entries
  // with index 1 are looked for in stencilBack below.
  depthDesc.stencilFail[1] = cpr::STENCIL_INCREMENT_WRAP;
  depthDesc.stencilDepthFail[1] = cpr::STENCIL_INCREMENT_SATURATE;
  depthDesc.stencilPass[0] = cpr::STENCIL_REPLACE;
  depthDesc.stencilFunc[0] = cpr::COMPARE_NOT_EQUAL;
  // The record has a single write mask, and both faces receive it.
  depthDesc.stencilWriteMask = 0x3C;
  cpr::DepthStencilState depth;
  ASSERT_TRUE(depth.create(depthDesc));
  cpr::Render::setDepthStencilState(&depth);
  EXPECT_EQ(pipeline().depthCompare, VK_COMPARE_OP_GREATER_OR_EQUAL);
  EXPECT_EQ(pipeline().stencilTest, 1u);
  EXPECT_EQ(pipeline().stencilFront.writeMask, 0x3Cu);
  EXPECT_EQ(pipeline().stencilBack.writeMask, 0x3Cu);
  EXPECT_EQ(pipeline().stencilFront.passOp, VK_STENCIL_OP_REPLACE);
  EXPECT_EQ(pipeline().stencilFront.compareOp, VK_COMPARE_OP_NOT_EQUAL);
  EXPECT_EQ(pipeline().stencilBack.failOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
  EXPECT_EQ(pipeline().stencilBack.depthFailOp, VK_STENCIL_OP_INCREMENT_AND_CLAMP);

  cpr::Render::setBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
  cpr::Render::setStencilRef(0x80);
  // The blend constant and the stencil reference are kept in the state cache and not in the
  // pipeline description. Changing them raises their own dirty bit, so a new value does not by
  // itself call for another pipeline.
  EXPECT_EQ(cpr::vk::context().state.blendFactor[2], 0.75f);
  EXPECT_EQ(cpr::vk::context().state.stencilReference, 0x80u);
  EXPECT_NE(cpr::vk::context().state.dirty & cpr::STATE_DIRTY_BLEND_STENCIL, 0u);
  // The fixture's teardown does not touch these two values, so the test puts them back itself.
  cpr::Render::setBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
  cpr::Render::setStencilRef(0);
}

TEST_F(RenderStates, OnlyAFlippedScissorTestMarksTheScissor) {
  cpr::RasterStateDesc desc;
  // The first two differ only in their cull mode, and the third adds the scissor test to the
  // second. Each step below therefore changes a single property.
  cpr::RasterState plain, otherPlain, scissored;
  ASSERT_TRUE(plain.create(desc));
  desc.cullMode = cpr::CULL_NONE;
  ASSERT_TRUE(otherPlain.create(desc));
  desc.scissorTest = 1;
  ASSERT_TRUE(scissored.create(desc));
  cpr::VulkanStateCache& state = cpr::vk::context().state;
  cpr::Render::setRasterState(&plain);
  // Both bits are cleared by hand, so whatever is set afterwards comes from the next call alone.
  state.dirty &= ~uint32_t{cpr::STATE_DIRTY_SCISSOR | cpr::STATE_DIRTY_PIPELINE};
  cpr::Render::setRasterState(&otherPlain);
  // Another cull mode needs another pipeline, but the scissor test is off in both states, so the
  // scissor stays unmarked.
  EXPECT_EQ(state.dirty & (cpr::STATE_DIRTY_SCISSOR | cpr::STATE_DIRTY_PIPELINE), uint32_t{cpr::STATE_DIRTY_PIPELINE});
  cpr::Render::setRasterState(&scissored);
  // 0x41 is the two flags together. The pipeline bit may still be set from the step before, as
  // nothing cleared it, so the news here is the scissor bit.
  EXPECT_EQ(state.dirty & (cpr::STATE_DIRTY_SCISSOR | cpr::STATE_DIRTY_PIPELINE), 0x41u);
  EXPECT_TRUE(state.scissorEnabled);
}

// The write masks serve as labels: 1 means the lower state is applied, 2 the upper one and 0xF the
// default. Reading the mask after each step tells which record the pipeline description holds,
// separately from which pointer the stack returns.
TEST_F(RenderStates, StacksApplyTheirTopAndForgetDestroyedStates) {
  cpr::BlendStateDesc desc;
  desc.writeMask = 1;
  // Held by pointer so that the state can be destroyed at a chosen moment while it is still on the
  // stack.
  auto below = std::make_unique<cpr::BlendState>();
  ASSERT_TRUE(below->create(desc));
  desc.writeMask = 2;
  auto top = std::make_unique<cpr::BlendState>();
  ASSERT_TRUE(top->create(desc));

  // Taken before anything is pushed. The later comparisons with it show that destroyed and null
  // entries are replaced by the default state object itself.
  const cpr::BlendState* base = cpr::Render::getBlendState();
  cpr::Render::pushBlendState(below.get());
  EXPECT_EQ(pipeline().blend[0].colorWriteMask, 1u);
  cpr::Render::pushBlendState(top.get());
  EXPECT_EQ(pipeline().blend[0].colorWriteMask, 2u);
  cpr::Render::popBlendState();
  EXPECT_EQ(pipeline().blend[0].colorWriteMask, 1u) << "pop applies the entry below";
  cpr::Render::pushBlendState(top.get());

  // Destroying the entry below the top replaces it without applying anything.
  below.reset();
  // The stack now holds the base, the default in place of the destroyed state, and the upper
  // state. The upper state is still the applied one, so its mask must not change.
  EXPECT_EQ(pipeline().blend[0].colorWriteMask, 2u);
  cpr::Render::popBlendState();
  EXPECT_EQ(cpr::Render::getBlendState(), base) << "the destroyed entry became the default";
  // The pop uncovers the replaced slot and applies it, giving the default's mask of 0xF and not
  // the destroyed state's 1.
  EXPECT_EQ(pipeline().blend[0].colorWriteMask, 0xFu);
  cpr::Render::pushBlendState(top.get());
  // Destroying the top applies the default at once.
  top->destroy();
  // Here the destroyed state was the applied one. Waiting for the next pop would leave its record
  // in the description, so the default goes in during destroy.
  EXPECT_EQ(pipeline().blend[0].colorWriteMask, 0xFu);
  EXPECT_EQ(cpr::Render::getBlendState(), base);
  // Destroying a state replaces its entry but does not remove it, so the push still needs its pop.
  cpr::Render::popBlendState();

  // A null state stands for the default; a state that failed to create still applies its
  // (default) record.
  cpr::Render::pushBlendState(nullptr);
  EXPECT_EQ(cpr::Render::getBlendState(), base);
  cpr::Render::popBlendState();

  // 16 entries at most, the base included; the base is never popped.
  cpr::RasterState raster;
  ASSERT_TRUE(raster.create(cpr::RasterStateDesc()));
  // Counting starts at 1 because the base already takes one entry: with a size of 16, fifteen
  // pushes fill the stack without a report.
  for (int i = 1; i < cpr::Render::kStateStackSize; ++i) cpr::Render::pushRasterState(&raster);
  EXPECT_TRUE(callback.reports.empty());
  cpr::Render::pushRasterState(&raster);
  // The push before this one was refused and added nothing, so fifteen pops reach the base again.
  // The single pop after the loop then has nothing to remove and gives the second report. Had the
  // refused push left an entry, that last pop would have succeeded.
  for (int i = 1; i < cpr::Render::kStateStackSize; ++i) cpr::Render::popRasterState();
  cpr::Render::popRasterState();
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, "raster state stack overflow");
  EXPECT_EQ(callback.reports[1].message, "raster state stack underflow");
  EXPECT_NE(cpr::Render::getRasterState(), nullptr);
}

// Moving transfers the record and the validity but not the place on the stack. The target has to
// be set or pushed itself before it takes effect.
TEST_F(RenderStates, MovingAStateHandsItsRecordOverAndLeavesTheStack) {
  cpr::DepthStencilStateDesc desc;
  desc.depthTestFunc = cpr::COMPARE_ALWAYS;
  cpr::DepthStencilState source;
  ASSERT_TRUE(source.create(desc));
  cpr::Render::setDepthStencilState(&source);
  EXPECT_EQ(pipeline().depthCompare, VK_COMPARE_OP_ALWAYS);
  cpr::DepthStencilState target(std::move(source));
  EXPECT_TRUE(target.valid());
  // Reading the source after the move is intended: a moved-from state is an empty, invalid one
  // that can still be asked.
  EXPECT_FALSE(source.valid());
  EXPECT_EQ(target.getDesc().depthTestFunc, cpr::COMPARE_ALWAYS);
  EXPECT_NE(cpr::Render::getDepthStencilState(), &source);
  // The target holds COMPARE_ALWAYS, yet the description shows the default's LESS, so the target
  // did not slip into the source's entry.
  EXPECT_EQ(pipeline().depthCompare, VK_COMPARE_OP_LESS) << "the default took the moved-from entry's place";
}

// Binds a layout with five buffers and then one with three, so that the slots used only by the
// first must be emptied. Buffers come from the layout, while formats, offsets and strides come
// from the record passed beside it.
TEST_F(RenderStates, VertexLayoutsFillTheInputLayoutAndClearUnusedSlots) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  std::vector<cpr::AllocationRef> buffers;
  for (int i = 0; i < 5; ++i) {
    buffers.push_back(ctx.allocator.allocateBuffer(256, cpr::HEAP_DEFAULT, cpr::RESOURCE_STATE_COPY_DEST,
                                                   VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, false));
    ASSERT_TRUE(buffers.back());
  }
  cpr::VulkanVertexLayout five, three;
  for (int i = 0; i < 5; ++i) five.vertexBuffers[i] = buffers[i];
  five.vertexBufferCount = 5;
  for (int i = 0; i < 3; ++i) three.vertexBuffers[i] = buffers[i];
  three.vertexBufferCount = 3;
  // The index buffer is one of the same five allocations, so the first layout's vertex slot 4 and
  // this layout's index slot refer to one object.
  three.indexBuffer = buffers[4];
  three.indexType = VK_INDEX_TYPE_UINT32;

  cpr::VertexLayoutDesc desc;
  // The fields are location, format, byte offset and buffer slot: the second attribute below goes
  // to location 7 and is read 16 bytes into slot 2.
  desc.attribs[0] = {3, cpr::ATTRIB_FORMAT_FLOAT4, 0, 0};
  desc.attribs[1] = {7, cpr::ATTRIB_FORMAT_FLOAT2, 16, 2};
  desc.attribCount = 2;
  const uint8_t strides[5] = {24, 8, 32, 12, 16};
  std::copy(strides, strides + 5, desc.strides);
  cpr::vk::bindVertexLayout(five, desc);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ctx.state.vertexBuffers[i].buffer) << i;
  EXPECT_EQ(ctx.state.vertexBuffers[4].stride, 16u);
  EXPECT_FALSE(ctx.state.indexBuffer) << "no index format, no index buffer";
  // Only slots that an attribute reads are in the mask: slots 0 and 2 give 1 + 4 = 5, although
  // five buffers are bound.
  EXPECT_EQ(pipeline().bindingMask, 0x5u);
  EXPECT_EQ(pipeline().attributes[0].location, 3u);
  EXPECT_EQ(pipeline().attributes[0].format, VK_FORMAT_R32G32B32A32_SFLOAT);
  EXPECT_EQ(pipeline().attributes[1].location, 7u);
  EXPECT_EQ(pipeline().attributes[1].binding, 2u);
  EXPECT_EQ(pipeline().attributes[1].format, VK_FORMAT_R32G32_SFLOAT);
  EXPECT_EQ(pipeline().attributes[1].offset, 16u);

  // The second attribute is left in the record and only the count drops, so the count alone must
  // decide what is used.
  desc.attribCount = 1;
  cpr::vk::bindVertexLayout(three, desc);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ctx.state.vertexBuffers[i].buffer) << i;
  // Slots 3 and 4 held buffers from the first layout. All slots up to 16 are checked, so nothing
  // may be left over from it.
  for (int i = 3; i < 16; ++i) EXPECT_FALSE(ctx.state.vertexBuffers[i].buffer) << i;
  EXPECT_EQ(ctx.state.indexBuffer.get(), buffers[4].get());
  EXPECT_EQ(ctx.state.indexType, VK_INDEX_TYPE_UINT32);
  EXPECT_EQ(pipeline().attributeCount, 1u);
  EXPECT_EQ(pipeline().attributes[1].format, VK_FORMAT_UNDEFINED) << "entries past the count are cleared";
  EXPECT_EQ(pipeline().bindingMask, 1u);

  // The buffers stay alive in the state after their owners let go.
  cpr::VulkanAllocation* first = buffers[0].get();
  buffers.clear();
  // With the test's references and then those of both layouts dropped, the state cache is the
  // remaining holder that the next check relies on.
  five.onDestroy();
  three.onDestroy();
  EXPECT_EQ(ctx.state.vertexBuffers[0].buffer.get(), first);
  // Unbinding releases the cache's references as well and empties the attributes and the binding
  // mask, so no later test draws with these buffers.
  cpr::vk::unbindVertexLayout();
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(ctx.state.vertexBuffers[i].buffer) << i;
  EXPECT_FALSE(ctx.state.indexBuffer);
  EXPECT_EQ(pipeline().attributeCount, 0u);
  EXPECT_EQ(pipeline().bindingMask, 0u);
}

}  // namespace
