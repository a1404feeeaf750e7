// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/framebacking.h"

#include <algorithm>
#include <type_traits>

#include "cpr/outputdesc.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// Debug labels; the listing of a frame backing names its objects by them.
namespace label {
// Every texture and buffer that make() creates in this file gets its label from here through
// setName(), and objects() reports the same constant, so both listings show one name for one
// object. Change the text here rather than at either use.
constexpr const char* kMainColor = "Frame backing main color buffer";
constexpr const char* kOutputTexture = "Output Texture";
constexpr const char* kMotionVectors = "Motion Vector Texture";
constexpr const char* kMainColorCopy = "Frame backing main color buffer copy";
constexpr const char* kBackgroundColor = "Frame backing background color";
// Render buffers get no name when they are made, so this label and those of the other depth render
// buffers reach a reader only through objects().
constexpr const char* kMainDepth = "Frame backing main depth buffer";
constexpr const char* kMainDepthCopy = "Frame backing main depth buffer copy";
constexpr const char* kIndirectColor = "Frame backing indirect color buffer";
constexpr const char* kIndirectDepth = "Frame backing indirect depth buffer";
constexpr const char* kIndirectMask = "Frame backing indirect buffer mask";
// rtOutput makes its own textures and buffers, so the radiance and feature labels are used only by
// objects(). The radiance label stands for either form of the object, texture or buffer.
constexpr const char* kRadiance = "Frame output radiance";
constexpr const char* kFeatures = "Frame output features";
constexpr const char* kPrepassDepth = "Frame backing prepass depth buffer";
constexpr const char* kPrepassDepthCopy = "Frame backing prepass depth buffer copy";
constexpr const char* kPrimitiveIds = "Frame backing prepass primitive ID";
constexpr const char* kVertex = "Frame backing prepass vertex buffer";
constexpr const char* kNormal = "Frame backing prepass normal buffer";
constexpr const char* kReflectivityGloss = "Frame backing prepass reflectivity-gloss buffer";
constexpr const char* kAlbedo = "Frame backing prepass albedo buffer";
constexpr const char* kScatterLight = "Frame backing prepass scatter light buffer";
constexpr const char* kScatterColor = "Frame backing prepass scatter color buffer";
constexpr const char* kScatterDirection = "Frame backing prepass scatter direction buffer";
constexpr const char* kScatterTemporary = "Frame backing temporary scatter buffer";
constexpr const char* kAO = "Frame backing AO buffer";
constexpr const char* kAOTemporary = "Frame backing AO temporary buffer";
constexpr const char* kAODistance = "Frame backing AO distance buffer";
constexpr const char* kReflectionTrace = "Frame backing reflection trace buffer";
constexpr const char* kReflectionTraceMask = "Frame backing reflection trace buffer mask";
constexpr const char* kCounters = "Frame backing raytrace counters";
constexpr const char* kArguments = "Frame backing raytrace arguments";
constexpr const char* kObjectIndices = "Frame backing raytrace object indices";
// The index is the one of pathState[]; allocateRayTracing() and objects() both pair them by
// position.
constexpr const char* kPathState[2] = {"Frame backing raytrace path state 0", "Frame backing raytrace path state 1"};
constexpr const char* kLightRays = "Frame backing raytrace light rays";
constexpr const char* kScatteringRays = "Frame backing raytrace scattering rays";
constexpr const char* kIndirectRays = "Frame backing raytrace indirect rays";
constexpr const char* kIndirectHits = "Frame backing raytrace indirect hits";
constexpr const char* kSampleSum = "Frame backing raytrace sample sum";
constexpr const char* kAccumulation = "Frame backing accumulation buffer";
constexpr const char* kShadowMap = "Frame backing shadow map texture";
constexpr const char* kShadowMapDepth = "Frame backing shadow map depth";
constexpr const char* kShadowCube = "Frame backing shadow cube texture";
constexpr const char* kShadowCubeDepth = "Frame backing shadow cube depth";
constexpr const char* kShadowTexture = "Frame backing shadow texture";
constexpr const char* kSimpleShadowTexture = "Frame backing simple shadow texture";
}  // namespace label

// Upper bound for the layers of both shadow arrays; allocateShadowTargets() cuts larger requests
// down to it.
constexpr uint32_t kMaxShadowLayers = 32;
constexpr uint32_t kSimpleShadowSize = 512;
constexpr uint32_t kRayTraceCounterBytes = 64;
// Two 16-byte elements for each pixel. All six per-pixel ray buffers use this size, not only the
// two path states, so a change here counts six times.
constexpr uint32_t kPathStateBytes = 32;  // per pixel, in elements of 16 bytes

// A render-target texture of the frame: clamped on both axes, linear filtering.
cpr::TextureDesc target(uint32_t p_width, uint32_t p_height, uint32_t p_format) {
  cpr::TextureDesc desc;
  // The descriptor holds 16-bit sizes. A plain cast of 70000 would wrap to 4464; the clamp gives
  // 65535 instead, so an oversized request stays oversized.
  desc.width = static_cast<uint16_t>(std::min<uint32_t>(p_width, 0xFFFFu));
  desc.height = static_cast<uint16_t>(std::min<uint32_t>(p_height, 0xFFFFu));
  desc.format = static_cast<uint8_t>(p_format);
  desc.renderTarget = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  return desc;
}

