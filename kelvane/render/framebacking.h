// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FrameBacking: the screen-size GPU targets one scene renderer draws a frame into (main colour
// and depth with their copies, prepass, indirect-lighting, subsurface-scatter, occlusion and
// reflection-trace buffers, the ray-tracing work buffers, the denoiser feature and radiance
// outputs, the upscaler's output, the motion-blur accumulation buffer and, on request of the
// shadow renderer, the shadow maps and screen-space shadow textures), and the cpr::Output sets
// the passes make current.
//
// allocate() (re)builds everything for a FrameBackingDesc once per size or description change
// and does nothing otherwise. An object the description does not need is left empty. An
// object that could not be created also stays empty (not valid) and nothing is reported here:
// the renderer checks mainOutput after each allocation.
//
// Formats follow the device: the main colour is R11G11B10_FLOAT when the device can render to
// it (else RGBA_FLOAT16), its mip-mapped copy only when it can also generate mips in it, and
// the radiance output is a load/store texture array only when the device can load and store
// RGBA_FLOAT16 texels (else a GPU buffer of 8 bytes per texel and channel).
//
// Not here: what the passes draw into these targets, and the shadow renderer's cascades.
// Main thread only, like everything that draws through cpr.
#pragma once

#include <cstdint>
#include <vector>

#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "render/traceframeoutput.h"

namespace orvo {

// What one frame needs of its backing; compared field by field to decide on reallocation.
struct FrameBackingDesc {
  bool compactColor = true;      // main colour in R11G11B10_FLOAT when the device renders to it
  bool compactColorCopy = true;  // the colour copy may use the main colour's compact format
  bool indirectBuffers = false;  // indirect-lighting colour, depth and mask
  bool featureBuffers = false;   // full-size denoiser feature output (else 1 x 1)
  bool rayTracing = false;       // ray-tracing work buffers in place of the raster prepass buffers
  bool occlusionViewOnly = false;  // raster prepass reduced to the vertex buffer
  bool primitiveIds = false;       // prepass primitive-ID buffer (ray tracing only)
  int32_t radianceChannels = 1;    // layers of the radiance output; none at 0 or without rayTracing
  bool globalTextures = false;     // main colour, prepass depth and features globally bound
  bool accumulationBuffer = false;  // motion-blur accumulation buffer
  int32_t objectIndexBits = 32;     // 8, 16 or 32 bits per ray-trace object index
  bool upscaling = false;           // upscaler output and motion-vector textures
  bool backgroundCopy = false;      // the background as drawn, kept while the frame draws over it
  uint32_t outputWidth = 0;         // size of the upscaler output texture
  uint32_t outputHeight = 0;

  bool operator==(const FrameBackingDesc& p_other) const;
  bool operator!=(const FrameBackingDesc& p_other) const { return !(*this == p_other); }
};

// One existing GPU object of a frame backing with its debug label: exactly one pointer is set.
struct FrameBackingObject {
  const char* label = nullptr;
  const cpr::Texture* texture = nullptr;
  const cpr::RenderBuffer* renderBuffer = nullptr;
  const cpr::Buffer* buffer = nullptr;
};

class FrameBacking {
 public:
  // Not 0: the reflection-trace buffers are never allocated and shadow targets are refused.
  explicit FrameBacking(int p_lightweight = 0);
  FrameBacking(const FrameBacking&) = delete;
  FrameBacking& operator=(const FrameBacking&) = delete;

  // True when it (re)allocated; false at once when the size equals the main colour's, the
  // description equals the stored one and p_force is not set.
  bool allocate(unsigned p_width, unsigned p_height, const FrameBackingDesc& p_desc, bool p_force = false);
  // Test seam: a process-wide edge above which every allocation fails as out of memory (its
  // main output is left invalid); 0, the default, sets no limit.
  static void setTestSizeLimit(uint32_t p_edge);
  // Makes the shadow map (p_size, at most the device's largest texture size), the shadow cube
  // (half that) and min(p_layers, 32) layers of screen-space shadow textures exist, rebuilding
  // only what changed; 0 layers destroy the screen-space textures. False, creating nothing,
  // on a lightweight backing, with ray tracing, or for a size below 2.
  bool allocateShadowTargets(unsigned p_size, unsigned p_layers);
  void releaseShadowTargets();
  // The prepass depth's twin, made on the first call after an allocation.
  cpr::Texture& getPrepassDepthCopy();

