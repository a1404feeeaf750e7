// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/gbuffer.h"

#include <algorithm>

#include "core/log.h"
#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "paintsupport/layerpaintsupport.h"
#include "layers/layerproject.h"
#include "layers/projectmemoryreport.h"
#include "mesh/meshbuffer.h"
#include "paint/paintshaders.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Builds the texture-space G-buffer of a set of sub-meshes and moves it between GPU and CPU
// memory. Creation draws world-space normals, tangents and coverage flags, builds the crawler's
// triangle tables, derives the padding lookup from a triangle map, then pads the two textures with
// a compute shader. The bind methods hand the results to later passes and first restore an evicted
// buffer. Eviction and restoration share one flag, three images and five saved buffers, whose
// indices must pair up with the same GPU resources in both directions.
const cpr::RasterState* sharedCullingOff() {
  static cpr::RasterState* s_state = [] {
    cpr::RasterState* state = new cpr::RasterState;  // process lifetime, shared by all creations
    cpr::RasterStateDesc desc;
    // Mirrored UV islands have the opposite winding in texture space, so with culling on their
    // triangles would vanish from the picture.
    desc.cullMode = cpr::CULL_NONE;
    state->create(desc);
    return state;
  }();
  return s_state;
}

cpr::TextureDesc targetDesc(uint32_t p_width, uint32_t p_height, uint8_t p_format) {
  cpr::TextureDesc desc;
  // The narrowing to 16 bits loses nothing because create refuses sizes above kMaxSize, which is
  // 32768.
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.renderTarget = 1;
  // Load-store access is needed besides render target use: the pad pass in create and the fringe
  // fill in refreshGBufferSamples write these textures from compute shaders.
  desc.loadStore = 1;
  return desc;
}

void dispatchOver(uint32_t p_width, uint32_t p_height) {
  // Rounds up so that a partial block of eight texels still gets a group: 1000 texels give 125
  // groups, 1001 give 1008 / 8 = 126.
  cpr::Render::dispatch((p_width + 7) / 8, (p_height + 7) / 8, 1);
}

void setSize(const char* p_name, uint32_t p_width, uint32_t p_height) {
  const int32_t size[2] = {int32_t(p_width), int32_t(p_height)};
  cpr::Render::setInt2Array(p_name, size, 1);
}

// Reads a texture back into a CPU image in its own format (rows as images keep them), so that
// restoration makes the same texture again; none when the read-back fails.
ImageHandle readBack(const SmartReference<TextureResource>& p_texture) {
  return LayerPaintSupport::textureToImageRows(p_texture.get());
}

SmartReference<TextureResource> restore(ImageHandle& r_image) {
  cpr::TextureDesc desc;
  desc.renderTarget = 1;
  desc.loadStore = 1;
  // Images keep the bottom row first; the texture is made top row first as it was.
  SmartReference<TextureResource> texture = createTextureResource(desc, r_image, TEXTURE_FLAG_FLIP | TEXTURE_FLAG_SINGLE_LEVEL);
  // The CPU copy is dropped only once the texture exists. After a failure the image stays with the
  // caller, so the contents are not lost.
  if (texture) r_image = nullptr;
  return texture;
}

}  // namespace

GBuffer::~GBuffer() {
  cpuNormalTangent = cpuFlags = cpuIndexMap = nullptr;
  for (SavedBuffer& saved : savedBuffers) saved.blob = nullptr;
  paddingLUT.clear();
  crawler.clear();
  normalTangent = flagsTexture = nullptr;
}

// Zero sizes are refused as well as large ones, and r_message is written only on refusal.
bool GBuffer::sizeSupported(uint32_t p_width, uint32_t p_height, std::string* r_message) {
  uint32_t limit = kMaxSize;
  // The device limit can only be asked for once rendering is initialized. Before that kMaxSize
  // alone decides, so a size accepted early may be refused later.
  if (cpr::Render::isInitialized()) limit = std::min(limit, cpr::Render::getPlatformInfo().maxTextureSize);
  if (p_width > 0 && p_height > 0 && p_width <= limit && p_height <= limit) return true;
  if (r_message) *r_message = "gbuffer size " + std::to_string(p_width) + "x" + std::to_string(p_height) + " is not supported";
  return false;
}