// The same target with point filtering, for contents that must not be blended between neighbouring
// texels, such as depths and primitive IDs.
cpr::TextureDesc pointTarget(uint32_t p_width, uint32_t p_height, uint32_t p_format) {
  cpr::TextureDesc desc = target(p_width, p_height, p_format);
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  return desc;
}

// Layers go into the depth field, clamped like the other sizes. allocateShadowTargets() later
// reads that field back to see whether the layer count has changed.
cpr::TextureDesc arrayTarget(uint32_t p_width, uint32_t p_height, uint32_t p_layers, uint32_t p_format) {
  cpr::TextureDesc desc = target(p_width, p_height, p_format);
  desc.type = cpr::TEXTURE_ARRAY;
  desc.depth = static_cast<uint16_t>(std::min<uint32_t>(p_layers, 0xFFFFu));
  return desc;
}

// Global binding is asked for only where the device offers it; elsewhere the texture is
// made as an ordinary one rather than not at all.
uint8_t globalIf(bool p_wanted) { return p_wanted && cpr::Render::getPlatformInfo().globalBindingSupport ? 1 : 0; }

// Created without initial contents, so a pass has to write or clear the texture before another
// reads it. A failed creation reports nothing here: makeOutput() finds out through valid() and
// leaves the dependent outputs empty.
void make(cpr::Texture& r_texture, const cpr::TextureDesc& p_desc, const char* p_label) {
  if (r_texture.createWithData(p_desc, nullptr)) r_texture.setName(p_label);
}

// A render buffer keeps its old surface when a new one cannot be made: it is emptied first.
void make(cpr::RenderBuffer& r_buffer, uint32_t p_width, uint32_t p_height, uint32_t p_format) {
  r_buffer.destroy();
  cpr::RenderBufferDesc desc;
  desc.width = static_cast<uint16_t>(std::min<uint32_t>(p_width, 0xFFFFu));
  desc.height = static_cast<uint16_t>(std::min<uint32_t>(p_height, 0xFFFFu));
  desc.pixelFormat = static_cast<uint8_t>(p_format);
  r_buffer.create(desc);
}

// A shader-read and -written buffer; p_format 0 makes it structured with p_stride, p_raw a
// byte-address buffer.
void make(cpr::Buffer& r_buffer, uint64_t p_size, uint16_t p_stride, uint8_t p_format, bool p_raw, bool p_indirect,
          const char* p_label) {
  cpr::BufferDesc desc;
  desc.size = p_size;
  desc.shaderStride = p_stride;
  desc.format = p_format;
  // A raw buffer needs both the raw shader view and the raw load/store view; the other kinds take
  // the typed or structured pair. The indirect flag is added on top and replaces neither.
  desc.type = p_raw ? uint8_t(cpr::BUFFER_SHADER_RAW | cpr::BUFFER_LOAD_STORE_RAW)
                    : uint8_t(cpr::BUFFER_SHADER | cpr::BUFFER_LOAD_STORE);
  if (p_indirect) desc.type |= cpr::BUFFER_INDIRECT;
  if (r_buffer.create(desc)) r_buffer.setName(p_label);
}

// A colour attachment: one layer (or cube face) of a texture.
struct Color {
  // Not explicit on purpose of use: lists such as {mainColor, indirectColor} convert to colours
  // with slice 0. Only the address is kept, so the texture has to outlive the call it is passed
  // to.
  Color(const cpr::Texture& p_texture, uint16_t p_slice = 0) : texture(&p_texture), slice(p_slice) {}
  const cpr::Texture* texture;
  uint16_t slice;
};

// A load/store attachment: a texture, a buffer, or an empty slot.
struct Store {
  // With both pointers null the slot is empty but still counts as a position, which keeps the
  // slots after it, and the shader's numbering, where they are.
  Store() = default;
  Store(const cpr::Texture& p_texture) : texture(&p_texture) {}
  Store(const cpr::Buffer& p_buffer) : buffer(&p_buffer) {}
  const cpr::Texture* texture = nullptr;
  const cpr::Buffer* buffer = nullptr;
};

// Builds the output, or leaves it empty when one of the attachments does not exist (so that a
// missing object gives a missing output, not a report from the library).
void makeOutput(cpr::Output& r_output, const std::vector<Color>& p_colors, const cpr::RenderBuffer* p_depth,
                const std::vector<Store>& p_stores = {}) {
  // Emptied before the checks, so each early return below leaves an empty output and not the
  // previous one, which could still refer to replaced attachments.
  r_output.destroy();
  cpr::OutputDesc desc;
  uint32_t slot = 0;
  for (const Color& color : p_colors) {
    if (!color.texture->valid()) return;
    // The position in p_colors is the render slot, so the order of the list has to match the order
    // in which the shader writes its targets.
    desc.render[slot].texture = color.texture;
    desc.render[slot].slice = color.slice;
    ++slot;
  }
  if (p_depth) {
    if (!p_depth->valid()) return;
    // Depth sits in the same array as the colours, at its own fixed index, and so does not shift
    // with the number of colours.
    desc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = p_depth;
  }
  // Load/store slots are a separate array and count from 0 again, whatever the number of colours.
  slot = 0;
  for (const Store& store : p_stores) {
    // An empty Store passes this test because both of its pointers are null; only an attachment
    // that was named but does not exist stops the build.
    if ((store.texture && !store.texture->valid()) || (store.buffer && !store.buffer->valid())) return;
    desc.loadStore[slot].texture = store.texture;
    desc.loadStore[slot].buffer = store.buffer;
    ++slot;
  }
  r_output.create(desc);
}

