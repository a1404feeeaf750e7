// Frame backing on the shared validated device: which objects each kind of frame gets, their
// formats and sizes, when it reallocates, the shadow targets, and the formats chosen on devices
// that lack a capability (the device record is changed for the test and restored).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gpufixture.h"
#include "render/framebacking.h"

using namespace orvo;

namespace {

// Makes silence from the validation layer part of every test on this fixture: a test whose own
// expectations hold still fails if a report came in while it ran.
class FrameBackings : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // The message is only evaluated when the expectation fails, so reports[0] is read only when
    // there is at least one report.
    EXPECT_TRUE(callback.reports.empty()) << "first report: " << callback.reports[0].message;
    cprtest::GpuTest::TearDown();
  }
};

// Reduces a backing to the set of its labels, so tests compare which objects exist without regard
// to their order. Two objects with the same label count as one.
std::set<std::string> labelsOf(const FrameBacking& p_backing) {
  std::set<std::string> labels;
  for (const FrameBackingObject& object : p_backing.objects()) labels.insert(object.label);
  return labels;
}

// Restores a changed device record at the end of a test.
struct PlatformRestore {
  // A reference to the live record, so writing through it changes what the renderer sees. It has
  // to be declared before the saved copy, which is initialised from it.
  cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  cpr::PlatformInfo saved = info;
  // Runs at the end of the enclosing scope, also when a failed ASSERT leaves the test early, so a
  // changed record cannot leak into the next test on the shared device.
  ~PlatformRestore() { info = saved; }
};

// Present in every case below, ray-traced and lightweight ones included. The feature texture
// belongs here because it is made even when feature buffers are not asked for, then at 1 x 1.
const std::set<std::string> kAlways = {"Frame backing main color buffer",   "Frame backing main color buffer copy",
                                       "Frame backing main depth buffer",   "Frame backing main depth buffer copy",
                                       "Frame output features",             "Frame backing prepass depth buffer",
                                       "Frame backing AO buffer",           "Frame backing AO temporary buffer",
                                       "Frame backing AO distance buffer"};
// Goes with the rasterised frames, the occlusion view among them; ray tracing leaves it out.
const std::set<std::string> kScatter = {
    "Frame backing prepass scatter light buffer", "Frame backing prepass scatter color buffer",
    "Frame backing prepass scatter direction buffer", "Frame backing temporary scatter buffer"};
// The occlusion view needs only the vertex buffer of this group, so its case adds that one label
// by hand instead of joining the set.
const std::set<std::string> kFullPrepass = {
    "Frame backing prepass vertex buffer", "Frame backing prepass normal buffer",
    "Frame backing prepass reflectivity-gloss buffer", "Frame backing prepass albedo buffer"};
// Missing from lightweight backings and from ray-traced frames.
const std::set<std::string> kReflection = {"Frame backing reflection trace buffer",
                                           "Frame backing reflection trace buffer mask"};
// Depends on ray tracing alone: the set is the same with or without radiance channels and
// primitive IDs.
const std::set<std::string> kRayTrace = {
    "Frame backing raytrace counters",          "Frame backing raytrace arguments",
    "Frame backing raytrace object indices",    "Frame backing raytrace path state 0",
    "Frame backing raytrace path state 1",      "Frame backing raytrace light rays",
    "Frame backing raytrace scattering rays",   "Frame backing raytrace indirect rays",
    "Frame backing raytrace indirect hits",     "Frame backing raytrace sample sum"};

// The second parameter is taken by value and serves as the accumulator, so the shared constant
// sets stay unchanged.
std::set<std::string> join(std::initializer_list<std::set<std::string>> p_sets, std::set<std::string> p_more = {}) {
  for (const std::set<std::string>& set : p_sets) p_more.insert(set.begin(), set.end());
  return p_more;
}

}  // namespace