SmartReference<GBuffer> GBuffer::create(PaintSubMeshList p_subMeshes, const float p_center[4], const float p_extent[4],
                                        uint32_t p_width, uint32_t p_height) {
  // These refusals return null without a log line; sizeSupported below is left to catch the
  // device's own limit.
  if (p_subMeshes.empty() || p_width == 0 || p_height == 0 || p_width > kMaxSize || p_height > kMaxSize) return nullptr;
  std::string refusal;
  if (!sizeSupported(p_width, p_height, &refusal)) {
    // Within the format's limit but beyond the device's: refused before anything is allocated.
    logWarning("%s", refusal.c_str());
    return nullptr;
  }
  float extent[4];
  // The slightly enlarged extent is what boundsScale keeps. The draw below and bind both pass that
  // stored value to the shaders, so encoding and decoding of positions agree; using p_extent in
  // one of them would break this.
  for (int i = 0; i < 4; ++i) extent[i] = p_extent[i] * 1.0000229f;
  SmartReference<ShaderResource> shader =
      readyPaintShader("data/shader/paint/gbuffercreate.vert", "data/shader/paint/gbuffercreate.frag");
  if (!shader) return nullptr;
  const cpr::RasterState* cullingOff = sharedCullingOff();

  SmartReference<GBuffer> gbuffer(new GBuffer);
  gbuffer->width = p_width;
  gbuffer->height = p_height;
  std::copy(p_center, p_center + 4, gbuffer->boundsCenter);
  std::copy(extent, extent + 4, gbuffer->boundsScale);
  gbuffer->normalTangent = createTextureResource(targetDesc(p_width, p_height, cpr::RGBA16), nullptr, 0);
  if (!gbuffer->normalTangent) return nullptr;
  // A missing flags texture is not fatal, unlike a missing normal texture. The draw then has one
  // target, the pad pass is skipped and refreshGBufferSamples returns false.
  gbuffer->flagsTexture = createTextureResource(targetDesc(p_width, p_height, cpr::R8), nullptr, 0);

  {
    cpr::OutputDesc outputDesc;
    outputDesc.render[0].texture = &gbuffer->normalTangent->texture();
    if (gbuffer->flagsTexture) outputDesc.render[1].texture = &gbuffer->flagsTexture->texture();
    cpr::Output output;
    cpr::RenderStateScope scope(true);
    if (output.create(outputDesc)) {
      cpr::Render::pushRasterState(cullingOff);
      cpr::Render::setShader(&shader->shader());
      cpr::Render::setOutput(&output, -1);
      cpr::Render::clear(0xff3ff, 0, 0, 0, 0, 1.0f, 0);
      for (SubMeshSceneObject* sub : p_subMeshes) {
        MeshSceneObject* object = paintParentMesh(sub);
        if (!object) continue;
        const matrix model = object->getWorldTransform();
        matrix inverse = model;
        invertAffineMatrix(inverse);
        matrix inverseTranspose;
        // Swaps rows and columns of the inverse. Normals need the inverse transpose to stay
        // perpendicular under uneven scale: a model stretched by 2 along x must shrink the
        // normal's x by half.
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) inverseTranspose.m[4 * c + r] = inverse.m[4 * r + c];
        SmartReference<MeshBuffer> buffer = object->staging.getMeshBuffer(object->mesh, object->drawRecord.meshBuffer);
        if (!buffer) continue;
        buffer->bind();
        const int32_t m = object->drawRecord.tangentSpace, t = object->drawRecord.tangentCalculation;
        // Tangent space 0 or 2 gives (1, 1, 0) and 3 gives (1, 0, 0). Space 1 or a negative one
        // gives (0, 0, 1) when the calculation is 0, otherwise all zeros. The first and third
        // values are never both 1.
        const float tangentParams[3] = {m == 0 || m == 2 || m == 3 ? 1.0f : 0.0f, m == 0 || m == 2 ? 1.0f : 0.0f,
                                        t == 0 && (m == 1 || m < 0) ? 1.0f : 0.0f};
        cpr::Render::setVec3Array("uTangentParams", tangentParams, 1);
        cpr::Render::setMatrix("uModelMatrix", model.m);
        cpr::Render::setMatrix("uModelInverseTranspose", inverseTranspose.m);
        cpr::Render::setVec3Array("uCenter", gbuffer->boundsCenter, 1);
        cpr::Render::setVec3Array("uExtents", gbuffer->boundsScale, 1);
        const SubMeshRange& range = sub->drawItem.currentRange;
        // Testing before subtracting keeps the unsigned difference from wrapping when the range
        // starts past the end of the buffer.
        const uint32_t available = buffer->numIndices() > range.indexStart ? buffer->numIndices() - range.indexStart : 0;
        // Clamps to the indices that exist and then to whole triangles. With 100 indices, a range
        // of 30 starting at 90 has 10 available and draws 9.
        const uint32_t count = std::min(range.indexCount, available) / 3 * 3;
        if (count) cpr::Render::drawIndexedFrom(count, range.indexStart);
      }
      cpr::Render::popRasterState();
      cpr::Render::setShader(nullptr);
    }
  }

  cpr::RenderStateScope scope(true);
  // The crawler's tables must exist before the steps below, since both the smear and the pixel
  // descriptions read them.
  gbuffer->crawler.generateTrianglePatchBuffer(p_subMeshes);
  cpr::Buffer countBuffer;
  cpr::BufferDesc countDesc;
  // One 32-bit counter per texel. The product is taken in 64 bits because 32768 x 32768 x 4 is
  // 2^32, which would wrap to 0 in 32 bits.
  countDesc.size = uint64_t(p_width) * p_height * 4;
  countDesc.type = cpr::BUFFER_LOAD_STORE_RAW;
  // Without this scratch buffer creation still goes on, but the smear and the pad pass are both
  // left out.
  if (countBuffer.create(countDesc)) {
    cpr::OutputDesc clearDesc;
    clearDesc.loadStore[0].buffer = &countBuffer;
    cpr::Output clearOutput;
    if (clearOutput.create(clearDesc)) {
      cpr::Render::setOutput(&clearOutput);
      cpr::Render::clear(cpr::Render::CLEAR_LOAD_STORE_ALL, 0, 0, 0, 0, 1.0f, 0);
    }
  }
  LayerPaddingLUT& lut = gbuffer->paddingLUT;
  if (SmartReference<TextureResource> map = lut.renderUVTriangleMap(p_width, p_height, p_subMeshes)) {
    // Must be set before the smear, which takes its number of passes from skirtSize.
    lut.skirtSize = LayerPaddingLUT::skirtSizeFor(p_width, p_height);
    if (countBuffer.valid()) lut.smearUVTriangleMap(map, gbuffer->crawler, countBuffer);
    // Fills its tables while reading this G-buffer through bind, so the normals have to be drawn
    // by now. It runs before the pad pass, and so sees the textures as the draw left them.
    lut.updateRasterSkirtPixelBuffers(map, gbuffer->crawler, *gbuffer);
  }
  SmartReference<ShaderResource> pad = readyPaintComputeShader("data/shader/paint/gbufferpad.comp");
  if (pad && gbuffer->flagsTexture && countBuffer.valid()) {
    cpr::OutputDesc padDesc;
    padDesc.loadStore[0].texture = &gbuffer->normalTangent->texture();
    padDesc.loadStore[1].texture = &gbuffer->flagsTexture->texture();
    padDesc.loadStore[2].buffer = &countBuffer;
    cpr::Output padOutput;
    if (padOutput.create(padDesc)) {
      cpr::Render::setOutput(&padOutput);
      cpr::Render::setShader(&pad->shader());
      setSize("uBufferSize", p_width, p_height);
      // Both passes work on the same textures and counters; uPadPass tells the shader which one is
      // running.
      for (int pass = 0; pass < 2; ++pass) {
        cpr::Render::setInt("uPadPass", pass);
        dispatchOver(p_width, p_height);
      }
      cpr::Render::setShader(nullptr);
    }
  }
  countBuffer.destroy();
  // A non-null result does not promise a usable padding lookup, because failures after the normal
  // texture was made do not stop creation. isValid reports whether the lookup is complete.
  return gbuffer;
}