// Takes the array by reference so that its length is deduced and the loop cannot miss an element
// when the array grows.
template <size_t N>
void destroyAll(cpr::Output (&r_outputs)[N]) {
  for (cpr::Output& output : r_outputs) output.destroy();
}

}  // namespace

// allocate() skips its work when this returns true. A new field of the descriptor has to be
// compared here as well, or a change in that field alone would leave the old buffers in place.
bool FrameBackingDesc::operator==(const FrameBackingDesc& p_other) const {
  return compactColor == p_other.compactColor && compactColorCopy == p_other.compactColorCopy &&
         indirectBuffers == p_other.indirectBuffers && featureBuffers == p_other.featureBuffers &&
         rayTracing == p_other.rayTracing && occlusionViewOnly == p_other.occlusionViewOnly &&
         primitiveIds == p_other.primitiveIds && radianceChannels == p_other.radianceChannels &&
         globalTextures == p_other.globalTextures && accumulationBuffer == p_other.accumulationBuffer &&
         objectIndexBits == p_other.objectIndexBits && upscaling == p_other.upscaling &&
         backgroundCopy == p_other.backgroundCopy &&
         outputWidth == p_other.outputWidth && outputHeight == p_other.outputHeight;
}

// A nonzero value switches off the reflection trace buffers and makes allocateShadowTargets()
// refuse; the other allocation steps do not look at it.
FrameBacking::FrameBacking(int p_lightweight) : lightweight(p_lightweight) {}

namespace {
// Shared by every FrameBacking in the process and read at the end of allocate(); 0 means no limit.
uint32_t s_testSizeLimit = 0;
}  // namespace

void FrameBacking::setTestSizeLimit(uint32_t p_edge) { s_testSizeLimit = p_edge; }

// Returns true when the buffers were rebuilt and false when the present ones already fit. After
// true, anything taken from outputs() or objects() before the call has to be fetched again, and
// the shadow targets have to be requested again.
bool FrameBacking::allocate(unsigned p_width, unsigned p_height, const FrameBackingDesc& p_desc, bool p_force) {
  // The size is read from mainColor itself, so a main colour buffer that could not be made leads
  // to another attempt on the next call even if size and descriptor are unchanged.
  if (!p_force && mainColor.valid() && mainColor.getDesc().width == p_width && mainColor.getDesc().height == p_height &&
      p_desc == desc)
    return false;
  // The screen-space shadow textures follow the frame size; the shadow renderer asks again.
  destroyShadowTexture();
  // The allocation steps take no arguments: they read desc, width, height and the two format
  // flags, so all of these have to be set before the first step runs.
  desc = p_desc;
  width = p_width;
  height = p_height;
  const cpr::PlatformInfo& platform = cpr::Render::getPlatformInfo();
  m_compactTarget = platform.formats[cpr::R11G11B10_FLOAT].renderTarget;
  // Stricter than the flag above: the format must serve as render target and load/store target at
  // once. A device can pass the first test and fail this one, and then only the colour copy falls
  // back to RGBA_FLOAT16.
  m_compactCopy = platform.formats[cpr::R11G11B10_FLOAT].renderTargetAndLoadStore;
  // The order matters, since makeOutput() needs its attachments to exist already. allocateMain()
  // comes first because later steps attach mainColor, mainDepth and mainDepthCopy and use
  // m_colorFormat; the radiance and feature step comes before the prepass, ray tracing and feature
  // outputs, which attach the textures of rtOutput.
  allocateMain();
  allocateIndirect();
  allocateRadianceAndFeatures();
  allocatePrepass();
  allocateScatter();
  allocateOcclusion();
  allocateReflectionTrace();
  allocateRayTracing();
  allocateFeatureOutputs();
  allocateAccumulation();
  // Only mainOutput is taken away, the buffers stay. With a limit of 4096, a 4097 x 100 frame
  // loses it and a 4096 x 4096 frame keeps it, because one edge above the limit is enough.
  if (s_testSizeLimit && (p_width > s_testSizeLimit || p_height > s_testSizeLimit)) mainOutput.destroy();
  return true;
}