  // The existing objects in a fixed order (shadow targets last), and the valid outputs.
  std::vector<FrameBackingObject> objects() const;
  std::vector<cpr::Output*> outputs();

  int lightweight;
  FrameBackingDesc desc;    // the description of the last allocation
  uint32_t width = 0;       // the frame size of the last allocation
  uint32_t height = 0;

  // The colour and depth of the frame, their copies and the upscaler's targets.
  cpr::Texture mainColor;
  cpr::Texture outputTexture;
  cpr::Texture motionVectors;
  cpr::Texture mainColorCopy;
  // The background as the background pass drew it (backgroundCopy only): a frame with a
  // transparent background shows it to what reads the frame behind its surfaces and takes it
  // back out of the pixels it keeps.
  cpr::Texture backgroundColor;
  cpr::RenderBuffer mainDepth;
  cpr::RenderBuffer mainDepthCopy;
  // Indirect lighting.
  cpr::Texture indirectColor;
  cpr::RenderBuffer indirectDepth;
  cpr::Texture indirectMask;
  // The ray-trace frame output the trace programs and the denoiser share: the radiance (a
  // texture array, or a buffer where the device cannot load and store its texels) and the two
  // feature layers with one output each.
  TraceFrameOutput rtOutput;
  cpr::Texture& features = rtOutput.featureTexture;  // the feature layers, by their older name
  // Prepass.
  cpr::Texture prepassDepth;
  cpr::Texture prepassDepthCopy;
  cpr::Texture primitiveIds;
  cpr::Texture prepassVertex;
  cpr::Texture prepassNormal;
  cpr::Texture prepassReflectivityGloss;
  cpr::Texture prepassAlbedo;
  // Subsurface scatter.
  cpr::Texture scatterLight;
  cpr::Texture scatterColor;
  cpr::Texture scatterDirection;
  cpr::Texture scatterTemporary;
  // Ambient occlusion and screen-space reflections.
  cpr::Texture ao;
  cpr::Texture aoTemporary;
  cpr::Texture aoDistance;
  cpr::Texture reflectionTrace;
  cpr::Texture reflectionTraceMask;
  // Ray-tracing work buffers.
  cpr::Buffer counters;
  cpr::Buffer arguments;
  cpr::Buffer objectIndices;
  cpr::Buffer pathState[2];
  cpr::Buffer lightRays;
  cpr::Buffer scatteringRays;
  cpr::Buffer indirectRays;
  cpr::Buffer indirectHits;
  // The weighted sum of a frame's samples, in 32-bit floats: summed in the 16-bit colour copy,
  // every add rounded the sum and a frame of hundreds of samples came out visibly darker.
  cpr::Texture rtSampleSum;
  // Motion blur.
  cpr::Texture accumulation;
  // Shadow targets (allocateShadowTargets only).
  cpr::Texture shadowMap;
  cpr::RenderBuffer shadowMapDepth;
  cpr::Texture shadowCube;
  cpr::RenderBuffer shadowCubeDepth;
  cpr::Texture shadowTexture;
  cpr::Texture simpleShadowTexture;
  // Per shadow layer, what the shadow renderer left for later passes (the fog samples the
  // simple layers with them): the light's view and projection matrices (16 floats in cpr::Mat
  // order; an omni light's projection is all zeros) and the texel scale of its simple layer.
  static constexpr uint32_t kShadowLightSlots = 32;
  float shadowLightViews[kShadowLightSlots][16] = {};
  float shadowLightProjections[kShadowLightSlots][16] = {};
  float shadowTexelScales[kShadowLightSlots] = {};

