// The GPU context through which layers, masks and effects of a texture project are drawn: the
// layer shader libraries, the default textures, the buffer pool from which every channel,
// layer and scratch buffer is taken, the size and viewport placement of new buffers and passes,
// and the statistics of one composite.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "core/smartreference.h"
#include <memory>

#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/renderbuffer.h"
#include "image/channelformat.h"
#include "layers/bufferpool.h"
#include "layers/compositetrace.h"
#include "layers/layerrenderpass.h"
#include "layers/layershaderlibrary.h"
#include "layers/sparsedata.h"
#include "resource/shaderresource.h"
#include "resource/shadervariantset.h"
#include "resource/textureresource.h"

namespace orvo {

class Layer;
class LayerProject;
class ProjectMemoryReport;

class LayerRenderer {
 public:
  LayerRenderer();
  ~LayerRenderer();
  LayerRenderer(const LayerRenderer&) = delete;
  LayerRenderer& operator=(const LayerRenderer&) = delete;

  void resetState();
  void setFlag(uint32_t p_bit);
  // False when unchanged; otherwise stores the size and drops every pooled buffer.
  bool setSize(int32_t p_width, int32_t p_height);
  bool sizeDiffers(int32_t p_width, int32_t p_height) const { return p_width != width || p_height != height; }
  void setViewportScaleBias(float p_scaleX, float p_scaleY, float p_biasX, float p_biasY);
  void resetViewportScaleBias() { setViewportScaleBias(1, 1, 0, 0); }
  bool isDefaultState() const;
  void releaseBuffers();
  void reportMemory(ProjectMemoryReport& r_report) const;

  // The storage of a channel: its override, else 8-bit four-channel (sRGB for colour channels).
  ChannelFormat channelFormat(int32_t p_channel) const;
  SmartReference<BufferPool::Buffer> acquireBuffer(const ChannelFormat& p_format);
  SmartReference<BufferPool::Buffer> acquireChannelBuffer(int32_t p_channel) {
    return acquireBuffer(channelFormat(p_channel));
  }
  SmartReference<BufferPool::Buffer> acquireBuffer(const BufferPool::Description& p_description);
  SmartReference<BufferPool::Buffer> acquireSizedBuffer(const ChannelFormat& p_format, int32_t p_width, int32_t p_height);
  SmartReference<BufferPool::Buffer> acquireSizedChannelBuffer(int32_t p_channel, int32_t p_width, int32_t p_height) {
    return acquireSizedBuffer(channelFormat(p_channel), p_width, p_height);
  }
  // A textureless buffer of one colour, packed by the channel count: 1 (r, 1, 1, 1), 2 (r, a, 1, 1),
  // 3 (r, g, b, 1), else (r, g, b, a).
  static SmartReference<BufferPool::Buffer> makeSolidBuffer(const ChannelFormat& p_format, float p_r, float p_g,
                                                            float p_b, float p_a);
  SmartReference<BufferPool::Buffer> makeSolidBuffer(int32_t p_channel, const float p_rgba[4]) const {
    return makeSolidBuffer(channelFormat(p_channel), p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3]);
  }
  // Gives the buffer back to the pool; on success the reference is nulled. A textureless buffer
  // is refused and the reference kept.
  bool recycleBuffer(SmartReference<BufferPool::Buffer>& r_buffer);

  // Mode 0 makes the buffer's colour output current, mode 1 its load/store output; modes 2 and
  // 3 build the in-place target (a one-channel scratch colour target, the buffer's texture in
  // load/store attachment 0, and for mode 3 with switch 14 a depth buffer). False when the
  // buffer has no such output or the in-place target cannot be made.
  bool bindTarget(BufferPool::Buffer& r_target, int32_t p_mode);
  // The bindTarget mode of a pass: 1 compute, 2 rasterised in place (3 when projected), else 0.
  static int32_t targetMode(const LayerRenderPass& p_pass);
  // Waits for a shader resource, makes it current and binds the quad uniforms and the layer
  // sampler; false (nothing made current) when its compile failed.
  bool useShader(ShaderResource* p_shader);
  void bindQuadUniforms() const;
  void bindQuadUniforms(const float p_quad[4]) const;
  void bindIdentityScaleBias() const;
  // Clears a textured buffer to the colour; a textureless one only takes it as its colour.
  void fillBuffer(BufferPool::Buffer& r_buffer, const float p_rgba[4]);
  // A constant colour stored in one format as another format stores it (channel counts,
  // emulated sRGB, normal handedness), as copying a texture between them converts its texels.
  static void convertConstantColor(const float p_rgba[4], const ChannelFormat& p_from, const ChannelFormat& p_to,
                                   float r_rgba[4]);