void FrameBacking::allocateMain() {
  // Chosen once here and reused for the output texture, the background colour and the indirect
  // colour, so that these agree with the main colour. The compact format has no alpha channel;
  // RGBA_FLOAT16 is used when it was not asked for or cannot be rendered to.
  m_colorFormat = desc.compactColor && m_compactTarget ? cpr::R11G11B10_FLOAT : cpr::RGBA_FLOAT16;
  const uint32_t compact = m_colorFormat;
  cpr::TextureDesc color = target(width, height, compact);
  // The occlusion outputs bind mainColor as a load/store target, besides its use as a render
  // target in mainOutput.
  color.loadStore = 1;
  color.global = globalIf(desc.globalTextures);
  make(mainColor, color, label::kMainColor);
  if (desc.upscaling) {
    // The one texture here with the size of the final picture and not of the rendered frame:
    // rendering at 1280 x 720 for a 2560 x 1440 output makes this one 2560 x 1440.
    cpr::TextureDesc output = target(desc.outputWidth, desc.outputHeight, compact);
    output.loadStore = 1;
    make(outputTexture, output, label::kOutputTexture);
    make(motionVectors, target(1, 1, cpr::RG_FLOAT16), label::kMotionVectors);
  } else {
    outputTexture.destroy();
    motionVectors.destroy();
  }
  // The copy is sampled with mips (refraction backgrounds), which the device must be able to
  // generate in the compact format.
  cpr::TextureDesc copy = target(width, height, desc.compactColorCopy && m_compactCopy ? compact : uint32_t(cpr::RGBA_FLOAT16));
  copy.setFullMipChain();
  copy.allowMipGeneration = 1;
  // Replaces the clamping set by target(): a lookup that is bent past the screen edge reads
  // mirrored picture content and not a smeared border texel.
  copy.sampler.wrap[0] = copy.sampler.wrap[1] = cpr::WRAP_MIRROR;
  make(mainColorCopy, copy, label::kMainColorCopy);
  if (desc.backgroundCopy)
    make(backgroundColor, target(width, height, compact), label::kBackgroundColor);
  else
    backgroundColor.destroy();
  make(mainDepth, width, height, cpr::DEPTH24_STENCIL8);
  make(mainDepthCopy, width, height, cpr::DEPTH24_STENCIL8);
  makeOutput(mainOutput, {mainColor}, &mainDepth);
  // The copy has its own depth buffer, so a pass can draw into the copy while the main depth stays
  // as it is.
  makeOutput(copyOutput, {mainColorCopy}, &mainDepthCopy);
}

void FrameBacking::allocateIndirect() {
  // The outputs go before the textures they refer to; the other steps that drop their buffers keep
  // the same order.
  if (!desc.indirectBuffers) {
    indirectOutput.destroy();
    mainIndirectOutput.destroy();
    indirectColor.destroy();
    indirectDepth.destroy();
    indirectMask.destroy();
    return;
  }
  make(indirectColor, target(width, height, m_colorFormat), label::kIndirectColor);
  make(indirectDepth, width, height, cpr::DEPTH24_STENCIL8);
  make(indirectMask, target(width, height, cpr::RG8), label::kIndirectMask);
  makeOutput(indirectOutput, {indirectColor, indirectMask}, &indirectDepth);
  // Draws into the main and the indirect colour at once against the main depth, so both
  // attachments must have the frame's size. It is rebuilt together with mainColor because
  // allocateIndirect() follows allocateMain() in each allocation.
  makeOutput(mainIndirectOutput, {mainColor, indirectColor}, &mainDepth);
}

void FrameBacking::allocateRadianceAndFeatures() {
  TraceFrameOutputFormat format;
  // Radiance exists only with ray tracing; a channel count left in the descriptor is ignored
  // otherwise. rtOutput decides between texture and buffer, and allocateRayTracing() accepts
  // either.
  format.radianceChannels = desc.rayTracing ? desc.radianceChannels : 0;
  format.features = desc.featureBuffers ? 1 : 0;
  format.allocationFlag = globalIf(desc.globalTextures);
  rtOutput.allocate(format, width, height);
}

void FrameBacking::allocatePrepass() {
  cpr::TextureDesc depth = pointTarget(width, height, cpr::R_FLOAT32);
  depth.global = globalIf(desc.globalTextures);
  make(prepassDepth, depth, label::kPrepassDepth);
  // Dropped and not remade, since its size or format may be outdated; getPrepassDepthCopy() makes
  // it again on first use.
  prepassDepthCopy.destroy();
  const uint32_t vertexFormat = m_compactTarget ? cpr::R11G11B10_FLOAT : cpr::RGBA_FLOAT16;
  // Three cases follow from this. Ray tracing keeps depth and, if asked for, primitive IDs; the
  // occlusion view keeps depth and vertex; only the full prepass has normal, reflectivity-gloss
  // and albedo too.
  const bool full = !desc.rayTracing && !desc.occlusionViewOnly;
  if (desc.rayTracing && desc.primitiveIds)
    make(primitiveIds, pointTarget(width, height, cpr::R_FLOAT32), label::kPrimitiveIds);
  else
    primitiveIds.destroy();
  if (!desc.rayTracing)
    make(prepassVertex, pointTarget(width, height, vertexFormat), label::kVertex);
  else
    prepassVertex.destroy();
  if (full) {
    make(prepassNormal, pointTarget(width, height, cpr::RGBA_FLOAT16), label::kNormal);
    make(prepassReflectivityGloss, pointTarget(width, height, cpr::BGRA8), label::kReflectivityGloss);
    make(prepassAlbedo, pointTarget(width, height, cpr::BGRA8), label::kAlbedo);
  } else {
    prepassNormal.destroy();
    prepassReflectivityGloss.destroy();
    prepassAlbedo.destroy();
  }

  std::vector<Color> prepass;
  if (desc.rayTracing) {
    prepass = {prepassDepth};
    // Tested by valid() and not by the descriptor: if the ID texture could not be made, the
    // prepass still gets an output with depth alone, where a listed but missing texture would
    // leave it empty.
    if (primitiveIds.valid()) prepass.push_back(primitiveIds);
  } else if (desc.occlusionViewOnly) {
    // The occlusion view writes the second feature layer where it has the frame's size.
    if (desc.featureBuffers) prepass.push_back(Color(rtOutput.featureTexture, 1));
    // The slots depend on the feature buffers: with them, the feature layer is slot 0, depth 1 and
    // vertex 2; without them, depth is 0 and vertex 1. The shader has to be chosen to match.
    prepass.push_back(prepassDepth);
    prepass.push_back(prepassVertex);
  } else {
    prepass = {prepassNormal, prepassDepth, prepassVertex, prepassReflectivityGloss, prepassAlbedo};
  }
  // The refractive outputs take the same colours and differ only in their depth buffer,
  // mainDepthCopy, so refractive surfaces can be depth-tested without changing mainDepth.
  makeOutput(prepassOutput, prepass, &mainDepth);
  if (desc.rayTracing)
    refractivePrepassOutput.destroy();
  else
    makeOutput(refractivePrepassOutput, prepass, &mainDepthCopy);
  if (full) {
    // The first three colours of the full prepass in the same slots, so a shader writing normal,
    // depth and vertex fits both outputs.
    makeOutput(smallPrepassOutput, {prepassNormal, prepassDepth, prepassVertex}, &mainDepth);
    makeOutput(smallRefractivePrepassOutput, {prepassNormal, prepassDepth, prepassVertex}, &mainDepthCopy);
  } else {
    smallPrepassOutput.destroy();
    smallRefractivePrepassOutput.destroy();
  }
  // No colour at all, and made in every mode because it needs nothing but mainDepth.
  makeOutput(depthOnlyOutput, {}, &mainDepth);
}