bool GBuffer::isValid() const {
  // While evicted, each part counts if it is either still on the GPU or saved on the CPU, since a
  // failed read-back leaves a mix. While live, only GPU resources count, so a restoration that
  // failed for one of these parts shows up as invalid.
  const bool lutBuffers = evicted ? (paddingLUT.rasterIslandPixelsBuffer.valid() || savedBuffers[0].blob) &&
                                        (paddingLUT.rasterSkirtPixelsBuffer.valid() || savedBuffers[1].blob) &&
                                        (paddingLUT.rasterSkirtIndexMap || cpuIndexMap)
                                  : paddingLUT.rasterIslandPixelsBuffer.valid() && paddingLUT.rasterSkirtPixelsBuffer.valid() &&
                                        bool(paddingLUT.rasterSkirtIndexMap);
  return lutBuffers;
}

bool GBuffer::refreshGBufferSamples(const LayerProject* p_project, float p_paddingPixels, bool p_flagsOnly) {
  if (!isValid()) return false;
  // Has to come before the texture test below: an evicted G-buffer passes isValid with null
  // textures, and only restoration brings them back. The test then catches a texture that could
  // not be restored.
  moveToGPU();
  SmartReference<ShaderResource> shader = readyPaintComputeShader("data/shader/paint/gbufferfillfringe.comp");
  if (!shader || !normalTangent || !flagsTexture) return false;
  // May recreate the distance buffer from its CPU values if it was released earlier.
  cpr::Buffer* sdf = paddingLUT.getSkirtSDFBuffer();
  if (!sdf) {
    logWarning("GBuffer::refreshGBufferSamples - !sdfBuffer");
    return false;
  }
  const uint32_t w = normalTangent->desc().width, h = normalTangent->desc().height;
  cpr::RenderStateScope scope(true);
  cpr::OutputDesc outputDesc;
  outputDesc.loadStore[0].texture = &normalTangent->texture();
  outputDesc.loadStore[1].texture = &flagsTexture->texture();
  cpr::Output output;
  if (!output.create(outputDesc)) return false;
  cpr::Render::setOutput(&output);
  cpr::Render::setShader(&shader->shader());
  // At least 1, so the division for uMaxPaddingSDF cannot be by zero; without a project no
  // undersampling is assumed.
  const int32_t d = p_project ? std::max(1, p_project->mapOptions.viewportUndersample) : 1;
  cpr::Render::setInt("uFlagsOnly", p_flagsOnly ? 1 : 0);
  setSize("uBufferSize", w, h);
  cpr::Render::setFloat("uFinalSkirtSizeUV", 3.0f / float(w));
  cpr::Render::setBuffer("bSkirtSDFBuffer", sdf);
  // Turns texels into a fraction of the texture's width, reduced by the undersampling: 16 texels
  // at width 1024 with d = 2 give 16 / 1024 / 2 = 0.0078125.
  cpr::Render::setFloat("uMaxPaddingSDF", p_paddingPixels / float(w) / float(d));
  cpr::Render::setInt("uSkirtPixelCount", int32_t(paddingLUT.skirtPixelCount));
  paddingLUT.bind();
  dispatchOver(w, h);
  cpr::Render::setShader(nullptr);
  return true;
}