  // Runs a pass whose shader the caller made current on the current target: sparse passes draw
  // only their occupied tiles (nothing for a coverage of zero width), others one full-target
  // quad or a dispatch over the renderer size. Projected passes are drawn in UV space.
  void renderPass(const LayerRenderPass& p_pass);
  // Binds the pass and quad uniforms, then one full-target quad (or the given rectangle), or a
  // dispatch over the renderer's size for compute passes.
  void drawPass(const LayerRenderPass& p_pass);
  void drawPass(const LayerRenderPass& p_pass, const float p_quad[4]);
  // Step 4 of renderPass on its own.
  void drawSparsePass(const LayerRenderPass& p_pass);
  // Draws (16 tile rectangles per draw) or dispatches (one group layer per tile, through the
  // "Sparse Indirection" table) over the occupied tiles of a coverage.
  void drawSparse(const SparseData_t<16, 16>& p_coverage, int32_t p_padding, bool p_compute);
  // Whether a pass draws sparsely: coverage on and active, switch 0 on, flags bit 2 clear.
  bool isSparsePass(const LayerRenderPass& p_pass) const;
  static bool coverageActive(const SparseData_t<16, 16>& p_coverage) { return !p_coverage.isFull(); }

  // Composites a texture through a pass into the target (false when nothing was drawn: no
  // shader, or no output of the kind the pass needs).
  bool compositeTexture(BufferPool::Buffer& r_target, const cpr::Texture* p_texture, const LayerRenderPass& p_pass,
                        const SparseData_t<16, 16>* p_coverage = nullptr);
  // Composites an input map through a pass (its input maps reset to this one, its projector to
  // UV). The map is the project's for the slot; on the normal slot it is left-handed when the
  // project's normal handedness is 1.
  bool compositeInputMap(BufferPool::Buffer& r_target, uint32_t p_slot, LayerRenderPass& r_pass,
                         const LayerInputMap& p_map, int32_t p_normalHandedness);
  // Draws a solid colour through a pass (projector reset to UV) into the target.
  bool fillPassColor(BufferPool::Buffer& r_target, const float p_rgba[4], const LayerRenderPass& p_pass);
  // compositeTexture of a buffer; a textureless one becomes fillPassColor with its colour.
  bool compositeBuffer(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source, const LayerRenderPass& p_pass,
                       const SparseData_t<16, 16>* p_coverage = nullptr);
  // Padding of a source into the target. Without a valid mesh G-buffer (none is available to
  // the renderer yet) the source is copied; a textureless source fills.
  void applyPadding(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source,
                    const BufferPool::Buffer* p_averageColor, SmartReference<BufferPool::Buffer> p_limiterMask);
  // The padding pass through a G-buffer of the source's size ("data/shader/paint/layer/
  // layerpadding.frag") into r_target; false (nothing drawn) without one or when the pass cannot
  // run. An evicted G-buffer is restored for the pass and evicted again.
  bool padThroughGBuffer(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source);
  // Fills uncovered texels with the average colour; needs the G-buffer's padding look-up data,
  // so it does nothing until the renderer has one.
  void fillAverageColor(BufferPool::Buffer& r_target, const BufferPool::Buffer* p_averageColor);
  // A pooled buffer of the renderer's size with two 16-bit channels.
  SmartReference<BufferPool::Buffer> acquireLimiterMaskBuffer();
  // The limiter mask needs the mesh G-buffer; false (nothing drawn) without one.
  bool createLimiterMask(BufferPool::Buffer& r_mask);
  // Copies a buffer into another: a textureless source fills; equal size and format with no
  // offset copies the texels directly; anything else is drawn through the copy shader with the
  // format conversion (dithered from high to low precision; the offset variant for 1 x 1
  // targets).
  void copyBuffer(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source, float p_offsetX = 0.0f,
                  float p_offsetY = 0.0f);
  // The same from a texture whose storage is p_format; the direct copy needs a render-target
  // texture, otherwise the plain copy variant is drawn.
  void copyTexture(BufferPool::Buffer& r_target, const cpr::Texture* p_texture, const ChannelFormat& p_format,
                   float p_offsetX = 0.0f, float p_offsetY = 0.0f);
  // Copies a buffer (or its constant colour) multiplied by a mask texture.
  void copyMasked(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source, const cpr::Texture* p_mask,
                  float p_offsetX = 0.0f, float p_offsetY = 0.0f);
  // Display values of a buffer, a texture or a colour in any target with a colour output.
  void previewBuffer(cpr::Output& r_target, const BufferPool::Buffer& p_source, bool p_linearGamma);
  void previewTexture(cpr::Output& r_target, const cpr::Texture* p_texture, bool p_linearGamma);
  void previewColor(cpr::Output& r_target, const float p_rgba[4], const ChannelFormat& p_format, bool p_toLinear);