void FrameBacking::allocateScatter() {
  if (desc.rayTracing) {
    scatterOutput.destroy();
    destroyAll(scatterBlurOutput);
    scatterLight.destroy();
    scatterColor.destroy();
    scatterDirection.destroy();
    scatterTemporary.destroy();
    // These point at members, which stay in place even when their textures are destroyed. Null is
    // what tells a reader that there is no blur to run.
    scatterBlurTargets[0] = scatterBlurTargets[1] = nullptr;
    return;
  }
  make(scatterLight, target(width, height, cpr::RGBA_FLOAT16), label::kScatterLight);
  make(scatterColor, target(width, height, cpr::BGRA8), label::kScatterColor);
  make(scatterDirection, target(width, height, cpr::BGRA8), label::kScatterDirection);
  make(scatterTemporary, target(width, height, cpr::RGBA_FLOAT16), label::kScatterTemporary);
  makeOutput(scatterOutput, {scatterLight, scatterColor, scatterDirection}, &mainDepth);
  // The two blur passes alternate: pass 0 reads scatterLight and writes the temporary, pass 1
  // reads the temporary and writes back to scatterLight, so the result ends where it began.
  // scatterBlurTargets[i] is the texture that scatterBlurOutput[i] writes.
  makeOutput(scatterBlurOutput[0], {scatterTemporary}, nullptr);
  makeOutput(scatterBlurOutput[1], {scatterLight}, nullptr);
  scatterBlurTargets[0] = &scatterTemporary;
  scatterBlurTargets[1] = &scatterLight;
}

void FrameBacking::allocateOcclusion() {
  // The occlusion buffers are made in every mode, with or without ray tracing, and regardless of
  // the lightweight flag.
  cpr::TextureDesc buffer = target(width, height, cpr::R8);
  buffer.loadStore = 1;
  make(ao, buffer, label::kAO);
  // The ray-traced occlusion's compute pass stores into the temporary and distance buffers, so
  // they are load/store targets of their output (render targets would take none of its stores).
  cpr::TextureDesc temporary = target(width, height, cpr::R8);
  temporary.loadStore = 1;
  temporary.sampler.wrap[0] = temporary.sampler.wrap[1] = cpr::WRAP_MIRROR;
  make(aoTemporary, temporary, label::kAOTemporary);
  cpr::TextureDesc distance = pointTarget(width, height, cpr::R8);
  distance.loadStore = 1;
  make(aoDistance, distance, label::kAODistance);
  // All four outputs have load/store slots only, no colour or depth. In aoMainAndAOOutput the main
  // colour is slot 0 and the occlusion slot 1, so the main colour keeps the slot it has in
  // aoMainOutput.
  makeOutput(aoOutput, {}, nullptr, {ao});
  makeOutput(aoTemporaryOutput, {}, nullptr, {aoTemporary, aoDistance});
  makeOutput(aoMainOutput, {}, nullptr, {mainColor});
  makeOutput(aoMainAndAOOutput, {}, nullptr, {mainColor, ao});
}

void FrameBacking::allocateReflectionTrace() {
  // The trace works on the prepass data of rasterized frames, so ray-traced and lightweight frames
  // hold neither the buffers nor the output.
  if (desc.rayTracing || lightweight) {
    reflectionTraceOutput.destroy();
    reflectionTrace.destroy();
    reflectionTraceMask.destroy();
    return;
  }
  make(reflectionTrace, pointTarget(width, height, cpr::RG16), label::kReflectionTrace);
  make(reflectionTraceMask, target(width, height, cpr::R8), label::kReflectionTraceMask);
  makeOutput(reflectionTraceOutput, {reflectionTrace, reflectionTraceMask}, nullptr);
}