  // What the scatter blur writes in its two steps: the temporary buffer, then the light buffer.
  cpr::Texture* scatterBlurTargets[2] = {nullptr, nullptr};

  // Outputs; colour attachments in order, then depth.
  cpr::Output mainOutput;            // main colour; main depth
  cpr::Output copyOutput;            // colour copy; depth copy
  cpr::Output indirectOutput;        // indirect colour, indirect mask; indirect depth
  cpr::Output mainIndirectOutput;    // main colour, indirect colour; main depth
  // Raster: normal, prepass depth, vertex, reflectivity-gloss, albedo; main depth. Ray tracing:
  // prepass depth, primitive IDs. Occlusion view: second feature layer, prepass depth, vertex.
  cpr::Output prepassOutput;
  cpr::Output smallPrepassOutput;    // normal, prepass depth, vertex; main depth
  cpr::Output refractivePrepassOutput;       // as the prepass, with the depth copy
  cpr::Output smallRefractivePrepassOutput;  // as the small prepass, with the depth copy
  cpr::Output depthOnlyOutput;       // main depth alone
  cpr::Output scatterOutput;         // scatter light, colour, direction; main depth
  cpr::Output scatterBlurOutput[2];  // temporary scatter buffer / scatter light buffer
  cpr::Output aoOutput;              // load/store AO buffer
  cpr::Output aoTemporaryOutput;     // AO temporary, AO distance
  cpr::Output aoMainOutput;          // load/store main colour (the occlusion view)
  cpr::Output aoMainAndAOOutput;     // load/store main colour and AO buffer
  cpr::Output reflectionTraceOutput;  // trace buffer, trace mask
  cpr::Output featureOutput[2];       // one full-size feature layer each with the main depth
  cpr::Output featureBothOutput;      // both full-size feature layers
  // Ray tracing: load/store counters, light rays, scattering rays, indirect rays, path state
  // 0 or 1 and the radiance output.
  cpr::Output pathStateOutput[2];
  cpr::Output argumentsOutput;       // load/store counters and arguments
  // The primary hit: both full-size feature layers and the main depth with the load/store set
  // of path state 0.
  cpr::Output primaryHitOutput;
  cpr::Output rtMainOutput;          // main colour
  cpr::Output rtCopyOutput;          // the samples' sum (rtSampleSum)
  cpr::Output accumulationOutput;    // load/store accumulation buffer
  cpr::Output accumulationColorOutput;  // main colour
  cpr::Output shadowMapOutput;       // shadow map; its depth
  cpr::Output shadowCubeOutput[6];   // cube face i; the cube depth
  std::vector<cpr::Output> shadowTextureOutputs;  // layer i of the shadow texture; main depth
  std::vector<cpr::Output> simpleShadowOutputs;   // layer i of the simple shadow texture

 private:
  void allocateMain();
  void allocateIndirect();
  void allocateRadianceAndFeatures();
  void allocatePrepass();
  void allocateScatter();
  void allocateOcclusion();
  void allocateReflectionTrace();
  void allocateRayTracing();
  void allocateFeatureOutputs();
  void allocateAccumulation();
  void destroyShadowTexture();
  void destroySimpleShadowTexture();

  bool m_compactTarget = false;  // the device renders to R11G11B10_FLOAT
  bool m_compactCopy = false;    // and can generate mips in it
  uint32_t m_colorFormat = cpr::RGBA_FLOAT16;  // the main colour's format
};

// The object when it exists, else null (what the shader parameter setters take for "none").
inline const cpr::Texture* validOrNull(const cpr::Texture& p_texture) { return p_texture.valid() ? &p_texture : nullptr; }
inline const cpr::Buffer* validOrNull(const cpr::Buffer& p_buffer) { return p_buffer.valid() ? &p_buffer : nullptr; }

}  // namespace orvo
