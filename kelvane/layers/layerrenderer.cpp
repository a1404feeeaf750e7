/*
 * Draws, copies, fills and previews texture buffers on the GPU. Buffers come from one pool, and a
 * drawing call binds an output of its target, then a shader and its uniforms, draws or dispatches,
 * and unsets the shader again. A buffer without a texture stands for one constant colour, so
 * copies, masked copies and previews have a colour path beside the textured one. Size, viewport
 * placement and solid-colour mode are state that persists between calls, so callers set them
 * before they acquire buffers or draw.
 */
#include "layers/layerrenderer.h"

#include "core/log.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "layers/layerproject.h"
#include "layers/layerrenderswitches.h"
#include "layers/projectmemoryreport.h"
#include "image/srgb.h"
#include "resource/shaderdefines.h"

namespace orvo {

LayerRenderer::LayerRenderer()
    : compositeLibrary("data/shader/paint/layer/layerrendercomposite.vert",
                       "data/shader/paint/layer/layerrendercomposite.frag"),
      colorLibrary("data/shader/paint/layer/layerrendercolor.vert", "data/shader/paint/layer/layerrendercolor.frag"),
      inputMapLibrary("data/shader/paint/layer/layerrendercomposite.vert",
                      "data/shader/paint/layer/layerrendercompositeinput.frag") {
  copyShaders.setShaders("data/shader/paint/layer/layerrendercopy.vert", "data/shader/paint/layer/layerrendercopy.frag");
  // Each define gets its own bit; drawCopy ors the bits together to pick the variant that has
  // those defines.
  texOffsetBit = copyShaders.addDefine("USE_TEXOFFSET");
  copyDitherBit = copyShaders.addDefine("COPY_OUTPUT_DITHER");
  copySRGBBit = copyShaders.addDefine("COPY_OUTPUT_SRGB");
  // Vertex and fragment shader share a base name, and the defines select the variant. The
  // constructor does not wait for these resources; useShader does that before it draws with one.
  auto request = [](const char* p_file, std::initializer_list<const char*> p_defines) {
    ShaderDefines defines;
    for (const char* name : p_defines) defines.addDefine(ShaderDefine{name, "", ""});
    const std::string base = std::string("data/shader/paint/layer/") + p_file;
    return getShaderResource(base + ".vert", base + ".frag", defines);
  };
  previewShader = request("layerrenderpreview", {});
  linearPreviewShader = request("layerrenderpreview", {"USE_LINEAR_PREVIEW_GAMMA"});
  colorPreviewShader = request("layerrenderpreview", {"USE_SOLID_COLOR"});
  clipCopyShader = request("layerrendercopy", {"USE_CLIPMASK"});
  clipColorShader = request("layerrendercopy", {"USE_CLIPMASK", "USE_SOLID_COLOR"});
  cpr::TextureDesc desc;
  whiteTexture = getTextureResource("data/texture/white.tga", desc, 0, false);
  blackTexture = getTextureResource("data/texture/black.tga", desc, 0, false);
  flatNormalTexture = getTextureResource("data/texture/flatnormal.dds", desc, 0, false);
  resetState();
}

// The in-place output goes before the scratch texture and the depth buffer, since both are
// attached to it. Keep that order here and in releaseBuffers.
LayerRenderer::~LayerRenderer() {
  replaceBuffer = nullptr;
  replaceMaskTexture = nullptr;
  bufferPool.empty();
  inPlaceOutput.destroy();
  inPlaceScratchTexture = nullptr;
  inPlaceDepthBuffer.destroy();
  depthState.reset();
  clipCopyShader = clipColorShader = previewShader = linearPreviewShader = colorPreviewShader = nullptr;
  copyShaders.clearVariants();
  compositeLibrary.clear();
  colorLibrary.clear();
  inputMapLibrary.clear();
}

// Drops the replacement, stop and marker settings. The layer pointers are not owned, so clearing
// them also keeps a later composite from meeting a layer that is gone. Size, viewport placement,
// flags and format overrides keep their values.
void LayerRenderer::resetState() {
  replacedLayer = nullptr;
  replaceColor[0] = 1.0f;
  replaceColor[1] = 0.0f;
  replaceColor[2] = 1.0f;
  replaceColor[3] = 0.0f;
  replacedMaskLayer = nullptr;
  stopLayer = nullptr;
  stopped = false;
  stopAfterLayer = nullptr;
  replaceBuffer = nullptr;
  markedLayer = nullptr;
}

// Takes a bit number, not a mask: 2 sets the value 4. Numbers above 2 are ignored, and bits
// already set stay set.
void LayerRenderer::setFlag(uint32_t p_bit) {
  if (p_bit <= 2) flags |= 1u << p_bit;
}

// The in-place scratch targets are left alone here, because bindInPlaceTarget compares their size
// with its target's on each bind.
bool LayerRenderer::setSize(int32_t p_width, int32_t p_height) {
  if (!sizeDiffers(p_width, p_height)) return false;
  width = p_width;
  height = p_height;
  bufferPool.empty();
  return true;
}

void LayerRenderer::setViewportScaleBias(float p_scaleX, float p_scaleY, float p_biasX, float p_biasY) {
  viewportScaleBias[0] = p_scaleX;
  viewportScaleBias[1] = p_scaleY;
  viewportScaleBias[2] = p_biasX;
  viewportScaleBias[3] = p_biasY;
}

// The exact float comparisons work because resetViewportScaleBias stores exactly these values. A
// side of 15 fails the size test, a side of 16 passes.
bool LayerRenderer::isDefaultState() const {
  return viewportScaleBias[0] == 1.0f && viewportScaleBias[1] == 1.0f && viewportScaleBias[2] == 0.0f &&
         viewportScaleBias[3] == 0.0f && !useProjectBufferDesc && !solidColorOnly && width > 15 && height > 15;
}

void LayerRenderer::releaseBuffers() {
  bufferPool.empty();
  inPlaceOutput.destroy();
  inPlaceScratchTexture = nullptr;
  inPlaceDepthBuffer.destroy();
}

void LayerRenderer::reportMemory(ProjectMemoryReport& r_report) const {
  bufferPool.reportMemory(r_report);
  if (inPlaceScratchTexture) {
    const cpr::TextureDesc& desc = inPlaceScratchTexture->texture().getDesc();
    // The scratch texture is R8, so a texel counts as one byte: 4096 x 4096 adds 16777216. The
    // cast comes first so that the product is formed in 64 bits.
    r_report.categoryBytes[3] += uint64_t(desc.width) * desc.height;
    r_report.totalBytes += uint64_t(desc.width) * desc.height;
  }
}

// An override replaces the whole format: the sRGB choice for colour channels is not merged into
// it.
ChannelFormat LayerRenderer::channelFormat(int32_t p_channel) const {
  auto it = channelFormatOverrides.find(uint32_t(p_channel));
  if (it != channelFormatOverrides.end()) return it->second;
  ChannelFormat format;
  format.sRGB = isColorChannel(p_channel);
  return format;
}

SmartReference<BufferPool::Buffer> LayerRenderer::acquireBuffer(const ChannelFormat& p_format) {
  BufferPool::Description description;
  description.format = p_format;
  // In solid-colour mode one texel holds the whole result, so buffers shrink to 1 x 1 whatever the
  // renderer's size. The sized variant below ignores this mode.
  description.width = solidColorOnly ? 1 : width;
  description.height = solidColorOnly ? 1 : height;
  return bufferPool.acquire(description);
}

SmartReference<BufferPool::Buffer> LayerRenderer::acquireBuffer(const BufferPool::Description& p_description) {
  return bufferPool.acquire(p_description);
}

SmartReference<BufferPool::Buffer> LayerRenderer::acquireSizedBuffer(const ChannelFormat& p_format, int32_t p_width,
                                                                     int32_t p_height) {
  BufferPool::Description description;
  description.format = p_format;
  description.width = p_width;
  description.height = p_height;
  return bufferPool.acquire(description);
}

// Components the format does not store become 1, and a two-channel format keeps alpha in its
// second component: (0.2, 0.5, 0.7, 0.9) is stored as (0.2, 0.9, 1, 1). convertConstantColor reads
// alpha from that same place.
SmartReference<BufferPool::Buffer> LayerRenderer::makeSolidBuffer(const ChannelFormat& p_format, float p_r, float p_g,
                                                                  float p_b, float p_a) {
  float c[4] = {p_r, p_g, p_b, p_a};
  switch (p_format.channelCount) {
    case 1: c[1] = c[2] = c[3] = 1.0f; break;
    case 2: c[1] = p_a; c[2] = c[3] = 1.0f; break;
    case 3: c[3] = 1.0f; break;
    default: break;
  }
  return SmartReference<BufferPool::Buffer>(new BufferPool::Buffer(p_format, c[0], c[1], c[2], c[3]));
}

// Nulling the caller's reference on success keeps it from drawing into a buffer that the pool may
// hand out again. On false the caller still holds its buffer.
bool LayerRenderer::recycleBuffer(SmartReference<BufferPool::Buffer>& r_buffer) {
  if (!r_buffer || !r_buffer->hasGpuTexture()) return false;
  if (!bufferPool.recycle(r_buffer)) return false;
  r_buffer = nullptr;
  return true;
}

// Compares addresses, so binding the output that is already current costs nothing and is not
// counted as a switch. An output rebuilt in place at the same address would look unchanged;
// bindInPlaceTarget therefore sets its output directly.
void LayerRenderer::makeCurrent(cpr::Output* p_output) {
  if (cpr::Render::getOutput() == p_output) return;
  cpr::Render::setOutput(p_output);
  ++targetSwitches;
}

bool LayerRenderer::bindTarget(BufferPool::Buffer& r_target, int32_t p_mode) {
  if (p_mode == 2 || p_mode == 3) return bindInPlaceTarget(r_target, p_mode == 3);
  cpr::Output& output = p_mode == 1 ? r_target.loadStoreOutput : r_target.colorOutput;
  if (!r_target.hasGpuTexture() || !output.valid()) return false;
  makeCurrent(&output);
  return true;
}

// Compute wins over in-place rasterising when a pass asks for both.
int32_t LayerRenderer::targetMode(const LayerRenderPass& p_pass) {
  if (p_pass.compute) return 1;
  if (p_pass.rasterInPlace) return p_pass.projector.positional() ? 3 : 2;
  return 0;
}

// Builds a target whose real destination is the load/store attachment. The R8 scratch texture is
// there as the colour attachment and is shared by successive targets of equal size.
bool LayerRenderer::bindInPlaceTarget(BufferPool::Buffer& r_target, bool p_depth) {
  if (!r_target.hasGpuTexture()) return false;
  const cpr::TextureDesc* scratch = inPlaceScratchTexture ? &inPlaceScratchTexture->texture().getDesc() : nullptr;
  // The scratch and depth buffers are remade together on a change of size, so their dimensions
  // match each other and the target. The output is destroyed first because it still refers to the
  // old scratch texture.
  if (!scratch || scratch->width != r_target.width() || scratch->height != r_target.height()) {
    inPlaceOutput.destroy();
    cpr::TextureDesc desc = BufferPool::textureDesc(r_target.description);
    desc.format = cpr::R8;
    desc.sRGB = 0;
    desc.renderTarget = 1;
    desc.loadStore = 0;
    desc.mipLevels = 1;
    desc.allowMipGeneration = 0;
    inPlaceScratchTexture = createTextureResource(desc, ImageHandle(), 0);
    cpr::RenderBufferDesc depthDesc;
    depthDesc.width = uint16_t(r_target.width());
    depthDesc.height = uint16_t(r_target.height());
    depthDesc.pixelFormat = cpr::DEPTH16;
    inPlaceDepthBuffer.destroy();
    inPlaceDepthBuffer.create(depthDesc);
    // The depth state does not depend on the size, so it is made once and kept across later
    // resizes.
    if (!depthState) {
      depthState = std::make_unique<cpr::DepthStencilState>();
      depthState->create(cpr::DepthStencilStateDesc());
    }
  }
  if (!inPlaceScratchTexture) return false;
  // The output is created anew on every bind, since the load/store texture changes with the target
  // even when the scratch texture is reused.
  cpr::OutputDesc desc;
  desc.render[0].texture = &inPlaceScratchTexture->texture();
  desc.loadStore[0].texture = r_target.gpuTexture();
  if (p_depth && LayerRenderSwitches::get(14) && inPlaceDepthBuffer.valid())
    desc.render[cpr::Render::kDepthStencilSlot].renderBuffer = &inPlaceDepthBuffer;
  if (!inPlaceOutput.create(desc)) return false;
  // Set without makeCurrent, whose address test would skip the new attachments if this output was
  // already current. These binds do not add to targetSwitches.
  cpr::Render::setOutput(&inPlaceOutput);
  return true;
}

void LayerRenderer::bindQuadUniforms() const {
  const float quad[4] = {0, 0, 1, 1};
  bindQuadUniforms(quad);
}

// Puts the renderer's viewport placement in force. A caller that wants to cover the whole target
// must call bindIdentityScaleBias after this, or its identity is overwritten.
void LayerRenderer::bindQuadUniforms(const float p_quad[4]) const {
  cpr::Render::setVec4Array("uViewportScaleBias", viewportScaleBias, 1);
  const int32_t offset[2] = {0, 0};
  cpr::Render::setInt2Array("uComputeOffset", offset, 1);
  cpr::Render::setVec4Array("uQuads", p_quad, 1);
}

void LayerRenderer::bindIdentityScaleBias() const {
  const float identity[4] = {1, 1, 0, 0};
  cpr::Render::setVec4Array("uViewportScaleBias", identity, 1);
}

void LayerRenderer::convertConstantColor(const float p_rgba[4], const ChannelFormat& p_from, const ChannelFormat& p_to,
                                         float r_rgba[4]) {
  // As the copy shader converts a texel: expanded from the source's storage, packed into the
  // target's (sRGB textures take and give linear values; emulated sRGB holds encoded ones).
  float v[4] = {p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3]};
  // One and two channels are read as grey: a one-channel 0.4 expands to (0.4, 0.4, 0.4, 1). They
  // skip the sRGB and normal steps, which apply to formats with more channels.
  if (p_from.channelCount == 1 || p_from.channelCount == 2) {
    const float alpha = p_from.channelCount == 2 ? p_rgba[1] : 1.0f;
    v[1] = v[2] = v[0];
    v[3] = alpha;
  } else {
    if (p_from.manualSRGB) srgbToLinear(v, v);
    // Changing handedness mirrors green around 0.5, so 0.25 becomes 0.75. This happens on linear
    // values, after the decoding above and before the encoding below.
    if (p_from.leftHandedNormals != p_to.leftHandedNormals) v[1] = 1.0f - v[1];
  }
  // Narrow targets keep red and, with two channels, alpha: (0.2, 0.5, 0.7, 0.9) gives (0.2, 0.9,
  // 1, 1). Green and blue are dropped.
  if (p_to.channelCount == 1 || p_to.channelCount == 2) {
    r_rgba[0] = v[0];
    r_rgba[1] = p_to.channelCount == 2 ? v[3] : 1.0f;
    r_rgba[2] = r_rgba[3] = 1.0f;
    return;
  }
  if (p_to.manualSRGB) linearToSrgb(v, v);
  for (int i = 0; i < 4; ++i) r_rgba[i] = v[i];
}