void FrameBacking::allocateRayTracing() {
  // The order is tied to the labels array further down: entry i is created under label i. Add or
  // move entries in both places and adjust the loop count.
  cpr::Buffer* perPixel[] = {&pathState[0], &pathState[1], &lightRays, &scatteringRays, &indirectRays, &indirectHits};
  if (!desc.rayTracing) {
    destroyAll(pathStateOutput);
    argumentsOutput.destroy();
    primaryHitOutput.destroy();
    rtMainOutput.destroy();
    rtCopyOutput.destroy();
    rtSampleSum.destroy();
    counters.destroy();
    arguments.destroy();
    objectIndices.destroy();
    for (cpr::Buffer* buffer : perPixel) buffer->destroy();
    return;
  }
  // Widened before multiplying. At 16384 x 16384 there are 2^28 pixels, and 32 bytes for each make
  // 2^33, which no longer fits in 32 bits.
  const uint64_t pixels = uint64_t(width) * height;
  make(counters, kRayTraceCounterBytes, 4, 0, true, false, label::kCounters);
  // Same size as the counters, but with the indirect flag, so that the device can take dispatch or
  // draw arguments from it.
  make(arguments, kRayTraceCounterBytes, 4, 0, true, true, label::kArguments);
  // 8- and 16-bit indices are typed elements; 32-bit ones a structured buffer of 4-byte elements.
  if (desc.objectIndexBits == 8)
    make(objectIndices, pixels, 1, cpr::BUFFER_FORMAT_UINT8, false, false, label::kObjectIndices);
  else if (desc.objectIndexBits == 16)
    make(objectIndices, pixels * 2, 2, cpr::BUFFER_FORMAT_UINT16, false, false, label::kObjectIndices);
  else
    make(objectIndices, pixels * 4, 4, 0, false, false, label::kObjectIndices);
  const char* const labels[] = {label::kPathState[0], label::kPathState[1], label::kLightRays,
                                label::kScatteringRays, label::kIndirectRays, label::kIndirectHits};
  // At 1920 x 1080 each buffer has 2,073,600 x 32 = 66,355,200 bytes, and the six together
  // 398,131,200. This is the largest share of the memory of a ray-traced frame.
  for (size_t i = 0; i < 6; ++i) make(*perPixel[i], pixels * kPathStateBytes, 16, 0, false, false, labels[i]);

  // The texture wins over the buffer. With neither, an empty Store holds the last slot, so the
  // outputs below are still built and their other slots keep their numbers.
  const Store radiance = rtOutput.radianceTexture.valid() ? Store(rtOutput.radianceTexture)
                         : rtOutput.radianceBuffer.valid() ? Store(rtOutput.radianceBuffer)
                                                  : Store();
  // Both outputs are alike except for slot 4, which holds the path state to be written; a bounce
  // can read one state while it writes the other.
  for (int i = 0; i < 2; ++i)
    makeOutput(pathStateOutput[i], {}, nullptr,
               {counters, lightRays, scatteringRays, indirectRays, pathState[i], radiance});
  // Counters stay in slot 0, as in the path state outputs, with the arguments after them.
  makeOutput(argumentsOutput, {}, nullptr, {counters, arguments});
  // Feature layers of 1 x 1 cannot share an output with the frame-size depth; the load/store
  // set keeps its slots either way.
  std::vector<Color> hit;
  if (desc.featureBuffers) hit = {Color(rtOutput.featureTexture, 0), Color(rtOutput.featureTexture, 1)};
  // The primary hits start the paths, so this output writes pathState[0]. Its load/store slots
  // match those of pathStateOutput[0]; colours and depth are added to them.
  makeOutput(primaryHitOutput, hit, &mainDepth, {counters, lightRays, scatteringRays, indirectRays, pathState[0], radiance});
  makeOutput(rtMainOutput, {mainColor}, nullptr);
  // Full 32-bit floats, since a sum over many samples would soon lose small additions in 16 bits.
  // The texture has to be made before rtCopyOutput, which would otherwise be left empty.
  make(rtSampleSum, target(width, height, cpr::RGBA_FLOAT32), label::kSampleSum);
  makeOutput(rtCopyOutput, {rtSampleSum}, nullptr);
}

void FrameBacking::allocateFeatureOutputs() {
  if (!desc.featureBuffers) {
    destroyAll(featureOutput);
    featureBothOutput.destroy();
    return;
  }
  // One output for each layer, tested against the main depth; featureBothOutput below writes both
  // layers at once and has no depth.
  for (uint16_t layer = 0; layer < 2; ++layer) makeOutput(featureOutput[layer], {Color(rtOutput.featureTexture, layer)}, &mainDepth);
  makeOutput(featureBothOutput, {Color(rtOutput.featureTexture, 0), Color(rtOutput.featureTexture, 1)}, nullptr);
}

void FrameBacking::allocateAccumulation() {
  if (!desc.accumulationBuffer) {
    accumulationOutput.destroy();
    accumulationColorOutput.destroy();
    accumulation.destroy();
    return;
  }
  cpr::TextureDesc buffer = target(width, height, cpr::RGBA_FLOAT16);
  buffer.loadStore = 1;
  make(accumulation, buffer, label::kAccumulation);
  makeOutput(accumulationOutput, {}, nullptr, {accumulation});
  // Attaches mainColor and not the accumulation buffer, so that a pass can sample the accumulation
  // and write the picture. It exists only together with that buffer.
  makeOutput(accumulationColorOutput, {mainColor}, nullptr);
}