void GBuffer::bind() {
  if (evicted) moveToGPU();
  cpr::Render::setTexture("tNormalTangent", normalTangent ? &normalTangent->texture() : nullptr);
  cpr::Render::setTexture("tGBufferFlags", flagsTexture ? &flagsTexture->texture() : nullptr);
  cpr::Render::setVec3Array("uGBufferScale", boundsScale, 1);
  float offset[4];
  // The low corner of the bounds, from centre and full extent: centre 1 and extent 4 give -1, so
  // the box runs from -1 to 3. Four values are computed, but the vec3 upload takes the first
  // three.
  for (int i = 0; i < 4; ++i) offset[i] = boundsCenter[i] - 0.5f * boundsScale[i];
  cpr::Render::setVec3Array("uGBufferOffset", offset, 1);
  // The texture's own size is preferred; the size given to create stands in when there is no
  // texture.
  const uint32_t w = normalTangent ? normalTangent->desc().width : width;
  const uint32_t h = normalTangent ? normalTangent->desc().height : height;
  setSize("uGBufferSize", w, h);
}

bool GBuffer::bindSurfaceTables() {
  if (evicted) moveToGPU();
  const cpr::Buffer& uvs = crawler.triangleUVs();
  const cpr::Buffer& neighbours = crawler.trianglePosNeighbors();
  // All three tables are tested before anything is bound, so a false result leaves the shader's
  // bindings untouched.
  if (!uvs.valid() || !neighbours.valid() || !crawler.trislandIDsBuffer().valid()) return false;
  crawler.bind();
  cpr::Render::setBuffer("bTrislandIDs", &crawler.trislandIDsBuffer());
  // The table holds one 32-bit identifier per triangle, so 4000 bytes mean 1000 triangles.
  cpr::Render::setInt("uTriangleCount", int32_t(crawler.trislandIDsBytes() / 4));
  return true;
}