// fillCount rises for each call, also when a textureless buffer just takes the colour or when no
// valid output exists to clear.
void LayerRenderer::fillBuffer(BufferPool::Buffer& r_buffer, const float p_rgba[4]) {
  ++fillCount;
  if (!r_buffer.hasGpuTexture()) {
    for (int i = 0; i < 4; ++i) r_buffer.constantColor[i] = p_rgba[i];
    return;
  }
  if (!r_buffer.colorOutput.valid()) return;
  // The clear acts on the current output, so the target must be bound first.
  makeCurrent(&r_buffer.colorOutput);
  cpr::Render::clear(0xFF3FF, p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3], 1.0f, 0);
}

bool LayerRenderer::compositeTexture(BufferPool::Buffer& r_target, const cpr::Texture* p_texture,
                                     const LayerRenderPass& p_pass, const SparseData_t<16, 16>* p_coverage) {
  // The target is bound before the shader is looked up, so a false return for a missing shader
  // leaves this target current.
  if (!bindTarget(r_target, targetMode(p_pass))) return false;
  cpr::Shader* shader = compositeLibrary.readyShader(LayerShaderLibrary::Permutation(p_pass, 0));
  if (!shader) return false;
  cpr::Render::setShader(shader);
  cpr::Render::setTexture("tTexture", p_texture);
  p_pass.bindUniforms();
  bindQuadUniforms();
  // A group is dispatched per 8 texels in each direction, rounded up: width 8 gives 1 group, 9
  // gives 2, 4096 gives 512. A sparse pass without a coverage argument also takes this full
  // dispatch.
  if (p_pass.compute) {
    if (p_pass.sparse && p_coverage)
      drawSparse(*p_coverage, 0, true);
    else
      cpr::Render::dispatch(uint32_t(r_target.width() - 1) / 8 + 1, uint32_t(r_target.height() - 1) / 8 + 1, 1);
  } else if (p_coverage && coverageActive(*p_coverage) && LayerRenderSwitches::get(0)) {
    // Rasterised passes go sparse on the coverage argument and switch 0; the pass's own sparse
    // flag matters for compute alone. A full coverage gains nothing from tiles and takes the quad
    // below.
    drawSparse(*p_coverage, 0, false);
  } else {
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    cpr::Render::draw(6);
    // Six vertices make two triangles, hence the 2.
    addFullStatistics(2);
  }
  cpr::Render::setShader(nullptr);
  return true;
}