// Can be called repeatedly: each of the three groups (map and cube, screen-space array, simple
// array) is remade only when its own size or layer count changes. False means that shadows are not
// available in this mode and nothing was touched. True does not promise that each object could be
// created; valid() tells.
bool FrameBacking::allocateShadowTargets(unsigned p_size, unsigned p_layers) {
  // A cube face is half the map: below 2 texels there is nothing to render into.
  if (lightweight || desc.rayTracing || p_size < 2) return false;
  // The limit is applied before the comparison below; otherwise a request above the device's
  // maximum would never equal the stored width and would rebuild the map on each call.
  const uint32_t size = std::min<uint32_t>(p_size, cpr::Render::getPlatformInfo().maxTextureSize);
  if (!shadowMap.valid() || shadowMap.getDesc().width != size) {
    make(shadowMap, target(size, size, cpr::R_FLOAT32), label::kShadowMap);
    make(shadowMapDepth, size, size, cpr::DEPTH32_FLOAT);
    makeOutput(shadowMapOutput, {shadowMap}, &shadowMapDepth);
    // The cube shares the request with the flat map at half the edge, rounded down: 2048 gives
    // faces of 1024, and 1025 gives 512. The smallest accepted request, 2, gives faces of one
    // texel.
    cpr::TextureDesc cube = target(size / 2, size / 2, cpr::R_FLOAT32);
    cube.type = cpr::TEXTURE_CUBE;
    make(shadowCube, cube, label::kShadowCube);
    make(shadowCubeDepth, size / 2, size / 2, cpr::DEPTH32_FLOAT);
    // The six faces share one depth buffer, so it has to be cleared before each face is drawn.
    for (uint16_t face = 0; face < 6; ++face)
      makeOutput(shadowCubeOutput[face], {Color(shadowCube, face)}, &shadowCubeDepth);
  }
  // A request for 40 layers gives 32; the caller must not index the outputs beyond that.
  const uint32_t layers = std::min<uint32_t>(p_layers, kMaxShadowLayers);
  const bool sized = shadowTexture.valid() && mainColor.valid() &&
                     shadowTexture.getDesc().width == mainColor.getDesc().width &&
                     shadowTexture.getDesc().height == mainColor.getDesc().height;
  // With layers at 0 this branch only clears what is there. Otherwise a change of the frame size
  // or of the layer count remakes the array and all of its outputs.
  if (!sized || shadowTexture.getDesc().depth != layers) {
    destroyShadowTexture();
    // The screen-space textures have the frame's size: none before the first allocation.
    if (layers > 0 && mainColor.valid()) {
      cpr::TextureDesc screen = arrayTarget(width, height, layers, cpr::BGRA8);
      screen.loadStore = 1;
      make(shadowTexture, screen, label::kShadowTexture);
      // The vector was cleared just above, so each element is a new, empty output. Resizing can
      // move the elements: pointers from an earlier outputs() call are no longer good.
      shadowTextureOutputs.resize(layers);
      // The layers are tested against mainDepth, which is why allocate() drops this array before
      // it remakes the depth buffer.
      for (uint16_t layer = 0; layer < layers; ++layer)
        makeOutput(shadowTextureOutputs[layer], {Color(shadowTexture, layer)}, &mainDepth);
    }
  }
  if (layers == 0) {
    destroySimpleShadowTexture();
  } else if (!simpleShadowTexture.valid() || simpleShadowTexture.getDesc().depth != layers) {
    // Fixed at 512 x 512 for each layer and without the main depth, so this array does not depend
    // on the frame size and survives allocate(); only the layer count makes it new.
    destroySimpleShadowTexture();
    make(simpleShadowTexture, arrayTarget(kSimpleShadowSize, kSimpleShadowSize, layers, cpr::R_FLOAT32),
         label::kSimpleShadowTexture);
    simpleShadowOutputs.resize(layers);
    for (uint16_t layer = 0; layer < layers; ++layer)
      makeOutput(simpleShadowOutputs[layer], {Color(simpleShadowTexture, layer)}, nullptr);
  }
  return true;
}

void FrameBacking::destroyShadowTexture() {
  // The outputs refer to layers of the texture, so they go first. The vector ends up empty, and
  // outputs() then lists none of them.
  shadowTextureOutputs.clear();
  shadowTexture.destroy();
}

void FrameBacking::destroySimpleShadowTexture() {
  simpleShadowOutputs.clear();
  simpleShadowTexture.destroy();
}

// Frees all shadow objects, including the simple array that allocate() leaves alone. The next
// allocateShadowTargets() finds nothing valid and builds each group anew.
void FrameBacking::releaseShadowTargets() {
  shadowMapOutput.destroy();
  destroyAll(shadowCubeOutput);
  shadowMap.destroy();
  shadowMapDepth.destroy();
  shadowCube.destroy();
  shadowCubeDepth.destroy();
  destroyShadowTexture();
  destroySimpleShadowTexture();
}

// Made on first request, so frames that never need the copy do not pay for it. The reference stays
// the same, but the texture behind it is dropped by each rebuild in allocate(), so call this again
// afterwards. Without a prepass depth the returned texture is empty.
cpr::Texture& FrameBacking::getPrepassDepthCopy() {
  if (!prepassDepthCopy.valid() && prepassDepth.valid()) {
    cpr::TextureDesc copy = prepassDepth.getDesc();
    // Size, format and point filtering come from the original; only the global binding is left
    // out, so the copy is bound as an ordinary texture.
    copy.global = 0;
    make(prepassDepthCopy, copy, label::kPrepassDepthCopy);
  }
  return prepassDepthCopy;
}