// Every object the description asks for exists, and nothing else: raster, lightweight, ray
// tracing, the ray-traced occlusion view, upscaling and the optional buffers.
TEST_F(FrameBackings, ObjectsFollowTheDescription) {
  FrameBackingDesc rayTracing;
  rayTracing.rayTracing = true;
  rayTracing.primitiveIds = true;
  FrameBackingDesc rayTracingNoRadiance = rayTracing;
  // Zero channels remove the radiance object. The primitive IDs copied from the description above
  // are switched off as well, which leaves just the two base sets.
  rayTracingNoRadiance.radianceChannels = 0;
  rayTracingNoRadiance.primitiveIds = false;
  FrameBackingDesc occlusion;
  occlusion.occlusionViewOnly = true;
  // Adds no label to the expected set, since feature buffers change the size of the feature
  // texture and not whether it exists.
  occlusion.featureBuffers = true;
  FrameBackingDesc upscaling;
  upscaling.upscaling = true;
  upscaling.outputWidth = 96;
  upscaling.outputHeight = 48;
  FrameBackingDesc extras;
  extras.indirectBuffers = true;
  extras.accumulationBuffer = true;
  FrameBackingDesc primitiveIdsWithoutRayTracing;
  // Asks for IDs on a rasterised frame; the expected labels equal the default case, so the request
  // is ignored there.
  primitiveIdsWithoutRayTracing.primitiveIds = true;
  struct Case {
    const char* name;
    int lightweight;
    FrameBackingDesc desc;
    std::set<std::string> labels;
  } cases[] = {
      {"default", 0, FrameBackingDesc(), join({kAlways, kScatter, kFullPrepass, kReflection})},
      {"lightweight", 1, FrameBackingDesc(), join({kAlways, kScatter, kFullPrepass})},
      {"ray tracing", 0, rayTracing,
       join({kAlways, kRayTrace}, {"Frame output radiance", "Frame backing prepass primitive ID"})},
      {"ray tracing without radiance", 0, rayTracingNoRadiance, join({kAlways, kRayTrace})},
      {"occlusion view", 0, occlusion,
       join({kAlways, kScatter, kReflection}, {"Frame backing prepass vertex buffer"})},
      {"upscaling", 0, upscaling,
       join({kAlways, kScatter, kFullPrepass, kReflection}, {"Output Texture", "Motion Vector Texture"})},
      {"indirect and accumulation", 0, extras,
       join({kAlways, kScatter, kFullPrepass, kReflection},
            {"Frame backing indirect color buffer", "Frame backing indirect depth buffer",
             "Frame backing indirect buffer mask", "Frame backing accumulation buffer"})},
      {"primitive IDs need ray tracing", 0, primitiveIdsWithoutRayTracing,
       join({kAlways, kScatter, kFullPrepass, kReflection})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new backing for each case, so no object from an earlier description can hide a missing
    // one.
    FrameBacking backing(c.lightweight);
    ASSERT_TRUE(backing.allocate(64, 32, c.desc));
    // Set equality fails on a missing label as well as on an extra one.
    EXPECT_EQ(labelsOf(backing), c.labels);
    // These three outputs must be usable whatever the description, even for a ray-traced frame.
    EXPECT_TRUE(backing.mainOutput.valid());
    EXPECT_TRUE(backing.prepassOutput.valid());
    EXPECT_TRUE(backing.depthOnlyOutput.valid());
  }
}

// Formats, sizes and flags of the objects whose description depends on the request.
TEST_F(FrameBackings, FormatsAndSizes) {
  FrameBacking backing(0);
  ASSERT_TRUE(backing.allocate(40, 24, FrameBackingDesc()));
  // This device renders to and generates mips in R11G11B10_FLOAT.
  EXPECT_EQ(backing.mainColor.getDesc().format, cpr::R11G11B10_FLOAT);
  EXPECT_TRUE(backing.mainColor.getDesc().loadStore);
  EXPECT_EQ(backing.mainColorCopy.getDesc().format, cpr::R11G11B10_FLOAT);
  // The longer side decides: 40, 20, 10, 5, 2, 1 makes six levels.
  EXPECT_EQ(backing.mainColorCopy.getDesc().mipLevels, 6);  // 40 x 24 down to 1 x 1
  EXPECT_EQ(backing.mainColorCopy.getDesc().sampler.wrap[0], cpr::WRAP_MIRROR);
  EXPECT_EQ(backing.prepassVertex.getDesc().format, cpr::R11G11B10_FLOAT);
  EXPECT_EQ(backing.prepassDepth.getDesc().sampler.minifyFilter, cpr::FILTER_POINT);
  EXPECT_EQ(backing.mainDepth.getDesc().pixelFormat, cpr::DEPTH24_STENCIL8);
  // Without feature buffers the feature output still exists, at 1 x 1, with both layers.
  EXPECT_EQ(backing.rtOutput.featureTexture.getDesc().width, 1);
  EXPECT_EQ(backing.rtOutput.featureTexture.getDesc().depth, 2);
  // The backing's own feature outputs are only made on request, while the one in rtOutput is valid
  // even over the 1 x 1 texture.
  EXPECT_FALSE(backing.featureOutput[0].valid());
  EXPECT_TRUE(backing.rtOutput.featureOutput1.valid());

  FrameBackingDesc wide;
  // Widens the copy only; the main colour buffer keeps the compact format.
  wide.compactColorCopy = false;
  wide.featureBuffers = true;
  ASSERT_TRUE(backing.allocate(40, 24, wide));
  EXPECT_EQ(backing.mainColor.getDesc().format, cpr::R11G11B10_FLOAT);
  EXPECT_EQ(backing.mainColorCopy.getDesc().format, cpr::RGBA_FLOAT16);
  EXPECT_EQ(backing.rtOutput.featureTexture.getDesc().width, 40);
  EXPECT_TRUE(backing.featureBothOutput.valid());
  // The reverse request: a wide main buffer makes its copy wide too, although the copy is allowed
  // to be compact. A compact copy therefore needs both flags.
  wide.compactColor = false;
  wide.compactColorCopy = true;
  wide.indirectBuffers = true;
  ASSERT_TRUE(backing.allocate(40, 24, wide));
  EXPECT_EQ(backing.mainColor.getDesc().format, cpr::RGBA_FLOAT16);
  EXPECT_EQ(backing.mainColorCopy.getDesc().format, cpr::RGBA_FLOAT16);
  EXPECT_EQ(backing.indirectColor.getDesc().format, cpr::RGBA_FLOAT16);
  EXPECT_TRUE(backing.mainIndirectOutput.valid());

  // Ray tracing: the radiance layers, and the object indices and path state per pixel.
  struct Case {
    int32_t bits;
    uint64_t bytes;
  } indexCases[] = {{8, 40 * 24}, {16, 40 * 24 * 2}, {32, 40 * 24 * 4}};
  // The same backing is reused; each pass changes the index width, so allocate returns true every
  // time. One index per pixel at 40 x 24 = 960 pixels gives 960, 1920 and 3840 bytes.
  for (const Case& c : indexCases) {
    FrameBackingDesc traced;
    traced.rayTracing = true;
    traced.radianceChannels = 2;
    traced.objectIndexBits = c.bits;
    ASSERT_TRUE(backing.allocate(40, 24, traced));
    EXPECT_EQ(backing.objectIndices.getDesc().size, c.bytes) << c.bits << " bits";
  }
  // From here on the checks look at the last allocation of the loop, the one with 32-bit indices
  // and two radiance channels, which become two array layers.
  EXPECT_EQ(backing.rtOutput.radianceTexture.getDesc().type, cpr::TEXTURE_ARRAY);
  EXPECT_EQ(backing.rtOutput.radianceTexture.getDesc().depth, 2);
  // 32 bytes per pixel, read by shaders in elements of 16 bytes, so a pixel takes two elements.
  EXPECT_EQ(backing.pathState[1].getDesc().size, 40u * 24u * 32u);
  EXPECT_EQ(backing.pathState[1].getDesc().shaderStride, 16);
  EXPECT_EQ(backing.objectIndices.getDesc().shaderStride, 4);
  // The primary hit keeps its load/store slots with 1 x 1 feature layers: depth and buffers only.
  EXPECT_TRUE(backing.primaryHitOutput.valid());
  // The output keeps a pointer to the backing's own texture member, so the comparison is by
  // address. Slot 5 is the radiance slot; on a device that cannot use the texture, it carries the
  // radiance buffer instead.
  EXPECT_EQ(backing.primaryHitOutput.getDesc().loadStore[5].texture, &backing.rtOutput.radianceTexture);
  EXPECT_TRUE(backing.pathStateOutput[1].valid());
}

// Reallocation happens on any change of size or description field, or when forced; it drops the
// screen-space shadow textures and the prepass depth copy.
TEST_F(FrameBackings, ReallocatesOnlyOnChange) {
  FrameBacking backing(0);
  FrameBackingDesc desc;
  desc.upscaling = true;
  desc.outputWidth = 128;
  desc.outputHeight = 64;
  // The return value tells whether anything was reallocated: true for the first call, false for
  // the identical second one, and true again for the third because it is forced.
  EXPECT_TRUE(backing.allocate(64, 32, desc));
  EXPECT_FALSE(backing.allocate(64, 32, desc));
  EXPECT_TRUE(backing.allocate(64, 32, desc, true));
  // The frame stays 64 x 32 here; a change of the output width alone is enough.
  desc.outputWidth = 256;
  EXPECT_TRUE(backing.allocate(64, 32, desc));
  EXPECT_EQ(backing.outputTexture.getDesc().width, 256);
  EXPECT_TRUE(backing.allocate(64, 33, desc));

  ASSERT_TRUE(backing.allocateShadowTargets(256, 2));
  // The depth copy is not part of allocate; the getter makes it on first use, and later calls hand
  // back the same object.
  cpr::Texture& copy = backing.getPrepassDepthCopy();
  ASSERT_TRUE(copy.valid());
  EXPECT_EQ(&backing.getPrepassDepthCopy(), &copy);
  // The copy takes the frame's size, 64 x 33, and not the 256 x 64 of the upscaled output.
  EXPECT_EQ(copy.getDesc().width, 64);
  EXPECT_EQ(copy.getDesc().height, 33);
  EXPECT_EQ(copy.getDesc().format, cpr::R_FLOAT32);
  EXPECT_FALSE(backing.allocate(64, 33, desc));
  EXPECT_TRUE(backing.prepassDepthCopy.valid()) << "an allocation that did nothing keeps the copy";
  EXPECT_TRUE(backing.allocate(32, 32, desc));
  // Reads the member and not the getter, which would create a new copy and hide that the old one
  // was dropped.
  EXPECT_FALSE(backing.prepassDepthCopy.valid());
  EXPECT_FALSE(backing.shadowTexture.valid());
  EXPECT_TRUE(backing.shadowTextureOutputs.empty());
  EXPECT_TRUE(backing.shadowMap.valid()) << "the shadow map does not depend on the frame size";
}

TEST_F(FrameBackings, ShadowTargets) {
  FrameBacking backing(0);
  ASSERT_TRUE(backing.allocate(48, 32, FrameBackingDesc()));
  // Asks for more than 32 layers to show the cap: the screen-space and the simple shadow textures
  // both stop at 32, with one output per layer, so index 31 is the last.
  ASSERT_TRUE(backing.allocateShadowTargets(4096, 40));
  EXPECT_EQ(backing.shadowMap.getDesc().width, 4096);
  EXPECT_EQ(backing.shadowMapDepth.getDesc().pixelFormat, cpr::DEPTH32_FLOAT);
  EXPECT_EQ(backing.shadowCube.getDesc().type, cpr::TEXTURE_CUBE);
  // Cube faces take half the width of the shadow map, 4096 / 2 = 2048.
  EXPECT_EQ(backing.shadowCube.getDesc().width, 2048);
  EXPECT_EQ(backing.shadowCubeDepth.getDesc().width, 2048);
  EXPECT_EQ(backing.shadowTexture.getDesc().depth, 32);
  // The screen-space texture follows the frame width, whereas the simple one below is 512 wide for
  // this 48 x 32 frame.
  EXPECT_EQ(backing.shadowTexture.getDesc().width, 48);
  EXPECT_EQ(backing.simpleShadowTexture.getDesc().depth, 32);
  EXPECT_EQ(backing.simpleShadowTexture.getDesc().width, 512);
  EXPECT_EQ(backing.shadowTextureOutputs.size(), 32u);
  EXPECT_TRUE(backing.shadowTextureOutputs[31].valid());
  EXPECT_TRUE(backing.simpleShadowOutputs[31].valid());
  // The last of the six cube faces.
  EXPECT_TRUE(backing.shadowCubeOutput[5].valid());

  // Zero layers drop only the screen-space textures.
  ASSERT_TRUE(backing.allocateShadowTargets(4096, 0));
  EXPECT_FALSE(backing.shadowTexture.valid());
  EXPECT_FALSE(backing.simpleShadowTexture.valid());
  EXPECT_TRUE(backing.shadowTextureOutputs.empty() && backing.simpleShadowOutputs.empty());
  EXPECT_TRUE(backing.shadowMap.valid());

  // The map is no larger than the device allows.
  {
    PlatformRestore restore;
    // The limit is applied before the cube size is derived, so the cube gets 1024 / 2 = 512 and
    // not half of the requested 4096. The layer count is not affected.
    restore.info.maxTextureSize = 1024;
    ASSERT_TRUE(backing.allocateShadowTargets(4096, 3));
    EXPECT_EQ(backing.shadowMap.getDesc().width, 1024);
    EXPECT_EQ(backing.shadowCube.getDesc().width, 512);
    EXPECT_EQ(backing.shadowTexture.getDesc().depth, 3);
  }
  // Unlike a request for zero layers, this also drops the map, the cube and their outputs. The
  // refusal check further down relies on it, because this backing is used again there and must
  // hold no shadow target beforehand.
  backing.releaseShadowTargets();
  EXPECT_FALSE(backing.shadowMap.valid() || backing.shadowCube.valid() || backing.shadowTexture.valid());
  EXPECT_FALSE(backing.shadowMapOutput.valid() || backing.shadowCubeOutput[0].valid());

  // Refused, creating nothing: lightweight backings, ray-traced frames, no size.
  FrameBacking lightweight(1);
  ASSERT_TRUE(lightweight.allocate(48, 32, FrameBackingDesc()));
  // The backing itself was allocated without trouble, so the refusal comes from its being
  // lightweight and not from a missing frame.
  EXPECT_FALSE(lightweight.allocateShadowTargets(4096, 40));
  FrameBackingDesc traced;
  traced.rayTracing = true;
  ASSERT_TRUE(backing.allocate(48, 32, traced));
  EXPECT_FALSE(backing.allocateShadowTargets(4096, 40));
  FrameBacking raster(0);
  ASSERT_TRUE(raster.allocate(48, 32, FrameBackingDesc()));
  // Here the requested map size is zero; the backing and its frame are otherwise fit for shadow
  // targets.
  EXPECT_FALSE(raster.allocateShadowTargets(0, 4));
  for (const FrameBacking* b : {&lightweight, &backing, &raster})
    EXPECT_FALSE(b->shadowMap.valid() || b->shadowTexture.valid() || b->simpleShadowTexture.valid());
}

// Devices without the compact format as a target, without mip generation in it, or without
// load/store of RGBA_FLOAT16 texels get the wider formats and the radiance buffer; devices
// without global binding get ordinary textures.
TEST_F(FrameBackings, FormatsFollowTheDevice) {
  FrameBackingDesc traced;
  traced.rayTracing = true;
  traced.radianceChannels = 2;
  {
    PlatformRestore restore;
    // With the format gone as a render target, the main colour, its copy and the prepass vertex
    // buffer all become RGBA_FLOAT16.
    restore.info.formats[cpr::R11G11B10_FLOAT].renderTarget = false;
    restore.info.formats[cpr::R11G11B10_FLOAT].renderTargetAndLoadStore = false;
    // Declared after the restore object and so destroyed before it: the backing is created and
    // released under the same changed record.
    FrameBacking backing(0);
    ASSERT_TRUE(backing.allocate(16, 8, FrameBackingDesc()));
    EXPECT_EQ(backing.mainColor.getDesc().format, cpr::RGBA_FLOAT16);
    EXPECT_EQ(backing.mainColorCopy.getDesc().format, cpr::RGBA_FLOAT16);
    EXPECT_EQ(backing.prepassVertex.getDesc().format, cpr::RGBA_FLOAT16);
  }
  {
    PlatformRestore restore;
    // The format can still be rendered to, so the main buffer stays compact. Only the copy, which
    // carries the mip chain, needs load/store and goes wide.
    restore.info.formats[cpr::R11G11B10_FLOAT].renderTargetAndLoadStore = false;
    FrameBacking backing(0);
    ASSERT_TRUE(backing.allocate(16, 8, FrameBackingDesc()));
    EXPECT_EQ(backing.mainColor.getDesc().format, cpr::R11G11B10_FLOAT);
    EXPECT_EQ(backing.mainColorCopy.getDesc().format, cpr::RGBA_FLOAT16);
  }
  {
    PlatformRestore restore;
    // Radiance layers are written by load/store in this format, so without it a buffer has to take
    // the place of the texture array.
    restore.info.formats[cpr::RGBA_FLOAT16].renderTargetAndLoadStore = false;
    FrameBacking backing(0);
    ASSERT_TRUE(backing.allocate(16, 8, traced));
    EXPECT_FALSE(backing.rtOutput.radianceTexture.valid());
    ASSERT_TRUE(backing.rtOutput.radianceBuffer.valid());
    // Pixels times channels times 8 bytes, the size of four half floats: 16 x 8 x 2 x 8 = 2048.
    EXPECT_EQ(backing.rtOutput.radianceBuffer.getDesc().size, 16u * 8u * 2u * 8u);
    // The buffer sits in the same slot 5 that otherwise holds the radiance texture.
    EXPECT_EQ(backing.pathStateOutput[0].getDesc().loadStore[5].buffer, &backing.rtOutput.radianceBuffer);
    // Both forms share one label, so code that looks objects up by label finds the radiance either
    // way.
    EXPECT_EQ(labelsOf(backing).count("Frame output radiance"), 1u);
  }
  // Without global binding the textures asked to be global are made as ordinary ones.
  ASSERT_FALSE(cpr::Render::getPlatformInfo().globalBindingSupport);
  FrameBackingDesc global;
  global.globalTextures = true;
  FrameBacking backing(0);
  ASSERT_TRUE(backing.allocate(16, 8, global));
  EXPECT_TRUE(backing.mainOutput.valid() && backing.prepassDepth.valid() && backing.rtOutput.featureTexture.valid());
  // The request for global textures is dropped without failing the allocation.
  EXPECT_EQ(backing.mainColor.getDesc().global, 0);
}

// Every output of a frame with everything on, and of a ray-traced one, can be made current and
// cleared (colour, depth and stencil, load/store) without a word from the validation layer.
TEST_F(FrameBackings, OutputsCanBeCleared) {
  FrameBackingDesc everything;
  everything.indirectBuffers = true;
  everything.featureBuffers = true;
  everything.accumulationBuffer = true;
  everything.upscaling = true;
  // The output size differs from the 24 x 16 frame below, so targets of two sizes are cleared in
  // one run.
  everything.outputWidth = 32;
  everything.outputHeight = 32;
  FrameBackingDesc traced;
  traced.rayTracing = true;
  traced.primitiveIds = true;
  traced.featureBuffers = true;
  traced.radianceChannels = 2;
  traced.objectIndexBits = 16;
  for (const FrameBackingDesc& desc : {everything, traced}) {
    FrameBacking backing(0);
    ASSERT_TRUE(backing.allocate(24, 16, desc));
    // The result is ignored on purpose: the ray-traced frame refuses shadow targets, and the test
    // goes on without them.
    backing.allocateShadowTargets(64, 2);
    const std::vector<cpr::Output*> outputs = backing.outputs();
    EXPECT_TRUE(backing.mainOutput.valid() && backing.prepassOutput.valid());
    // Nothing in the loop checks a result. A bad clear shows up as a validation report, which the
    // fixture's TearDown turns into a failure.
    for (cpr::Output* output : outputs) {
      cpr::Render::setOutput(output);
      cpr::Render::clear(0xFF3FFu, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0);
    }
    // The last output belongs to the backing, which is destroyed at the end of this pass, so it
    // must not stay current.
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish(0);
  }
}