bool LayerRenderer::fillPassColor(BufferPool::Buffer& r_target, const float p_rgba[4], const LayerRenderPass& p_pass) {
  LayerRenderPass pass(p_pass);
  // A solid colour looks the same under every projection. The default projector is not positional,
  // so targetMode yields 2 rather than 3 for an in-place pass, and no depth buffer is attached.
  pass.projector = LayerProjector();
  cpr::Shader* shader = colorLibrary.readyShader(LayerShaderLibrary::Permutation(pass, 0));
  // Unlike compositeTexture, the shader is checked first, so a missing one leaves the current
  // output untouched.
  if (!shader || !bindTarget(r_target, targetMode(pass))) return false;
  cpr::Render::setShader(shader);
  pass.bindUniforms();
  cpr::Render::setVec4Array("uColor", p_rgba, 1);
  bindQuadUniforms();
  if (pass.compute && pass.sparse)
    drawSparse(pass.coverage, 0, true);
  else if (pass.compute)
    cpr::Render::dispatch(uint32_t(r_target.width() - 1) / 8 + 1, uint32_t(r_target.height() - 1) / 8 + 1, 1);
  else
    cpr::Render::draw(6);
  cpr::Render::setShader(nullptr);
  return true;
}

void LayerRenderer::copyBuffer(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source, float p_offsetX,
                               float p_offsetY) {
  // The constant is converted as the copy shader would convert a texel, so the target holds the
  // same value as after copying a texture of that colour. The offset has no effect on a uniform
  // source.
  if (!p_source.hasGpuTexture()) {
    float color[4];
    convertConstantColor(p_source.constantColor, p_source.description.format, r_target.description.format, color);
    fillBuffer(r_target, color);
    return;
  }
  drawCopy(r_target, p_source.gpuTexture(), p_source.description.format, p_offsetX, p_offsetY, false);
}