void GBuffer::bindPaddingLUT() {
  if (evicted) moveToGPU();
  paddingLUT.bind();
}

SmartReference<TextureResource> GBuffer::getRasterSkirtIndexMap() {
  if (evicted) moveToGPU();
  return paddingLUT.rasterSkirtIndexMap;
}

float GBuffer::islandCoverage() const {
  // With no counted island pixels, as after a failed lookup build, the whole texture is reported
  // as covered. Otherwise 262144 pixels in a 1024 x 1024 buffer give 0.25.
  if (paddingLUT.islandPixelCount == 0) return 1.0f;
  return float(paddingLUT.islandPixelCount) / (float(width) * float(height));
}

// Frees only the GPU copy of the distances; getSkirtSDFBuffer uploads the CPU copy again when a
// pass next asks for it.
bool GBuffer::releaseSkirtSDFBuffer() { return paddingLUT.releaseSkirtSDFBuffer(); }

bool GBuffer::bindPaddingPass() {
  if (!isValid()) return false;
  if (evicted) moveToGPU();
  cpr::Buffer* sdf = paddingLUT.getSkirtSDFBuffer();
  // The index map is tested again after isValid because restoring it from its CPU copy can fail.
  if (!sdf || !paddingLUT.rasterSkirtIndexMap) return false;
  paddingLUT.bind();
  cpr::Render::setBuffer("bSkirtSDFBuffer", sdf);
  return true;
}

void installLinkedGBuffers() {
  setLinkedGBufferMaker([](const std::vector<SubMeshSceneObject*>& p_subMeshes, const float p_center[4],
                           const float p_extent[4], uint32_t p_width, uint32_t p_height) {
    // The temporary reference from create lives until the end of this expression, so the object
    // stays alive while the base-class reference takes hold of it. A null result passes through as
    // null.
    return SmartReference<LinkedGBuffer>(GBuffer::create(p_subMeshes, p_center, p_extent, p_width, p_height).get());
  });
}