  void clearStatistics();

  std::map<uint32_t, ChannelFormat> channelFormatOverrides;
  bool useProjectBufferDesc = false;
  bool solidColorOnly = false;
  bool maskCacheEnabled = true;
  bool maskCacheRequested = true;
  bool opacityVisibility = true;
  LayerProject* project = nullptr;
  Layer* stopLayer = nullptr;
  bool stopped = false;
  Layer* stopAfterLayer = nullptr;
  Layer* markedLayer = nullptr;
  SmartReference<TextureResource> whiteTexture, blackTexture, flatNormalTexture;
  SmartReference<TextureResource> inPlaceScratchTexture;
  cpr::RenderBuffer inPlaceDepthBuffer;
  cpr::Output inPlaceOutput;
  std::unique_ptr<cpr::DepthStencilState> depthState;
  ShaderVariantSet copyShaders;
  uint32_t texOffsetBit = 0, copyDitherBit = 0, copySRGBBit = 0;
  SmartReference<ShaderResource> clipCopyShader, clipColorShader;
  SmartReference<ShaderResource> previewShader, linearPreviewShader, colorPreviewShader;
  LayerShaderLibrary compositeLibrary;
  LayerShaderLibrary colorLibrary;
  LayerShaderLibrary inputMapLibrary;
  int32_t width = 4096;
  int32_t height = 4096;
  float viewportScaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  BufferPool bufferPool;
  Layer* replacedLayer = nullptr;
  float replaceColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
  SmartReference<TextureResource> replaceBuffer;
  Layer* replacedMaskLayer = nullptr;
  float replaceMaskValue = 1.0f;
  SmartReference<TextureResource> replaceMaskTexture;
  uint64_t pixelsDrawn = 0;
  uint64_t primitivesDrawn = 0;
  uint64_t pixelsFull = 0;
  uint64_t primitivesFull = 0;
  int32_t fillCount = 0;
  int32_t targetSwitches = 0;
  int32_t reservedWords[2] = {0, 0};
  bool collectStatistics = true;
  uint32_t flags = 0;
  bool traceImages = false;
  CompositeTrace trace;
  uint8_t reservedOption = 1;

 private:
  void makeCurrent(cpr::Output* p_output);
  bool bindInPlaceTarget(BufferPool::Buffer& r_target, bool p_depth);
  void drawCopy(BufferPool::Buffer& r_target, const cpr::Texture* p_texture, const ChannelFormat& p_format,
                float p_offsetX, float p_offsetY, bool p_plain);
  void preview(cpr::Output& r_target, ShaderResource* p_shader, const cpr::Texture* p_texture, const float* p_color,
               const ChannelFormat& p_format);
  void addFullStatistics(uint64_t p_primitives);
  bool statistics() const { return collectStatistics && !useProjectBufferDesc; }
};

}  // namespace orvo