void LayerRenderer::copyTexture(BufferPool::Buffer& r_target, const cpr::Texture* p_texture,
                                const ChannelFormat& p_format, float p_offsetX, float p_offsetY) {
  // A null texture leaves the target as it was.
  if (p_texture) drawCopy(r_target, p_texture, p_format, p_offsetX, p_offsetY, true);
}

void LayerRenderer::drawCopy(BufferPool::Buffer& r_target, const cpr::Texture* p_texture, const ChannelFormat& p_format,
                             float p_offsetX, float p_offsetY, bool p_plain) {
  if (!r_target.hasGpuTexture() || !r_target.colorOutput.valid()) return;
  const cpr::TextureDesc& source = p_texture->getDesc();
  // A direct texel copy does no conversion, resampling or shift, so size and format must match and
  // both offsets must be zero. The source must be a render target because it is read through a
  // temporary output.
  if (source.renderTarget && p_offsetX == 0.0f && p_offsetY == 0.0f && source.width == r_target.width() &&
      source.height == r_target.height() && p_format == r_target.description.format) {
    cpr::Output output;
    if (output.createFromTexture(p_texture, nullptr)) {
      cpr::Render::setOutput(&output);
      cpr::Rect rect;
      rect.width = source.width;
      rect.height = source.height;
      cpr::Render::copyOutputToTexture(r_target.gpuTexture(), rect, 0, 0, 0);
      // The temporary output is about to go out of scope, so it must not stay current. The next
      // makeCurrent then binds its target afresh. If creating the output failed, the shader path
      // below does the copy.
      cpr::Render::setOutput(nullptr);
      return;
    }
  }
  makeCurrent(&r_target.colorOutput);
  uint32_t bits = 0;
  if (!p_plain) {
    // Dithering applies when precision is lost, from a high-precision source to a low-precision
    // target; equal precision or a gain needs none.
    if (!isLowPrecisionFormat(p_format.toTextureFormat()) &&
        isLowPrecisionFormat(r_target.description.format.toTextureFormat()))
      bits |= copyDitherBit;
    if ((p_offsetX != 0.0f || p_offsetY != 0.0f) && r_target.width() == 1 && r_target.height() == 1) bits |= texOffsetBit;
    if (r_target.description.format.sRGB) bits |= copySRGBBit;
  }
  cpr::Shader* shader = copyShaders.getShader(bits);
  if (!shader || !shader->valid(false)) return;
  cpr::Render::setShader(shader);
  bindQuadUniforms();
  bindLayerSampler();
  FormatStage(p_format, r_target.description.format).bind();
  // Has to follow bindQuadUniforms, which has just bound the renderer's viewport placement; a copy
  // ignores that placement.
  bindIdentityScaleBias();
  const float offset[2] = {p_offsetX, p_offsetY};
  cpr::Render::setVec2Array("uTexCoordOffset", offset, 1);
  cpr::Render::setTexture("tTexture", p_texture);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(3);
  cpr::Render::setShader(nullptr);
}