// Counts only what is on the GPU now. Evicted textures are null and evicted buffers invalid, so
// they add nothing, and their CPU copies are not counted.
void GBuffer::reportMemory(ProjectMemoryReport& r_report) const {
  if (normalTangent) r_report.addTexture(&normalTangent->texture(), 10);
  if (flagsTexture) r_report.addTexture(&flagsTexture->texture(), 10);
  auto addBuffer = [&](const cpr::Buffer& p_buffer) {
    if (!p_buffer.valid()) return;
    r_report.categoryBytes[11] += p_buffer.getDesc().size;
    r_report.totalBytes += p_buffer.getDesc().size;
  };
  addBuffer(crawler.trianglePosNeighbors());
  addBuffer(crawler.triangleUVs());
  addBuffer(crawler.trislandIDsBuffer());
  if (paddingLUT.rasterSkirtIndexMap) r_report.addTexture(&paddingLUT.rasterSkirtIndexMap->texture(), 11);
  addBuffer(paddingLUT.rasterIslandPixelsBuffer);
  addBuffer(paddingLUT.rasterSkirtPixelsBuffer);
}

// The index also selects the entry in savedBuffers, and isValid reads entries 0 and 1 directly.
// Changing the order means changing isValid too.
cpr::Buffer* GBuffer::evictableBuffer(int p_index) {
  switch (p_index) {
    case 0: return &paddingLUT.rasterIslandPixelsBuffer;
    case 1: return &paddingLUT.rasterSkirtPixelsBuffer;
    case 2: return &crawler.trianglePosNeighbors();
    case 3: return &crawler.triangleUVs();
    default: return &crawler.trislandIDsBuffer();
  }
}

void GBuffer::moveToCPU() {
  if (evicted) return;
  evicted = true;
  SmartReference<TextureResource>* textures[3] = {&normalTangent, &flagsTexture, &paddingLUT.rasterSkirtIndexMap};
  ImageHandle* copies[3] = {&cpuNormalTangent, &cpuFlags, &cpuIndexMap};
  for (int i = 0; i < 3; ++i) {
    // A copy that is already there is kept: it is left over from a restoration that failed, and
    // its texture is null.
    if (*textures[i] && !*copies[i]) *copies[i] = readBack(*textures[i]);
    // A texture whose read-back failed stays on the GPU.
    if (*copies[i]) *textures[i] = nullptr;
  }
  // The skirt distance buffer is not among the five, as the padding lookup keeps its own CPU
  // values for it.
  for (int i = 0; i < 5; ++i) {
    cpr::Buffer* buffer = evictableBuffer(i);
    SavedBuffer& saved = savedBuffers[i];
    if (!buffer->valid() || saved.blob) continue;
    // The description is saved before the buffer is destroyed, because restoration needs it to
    // create the buffer again.
    saved.desc = buffer->getDesc();
    saved.blob = Blob::fromBuffer(*buffer);
    // Like a texture, a buffer whose read-back failed stays on the GPU, so eviction alone never
    // makes the G-buffer invalid.
    if (saved.blob) buffer->destroy();
  }
}

void GBuffer::moveToGPU() {
  if (!evicted) return;
  evicted = false;
  SmartReference<TextureResource>* textures[3] = {&normalTangent, &flagsTexture, &paddingLUT.rasterSkirtIndexMap};
  ImageHandle* copies[3] = {&cpuNormalTangent, &cpuFlags, &cpuIndexMap};
  for (int i = 0; i < 3; ++i) {
    // Only textures that were really released are remade. If this fails the image is kept, and a
    // later moveToCPU followed by moveToGPU tries again.
    if (!*textures[i] && *copies[i]) *textures[i] = restore(*copies[i]);
  }
  for (int i = 0; i < 5; ++i) {
    cpr::Buffer* buffer = evictableBuffer(i);
    // Buffers that stayed on the GPU after a failed read-back are still valid and are left alone.
    if (!buffer->valid()) createBufferFromBlob(*buffer, savedBuffers[i].blob, savedBuffers[i].desc);
  }
}

}  // namespace orvo