// Lists only what exists at the moment of the call. The entries point at members of this object,
// so they must not outlive it, and a later allocation can empty or remake what they point at.
std::vector<FrameBackingObject> FrameBacking::objects() const {
  std::vector<FrameBackingObject> list;
  auto add = [&list](const char* p_label, const auto& p_object) {
    if (!p_object.valid()) return;
    FrameBackingObject entry;
    entry.label = p_label;
    using Type = std::decay_t<decltype(p_object)>;
    // The type is settled at compile time and exactly one of the three pointers is set; a reader
    // tells the kind of object by which one is not null.
    if constexpr (std::is_same_v<Type, cpr::Texture>)
      entry.texture = &p_object;
    else if constexpr (std::is_same_v<Type, cpr::RenderBuffer>)
      entry.renderBuffer = &p_object;
    else
      entry.buffer = &p_object;
    list.push_back(entry);
  };
  add(label::kMainColor, mainColor);
  add(label::kOutputTexture, outputTexture);
  add(label::kMotionVectors, motionVectors);
  add(label::kMainColorCopy, mainColorCopy);
  add(label::kBackgroundColor, backgroundColor);
  add(label::kSampleSum, rtSampleSum);
  add(label::kMainDepth, mainDepth);
  add(label::kMainDepthCopy, mainDepthCopy);
  add(label::kIndirectColor, indirectColor);
  add(label::kIndirectDepth, indirectDepth);
  add(label::kIndirectMask, indirectMask);
  // Texture and buffer share one label; whichever of them does not exist is skipped by add().
  add(label::kRadiance, rtOutput.radianceTexture);
  add(label::kRadiance, rtOutput.radianceBuffer);
  add(label::kFeatures, rtOutput.featureTexture);
  add(label::kPrepassDepth, prepassDepth);
  add(label::kPrepassDepthCopy, prepassDepthCopy);
  add(label::kPrimitiveIds, primitiveIds);
  add(label::kVertex, prepassVertex);
  add(label::kNormal, prepassNormal);
  add(label::kReflectivityGloss, prepassReflectivityGloss);
  add(label::kAlbedo, prepassAlbedo);
  add(label::kScatterLight, scatterLight);
  add(label::kScatterColor, scatterColor);
  add(label::kScatterDirection, scatterDirection);
  add(label::kScatterTemporary, scatterTemporary);
  add(label::kAO, ao);
  add(label::kAOTemporary, aoTemporary);
  add(label::kAODistance, aoDistance);
  add(label::kReflectionTrace, reflectionTrace);
  add(label::kReflectionTraceMask, reflectionTraceMask);
  add(label::kCounters, counters);
  add(label::kArguments, arguments);
  add(label::kObjectIndices, objectIndices);
  add(label::kPathState[0], pathState[0]);
  add(label::kPathState[1], pathState[1]);
  add(label::kLightRays, lightRays);
  add(label::kScatteringRays, scatteringRays);
  add(label::kIndirectRays, indirectRays);
  add(label::kIndirectHits, indirectHits);
  add(label::kAccumulation, accumulation);
  add(label::kShadowMap, shadowMap);
  add(label::kShadowMapDepth, shadowMapDepth);
  add(label::kShadowCube, shadowCube);
  add(label::kShadowCubeDepth, shadowCubeDepth);
  add(label::kShadowTexture, shadowTexture);
  add(label::kSimpleShadowTexture, simpleShadowTexture);
  return list;
}

// Gives mutable pointers to the outputs that are valid now, fixed members first and then the cube
// faces and shadow layers. A new output member has to be added to the array below to be listed.
std::vector<cpr::Output*> FrameBacking::outputs() {
  cpr::Output* const single[] = {&mainOutput,
                                 &copyOutput,
                                 &indirectOutput,
                                 &mainIndirectOutput,
                                 &prepassOutput,
                                 &smallPrepassOutput,
                                 &refractivePrepassOutput,
                                 &smallRefractivePrepassOutput,
                                 &depthOnlyOutput,
                                 &scatterOutput,
                                 &scatterBlurOutput[0],
                                 &scatterBlurOutput[1],
                                 &aoOutput,
                                 &aoTemporaryOutput,
                                 &aoMainOutput,
                                 &aoMainAndAOOutput,
                                 &reflectionTraceOutput,
                                 &rtOutput.featureOutput0,
                                 &rtOutput.featureOutput1,
                                 &featureOutput[0],
                                 &featureOutput[1],
                                 &featureBothOutput,
                                 &pathStateOutput[0],
                                 &pathStateOutput[1],
                                 &argumentsOutput,
                                 &primaryHitOutput,
                                 &rtMainOutput,
                                 &rtCopyOutput,
                                 &accumulationOutput,
                                 &accumulationColorOutput,
                                 &shadowMapOutput};
  std::vector<cpr::Output*> list;
  auto add = [&list](cpr::Output& p_output) {
    if (p_output.valid()) list.push_back(&p_output);
  };
  for (cpr::Output* output : single) add(*output);
  for (cpr::Output& output : shadowCubeOutput) add(output);
  // These pointers lead into vectors, unlike the ones above, and are lost as soon as the shadow
  // arrays are cleared or resized.
  for (cpr::Output& output : shadowTextureOutputs) add(output);
  for (cpr::Output& output : simpleShadowOutputs) add(output);
  return list;
}

}  // namespace orvo