// Blocks until the resource has loaded. On false the previously bound shader is untouched, so
// callers must return without drawing.
bool LayerRenderer::useShader(ShaderResource* p_shader) {
  if (!p_shader || !p_shader->waitForShader() || !p_shader->shader().valid(false)) return false;
  cpr::Render::setShader(&p_shader->shader());
  bindQuadUniforms();
  bindLayerSampler();
  return true;
}

void LayerRenderer::copyMasked(BufferPool::Buffer& r_target, const BufferPool::Buffer& p_source,
                               const cpr::Texture* p_mask, float p_offsetX, float p_offsetY) {
  if (!r_target.hasGpuTexture() || !r_target.colorOutput.valid() || !p_mask) return;
  // The target becomes current before the shader is known to be usable, so a failed shader still
  // changes the current output.
  makeCurrent(&r_target.colorOutput);
  const bool textured = p_source.hasGpuTexture();
  // Source kind and variant must agree: the textured shader reads tTexture, the solid one uColor,
  // and the branch below sets the matching input.
  if (!useShader(textured ? clipCopyShader.get() : clipColorShader.get())) return;
  if (textured)
    cpr::Render::setTexture("tTexture", p_source.gpuTexture());
  else
    cpr::Render::setVec4Array("uColor", p_source.constantColor, 1);
  FormatStage(p_source.description.format, r_target.description.format).bind();
  bindIdentityScaleBias();
  const float offset[2] = {p_offsetX, p_offsetY};
  cpr::Render::setVec2Array("uTexCoordOffset", offset, 1);
  cpr::Render::setTexture("tMask", p_mask);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(3);
  cpr::Render::setShader(nullptr);
}

// Shared end of the three preview methods. They pass either a texture or a colour, together with a
// shader that reads that input; the other pointer is null and stays unbound.
void LayerRenderer::preview(cpr::Output& r_target, ShaderResource* p_shader, const cpr::Texture* p_texture,
                            const float* p_color, const ChannelFormat& p_format) {
  makeCurrent(&r_target);
  if (!useShader(p_shader)) return;
  // The display format copies the source's handedness, so a normal map is shown with its stored
  // green rather than a flipped one.
  ChannelFormat display(cpr::BGRA8, false);
  display.leftHandedNormals = p_format.leftHandedNormals;
  LayerRenderPass pass(24, p_format, display);
  pass.bindUniforms();
  if (p_texture) cpr::Render::setTexture("tTexture", p_texture);
  if (p_color) cpr::Render::setVec4Array("uColor", p_color, 1);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(3);
  cpr::Render::setShader(nullptr);
}

void LayerRenderer::previewBuffer(cpr::Output& r_target, const BufferPool::Buffer& p_source, bool p_linearGamma) {
  if (!p_source.hasGpuTexture()) {
    // The colour path has one shader, so the linear-gamma choice travels on as a conversion of the
    // colour on the CPU.
    previewColor(r_target, p_source.constantColor, p_source.description.format, p_linearGamma);
    return;
  }
  preview(r_target, p_linearGamma ? linearPreviewShader.get() : previewShader.get(), p_source.gpuTexture(), nullptr,
          p_source.description.format);
}

void LayerRenderer::previewTexture(cpr::Output& r_target, const cpr::Texture* p_texture, bool p_linearGamma) {
  if (!p_texture) return;
  // A bare texture carries no channel format, so one is derived from its descriptor; sRGB is then
  // set from the texture's own flag.
  ChannelFormat format(p_texture->getDesc().format, false);
  format.sRGB = p_texture->getDesc().sRGB != 0;
  preview(r_target, p_linearGamma ? linearPreviewShader.get() : previewShader.get(), p_texture, nullptr, format);
}

void LayerRenderer::previewColor(cpr::Output& r_target, const float p_rgba[4], const ChannelFormat& p_format,
                                 bool p_toLinear) {
  // Works on a copy because the conversion writes in place and the caller's colour, possibly a
  // buffer's constantColor, must not change.
  float color[4] = {p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3]};
  if (p_toLinear) srgbToLinear(color, color);
  preview(r_target, colorPreviewShader.get(), nullptr, color, p_format);
}

// Counters add up across calls until this runs, so call it before a composite whose figures are to
// stand alone.
void LayerRenderer::clearStatistics() {
  pixelsDrawn = primitivesDrawn = pixelsFull = primitivesFull = 0;
  fillCount = targetSwitches = 0;
  reservedWords[0] = reservedWords[1] = 0;
}

}  // namespace orvo
